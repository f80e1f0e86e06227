// SPDX-License-Identifier: Zlib
// The output driver on the virtual device: set-up and its messages, the block pool between
// the update pass and the I/O procedure, the conversion per buffer layout, and shutdown.
#include "ILogEventReceiver.h"
#include "ISound.h"
#include "ISoundSource.h"
#include "ISoundStopEventReceiver.h"
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/ICriticalSection.h"
#include "platform/io/IFileSystem.h"
#include "support/StdoutCapture.h"
#include "support/VirtualOutputSelection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;
using namespace tv_internal::audio;
using tolvanic_test::StdoutCapture;
using tolvanic_test::VirtualOutputSelection;

namespace
{

const float factor = 3.0518509e-05f;

// A stereo test signal whose every frame is distinct and whose channels differ: the first
// frame carries the extremes.
short leftSample(int frame)
{
	return frame == 0 ? 32767 : short((frame * 7) % 30000 + 1);
}
short rightSample(int frame)
{
	return frame == 0 ? -32768 : short(-((frame * 13) % 30000) - 1);
}

struct Harness
{
	explicit Harness(std::shared_ptr<CVirtualOutputDevice> d = std::make_shared<CVirtualOutputDevice>())
	    : selection(d), device(d)
	{
	}
	~Harness()
	{
		if (engine)
			engine->drop();
	}

	// Constructs the engine, keeping what it printed.
	void create(int options = 0, const char* deviceID = 0)
	{
		StdoutCapture capture;
		tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
		engine = new CTolvanicCoreAudioSoundEngine(fileSystem, options, deviceID);
		fileSystem->drop();
		printed = capture.finish();
	}

	// A source of frames of the test signal at the device rate, as decoded PCM: played at
	// volume 1 and pan 0 it reaches the mix unchanged.
	ISoundSource* addSignal(int frames, const char* name)
	{
		std::vector<short> samples;
		for (int f = 0; f < frames; ++f)
		{
			samples.push_back(leftSample(f));
			samples.push_back(rightSample(f));
		}
		SAudioStreamFormat format;
		format.channelCount = 2;
		format.frameCount = frames;
		format.sampleRate = engine->GetPlaybackRate();
		format.sampleFormat = SAMPLE_FORMAT_S16;
		ISoundSource* source =
		    engine->addSoundSourceFromPCMData(samples.data(), int(samples.size() * 2), name, format, true);
		EXPECT_NE(source, nullptr);
		return source;
	}

	ISound* playSignal(int frames, bool looped = false, const char* name = "signal")
	{
		ISoundSource* source = engine->getSoundSource(name, false);
		if (!source)
			source = addSignal(frames, name);
		return source ? engine->play2D(source, looped, false, true) : nullptr;
	}

	bool historyHas(EVirtualOperation op) const
	{
		std::vector<EVirtualOperation> history = device->getHistory();
		return std::find(history.begin(), history.end(), op) != history.end();
	}

