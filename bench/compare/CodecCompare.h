// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_BENCH_CODEC_COMPARE_H_INCLUDED
#define TOLVANIC_BENCH_CODEC_COMPARE_H_INCLUDED

namespace bench
{

/** Decodes a generated Ogg Vorbis file through our stream and through a bare ov_read loop,
 *  and renders a generated module through our stream and through a bare duh_render loop;
 *  prints a table of CPU times. Returns false when a pair's outputs differ. */
bool runCodecs(double seconds);

} // namespace bench

#endif
