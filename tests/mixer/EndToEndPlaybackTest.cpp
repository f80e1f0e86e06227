// SPDX-License-Identifier: Zlib
#include "ISound.h"
#include "ISoundMixedOutputReceiver.h"
#include "ISoundSource.h"
#include "mixer/CTolvanicSoftwareResampler.h"
#include "support/MemoryAudioStream.h"
#include "support/OfflineMix.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tolvanic;
using tolvanic::CTolvanicOfflineSoundEngine;
using tolvanic_test::MemoryAudioStream;

namespace
{

// Appends every delivered block to one vector, so after the run samples holds the whole mix in
// order; rate keeps only the value of the latest call.
struct CollectingReceiver : public ISoundMixedOutputReceiver
{
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		const short* s = static_cast<const short*>(data);
		// byteCount counts bytes and the samples are 16-bit: a block of 256 stereo frames is 1024
		// bytes, so 512 values are appended.
		samples.insert(samples.end(), s, s + byteCount / 2);
		rate = playbackRate;
	}
	std::vector<short> samples;
	int rate = 0;
};

} // namespace

// A WAV file, decoded fully or streamed, played through the engine's update passes arrives
// in the receiver exactly as the resampler makes it from the file's samples, then silence.
TEST(EndToEndPlayback, WavSourceArrivesInTheReceiverSampleForSample)
{
	// 50 passes of 256 make 12800 output frames. The 5000 source frames at 22050 Hz stretch to
	// about 10000 at 44100 Hz or 10884 at 48000 Hz, so both runs reach the end of the sound and a
	// silent tail.
	const int frames = 5000, block = 256, passes = 50;
	for (E_STREAM_MODE mode : {STREAM_MODE_NO_STREAMING, STREAM_MODE_STREAMING})
		for (int channels : {1, 2})
			for (int bits : {8, 16})
				for (int outputRate : {44100, 48000})
				{
					SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << channels << " channels, "
					                                << bits << " bits, output " << outputRate);
					tolvanic_test::WavSpec desc;
					desc.channels = (uint16_t)channels;
					desc.bitsPerSample = (uint16_t)bits;
					desc.sampleRate = 22050;
					desc.data = tolvanic_test::patternSamples(frames, channels, bits);
					std::vector<uint8_t> wav = tolvanic_test::makeWav(desc);

					CTolvanicOfflineSoundEngine engine(outputRate, 0, block);
					CollectingReceiver receiver;
					engine.setMixedDataOutputReceiver(&receiver);
					ISoundSource* source =
					    engine.addSoundSourceFromMemory(wav.data(), (int)wav.size(), "e2e.wav");
					ASSERT_NE(source, nullptr);
					source->setStreamMode(mode);
					ISound* sound = engine.play2D(source, false, false, true);
					ASSERT_NE(sound, nullptr);
					for (int i = 0; i < passes; ++i)
						engine.update();
					EXPECT_TRUE(sound->isFinished());
					sound->drop();

					// The same samples through a resampler of their own, block by block.
					SAudioStreamFormat f = {channels, frames, 22050,
					                        bits == 8 ? SAMPLE_FORMAT_U8 : SAMPLE_FORMAT_S16};
					// Built from the raw samples rather than the WAV bytes, so a mistake in
					// reading the file shows up as a difference.
					MemoryAudioStream* stream = new MemoryAudioStream(f, desc.data);
					CTolvanicSoftwareResampler* reference =
					    CTolvanicSoftwareResampler::createResampler(outputRate, stream);
					// Zero-filled, so whatever the resampler leaves unwritten after the stream's
					// end counts as the silence expected from the engine.
					std::vector<short> expected((size_t)block * passes * 2, 0);
					for (int i = 0; i < passes; ++i)
						reference->readFrames(expected.data() + (size_t)i * block * 2, block, 1.0f);
					reference->drop();
					stream->drop();

					EXPECT_EQ(receiver.rate, outputRate);
					// Equal sizes, 25600 values each, must hold before the loop below indexes both
					// vectors.
					ASSERT_EQ(receiver.samples.size(), expected.size());
					for (size_t i = 0; i < expected.size(); ++i)
						ASSERT_EQ(receiver.samples[i], expected[i]) << "sample " << i;
				}
}