	VirtualOutputSelection selection;
	std::shared_ptr<CVirtualOutputDevice> device;
	CTolvanicCoreAudioSoundEngine* engine = nullptr;
	std::string printed;
};

// Expects floats [from, from + count) of buffer to be the signal's frames starting at
// firstFrame, channel picked per float by channelOf.
template <class ChannelOf>
void expectSignal(const std::vector<float>& buffer, int from, int count, int firstFrame, int floatsPerFrame,
                  ChannelOf channelOf)
{
	for (int i = 0; i < count; ++i)
	{
		const int frame = firstFrame + i / floatsPerFrame;
		const short s = channelOf(i % floatsPerFrame) == 0 ? leftSample(frame) : rightSample(frame);
		ASSERT_EQ(buffer[size_t(from + i)], float(s) * factor) << "float " << from + i;
	}
}

// Whether the first buffer of a rendering holds anything but silence (one stereo block).
bool audibleBlock(const AudioBufferList& list)
{
	const float* data = static_cast<const float*>(list.mBuffers[0].mData);
	for (int i = 0; i < 512; ++i)
		if (data[i] != 0.0f)
			return true;
	return false;
}

// Counts stop events (on the update thread; read after the sound is done).
struct StopCounter : ISoundStopEventReceiver
{
	void soundStopped(ISound*, E_SOUND_STOP_CAUSE reason, void*) override
	{
		count.fetch_add(1);
		lastCause.store(reason);
	}
	std::atomic<int> count{0};
	std::atomic<int> lastCause{-1};
};

int occurrences(const std::string& text, const std::string& part)
{
	int found = 0;
	for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
		++found;
	return found;
}

template <class Condition>
bool waitFor(Condition condition, std::chrono::milliseconds timeout)
{
	const auto end = std::chrono::steady_clock::now() + timeout;
	while (!condition())
	{
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

void expectValue(const std::vector<float>& buffer, int from, int to, float value)
{
	for (int i = from; i < to; ++i)
		ASSERT_EQ(buffer[size_t(i)], value) << "float " << i;
}

} // namespace

TEST(CoreAudioSoundEngine, EachFailedSetUpStepPrintsItsMessageAndLeavesNoDeviceRunning)
{
	struct Case
	{
		EVirtualOperation failing;
		UInt32 formatID;
		const char* message;
	};
	const Case cases[] = {
	    {VOP_OPEN, kAudioFormatLinearPCM, "Could not get default output device for CoreAudio"},
	    {VOP_GET_STREAM_FORMAT, kAudioFormatLinearPCM, "Could not get stream format CoreAudio"},
	    {VOP_COUNT, fourCharCode("aac "),
	     "Available audio format of default ouput device is not linear PCM."},
	    {VOP_SET_BUFFER_SIZE, kAudioFormatLinearPCM, "Could not set buffer size for CoreAudio"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.message);
		Harness h;
		if (c.failing != VOP_COUNT)
			h.device->failOperation(c.failing, fourCharCode("fail"));
		h.device->setStreamFormat(44100, c.formatID, 2);
		h.create(OPTION_PRINT_TO_STDOUT);
		EXPECT_NE(h.printed.find(std::string(c.message) + "\nAudio device: default\n"), std::string::npos)
		    << h.printed;
		EXPECT_FALSE(h.engine->isOK());
		EXPECT_EQ(h.engine->getInternalAudioInterface()->coreAudioDeviceID, 0);
		EXPECT_FALSE(h.historyHas(VOP_ADD_IO_PROC));
		EXPECT_FALSE(h.historyHas(VOP_START));
		h.engine->update(); // a pass on an engine without a pool mixes nothing and survives
		h.engine->drop();
		h.engine = nullptr;
		EXPECT_FALSE(h.historyHas(VOP_STOP)) << "nothing was started, nothing to stop";
	}
	{
		Harness h(nullptr); // no device at all
		h.create(OPTION_PRINT_TO_STDOUT);
		EXPECT_NE(
		    h.printed.find("Could not get default output device for CoreAudio\nAudio device: default\n"),
		    std::string::npos)
		    << h.printed;
		EXPECT_FALSE(h.engine->isOK());
	}
}

TEST(CoreAudioSoundEngine, ASetUpFailureNamesTheDeviceOnALogLineOfItsOwn)
{
	struct Case
	{
		const char* deviceID;
		const char* named;
	};
	const Case cases[] = {{"headset", "headset"}, {nullptr, "default"}, {"", "default"}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.named);
		Harness h;
		h.device->failOperation(VOP_GET_STREAM_FORMAT, fourCharCode("fail"));
		h.create(OPTION_PRINT_TO_STDOUT, c.deviceID);
		const std::string expected =
		    std::string("Could not get stream format CoreAudio\nAudio device: ") + c.named + "\n";
		EXPECT_NE(h.printed.find(expected), std::string::npos) << h.printed;
	}
}

TEST(CoreAudioSoundEngine, ProcAndStartFailuresOnlyWarn)
{
	{
		// Without a registered procedure the start fails too.
		Harness h;
		h.device->failOperation(VOP_ADD_IO_PROC, fourCharCode("fail"));
		h.create(OPTION_PRINT_TO_STDOUT);
		EXPECT_NE(h.printed.find("Warning: Could not add IO Proc for CoreAudio\nAudio device: default\n"
		                         "Warning: Could not start Device for CoreAudio\nAudio device: default\n"),
		          std::string::npos)
		    << h.printed;
		EXPECT_TRUE(h.engine->isOK());
	}
	{
		Harness h;
		h.device->failOperation(VOP_START, fourCharCode("fail"));
		h.create(OPTION_PRINT_TO_STDOUT);
		EXPECT_NE(h.printed.find("Warning: Could not start Device for CoreAudio\nAudio device: default\n"),
		          std::string::npos)
		    << h.printed;
		EXPECT_EQ(h.printed.find("IO Proc"), std::string::npos) << h.printed;
		EXPECT_TRUE(h.engine->isOK());
		h.engine->update();
		EXPECT_EQ(h.engine->getFilledBlockCount(), 32);
		EXPECT_FALSE(h.device->render()) << "a device that did not start never calls back";
	}
}

TEST(CoreAudioSoundEngine, SetsUpTheDeviceForOneBlockPerBuffer)
{
	struct Case
	{
		double rate;
		UInt32 channels;
		int expectedRate;
		bool ok;
	};
	const Case cases[] = {
	    {44100, 2, 44100, true}, {48000.9, 6, 48000, true}, {0.5, 2, 0, false}, {-44100, 2, 0, false}};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.rate);
		Harness h;
		h.device->setStreamFormat(c.rate, kAudioFormatLinearPCM, c.channels);
		h.create(OPTION_PRINT_TO_STDOUT);
		EXPECT_EQ(h.engine->isOK(), c.ok);
		EXPECT_EQ(h.engine->GetPlaybackRate(), c.expectedRate);
		EXPECT_STREQ(h.engine->getDriverName(), "CoreAudio");
		EXPECT_EQ(h.device->getBufferSizeProperty(), c.channels * 1024);
		const std::vector<EVirtualOperation> expected = {VOP_OPEN, VOP_GET_STREAM_FORMAT, VOP_SET_BUFFER_SIZE,
		                                                 VOP_ADD_IO_PROC, VOP_START};
		EXPECT_EQ(h.device->getHistory(), expected);
		EXPECT_TRUE(h.device->isStarted());
		EXPECT_EQ(h.engine->getInternalAudioInterface()->coreAudioDeviceID, int(h.device->getDeviceID()));
		EXPECT_NE(h.printed.find("Using CoreAudio driver"), std::string::npos) << h.printed;
		EXPECT_EQ(h.printed.find("Could not"), std::string::npos) << h.printed;
	}
}

