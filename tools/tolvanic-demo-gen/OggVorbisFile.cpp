// SPDX-License-Identifier: Zlib
#include "OggVorbisFile.h"

#include <vorbis/vorbisenc.h>

#include <cstdio>

namespace
{

// libogg keeps a page's header and body in separate buffers. The && skips the body once the header
// has failed, and a short write of either counts as failure.
bool writePage(FILE* file, const ogg_page& page)
{
	return std::fwrite(page.header, 1, (size_t)page.header_len, file) == (size_t)page.header_len &&
	       std::fwrite(page.body, 1, (size_t)page.body_len, file) == (size_t)page.body_len;
}

} // namespace

bool OggVorbisFile::write(const std::string& path, const std::vector<int16_t>& interleaved, int channels,
                          int sampleRate)
{
	vorbis_info info;
	vorbis_info_init(&info);
	// 0.5 is the quality on libvorbisenc's scale from -0.1 to 1. This runs before the file is
	// opened, so a refused format leaves no file behind.
	if (vorbis_encode_init_vbr(&info, channels, sampleRate, 0.5f) != 0)
	{
		vorbis_info_clear(&info);
		return false;
	}
	FILE* file = std::fopen(path.c_str(), "wb");
	if (!file)
	{
		vorbis_info_clear(&info);
		return false;
	}

	vorbis_comment comment;
	vorbis_comment_init(&comment);
	vorbis_comment_add_tag(&comment, "TITLE", "Tolvanic demo");
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, 0x746f6c76);

	bool ok = true;
	ogg_packet header, headerComment, headerCode;
	vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &headerComment);
	ogg_stream_packetin(&stream, &headerCode);
	ogg_page page;
	// Flushing closes the header pages, because audio must begin on a fresh page. writePage stands
	// before && so that it still runs after an earlier failure.
	while (ogg_stream_flush(&stream, &page))
		ok = writePage(file, page) && ok;

	const size_t frames = interleaved.size() / (size_t)channels;
	const size_t chunk = 1024;
	size_t done = 0;
	bool finished = false;
	while (!finished)
	{
		// 2500 frames go in as 1024, 1024 and 452; the next round finds 0 and ends the stream.
		const size_t count = frames - done < chunk ? frames - done : chunk;
		if (count > 0)
		{
			float** buffer = vorbis_analysis_buffer(&dsp, (int)count);
			// Split into one float array per channel, scaled so that -32768 becomes -1.0.
			for (size_t i = 0; i < count; ++i)
				for (int c = 0; c < channels; ++c)
					buffer[c][i] = interleaved[(done + i) * (size_t)channels + (size_t)c] / 32768.0f;
			vorbis_analysis_wrote(&dsp, (int)count);
			done += count;
		}
		else
		{
			// Marks the end of the stream; the encoder flushes its last packets.
			vorbis_analysis_wrote(&dsp, 0);
			finished = true;
		}
		// A chunk may complete no block or several, so each stage is drained before more samples
		// go in.
		while (vorbis_analysis_blockout(&dsp, &block) == 1)
		{
			vorbis_analysis(&block, 0);
			vorbis_bitrate_addblock(&block);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&dsp, &packet))
			{
				ogg_stream_packetin(&stream, &packet);
				while (ogg_stream_pageout(&stream, &page))
					ok = writePage(file, page) && ok;
			}
		}
	}
	while (ogg_stream_flush(&stream, &page))
		ok = writePage(file, page) && ok;

	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	// Cleared last, since the encoder state refers to it.
	vorbis_info_clear(&info);
	return std::fclose(file) == 0 && ok;
}
