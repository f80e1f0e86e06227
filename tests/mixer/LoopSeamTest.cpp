// SPDX-License-Identifier: Zlib
#include "ISound.h"
#include "ISoundSource.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CVirtualUnknown.h"
#include "mixer/CTolvanicSoftwareSound.h"
#include "support/ContinuousDumbResampler.h"
#include "support/MemoryAudioStream.h"
#include "support/OfflineMix.h"
#include "support/OggMemoryFile.h"
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::ContinuousDumbResampler;

namespace
{

const int OUTPUT_RATE = 44100;
const int BLOCK = 256;

// How a looped sound gets its data: decoded in memory (16-bit raw PCM is resampled where it
// lies, 8-bit goes through the resampler's buffers) or streamed from a file while it plays.
enum class Kind
{
	Raw16,
	Raw8,
	WavStreamed,
	OggStreamed,
	OggDecoded,
};

const char* name(Kind k)
{
	switch (k)
	{
	case Kind::Raw16:
		return "raw 16-bit PCM";
	case Kind::Raw8:
		return "raw 8-bit PCM";
	case Kind::WavStreamed:
		return "streamed WAV";
	case Kind::OggStreamed:
		return "streamed Ogg Vorbis";
	case Kind::OggDecoded:
		return "decoded Ogg Vorbis";
	}
	return "?";
}

// A signal that tells every frame from its neighbours, away from full scale so that the
// cubic interpolation does not saturate.
short probe(int frame, int channel)
{
	return (short)(((frame * 7919 + channel * 104729) % 40001) - 20000);
}

// The loop's data exactly as the stream delivers it (for Ogg, as libvorbisfile decodes it),
// with the source built from it.
struct LoopData
{
	SAudioStreamFormat format;
	std::vector<unsigned char> bytes; // frames as the resampler reads them
	std::vector<unsigned char> file;  // the file a streamed or decoded-from-file source reads
	std::vector<short> samples;       // for raw sources: kept alive while the source plays
};

std::vector<unsigned char> decodeOgg(const std::vector<unsigned char>& file, int& frames)
{
	OggVorbis_File vf;
	tolvanic_test::OggMemorySource source = {&file, 0};
	std::vector<unsigned char> pcm;
	frames = 0;
	if (tolvanic_test::openOggVorbisFromMemory(&vf, &source) != 0)
		return pcm;
	char buffer[4096];
	int section = 0;
	for (long got; (got = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;)
		pcm.insert(pcm.end(), buffer, buffer + got);
	frames = (int)(pcm.size() / (2 * (size_t)vf.vi->channels));
	ov_clear(&vf);
	return pcm;
}

LoopData makeLoop(Kind kind, int frames, int channels, int rate)
{
	LoopData d;
	d.format = {channels, frames, rate, kind == Kind::Raw8 ? SAMPLE_FORMAT_U8 : SAMPLE_FORMAT_S16};
	if (kind == Kind::OggStreamed || kind == Kind::OggDecoded)
	{
		d.file = tolvanic_test::encodeOggVorbis({channels, rate, frames});
		int decoded = 0;
		d.bytes = decodeOgg(d.file, decoded);
		d.format.frameCount = decoded;
		return d;
	}
	if (kind == Kind::Raw8)
	{
		for (int f = 0; f < frames; ++f)
			for (int c = 0; c < channels; ++c)
				d.bytes.push_back((unsigned char)(probe(f, c) / 256 + 128));
		return d;
	}
	for (int f = 0; f < frames; ++f)
		for (int c = 0; c < channels; ++c)
			d.samples.push_back(probe(f, c));
	d.bytes.resize(d.samples.size() * 2);
	std::memcpy(d.bytes.data(), d.samples.data(), d.bytes.size());
	if (kind == Kind::WavStreamed)
	{
		tolvanic_test::WavSpec desc;
		desc.channels = (uint16_t)channels;
		desc.sampleRate = (uint32_t)rate;
		desc.data.assign(d.bytes.begin(), d.bytes.end());
		d.file = tolvanic_test::makeWav(desc);
	}
	return d;
}

ISoundSource* addSource(CTolvanicOfflineSoundEngine& engine, Kind kind, LoopData& d)
{
	ISoundSource* s = nullptr;
	switch (kind)
	{
	case Kind::Raw16:
	case Kind::Raw8:
		return engine.addSoundSourceFromPCMData(d.bytes.data(), (int)d.bytes.size(), "loop", d.format, true);
	case Kind::WavStreamed:
		s = engine.addSoundSourceFromMemory(d.file.data(), (int)d.file.size(), "loop.wav", false);
		break;
	case Kind::OggStreamed:
	case Kind::OggDecoded:
		s = engine.addSoundSourceFromMemory(d.file.data(), (int)d.file.size(), "loop.ogg", false);
		break;
	}
	if (s)
		s->setStreamMode(kind == Kind::OggDecoded ? STREAM_MODE_NO_STREAMING : STREAM_MODE_STREAMING);
	return s;
}

// The data passes times over, as one source.
LoopData unrolled(const LoopData& d, int passes)
{
	LoopData u = d;
	u.bytes.clear();
	for (int p = 0; p < passes; ++p)
		u.bytes.insert(u.bytes.end(), d.bytes.begin(), d.bytes.end());
	u.format.frameCount = d.format.frameCount * passes;
	return u;
}

// frames output frames of one continuous DUMB run over the unrolled data from startFrame, in
// blocks; zeros once that run ends.
std::vector<short> continuousRun(const LoopData& d, int passes, float speed, int frames, int startFrame = 0)
{
	LoopData u = unrolled(d, passes);
	ContinuousDumbResampler dumb(u.format, u.bytes, OUTPUT_RATE);
	dumb.setPosition(startFrame);
	std::vector<short> out(2 * (size_t)frames, 0);
	for (int done = 0; done < frames;)
	{
		const int n = frames - done < BLOCK ? frames - done : BLOCK;
		const int got = dumb.readFrames(out.data() + 2 * (size_t)done, n, speed);
		done += n;
		if (got < n)
			break;
	}
	return out;
}

std::vector<short> mixBlocks(CTolvanicOfflineSoundEngine& engine, int frames)
{
	std::vector<short> out;
	for (int done = 0; done < frames; done += BLOCK)
	{
		std::vector<short> block = tolvanic_test::mixFrames(engine, std::min(BLOCK, frames - done));
		out.insert(out.end(), block.begin(), block.end());
	}
	return out;
}

// Where two mixes first differ, as a frame index; -1 when they are equal.
long firstDifference(const std::vector<short>& a, const std::vector<short>& b)
{
	for (size_t i = 0; i < a.size() && i < b.size(); ++i)
		if (a[i] != b[i])
			return (long)(i / 2);
	return a.size() == b.size() ? -1 : (long)(std::min(a.size(), b.size()) / 2);
}

ISound* playLooped(CTolvanicOfflineSoundEngine& engine, ISoundSource* source, bool looped, float speed)
{
	ISound* sound = engine.play2D(source, looped, true, true);
	if (!sound)
		return nullptr;
	EXPECT_TRUE(sound->setPlaybackSpeed(speed));
	sound->setIsPaused(false);
	return sound;
}

} // namespace

// A looped sound is its data repeated without a seam: at speed 1 and the output rate frame
// for frame the data again and again, at any other speed or rate one continuous run of the
// resampler over the data laid end to end, wrap after wrap. For loops of a single frame, of
// less than a block and of more than the resampler's 2048-frame buffer, decoded and streamed.
TEST(LoopSeam, LoopedSoundIsItsDataRepeatedWithoutASeam)
{
	const struct
	{
		Kind kind;
		int frames, channels;
	} loops[] = {
	    {Kind::Raw16, 1, 1},         {Kind::Raw16, 100, 2},        {Kind::Raw16, 5000, 1},
	    {Kind::Raw8, 1, 1},          {Kind::Raw8, 100, 1},         {Kind::Raw8, 5000, 2},
	    {Kind::WavStreamed, 1, 2},   {Kind::WavStreamed, 100, 1},  {Kind::WavStreamed, 5000, 2},
	    {Kind::OggStreamed, 100, 1}, {Kind::OggStreamed, 5000, 2}, {Kind::OggDecoded, 5000, 1},
	};
	const struct
	{
		int rate;
		float speed;
	} steps[] = {{44100, 1.0f}, {44100, 1.1f}, {48000, 1.0f}};
	for (const auto& l : loops)
		for (const auto& s : steps)
		{
			SCOPED_TRACE(testing::Message() << name(l.kind) << ", " << l.frames << " frames, " << l.channels
			                                << " channels, " << s.rate << " Hz at speed " << s.speed);
			LoopData data = makeLoop(l.kind, l.frames, l.channels, s.rate);
			ASSERT_GT(data.format.frameCount, 0);
			const int loopFrames = data.format.frameCount;
			// Three passes of long loops, a few blocks of short ones.
			const int frames = std::max(3 * loopFrames, 8 * BLOCK);
			const int passes = (int)(frames * s.speed * s.rate / OUTPUT_RATE / loopFrames) + 3;

			CTolvanicOfflineSoundEngine engine(OUTPUT_RATE, 0, 0);
			ISoundSource* source = addSource(engine, l.kind, data);
			ASSERT_NE(source, nullptr);
			ISound* sound = playLooped(engine, source, true, s.speed);
			ASSERT_NE(sound, nullptr);
			const std::vector<short> ours = mixBlocks(engine, frames);
			EXPECT_FALSE(sound->isFinished());
			sound->drop();

			std::vector<short> expected = continuousRun(data, passes, s.speed, frames);
			if (s.speed == 1.0f && s.rate == OUTPUT_RATE)
			{
				// The resampler at a step of 1 is the data itself: check the reference too.
				const std::vector<short> again = continuousRun(data, 1, 1.0f, loopFrames);
				for (int i = 0; i + 2 < loopFrames; ++i)
					ASSERT_EQ(expected[2 * (size_t)i], again[2 * (size_t)i]) << i;
				for (int i = 0; i < frames; ++i)
					ASSERT_EQ(expected[2 * (size_t)i], expected[2 * (size_t)(i % loopFrames)]) << i;
			}
			const long at = firstDifference(ours, expected);
			EXPECT_EQ(at, -1) << "first differs at output frame " << at << " of " << frames;
		}
}

// The loop flag counts where the data ends: switched on before the end the sound goes on
// without a seam, switched off during a later pass it ends with that pass, as a run over the
// passes played so far would. Short loops go round in memory, long ones read their stream
// again from the start.
TEST(LoopSeam, LoopSwitchedWhilePlayingTakesEffectAtTheEndOfThePass)
{
	const float speed = 1.1f;
	for (Kind kind : {Kind::Raw16, Kind::Raw8, Kind::WavStreamed})
		for (int loopFrames : {100, 3000})
			for (bool switchOn : {true, false})
			{
				SCOPED_TRACE(testing::Message() << name(kind) << ", " << loopFrames
				                                << " frames, loop switched " << (switchOn ? "on" : "off"));
				LoopData data = makeLoop(kind, loopFrames, 2, OUTPUT_RATE);
				CTolvanicOfflineSoundEngine engine(OUTPUT_RATE, 0, 0);
				ISoundSource* source = addSource(engine, kind, data);
				ASSERT_NE(source, nullptr);
				ISound* sound = playLooped(engine, source, !switchOn, speed);
				ASSERT_NE(sound, nullptr);

				// The switch comes half way through the first pass (on) or the second (off).
				const int pass = (int)(loopFrames / speed);
				const int before = switchOn ? pass / 2 : pass + pass / 2;
				const int frames = 4 * pass;
				std::vector<short> ours = mixBlocks(engine, before);
				sound->setIsLooped(switchOn);
				const std::vector<short> after = mixBlocks(engine, frames - (int)(ours.size() / 2));
				ours.insert(ours.end(), after.begin(), after.end());
				EXPECT_EQ(sound->isFinished(), !switchOn);
				sound->drop();

				const std::vector<short> expected = continuousRun(data, switchOn ? 6 : 2, speed, frames);
				const long at = firstDifference(ours, expected);
				EXPECT_EQ(at, -1) << "first differs at output frame " << at << " of " << frames;
			}
}

// A seek starts the resampler afresh where it lands, wraps included: what follows is a
// fresh run from that frame over the data laid end to end, and the position reads the
// milliseconds sought, then moves on by the content played, one pass back at every wrap.
// Landing on the last frame leaves the wrap to come before a first frame is produced.
TEST(LoopSeam, SeekInALoopStartsAfreshWhereItLands)
{
	const float speed = 1.1f;
	for (Kind kind : {Kind::Raw16, Kind::WavStreamed})
		for (int rate : {44100, 48000})
			for (bool onLastFrame : {false, true})
			{
				// 100 ms is frame rate / 10.
				const unsigned int ms = onLastFrame ? 100 : 50;
				const int loopFrames = onLastFrame ? rate / 10 + 1 : 3000;
				SCOPED_TRACE(testing::Message() << name(kind) << ", " << rate << " Hz, " << loopFrames
				                                << " frames, seek to " << ms << " ms");
				LoopData data = makeLoop(kind, loopFrames, 1, rate);
				CTolvanicOfflineSoundEngine engine(OUTPUT_RATE, 0, 0);
				ISoundSource* source = addSource(engine, kind, data);
				ASSERT_NE(source, nullptr);
				ISound* sound = playLooped(engine, source, true, speed);
				ASSERT_NE(sound, nullptr);
				mixBlocks(engine, 4000);

				const int landing = (int)(ms * rate / 1000);
				ASSERT_TRUE(sound->setPlayPosition(ms));
				EXPECT_EQ(sound->getPlayPosition(), ms);
				const int frames = 3 * loopFrames;
				const std::vector<short> ours = mixBlocks(engine, frames);
				const std::vector<short> expected = continuousRun(data, 6, speed, frames, landing);
				const long at = firstDifference(ours, expected);
				EXPECT_EQ(at, -1) << "first differs at output frame " << at << " of " << frames;

				const double sourceFrames = landing + (double)frames * speed * rate / OUTPUT_RATE;
				const double loopMs = 1000.0 * loopFrames / rate;
				EXPECT_NEAR(sound->getPlayPosition(), std::fmod(1000.0 * sourceFrames / rate, loopMs), 1.0);
				sound->drop();
			}
}

// A stream that hands out a few frames per read (as decoders that deliver a packet at a time
// do) never fills the refill buffer with the whole loop: every wrap reads it again from its
// start, and the loop still has no seam.
TEST(LoopSeam, StreamOfShortReadsWrapsWithoutASeam)
{
	const float speed = 1.1f;
	CTolvanicSoundSource* source =
	    new CVirtualUnknown<CTolvanicSoundSource>("short.wav", STREAM_MODE_AUTO, nullptr);
	for (int loopFrames : {100, 3000})
	{
		SCOPED_TRACE(testing::Message() << loopFrames << " frames");
		LoopData data = makeLoop(Kind::Raw16, loopFrames, 2, OUTPUT_RATE);
		tolvanic_test::MemoryAudioStream* stream =
		    new tolvanic_test::MemoryAudioStream(data.format, data.bytes);
		stream->maxFramesPerRead = 7;
		CVirtualUnknown<CTolvanicSoftwareSound>* sound =
		    new CVirtualUnknown<CTolvanicSoftwareSound>(source, stream, true, OUTPUT_RATE, 1.0f, 10.0f);
		stream->drop();
		ASSERT_TRUE(sound->setPlaybackSpeed(speed));
		const int frames = 3 * loopFrames;
		std::vector<short> ours(2 * (size_t)frames);
		for (int done = 0; done < frames; done += BLOCK)
			sound->readFrames(ours.data() + 2 * (size_t)done, std::min(BLOCK, frames - done));
		sound->drop();

		const std::vector<short> expected = continuousRun(data, 6, speed, frames);
		const long at = firstDifference(ours, expected);
		EXPECT_EQ(at, -1) << "first differs at output frame " << at << " of " << frames;
	}
	source->drop();
}