TEST(CoreAudioSoundEngine, DeviceGetsSilenceBeforeTheFirstPassThenThe32QueuedBlocksThenSilence)
{
	Harness h;
	h.create();
	ASSERT_TRUE(h.engine->isOK());
	ISound* sound = h.playSignal(64 * 256);
	ASSERT_NE(sound, nullptr);

	ASSERT_TRUE(h.device->render());
	expectValue(h.device->getBuffer(0), 0, 512, 0.0f);
	EXPECT_EQ(h.engine->getFreeBlockCount(), 32);
	EXPECT_EQ(h.engine->getFilledBlockCount(), 0);

	h.engine->update();
	EXPECT_EQ(h.engine->getFilledBlockCount(), 32);
	EXPECT_EQ(h.engine->getFreeBlockCount(), 0);

	for (int block = 0; block < 32; ++block)
	{
		SCOPED_TRACE(block);
		ASSERT_TRUE(h.device->render());
		const std::vector<float>& buffer = h.device->getBuffer(0);
		expectSignal(buffer, 0, 512, block * 256, 2, [](int c) { return c; });
		expectValue(buffer, 512, int(buffer.size()), CVirtualOutputDevice::unwritten);
		EXPECT_EQ(h.engine->getFreeBlockCount(), block + 1);
	}
	EXPECT_EQ(h.device->getBuffer(0).size(), 512u + CVirtualOutputDevice::guardFloats());

	// Nobody mixes: silence, nothing repeated.
	ASSERT_TRUE(h.device->render());
	expectValue(h.device->getBuffer(0), 0, 512, 0.0f);

	// The next pass mixes exactly the consumed blocks, continuing the signal.
	h.engine->update();
	EXPECT_EQ(h.engine->getFilledBlockCount(), 32);
	ASSERT_TRUE(h.device->render());
	expectSignal(h.device->getBuffer(0), 0, 512, 32 * 256, 2, [](int c) { return c; });
	sound->drop();
}

