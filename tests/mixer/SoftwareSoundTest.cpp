// SPDX-License-Identifier: Zlib
// Reading, scaling, end of data, looping, position and speed of a software sound, driven
// through a scripted resampler so that every output sample is known in advance.
#include "engine/CTolvanicBufferedSamples.h"
#include "engine/CTolvanicSoundSource.h"
#include "engine/CVirtualUnknown.h"
#include "mixer/CTolvanicSoftwareResampler.h"
#include "mixer/CTolvanicSoftwareSound.h"
#include "support/MemoryAudioStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tolvanic;

namespace
{

// Two packed shorts, left then right. The fake resampler casts its target buffer to this type, so
// the member order and size must match interleaved 16-bit stereo.
struct Frame
{
	short left;
	short right;
	bool operator==(const Frame& o) const { return left == o.left && right == o.right; }
};

// gtest finds this operator when an assertion fails and prints the frame as numbers instead of raw
// bytes.
std::ostream& operator<<(std::ostream& os, const Frame& f)
{
	return os << "(" << f.left << ", " << f.right << ")";
}

// Fills buffers before a read, so a frame the sound fails to write differs from both silence and
// the expected samples.
const Frame GARBAGE = {0x7777, 0x7777};

// Hands out a fixed list of stereo frames; ignores the speed, as a resampler at equal rates
// and speed 1 would. Seeks only when told it may.
class ScriptedResampler : public CTolvanicSoftwareResampler
{
public:
	// A frameCount of -2 means the length of the data. Other values, 0 and -1 included, go into
	// the format as they are, so a test can report an unknown length over real data. The two rates
	// are only recorded; no conversion takes place.
	ScriptedResampler(std::vector<Frame> data, int streamRate = 44100, int outRate = 44100,
	                  int frameCount = -2)
	    : CTolvanicSoftwareResampler(outRate), frames(std::move(data))
	{
		streamFormat.channelCount = 2;
		streamFormat.sampleRate = streamRate;
		streamFormat.frameCount = frameCount == -2 ? (int)frames.size() : frameCount;
		streamFormat.sampleFormat = SAMPLE_FORMAT_S16;
		outputFormat = streamFormat;
		outputFormat.sampleRate = outRate;
	}

	// A count below the one asked for is how the end of the data shows; at the end it returns 0
	// and writes nothing.
	int readFrames(void* target, int frameCount, float speed) override
	{
		lastSpeed = speed;
		// The cursor stays within 0 and the size, since setPosition refuses anything outside, so
		// the remaining count cannot go negative.
		int n = std::min(frameCount, (int)frames.size() - cursor);
		Frame* out = static_cast<Frame*>(target);
		for (int i = 0; i < n; ++i)
			out[i] = frames[cursor + i];
		cursor += n;
		return n;
	}

	// Moves the cursor and records the speed just as readFrames does, so skipping and reading the
	// same count leave the same state behind.
	int skipFrames(int frameCount, float speed) override
	{
		lastSpeed = speed;
		int n = std::min(frameCount, (int)frames.size() - cursor);
		cursor += n;
		return n;
	}

	// A position equal to the number of frames is accepted: it stands at the end, and the next
	// read gives 0.
	bool setPosition(int frame) override
	{
		// Noted before the checks, so a refused attempt is listed too and an empty list proves
		// that the sound never asked.
		seeks.push_back(frame);
		if (!seekable || frame < 0 || frame > (int)frames.size())
			return false;
		cursor = frame;
		return true;
	}

	std::vector<Frame> frames;
	int cursor = 0;
	bool seekable = true;
	float lastSpeed = 0;
	std::vector<int> seeks;
};

// A software sound with a scripted resampler put in place of its own.
class ProbeSound : public CTolvanicSoftwareSound
{
public:
	// The cast of the null picks the stream constructor over the one for buffered samples. A sound
	// made this way has no data and counts as finished, so install must come before reads, seeks
	// or speed changes.
	ProbeSound(CTolvanicSoundSource* source, bool looped)
	    : CTolvanicSoftwareSound(source, (IAudioStream*)0, looped, 44100, 1.0f, 1000.0f)
	{
	}

