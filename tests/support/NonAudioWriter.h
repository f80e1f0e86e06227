// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_NON_AUDIO_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_NON_AUDIO_WRITER_H_INCLUDED

#include <cstddef>
#include <vector>

namespace tolvanic_test
{

/** Files that are no sound at all, of about size bytes, the same for the same seed. */

/** Uniformly random bytes. */
std::vector<unsigned char> makeNoise(size_t size, unsigned seed);

/** A baseline JPEG's layout: start of image, JFIF header, quantisation and Huffman tables,
 *  frame and scan headers, random entropy-coded data, end of image. */
std::vector<unsigned char> makeJpegLike(size_t size, unsigned seed);

/** A ZIP archive's layout: one deflated member (random data) with its local header, the
 *  central directory and the end record. */
std::vector<unsigned char> makeZipLike(size_t size, unsigned seed);

} // namespace tolvanic_test

#endif