TEST(CoreAudioSoundEngine, FirstFrameConvertsTheExtremes)
{
	Harness h;
	h.create();
	ISound* sound = h.playSignal(256);
	ASSERT_NE(sound, nullptr);
	h.engine->update();
	ASSERT_TRUE(h.device->render());
	EXPECT_EQ(h.device->getBuffer(0)[0], 1.0f);
	EXPECT_FLOAT_EQ(h.device->getBuffer(0)[1], -1.0000305f);
	EXPECT_LT(h.device->getBuffer(0)[1], -1.0f);
	sound->drop();
}

TEST(CoreAudioSoundEngine, ServesEveryBufferLayoutFromOneBlockWithinEachBuffersSize)
{
	auto left = [](int) { return 0; };
	auto right = [](int) { return 1; };
	auto alternate = [](int c) { return c % 2; };
	struct Case
	{
		const char* name;
		std::vector<UInt32> layout;
		UInt32 bytes; // 0: the size the driver asked for
		int nullBuffer;
	};
	const Case cases[] = {
	    {"two mono buffers, larger than a block", {1, 1}, 0, -1},
	    {"four channels", {4}, 4096, -1},
	    {"stereo, larger than a block", {2}, 4096, -1},
	    {"stereo, smaller than a block", {2}, 1000, -1},
	    {"three mono, smaller", {1, 1, 1}, 400, -1},
	    {"mono, stereo, null, silent", {1, 2, 1, 0}, 2048, 2},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		Harness h;
		h.device->setBufferLayout(c.layout, c.bytes);
		if (c.nullBuffer >= 0)
			h.device->setNullBuffer(c.nullBuffer);
		h.create();
		ISound* sound = h.playSignal(64 * 256);
		ASSERT_NE(sound, nullptr);
		h.engine->update();
		ASSERT_TRUE(h.device->render());
		ASSERT_TRUE(h.device->render()); // the second block
		EXPECT_EQ(h.engine->getFreeBlockCount(), 2) << "one block per call, whatever the layout";
		for (int b = 0; b < int(c.layout.size()); ++b)
		{
			SCOPED_TRACE(b);
			const std::vector<float>& buffer = h.device->getBuffer(b);
			const int capacity = int(h.device->getBufferByteSize(b) / 4);
			const int channels = int(c.layout[size_t(b)]);
			int written = 0;
			if (b == c.nullBuffer)
			{
				expectValue(buffer, 0, int(buffer.size()), CVirtualOutputDevice::unwritten);
				continue;
			}
			if (channels == 1)
			{
				written = std::min(capacity, 256);
				if (b % 2 == 0)
					expectSignal(buffer, 0, written, 256, 1, left);
				else
					expectSignal(buffer, 0, written, 256, 1, right);
			}
			else if (channels > 0)
			{
				written = std::min(capacity, 256 * channels);
				expectSignal(buffer, 0, written, 256, channels, alternate);
			}
			// The rest of the buffer is silence; beyond it nothing is touched.
			expectValue(buffer, written, capacity, 0.0f);
			expectValue(buffer, capacity, int(buffer.size()), CVirtualOutputDevice::unwritten);
		}
		sound->drop();
	}
}

TEST(CoreAudioSoundEngine, ShutdownStopsTheDeviceBeforeThePoolIsFreed)
{
	Harness h;
	// A callback still in flight as the device stops: it must find the pool and its lock.
	h.device->setRenderOnStop(true);
	std::vector<float> lastRendered;
	h.device->setRenderObserver(
	    [&](const AudioBufferList& list)
	    {
		    const float* data = static_cast<const float*>(list.mBuffers[0].mData);
		    lastRendered.assign(data, data + 512);
	    });
	h.create();
	ISound* sound = h.playSignal(64 * 256, false);
	ASSERT_NE(sound, nullptr);
	h.engine->update();
	ASSERT_TRUE(h.device->render());
	sound->drop();
	const int rendersBefore = h.device->getRenderCount();
	h.engine->drop();
	h.engine = nullptr;

	const std::vector<EVirtualOperation> history = h.device->getHistory();
	ASSERT_GE(history.size(), 2u);
	EXPECT_EQ(history[history.size() - 2], VOP_STOP);
	EXPECT_EQ(history.back(), VOP_REMOVE_IO_PROC);
	EXPECT_EQ(h.device->getRenderCount(), rendersBefore + 1);
	ASSERT_EQ(lastRendered.size(), 512u);
	// The second mixed block, still intact when the device stopped.
	expectSignal(lastRendered, 0, 512, 256, 2, [](int c) { return c; });
	EXPECT_FALSE(h.device->isStarted());
}