	// The probes live on the stack, so reference counting must not delete them; drop reports that
	// nothing was destroyed.
	void grab() override {}
	bool drop() override { return false; }

	// Takes over the creation reference.
	ScriptedResampler* install(ScriptedResampler* r)
	{
		// The caller gets a borrowed pointer. A sound lets go of its data when it finishes, so
		// tests look through it only while the sound is still playing.
		resampler = r;
		return r;
	}

	// Returns the whole buffer whatever the resampler delivered, so the tail the sound has to
	// silence can be checked as well.
	std::vector<Frame> read(int frameCount)
	{
		std::vector<Frame> buffer(frameCount, GARBAGE);
		readFrames(buffer.data(), frameCount);
		return buffer;
	}

	using CTolvanicSoftwareSound::playedFrames;
};

// The right channel is the negated left one, which exposes swapped channels: ramp(10, 100, 7) has
// (114, -114) at index 2. Starting at 1 keeps the frames used here apart from silence. Counts
// above 32767 wrap in the cast, which does no harm where only positions are checked.
std::vector<Frame> ramp(int count, int start = 1, int step = 1)
{
	std::vector<Frame> v;
	for (int i = 0; i < count; ++i)
		v.push_back(Frame{(short)(start + i * step), (short)(-start - i * step)});
	return v;
}

// Holds the sound source that the sounds are built on. Sounds are locals of the test bodies, so
// they go before the destructor drops the source.
class SoftwareSound : public testing::Test
{
protected:
	SoftwareSound()
	    : source(new CVirtualUnknown<CTolvanicSoundSource>("probe.wav", STREAM_MODE_AUTO, nullptr))
	{
	}
	~SoftwareSound() override { source->drop(); }

	CTolvanicSoundSource* source;
};

} // namespace

TEST_F(SoftwareSound, UnityGainLeavesResamplerOutputBitExact)
{
	// -32768 scaled by anything below 1 would truncate to -32767; within 0.000001 of 1 the
	// frames are not touched at all.
	const std::vector<Frame> data = {{-32768, 32767}, {-32768, -32768}, {1, -1}};
	for (float volume : {1.0f, 0.9999995f, 1.0000005f})
	{
		ProbeSound sound(source, false);
		sound.install(new ScriptedResampler(data));
		sound.internalSetVolume(volume);
		std::vector<Frame> out = sound.read(3);
		EXPECT_EQ(out, data) << "volume " << volume;
	}

	// 0.999 lies outside the tolerance around 1, so scaling with truncation shows: -32768 * 0.999
	// = -32735.2 becomes -32735.
	ProbeSound scaled(source, false);
	scaled.install(new ScriptedResampler(data));
	scaled.internalSetVolume(0.999f);
	EXPECT_EQ(scaled.read(1)[0], (Frame{-32735, 32734})); // 32767 * 0.999 = 32734.2
}

// A positive pan lowers the right channel and a negative one the left, fading to zero at 0.1 and
// staying there beyond. At 0.05 the gain is 0.5, so 1001 gives 500.5 and is cut to 500, and -1001
// gives -500, towards zero. Volume multiplies on top: pan -0.05 with volume 0.5 makes the left
// gain 0.25, so 32767 becomes 8191. At volume -1, -32768 would turn into 32768 and is held at
// 32767.
TEST_F(SoftwareSound, PanAndVolumeScaleEachChannelWithTruncation)
{
	const std::vector<Frame> data = {{1001, 1001}, {-1001, -1001}, {32767, -32768}};
	const struct
	{
		float pan, volume;
		std::vector<Frame> expected;
	} cases[] = {
	    {0.05f, 1.0f, {{1001, 500}, {-1001, -500}, {32767, -16384}}},
	    {0.1f, 1.0f, {{1001, 0}, {-1001, 0}, {32767, 0}}},
	    {0.7f, 1.0f, {{1001, 0}, {-1001, 0}, {32767, 0}}},
	    {-0.05f, 1.0f, {{500, 1001}, {-500, -1001}, {16383, -32768}}},
	    {-0.1f, 1.0f, {{0, 1001}, {0, -1001}, {0, -32768}}},
	    {-0.05f, 0.5f, {{250, 500}, {-250, -500}, {8191, -16384}}},
	    {0.0f, 0.0f, {{0, 0}, {0, 0}, {0, 0}}},
	    {0.0f, -1.0f, {{-1001, -1001}, {1001, 1001}, {-32767, 32767}}},
	};
	for (const auto& c : cases)
	{
		ProbeSound sound(source, false);
		sound.install(new ScriptedResampler(data));
		sound.internalSetPan(c.pan);
		sound.internalSetVolume(c.volume);
		EXPECT_EQ(sound.read(3), c.expected) << "pan " << c.pan << " volume " << c.volume;
	}
}

