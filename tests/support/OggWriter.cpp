// SPDX-License-Identifier: Zlib
#include "support/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>

namespace tolvanic_test
{

namespace
{

// Encodes generated sines into Ogg Vorbis images in memory, and finds and reseals pages in such
// images. Samples pass from the analysis buffer through blocks and packets to pages, and each
// chunk's finished output is drained before the next chunk goes in. A chain is a run of complete
// streams, each with its own headers and serial number. The spans from oggPages feed resealOggPage
// and hold only while page positions and sizes stay the same.
void appendPage(std::vector<unsigned char>& out, const ogg_page& page)
{
	out.insert(out.end(), page.header, page.header + page.header_len);
	out.insert(out.end(), page.body, page.body + page.body_len);
}

void appendStream(std::vector<unsigned char>& out, const OggSignal& signal, int serial)
{
	vorbis_info info;
	vorbis_info_init(&info);
	// A refused format adds no bytes, so a single signal yields an empty vector and a chain goes
	// on without that link. Only info has been set up by now, so only info is cleared.
	if (vorbis_encode_init_vbr(&info, signal.channelCount, signal.sampleRate, 0.4f) != 0)
	{
		vorbis_info_clear(&info);
		return;
	}
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	if (signal.commentBytes > 0)
	{
		const std::string picture((size_t)signal.commentBytes, 'A');
		vorbis_comment_add_tag(&comment, "METADATA_BLOCK_PICTURE", picture.c_str());
	}
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, serial);

	ogg_packet header, headerComment, headerCode;
	vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &headerComment);
	ogg_stream_packetin(&stream, &headerCode);
	ogg_page page;
	// Flushing forces out pages that are not yet full, so the audio packets begin on a fresh page,
	// as Vorbis in Ogg requires.
	while (ogg_stream_flush(&stream, &page))
		appendPage(out, page);

	const int chunk = 1024;
	int written = 0;
	bool finished = false;
	while (!finished)
	{
		// 2500 frames go in as 1024, 1024 and 452; the next round gets 0 and ends the stream.
		const int frames = signal.frameCount - written < chunk ? signal.frameCount - written : chunk;
		if (frames > 0)
		{
			float** buffer = vorbis_analysis_buffer(&dsp, frames);
			// The phase counts from written + i, so the sine runs on smoothly across chunks.
			for (int c = 0; c < signal.channelCount; ++c)
				for (int i = 0; i < frames; ++i)
					buffer[c][i] = 0.5f * (float)std::sin(2.0 * 3.14159265358979 * 440.0 * (c + 1) *
					                                      (written + i) / signal.sampleRate);
			vorbis_analysis_wrote(&dsp, frames);
			written += frames;
		}
		else
		{
			// Writing zero frames tells the encoder that the input is over. The drain below still
			// has to run once more to collect the last blocks.
			vorbis_analysis_wrote(&dsp, 0);
			finished = true;
		}

		while (vorbis_analysis_blockout(&dsp, &block) == 1)
		{
			vorbis_analysis(&block, 0);
			vorbis_bitrate_addblock(&block);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&dsp, &packet))
			{
				ogg_stream_packetin(&stream, &packet);
				while (ogg_stream_pageout(&stream, &page))
					appendPage(out, page);
			}
		}
	}
	while (ogg_stream_flush(&stream, &page))
		appendPage(out, page);

	// The info goes last because the dsp state refers to it.
	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	vorbis_info_clear(&info);
}

} // namespace

std::vector<unsigned char> encodeOggVorbis(const OggSignal& signal)
{
	return encodeOggVorbisChain(std::vector<OggSignal>(1, signal));
}

std::vector<unsigned char> encodeOggVorbisChain(const std::vector<OggSignal>& links)
{
	std::vector<unsigned char> out;
	// Incremented before each link, so the streams of a chain have different serials and a reader
	// can tell them apart.
	int serial = 0x746f6c00;
	for (const OggSignal& signal : links)
		appendStream(out, signal, ++serial);
	return out;
}

std::vector<OggPageSpan> oggPages(const std::vector<unsigned char>& bytes)
{
	std::vector<OggPageSpan> pages;
	size_t at = 0;
	while (at + 27 <= bytes.size())
	{
		// Byte 26 holds the number of segments, whose sizes follow it and add up to the body:
		// sizes 255 and 45 make a 29-byte header and a 300-byte body. Pages are found by these
		// sizes alone, so bytes must begin at a page.
		const size_t segments = bytes[at + 26];
		if (at + 27 + segments > bytes.size())
			break;
		size_t body = 0;
		for (size_t i = 0; i < segments; ++i)
			body += bytes[at + 27 + i];
		if (at + 27 + segments + body > bytes.size())
			break;
		pages.push_back({at, 27 + segments, body});
		at += 27 + segments + body;
	}
	return pages;
}

void resealOggPage(std::vector<unsigned char>& bytes, const OggPageSpan& page)
{
	// The ogg_page points into bytes, so the new checksum lands directly in the vector.
	ogg_page og;
	og.header = bytes.data() + page.offset;
	og.header_len = (long)page.headerBytes;
	og.body = bytes.data() + page.offset + page.headerBytes;
	og.body_len = (long)page.bodyBytes;
	ogg_page_checksum_set(&og);
}

bool writeBytesToFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
	FILE* f = std::fopen(path.c_str(), "wb");
	if (!f)
		return false;
	const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
	// The file is closed even after a short write, and the close counts too, because buffered
	// bytes may fail only then.
	return std::fclose(f) == 0 && ok;
}

} // namespace tolvanic_test