TEST(CoreAudioSoundEngine, DroppingTheEnginePlaysTheQueuedBlocksFirst)
{
	// Every rendered buffer, kept on the device thread (declared before the harness, which
	// stops the device before this goes).
	std::mutex renderedLock;
	std::vector<float> rendered;
	Harness h;
	h.device->setPaced(true);
	h.device->setRenderObserver(
	    [&](const AudioBufferList& list)
	    {
		    const float* data = static_cast<const float*>(list.mBuffers[0].mData);
		    std::lock_guard<std::mutex> guard(renderedLock);
		    rendered.insert(rendered.end(), data, data + 512);
	    });
	h.create(); // single-threaded: update() mixes the whole pool
	const int frames = 20 * 256 + 100;
	ISound* sound = h.playSignal(frames);
	ASSERT_NE(sound, nullptr);
	{
		std::lock_guard<std::mutex> guard(renderedLock);
		rendered.clear(); // silence before the first pass
	}
	h.engine->update();
	EXPECT_TRUE(sound->isFinished()) << "mixed to its end";
	sound->drop();
	const auto dropped = std::chrono::steady_clock::now();
	h.engine->drop();
	h.engine = nullptr;
	const double dropMs =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - dropped).count();

	std::lock_guard<std::mutex> guard(renderedLock);
	size_t first = 0;
	while (first < rendered.size() && rendered[first] == 0.0f)
		++first;
	ASSERT_GE(rendered.size(), first + 2 * size_t(frames)) << "the sound's end reached the device";
	// The cubic interpolation may leave the last two frames of a stream unplayed.
	expectSignal(rendered, int(first), 2 * (frames - 2), 0, 2, [](int c) { return c; });
	EXPECT_LT(dropMs, 186.0 + 300.0) << "at most the pool's length, and a little";
}

// Keeps the device events (loss and return) that a receiver of log events hears.
class DeviceEventRecorder : public ILogEventReceiver
{
public:
	void onLogEvent(const char*, ELOG_LEVEL, ELOG_CATEGORY category, const char* subject) override
	{
		if (category != LOG_CATEGORY_DEVICE_LOST && category != LOG_CATEGORY_DEVICE_BACK)
			return;
		std::lock_guard<std::mutex> guard(lock);
		heard += std::string(category == LOG_CATEGORY_DEVICE_LOST ? "lost " : "back ") + subject + "\n";
	}
	std::string taken()
	{
		std::lock_guard<std::mutex> guard(lock);
		return heard;
	}

private:
	std::mutex lock;
	std::string heard;
};

TEST(CoreAudioSoundEngine, ALostDeviceKeepsSoundsAdvancingUntilItComesBack)
{
	std::atomic<int> audibleOnTheNewDevice(0); // outlives both devices' threads
	StopCounter stops;
	DeviceEventRecorder events;
	setTolvanicLogEventReceiver(&events);
	Harness h;
	h.device->setPaced(true);
	h.device->failAfterRenders(40); // about 0.23 s in
	h.create(OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT);
	ASSERT_TRUE(h.engine->isOK());
	StdoutCapture log;

	const auto played = std::chrono::steady_clock::now();
	ISound* sound = h.playSignal(44100); // 1 s
	ASSERT_NE(sound, nullptr);
	sound->setSoundStopEventReceiver(&stops);
	ASSERT_TRUE(waitFor([&] { return sound->isFinished(); }, std::chrono::seconds(3)));
	const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - played).count();
	EXPECT_TRUE(h.device->isLost());
	EXPECT_GE(seconds, 0.8) << "mixed at the pace of the wall clock, not at once";
	EXPECT_LE(seconds, 1.0 + 2.0);
	EXPECT_TRUE(waitFor([&] { return stops.count.load() > 0; }, std::chrono::seconds(1)));
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	EXPECT_EQ(stops.count.load(), 1);
	EXPECT_EQ(stops.lastCause.load(), STOP_CAUSE_FINISHED_PLAYING);
	sound->drop();

	// The device comes back: the next reopen finds it and output resumes there.
	auto back = std::make_shared<CVirtualOutputDevice>();
	back->setPaced(true);
	back->setRenderObserver(
	    [&](const AudioBufferList& list)
	    {
		    if (audibleBlock(list))
			    audibleOnTheNewDevice.fetch_add(1);
	    });
	CVirtualOutputDevice::setNextDevice(back);
	ISound* looped = h.playSignal(1000, true, "loop");
	ASSERT_NE(looped, nullptr);
	EXPECT_TRUE(waitFor([&] { return audibleOnTheNewDevice.load() > 10; }, std::chrono::seconds(3)));
	EXPECT_EQ(back->getBufferSizeProperty(), 2048u) << "set up as the first one was";
	std::this_thread::sleep_for(std::chrono::milliseconds(1200)); // a second of running counts as back
	looped->drop();

	const auto dropped = std::chrono::steady_clock::now();
	h.engine->drop();
	h.engine = nullptr;
	EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - dropped).count(), 1.0);
	EXPECT_FALSE(back->isStarted());
	const std::string lines = log.finish();
	EXPECT_EQ(occurrences(lines, "Audio device lost: default\n"), 1) << lines;
	EXPECT_EQ(occurrences(lines, "Audio device back: default\n"), 1) << lines;
	setTolvanicLogEventReceiver(nullptr);
	EXPECT_EQ(events.taken(), "lost default\nback default\n");
}