// Doubling 20000 gives 40000, which would wrap to a negative short; it has to stop at 32767, and
// -40000 at -32768.
TEST_F(SoftwareSound, GainsAboveOneSaturateInsteadOfWrapping)
{
	const std::vector<Frame> data = {{20000, -20000}, {100, -3}, {0, 32767}};
	ProbeSound sound(source, false);
	sound.install(new ScriptedResampler(data));
	sound.internalSetVolume(2.0f);
	EXPECT_EQ(sound.read(3), (std::vector<Frame>{{32767, -32768}, {200, -6}, {0, 32767}}));

	// Infinite and NaN gains stay well defined: zero stays zero, NaN silences.
	for (float volume : {INFINITY, NAN})
	{
		ProbeSound extreme(source, false);
		extreme.install(new ScriptedResampler(data));
		extreme.internalSetVolume(volume);
		// Zero times infinity is NaN, and converting NaN or an out-of-range float to an integer is
		// undefined in C++. The sound therefore has to settle these cases before the conversion.
		std::vector<Frame> out = extreme.read(3);
		if (std::isnan(volume))
			EXPECT_EQ(out, (std::vector<Frame>{{0, 0}, {0, 0}, {0, 0}}));
		else
			EXPECT_EQ(out, (std::vector<Frame>{{32767, -32768}, {32767, -32768}, {0, 32767}}));
	}
}

// The first read leaves 100 of 300 frames, so the second takes those and must fill the other 156
// itself. The sound finishes in the call that meets the end, not one call later.
TEST_F(SoftwareSound, DataEndingInsideRequestIsFollowedBySilenceAndFinishes)
{
	const std::vector<Frame> data = ramp(300);
	ProbeSound sound(source, false);
	sound.install(new ScriptedResampler(data));
	sound.read(200);
	ASSERT_FALSE(sound.isFinished());

	std::vector<Frame> out = sound.read(256);
	for (int i = 0; i < 100; ++i)
		ASSERT_EQ(out[i], data[200 + i]) << i;
	for (int i = 100; i < 256; ++i)
		ASSERT_EQ(out[i], (Frame{0, 0})) << i;
	EXPECT_TRUE(sound.isFinished());
	EXPECT_FALSE(sound.needsMixing());
	// The position of a finished sound is -1 seen as unsigned.
	EXPECT_EQ(sound.getPlayPosition(), 0xFFFFFFFFu);

	// A finished sound read all the same writes silence.
	EXPECT_EQ(sound.read(2), std::vector<Frame>(2, Frame{0, 0}));
}

// The request meets the end after 100 frames, goes back once and takes 156 more from the start.
// The scripted resampler ignores speed, so the frames are the same at each speed while the count
// differs: at 1.5 it is 300 after the first read and 156 * 1.5 = 234 after the wrap.
TEST_F(SoftwareSound, LoopedDataWrapsInsideRequestAndCountsFromTheWrap)
{
	for (float speed : {1.0f, 2.0f, 1.5f})
	{
		SCOPED_TRACE(speed);
		const std::vector<Frame> data = ramp(300);
		ProbeSound sound(source, true);
		ScriptedResampler* r = sound.install(new ScriptedResampler(data));
		// Has to follow install, because a sound without data refuses a new speed.
		ASSERT_TRUE(sound.setPlaybackSpeed(speed));
		sound.read(200);
		EXPECT_EQ(sound.playedFrames, (unsigned int)(200 * speed));

		std::vector<Frame> out = sound.read(256);
		for (int i = 0; i < 100; ++i)
			ASSERT_EQ(out[i], data[200 + i]) << i;
		for (int i = 100; i < 256; ++i)
			ASSERT_EQ(out[i], data[i - 100]) << i;
		EXPECT_EQ(r->seeks, std::vector<int>{0});
		EXPECT_EQ(r->lastSpeed, speed);
		EXPECT_EQ(sound.playedFrames, (unsigned int)(156 * speed));
		EXPECT_FALSE(sound.isFinished());
	}
}