TEST(CoreAudioSoundEngine, ApplicationUpdateAndDeviceThreadsRunTogether)
{
	// The device calls back on its own thread every millisecond while the update thread mixes
	// and the application plays, pauses and stops sounds.
	// Declared before the harness: the device thread calls the observer until the harness
	// has stopped the device.
	std::atomic<int> audible(0);
	Harness h;
	h.device->setPaced(true, std::chrono::milliseconds(1));
	h.device->setRenderObserver(
	    [&](const AudioBufferList& list)
	    {
		    if (audibleBlock(list))
			    audible.fetch_add(1);
	    });
	h.create(OPTION_MULTI_THREADED);
	ASSERT_TRUE(h.engine->isOK());
	ISound* looped = h.playSignal(1000, true, "loop");
	ASSERT_NE(looped, nullptr);
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
	for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
	{
		ISound* shot = h.playSignal(300, false, i % 2 ? "shot a" : "shot b");
		if (shot)
		{
			shot->setVolume(0.5f);
			shot->drop();
		}
		looped->setIsPaused(i % 3 == 0);
		std::this_thread::sleep_for(std::chrono::milliseconds(7));
	}
	looped->stop();
	looped->drop();
	EXPECT_GT(audible.load(), 0);
	EXPECT_GT(h.device->getRenderCount(), 50);
}

TEST(CoreAudioSoundEngine, ADecodedSoundIsHeardAFewBlocksAfterPlay)
{
	// A device paced in real time (256 frames per 5.805 ms at 44100 Hz) and the update
	// thread, which keeps only a few blocks queued: a new sound is heard a few blocks later.
	std::atomic<long long> heardAt(0); // outlives the harness and its device thread
	Harness h;
	h.device->setPaced(true);
	h.device->setRenderObserver(
	    [&](const AudioBufferList& list)
	    {
		    if (!heardAt.load() && audibleBlock(list))
			    heardAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
	    });
	h.create(OPTION_MULTI_THREADED);
	ASSERT_TRUE(h.engine->isOK());
	ISoundSource* source = h.addSignal(2048, "shot");
	ASSERT_NE(source, nullptr);

	std::vector<double> latencies;
	for (int round = 0; round < 12; ++round)
	{
		// Between rounds: the sound has played out and the phase to the device moves on.
		std::this_thread::sleep_for(std::chrono::milliseconds(80 + 3 * round));
		heardAt.store(0);
		const auto played = std::chrono::steady_clock::now();
		ISound* sound = h.engine->play2D(source, false, false, true);
		ASSERT_NE(sound, nullptr);
		while (!heardAt.load() && std::chrono::steady_clock::now() - played < std::chrono::seconds(2))
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		ASSERT_NE(heardAt.load(), 0);
		const auto heard =
		    std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(heardAt.load()));
		latencies.push_back(std::chrono::duration<double, std::milli>(heard - played).count());
		sound->stop();
		sound->drop();
	}
	std::sort(latencies.begin(), latencies.end());
	const double median = latencies[latencies.size() / 2];
	std::printf("[ latency  ] play2D of a decoded sound to its first sample at the device: median %.1f ms "
	            "(min %.1f, max %.1f, %zu rounds), queue target %d blocks\n",
	            median, latencies.front(), latencies.back(), latencies.size(),
	            h.engine->getQueueTargetBlocks());
	RecordProperty("latency_median_ms", std::to_string(median));
	// A few blocks (5.8 ms each) plus the wait for the device's next buffer; the whole pool
	// mixed ahead would be 186 ms. Loose bounds: the machine may be loaded.
	EXPECT_LE(median, 40.0);
	EXPECT_LE(latencies.back(), 150.0);
}

TEST(CoreAudioSoundEngine, TheDeviceGetsABlockMixedOnDemandWaitsForNoGameThreadAndQueuesMoreAfterALateBlock)
{
	Harness h; // rendered by hand: this thread is the device's, and each render asks for a block
	h.create(OPTION_MULTI_THREADED);
	ASSERT_TRUE(h.engine->isOK());
	EXPECT_EQ(CBlockQueueTarget::initialBlocks, 0) << "nothing mixed ahead at first";
	ASSERT_TRUE(h.device->render());
	expectValue(h.device->getBuffer(0), 0, 512, 0.0f);

	// Played between two buffers: the next buffer begins with the sound's first frame.
	ISound* sound = h.playSignal(64 * 256);
	ASSERT_NE(sound, nullptr);
	int frame = 0;
	for (int i = 0; i < 5; ++i, frame += 256)
	{
		SCOPED_TRACE(i);
		ASSERT_TRUE(h.device->render());
		expectSignal(h.device->getBuffer(0), 0, 512, frame, 2, [](int c) { return c; });
	}
	EXPECT_EQ(h.engine->getUnderrunCount(), 0u);
	EXPECT_EQ(h.engine->getFilledBlockCount(), 0) << "nothing queued ahead";

	// A game thread holds the engine lock for longer than many buffers: the device waits for
	// neither it nor the update thread (which waits for it) beyond half a buffer, and two
	// buffers find no block in time and are silence.
	std::atomic<bool> held(false);
	std::thread game(
	    [&]
	    {
		    h.engine->getCriticalSection()->enter();
		    held.store(true);
		    std::this_thread::sleep_for(std::chrono::milliseconds(500));
		    h.engine->getCriticalSection()->leave();
	    });
	while (!held.load())
		std::this_thread::yield();
	const auto before = std::chrono::steady_clock::now();
	for (int i = 0; i < 2; ++i)
	{
		ASSERT_TRUE(h.device->render());
		expectValue(h.device->getBuffer(0), 0, 512, 0.0f);
	}
	const double renderMs =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count();
	game.join();
	EXPECT_LT(renderMs, 250.0) << "the device waited for the game thread";
	EXPECT_EQ(h.engine->getUnderrunCount(), 2u);
	EXPECT_TRUE(waitFor([&] { return h.engine->getFilledBlockCount() == 2; }, std::chrono::seconds(2)));
	EXPECT_EQ(h.engine->getQueueTargetBlocks(), 2) << "one more block ahead per under-run";
	// Nothing lost, nothing repeated: the signal goes on where it stopped.
	ASSERT_TRUE(h.device->render());
	expectSignal(h.device->getBuffer(0), 0, 512, frame, 2, [](int c) { return c; });
	sound->drop();
}

TEST(CoreAudioSoundEngine, AStoppedSoundFadesOutBeforeTheEngineFallsIdle)
{
	Harness h; // rendered by hand: each render asks for a block mixed on demand
	h.create(OPTION_MULTI_THREADED);
	ASSERT_TRUE(h.engine->isOK());
	ISound* sound = h.playSignal(64 * 256, true);
	ASSERT_NE(sound, nullptr);
	for (int i = 0; i < 3; ++i)
		ASSERT_TRUE(h.device->render());
	sound->stop();
	// A pass of the update thread's own (it wakes at least every 10 ms) removes the sound
	// before the device asks again; its voice still fades out over one block, which the
	// device must get before the engine writes silence without mixing.
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	bool faded = false;
	for (int i = 0; i < 4 && !faded; ++i)
	{
		ASSERT_TRUE(h.device->render());
		const std::vector<float>& buffer = h.device->getBuffer(0);
		faded = std::any_of(buffer.begin(), buffer.begin() + 512, [](float v) { return v != 0.0f; });
	}
	EXPECT_TRUE(faded) << "the fade-out was never mixed";
	sound->drop();
}