// A single request goes through the end of the data 25 times, so wrapping once per call would not
// be enough.
TEST_F(SoftwareSound, LoopShorterThanRequestRepeatsUntilRequestIsFull)
{
	const std::vector<Frame> data = ramp(10, 100, 7);
	ProbeSound sound(source, true);
	sound.install(new ScriptedResampler(data));
	std::vector<Frame> out = sound.read(256);
	for (int i = 0; i < 256; ++i)
		ASSERT_EQ(out[i], data[i % 10]) << i;
	EXPECT_EQ(sound.playedFrames, 6u); // 256 = 25 * 10 + 6
}

// Both halves guard against a loop that spins without making progress.
TEST_F(SoftwareSound, LoopThatYieldsNothingFillsTheRestWithSilence)
{
	// Empty data.
	ProbeSound empty(source, true);
	// Seeking to 0 succeeds even on empty data, so a successful seek alone cannot tell the sound
	// to go on; it also has to notice that the read after it gave nothing.
	empty.install(new ScriptedResampler({}));
	EXPECT_EQ(empty.read(64), std::vector<Frame>(64, Frame{0, 0}));
	EXPECT_FALSE(empty.isFinished());

	// A stream that refuses to go back: one pass, then silence in this call and later ones.
	const std::vector<Frame> data = ramp(50);
	ProbeSound stuck(source, true);
	ScriptedResampler* r = stuck.install(new ScriptedResampler(data));
	r->seekable = false;
	std::vector<Frame> out = stuck.read(256);
	for (int i = 0; i < 50; ++i)
		ASSERT_EQ(out[i], data[i]) << i;
	for (int i = 50; i < 256; ++i)
		ASSERT_EQ(out[i], (Frame{0, 0})) << i;
	EXPECT_EQ(stuck.read(32), std::vector<Frame>(32, Frame{0, 0}));
	// The count restarts at the attempted wrap although the seek was refused, and silence does not
	// add to it.
	EXPECT_EQ(stuck.playedFrames, 0u);
	EXPECT_FALSE(stuck.isFinished());
}

// Speeds are held within 0.01 and 5, with both limits allowed. NaN, which no comparison would
// clamp, is refused and leaves the earlier speed in place.
TEST_F(SoftwareSound, SpeedIsClampedAndRefusedWhenFinishedOrNaN)
{
	ProbeSound sound(source, false);
	sound.install(new ScriptedResampler(ramp(10)));
	// Pairs of the speed asked for and the speed kept. The last pair leaves 5, which the checks
	// after the loop rely on.
	const float cases[][2] = {{0, 0.01f}, {-3, 0.01f}, {10, 5.0f}, {2.5f, 2.5f}, {0.01f, 0.01f}, {5, 5}};
	for (const auto& c : cases)
	{
		EXPECT_TRUE(sound.setPlaybackSpeed(c[0]));
		EXPECT_EQ(sound.getPlaybackSpeed(), c[1]) << c[0];
	}
	EXPECT_FALSE(sound.setPlaybackSpeed(NAN));
	EXPECT_EQ(sound.getPlaybackSpeed(), 5.0f);

	sound.stop();
	EXPECT_TRUE(sound.isFinished());
	EXPECT_FALSE(sound.setPlaybackSpeed(1.0f));
	EXPECT_EQ(sound.getPlaybackSpeed(), 5.0f);
}

TEST_F(SoftwareSound, PlayPositionConvertsBetweenMillisecondsAndFrames)
{
	ProbeSound sound(source, false);
	// Two seconds of source at 22050 Hz with output at 44100 Hz, so a mix-up of the two rates
	// shows: seeks count source frames, playedFrames counts output frames. One second is 22050 of
	// the former and 44100 of the latter.
	ScriptedResampler* r = sound.install(new ScriptedResampler(ramp(44100), 22050, 44100));

	ASSERT_TRUE(sound.setPlayPosition(1000));
	EXPECT_EQ(r->seeks.back(), 22050);
	EXPECT_EQ(sound.playedFrames, 44100u);
	EXPECT_EQ(sound.getPlayPosition(), 1000u);

	// Beyond the end: the position exactly at the end.
	ASSERT_TRUE(sound.setPlayPosition(5000));
	// 5000 ms would be source frame 110250; it is held at 44100, which is 88200 output frames.
	EXPECT_EQ(r->seeks.back(), 44100);
	EXPECT_EQ(sound.playedFrames, 88200u);

	// A refused seek changes nothing.
	r->seekable = false;
	EXPECT_FALSE(sound.setPlayPosition(10));
	EXPECT_EQ(sound.playedFrames, 88200u);

	// Frames played advance the position; at speeds that are not whole the part of a frame
	// carries over to the next call.
	r->seekable = true;
	ASSERT_TRUE(sound.setPlayPosition(0));
	sound.setPlaybackSpeed(1.5f);
	sound.read(3);
	EXPECT_EQ(sound.playedFrames, 4u); // 4.5
	sound.read(3);
	EXPECT_EQ(sound.playedFrames, 9u); // 4.5 + 4.5
	sound.setPlaybackSpeed(1.0f);
	// 9 frames are already counted, and 9 + 22041 = 22050. The three reads take 22047 scripted
	// frames, well short of the end, so the sound is still playing when asked for its position.
	sound.read(22041);
	EXPECT_EQ(sound.getPlayPosition(), 500u); // 22050 frames at 44100 Hz
}

// The scripted data could be seeked, so the failure comes from the sound itself: with a length of
// 0 or -1 it gives up before asking the resampler.
TEST_F(SoftwareSound, SeekingAStreamOfUnknownLengthFails)
{
	for (int frameCount : {0, -1})
	{
		ProbeSound sound(source, false);
		ScriptedResampler* r = sound.install(new ScriptedResampler(ramp(100), 44100, 44100, frameCount));
		EXPECT_FALSE(sound.setPlayPosition(1));
		EXPECT_TRUE(r->seeks.empty());
	}
}

// Seeking to the end does not itself finish a sound. The next read gets nothing, and that is where
// a plain sound falls silent and finishes while a looped one starts over within the same call.
TEST_F(SoftwareSound, SeekToEndThenFinishesOrRestarts)
{
	const std::vector<Frame> data = ramp(100);
	ProbeSound plain(source, false);
	plain.install(new ScriptedResampler(data));
	ASSERT_TRUE(plain.setPlayPosition(100000));
	EXPECT_EQ(plain.read(4), std::vector<Frame>(4, Frame{0, 0}));
	EXPECT_TRUE(plain.isFinished());

	ProbeSound looped(source, true);
	looped.install(new ScriptedResampler(data));
	ASSERT_TRUE(looped.setPlayPosition(100000));
	EXPECT_EQ(looped.read(4), (std::vector<Frame>{data[0], data[1], data[2], data[3]}));
}

TEST_F(SoftwareSound, WithoutDataFinishedFromTheStart)
{
	// Heap objects with working reference counts, one for each constructor; both must cope with a
	// null source of data.
	CVirtualUnknown<CTolvanicSoftwareSound>* fromStream =
	    new CVirtualUnknown<CTolvanicSoftwareSound>(source, (IAudioStream*)0, false, 44100, 1.0f, 10.0f);
	CVirtualUnknown<CTolvanicSoftwareSound>* fromSamples = new CVirtualUnknown<CTolvanicSoftwareSound>(
	    source, (CTolvanicBufferedSamples*)0, false, 44100, 1.0f, 10.0f);
	for (CTolvanicSoftwareSound* sound :
	     {(CTolvanicSoftwareSound*)fromStream, (CTolvanicSoftwareSound*)fromSamples})
	{
		EXPECT_TRUE(sound->isFinished());
		EXPECT_FALSE(sound->needsMixing());
		EXPECT_EQ(sound->getPlayPosition(), 0xFFFFFFFFu);
		EXPECT_FALSE(sound->setPlayPosition(0));
		EXPECT_FALSE(sound->setPlaybackSpeed(2.0f));
		// Even without data a read must write to the buffer, or the caller would play whatever was
		// in it.
		Frame f = GARBAGE;
		sound->readFrames(&f, 1);
		EXPECT_EQ(f, (Frame{0, 0}));
	}
	fromStream->drop();
	fromSamples->drop();
}

TEST_F(SoftwareSound, PausedSoundNeedsNoMixingAndFinishedSoundSkipsUpdates)
{
	ProbeSound sound(source, false);
	sound.install(new ScriptedResampler(ramp(10)));
	EXPECT_FALSE(sound.needsMixing()); // sounds start paused
	sound.setIsPaused(false);
	EXPECT_TRUE(sound.needsMixing());

	sound.setVolume(0.5f);
	// setVolume reaches the mix volume through this update. After stop the update is skipped, so
	// the later 0.25 does not arrive and 0.5 stays.
	sound.interalUpdate(1.0f, vec3d<float>(), vec3d<float>(0, 0, 1), vec3d<float>(0, 1, 0), false, 1.0f);
	EXPECT_EQ(sound.getMixVolume(), 0.5f);

	sound.stop();
	sound.setVolume(0.25f);
	sound.interalUpdate(1.0f, vec3d<float>(), vec3d<float>(0, 0, 1), vec3d<float>(0, 1, 0), false, 1.0f);
	EXPECT_EQ(sound.getMixVolume(), 0.5f);
}

// Through the real resampler: at equal rates and speed 1 the frames are the source samples.
// The cubic resampler stops two frames before the end of its stream.
namespace
{

// Passes 32767 from frame 4060 on and wraps in the cast. Since 13 is odd, the values still do not
// repeat within 65536 frames, so a shifted frame is noticed.
short leftValue(int frame)
{
	return (short)(frame * 13 - 20000);
}
// Does not hit 0 at any frame, as 15000 is not a multiple of 7, so no source frame can be taken
// for silence.
short rightValue(int frame)
{
	return (short)(15000 - frame * 7);
}

std::vector<short> stereoSource(int frames)
{
	return tolvanic_test::makeSamples(frames, 2,
	                                  [](int f, int c) { return c ? rightValue(f) : leftValue(f); });
}

typedef CVirtualUnknown<CTolvanicSoftwareSound> SoftwareSoundObject;

} // namespace

TEST_F(SoftwareSound, StreamedSoundDeliversSourceSamplesThenSilence)
{
	IAudioStream* stream = tolvanic_test::MemoryAudioStream::fromSamples16(stereoSource(5000), 2, 44100);
	SoftwareSoundObject* sound = new SoftwareSoundObject(source, stream, false, 44100, 1.0f, 10.0f);
	// The sound holds its own reference, so the stream lives on until the sound lets go of it.
	stream->drop();

	std::vector<Frame> out;
	for (int chunk = 0; chunk < 20; ++chunk)
	{
		// Checked before each block: 19 blocks make 4864 frames, short of the 4998 available, so
		// the end comes in the 20th. That block holds 134 source frames and 122 of silence.
		ASSERT_FALSE(sound->isFinished()) << chunk;
		std::vector<Frame> buffer(256, GARBAGE);
		sound->readFrames(buffer.data(), 256);
		out.insert(out.end(), buffer.begin(), buffer.end());
	}
	EXPECT_TRUE(sound->isFinished());
	for (int i = 0; i < 4998; ++i)
		ASSERT_EQ(out[i], (Frame{leftValue(i), rightValue(i)})) << i;
	for (int i = 4998; i < 5120; ++i)
		ASSERT_EQ(out[i], (Frame{0, 0})) << i;
	sound->drop();
}

TEST_F(SoftwareSound, LoopedStreamRestartsFromItsFirstFrame)
{
	IAudioStream* stream = tolvanic_test::MemoryAudioStream::fromSamples16(stereoSource(300), 2, 44100);
	SoftwareSoundObject* sound = new SoftwareSoundObject(source, stream, true, 44100, 1.0f, 10.0f);
	stream->drop();

	// Every frame of the stream, its last ones too, then the stream again from its first.
	std::vector<Frame> first(256), second(256);
	sound->readFrames(first.data(), 256);
	sound->readFrames(second.data(), 256);
	// 300 - 256 = 44 frames remain of the first pass. A plain sound would stop two frames earlier;
	// a loop must not lose them, or it would skip at the seam.
	for (int i = 0; i < 44; ++i)
		ASSERT_EQ(second[i], (Frame{leftValue(256 + i), rightValue(256 + i)})) << i;
	for (int i = 44; i < 256; ++i)
		ASSERT_EQ(second[i], (Frame{leftValue(i - 44), rightValue(i - 44)})) << i;
	EXPECT_EQ(sound->getPlayPosition(), 4u); // 212 frames into the second pass, at 44100 Hz
	EXPECT_FALSE(sound->isFinished());
	sound->drop();
}

TEST_F(SoftwareSound, SeekOnHalfRateMonoSourceLandsOnTheSourceFrame)
{
	// A sawtooth with steps of 10, so landing one source frame off changes the value: frame 22050
	// is 50 into its period and holds -9500.
	std::vector<short> mono =
	    tolvanic_test::makeSamples(44100, 1, [](int f, int) { return (f % 2000) * 10 - 10000; });
	tolvanic_test::MemoryAudioStream* stream =
	    tolvanic_test::MemoryAudioStream::fromSamples16(mono, 1, 22050);
	SoftwareSoundObject* sound = new SoftwareSoundObject(source, stream, false, 44100, 1.0f, 10.0f);

	ASSERT_TRUE(sound->setPlayPosition(1000));
	EXPECT_EQ(sound->getPlayPosition(), 1000u);
	Frame f[4];
	sound->readFrames(f, 4);
	// At a step of 0.5 the first output frame after a seek falls exactly on a source frame, so it
	// can be compared without allowing for interpolation.
	EXPECT_EQ(f[0].left, mono[22050]);
	for (const Frame& frame : f)
		EXPECT_EQ(frame.left, frame.right);
	// Four output frames are about 0.09 ms, so the truncated position is still 1000.
	EXPECT_EQ(sound->getPlayPosition(), (unsigned int)(44104 * 1000.0f / 44100.0f));

	stream->drop();
	sound->drop();
}

TEST_F(SoftwareSound, BufferedSoundPlaysSharedSamplesAndReleasesThemWhenFinished)
{
	std::vector<short> data = stereoSource(600);
	SAudioStreamFormat format = {2, 600, 44100, SAMPLE_FORMAT_S16};
	CTolvanicBufferedSamples* samples = new CTolvanicBufferedSamples(data.data(), format);
	SoftwareSoundObject* sound = new SoftwareSoundObject(source, samples, false, 44100, 1.0f, 10.0f);
	EXPECT_EQ(samples->getReferenceCount(), 2) << "one for the sound's stream";

	std::vector<Frame> out(1024, GARBAGE);
	// One request runs past the end, so the sound plays its 598 frames and finishes within this
	// call.
	sound->readFrames(out.data(), 1024);
	for (int i = 0; i < 598; ++i)
		ASSERT_EQ(out[i], (Frame{leftValue(i), rightValue(i)})) << i;
	for (int i = 598; i < 1024; ++i)
		ASSERT_EQ(out[i], (Frame{0, 0})) << i;
	EXPECT_TRUE(sound->isFinished());
	// The sound gives up the samples on finishing, while it is itself still alive, so a finished
	// sound that someone keeps does not hold on to the sample memory.
	EXPECT_EQ(samples->getReferenceCount(), 1);

	sound->drop();
	samples->drop();
}
