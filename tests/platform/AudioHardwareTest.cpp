// SPDX-License-Identifier: Zlib
// The device layer's operations on the virtual backend: what reaches the device, what a
// caller gets back, and when the layer lets a device go.
#include "platform/audio/AudioHardware.h"
#include "ISoundDeviceList.h"
#include "platform/audio/IAudioOutputDevice.h"
#include "support/CVirtualOutputDevice.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/VirtualOutputSelection.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace tv_internal::audio;
using tolvanic_test::StdoutCapture;
using tolvanic_test::VirtualOutputSelection;

namespace
{

// Drives the device layer through its public calls while a scripted virtual device takes the place
// of hardware, then compares returned statuses, device state and log lines. A typical test
// installs a device with VirtualOutputSelection, opens it through openDefault, registers
// countingProc with a float as client data, and then starts, renders, stops and removes in that
// order. The selected backend, the open device count and this counter outlive a single test, so
// tests that compare callback counts reset the counter first. It is atomic because callbacks can
// come from another thread.
std::atomic<int> calls(0);

// Writes the client's float to the first sample and leaves the rest of the buffer alone, so a test
// can tell written samples from untouched ones. The client must point to a float that lives as
// long as the proc is registered.
OSStatus countingProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*, const AudioTimeStamp*,
                      AudioBufferList* output, const AudioTimeStamp*, void* client)
{
	calls.fetch_add(1);
	float* data = static_cast<float*>(output->mBuffers[0].mData);
	data[0] = *static_cast<float*>(client);
	return 0;
}

// Passes the layer's status out through the pointer. The identifier starts at 0, so a failed open
// that stores nothing returns 0.
AudioDeviceID openDefault(OSStatus* status)
{
	AudioDeviceID id = 0;
	UInt32 size = sizeof(id);
	*status = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &id);
	return id;
}

} // namespace

TEST(AudioDeviceLayer, FourCharacterCodesAreBigEndianValues)
{
	// The first character lands in the highest byte: 'd' is 0x64 and 't' is 0x74, so dOut begins
	// with 64 and ends with 74.
	EXPECT_EQ(kAudioHardwarePropertyDefaultOutputDevice, 0x644f7574u); // dOut
	EXPECT_EQ(kAudioDevicePropertyStreamFormat, 0x73666d74u);          // sfmt
	EXPECT_EQ(kAudioDevicePropertyBufferSize, 0x6273697au);            // bsiz
	EXPECT_EQ(kAudioFormatLinearPCM, 0x6c70636du);                     // lpcm
}

TEST(AudioDeviceLayer, ABackendIsSelectableOnlyOnceRegisteredAndKeepsItsName)
{
	// Two open functions that both fail but with different statuses: the status shows which one
	// ran, and their different addresses make two registrations under one name distinguishable.
	struct Refusing
	{
		static std::shared_ptr<IAudioOutputDevice> open(const char*, OSStatus* status)
		{
			*status = fourCharCode("nada");
			return nullptr;
		}
		static std::shared_ptr<IAudioOutputDevice> other(const char*, OSStatus* status)
		{
			*status = fourCharCode("othr");
			return nullptr;
		}
	};
	int builtinCount = 0;
	// Taking the name from the first built-in backend keeps the test independent of the platform
	// it runs on.
	const char* const native = getBuiltinAudioOutputBackends(&builtinCount)[0].name;
	EXPECT_FALSE(selectAudioOutputBackend("refusing"));
	// A refused selection must leave the current one in place. This also needs earlier tests to
	// have put the native backend back.
	EXPECT_STREQ(getSelectedAudioOutputBackend(), native);
	ASSERT_TRUE(
	    registerAudioOutputBackend(SAudioOutputBackend{"refusing", &Refusing::open, nullptr, nullptr}));
	// Repeating an identical registration is accepted, while the same name with a different open
	// function is refused, and so is taking over a built-in name.
	EXPECT_TRUE(
	    registerAudioOutputBackend(SAudioOutputBackend{"refusing", &Refusing::open, nullptr, nullptr}))
	    << "again";
	EXPECT_FALSE(
	    registerAudioOutputBackend(SAudioOutputBackend{"refusing", &Refusing::other, nullptr, nullptr}));
	EXPECT_FALSE(registerAudioOutputBackend(SAudioOutputBackend{native, &Refusing::other, nullptr, nullptr}));
	ASSERT_TRUE(selectAudioOutputBackend("refusing"));
	OSStatus status = 0;
	openDefault(&status);
	EXPECT_EQ(status, fourCharCode("nada")) << "opened through the registered backend";
	EXPECT_STREQ(getDefaultOutputDeviceName(), "default") << "a backend that names no default device";
	std::vector<SOutputDeviceName> listed;
	appendNamedOutputDevices(listed);
	EXPECT_TRUE(listed.empty()) << "a backend that lists no devices";
	// The selection is shared by the whole process, so it is put back for the tests that follow.
	ASSERT_TRUE(selectAudioOutputBackend(native));
}

TEST(AudioDeviceLayer, TheSelectedBackendNamesItsDefaultDeviceListsItsDevicesAndNamesItsLoss)
{
	tolvanic_test::ScopedLogger logger;
	VirtualOutputSelection selection;
	CVirtualOutputDevice::setDeviceNames("speakers", {{"speakers", "Built-in"}, {"headset", "USB headset"}});
	EXPECT_STREQ(getDefaultOutputDeviceName(), "speakers");

	// The engine's device list: the default first, then the backend's devices and no others.
	tolvanic::ISoundDeviceList* list = tolvanic::createSoundDeviceList();
	ASSERT_NE(list, nullptr);
	// One entry for the default plus the two scripted devices makes three.
	ASSERT_EQ(list->getDeviceCount(), 3);
	EXPECT_STREQ(list->getDeviceID(0), "");
	EXPECT_STREQ(list->getDeviceID(1), "speakers");
	EXPECT_STREQ(list->getDeviceDescription(1), "Built-in");
	EXPECT_STREQ(list->getDeviceID(2), "headset");
	EXPECT_STREQ(list->getDeviceDescription(2), "USB headset");
	list->drop();

	// A loss of the default device is logged under the backend's name for it.
	selection.device->failAfterRenders(1);
	StdoutCapture capture;
	OSStatus status = -1;
	AudioDeviceID id = openDefault(&status);
	ASSERT_EQ(status, 0);
	float client = 0;
	ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
	ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
	selection.device->render();
	selection.device->render();
	// The lost device is stopped once the loss is logged.
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
	// The loss is handled outside this thread, so the test polls for both conditions. The deadline
	// keeps a missing loss from hanging the run; the check of the log line then reports it.
	while ((!selection.device->isLost() || selection.device->isStarted()) &&
	       std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	// Stopping and removing must still succeed for the client although its device is gone.
	ASSERT_EQ(AudioDeviceStop(id, countingProc), 0);
	ASSERT_EQ(AudioDeviceRemoveIOProc(id, countingProc), 0);
	const std::string lines = capture.finish();
	EXPECT_NE(lines.find("Audio device lost: speakers\n"), std::string::npos) << lines;
}

TEST(AudioDeviceLayer, ADeviceLostWhileStoppedIsStoodInForWhenStartedAgainUntilItComesBack)
{
	tolvanic_test::ScopedLogger logger;
	VirtualOutputSelection selection;
	StdoutCapture capture;
	OSStatus status = -1;
	AudioDeviceID id = openDefault(&status);
	ASSERT_EQ(status, 0);
	AudioStreamBasicDescription format;
	UInt32 size = sizeof(format);
	ASSERT_EQ(AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyStreamFormat, &size, &format), 0)
	    << "the format a reopened device must match";
	float client = 0.5f;
	ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
	ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
	ASSERT_TRUE(selection.device->render());
	ASSERT_EQ(AudioDeviceStop(id, countingProc), 0);

	// Gone while stopped (its client had nothing to play): it does not start again, and the
	// start goes on as after a loss, on the wall clock, until the device opens anew.
	selection.device->failOperation(VOP_START, kAudioHardwareBadDeviceError);
	auto back = std::make_shared<CVirtualOutputDevice>();
	// Queued before the restart, since the layer may try to reopen as soon as the start has
	// failed.
	CVirtualOutputDevice::setNextDevice(back);
	// Clears the callback from the render above, so the count covers just the time after the
	// restart.
	calls = 0;
	// The device refuses to start, yet the caller gets 0 because the layer carries on without it.
	ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
	while (!back->isStarted() && std::chrono::steady_clock::now() < until)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	// Read before the stop below, which would end the started state being checked.
	const bool reopened = back->isStarted();
	const int standInCalls = calls.load();
	const OSStatus stopped = AudioDeviceStop(id, countingProc);
	const OSStatus removed = AudioDeviceRemoveIOProc(id, countingProc);
	const std::string lines = capture.finish();
	EXPECT_TRUE(reopened);
	// At about 170 calls a second, 50 calls stand for roughly 0.3 s without the device.
	EXPECT_GT(standInCalls, 50) << "called on the wall clock meanwhile (about 170 a second)";
	EXPECT_EQ(stopped, 0);
	EXPECT_EQ(removed, 0);
	EXPECT_NE(lines.find("Audio device lost: default\n"), std::string::npos) << lines;
}

TEST(AudioDeviceLayer, ReportsTheScriptedFormatAndRefusesBadSizesAndSides)
{
	VirtualOutputSelection selection;
	// A fractional rate, an arbitrary format code and six channels would expose a layer that
	// rounds or normalises what the device reports.
	selection.device->setStreamFormat(48000.5, fourCharCode("abcd"), 6);
	OSStatus status = -1;
	AudioDeviceID id = openDefault(&status);
	ASSERT_EQ(status, 0);
	ASSERT_NE(id, 0u);

	AudioStreamBasicDescription format;
	UInt32 size = 40;
	ASSERT_EQ(AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyStreamFormat, &size, &format), 0);
	EXPECT_EQ(size, 40u);
	EXPECT_EQ(format.mSampleRate, 48000.5);
	EXPECT_EQ(format.mFormatID, fourCharCode("abcd"));
	EXPECT_EQ(format.mChannelsPerFrame, 6u);

	// One byte less than the 40 accepted above is refused.
	size = 39;
	EXPECT_NE(AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyStreamFormat, &size, &format), 0);
	size = 40;
	// The true flag asks for the input side, which is refused on this output device.
	EXPECT_NE(AudioDeviceGetProperty(id, 0, true, kAudioDevicePropertyStreamFormat, &size, &format), 0);
	EXPECT_NE(AudioDeviceGetProperty(id + 1000, 0, false, kAudioDevicePropertyStreamFormat, &size, &format),
	          0);
	UInt32 bytes = 2048;
	EXPECT_NE(AudioDeviceSetProperty(id, 0, 0, false, kAudioDevicePropertyBufferSize, 2, &bytes), 0);
	ASSERT_EQ(AudioDeviceSetProperty(id, 0, 0, false, kAudioDevicePropertyBufferSize, 4, &bytes), 0);
	EXPECT_EQ(selection.device->getBufferSizeProperty(), 2048u);
	size = 4;
	// Zeroed so that the 2048 checked below has to come from the layer and not from the earlier
	// call.
	bytes = 0;
	ASSERT_EQ(AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyBufferSize, &size, &bytes), 0);
	EXPECT_EQ(bytes, 2048u);
}

TEST(AudioDeviceLayer, OpeningWithoutADeviceFails)
{
	VirtualOutputSelection selection(nullptr);
	OSStatus status = 0;
	openDefault(&status);
	EXPECT_NE(status, 0);
	AudioDeviceID id = 0;
	UInt32 size = 2;
	EXPECT_NE(AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &id), 0);
	EXPECT_FALSE(selectAudioOutputBackend("no such backend"));
	// The failed selection above leaves the virtual backend selected.
	EXPECT_STREQ(getSelectedAudioOutputBackend(), "virtual");
}

TEST(AudioDeviceLayer, ScriptedFailuresReachTheCallerWithTheirStatus)
{
	const OSStatus failure = fourCharCode("oops");
	for (int op = VOP_OPEN; op < VOP_COUNT; ++op)
	{
		SCOPED_TRACE(op);
		// A fresh selection and device for each operation keep one scripted failure from carrying
		// over into the next round.
		VirtualOutputSelection selection;
		selection.device->failOperation(EVirtualOperation(op), failure);
		float client = 0;
		OSStatus status = 0;
		AudioDeviceID id = openDefault(&status);
		if (op == VOP_OPEN)
		{
			EXPECT_EQ(status, failure);
			continue;
		}
		ASSERT_EQ(status, 0);
		AudioStreamBasicDescription format;
		UInt32 size = 40;
		UInt32 bytes = 2048;
		// Indexed by operation, like the expected table below. The open has been dealt with by
		// then, so its slot is not compared.
		OSStatus results[VOP_COUNT] = {};
		results[VOP_GET_STREAM_FORMAT] =
		    AudioDeviceGetProperty(id, 0, false, kAudioDevicePropertyStreamFormat, &size, &format);
		if (op == VOP_GET_STREAM_FORMAT)
		{
			EXPECT_EQ(results[op], failure);
			continue; // the layer lets go of a device whose format it cannot tell
		}
		results[VOP_SET_BUFFER_SIZE] =
		    AudioDeviceSetProperty(id, 0, 0, false, kAudioDevicePropertyBufferSize, 4, &bytes);
		if (op == VOP_SET_BUFFER_SIZE)
		{
			EXPECT_EQ(results[op], failure);
			continue;
		}
		// The four calls run whatever the earlier ones returned, so the table also shows how one
		// failure affects the others.
		results[VOP_ADD_IO_PROC] = AudioDeviceAddIOProc(id, countingProc, &client);
		results[VOP_START] = AudioDeviceStart(id, countingProc);
		results[VOP_STOP] = AudioDeviceStop(id, countingProc);
		results[VOP_REMOVE_IO_PROC] = AudioDeviceRemoveIOProc(id, countingProc);
		OSStatus expected[VOP_COUNT] = {};
		// If the start is the scripted failure, for example, it alone returns the failure code,
		// and add, stop and remove are expected to return 0.
		expected[op] = failure;
		if (op == VOP_ADD_IO_PROC)
		{
			// Without a registered proc there is nothing to start or remove.
			expected[VOP_START] = kAudioHardwareIllegalOperationError;
			// The stop keeps its expected 0: stopping without a registered proc is not an error.
			expected[VOP_REMOVE_IO_PROC] = kAudioHardwareIllegalOperationError;
		}
		for (int other = VOP_GET_STREAM_FORMAT; other < VOP_COUNT; ++other)
			EXPECT_EQ(results[other], expected[other]) << "operation " << other;
		// Holds even in the round where the stop itself reports a failure.
		EXPECT_FALSE(selection.device->isStarted());
	}
}

TEST(AudioDeviceLayer, RendersThroughTheRegisteredProcWithItsClientData)
{
	VirtualOutputSelection selection;
	OSStatus status = -1;
	AudioDeviceID id = openDefault(&status);
	float client = 0.25f;
	ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
	EXPECT_FALSE(selection.device->render()) << "not started yet";
	ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
	calls = 0;
	ASSERT_TRUE(selection.device->render());
	EXPECT_EQ(calls.load(), 1);
	// The proc copied the client's 0.25 into sample 0, while sample 1 still holds the device's
	// marker for unwritten data.
	EXPECT_EQ(selection.device->getBuffer(0)[0], 0.25f);
	EXPECT_EQ(selection.device->getBuffer(0)[1], CVirtualOutputDevice::unwritten);
	// 256 frames of 2 channels at 4 bytes each give 2048.
	EXPECT_EQ(selection.device->getBufferByteSize(0), 2048u) << "256 stereo float frames by default";
	ASSERT_EQ(AudioDeviceStop(id, countingProc), 0);
	EXPECT_FALSE(selection.device->render());
	EXPECT_EQ(calls.load(), 1);
}

TEST(AudioDeviceLayer, ClosesADeviceOnceItsProcIsGoneOrItWasAbandoned)
{
	const int before = getOpenAudioDeviceCount();
	float client = 0;
	{
		VirtualOutputSelection selection;
		OSStatus status = -1;
		AudioDeviceID id = openDefault(&status);
		ASSERT_EQ(status, 0);
		EXPECT_EQ(getOpenAudioDeviceCount(), before + 1);
		ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
		ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
		ASSERT_EQ(AudioDeviceStop(id, countingProc), 0);
		ASSERT_EQ(AudioDeviceRemoveIOProc(id, countingProc), 0);
		// Removing the proc closes the device in the layer, although the selection still holds its
		// own pointer to it.
		EXPECT_EQ(getOpenAudioDeviceCount(), before);
		EXPECT_NE(AudioDeviceStart(id, countingProc), 0) << "the identifier is no longer valid";
	}
	{
		// Opened and given up without a proc (a driver refusing the format): the next open
		// closes it.
		VirtualOutputSelection first;
		OSStatus status = -1;
		openDefault(&status);
		ASSERT_EQ(status, 0);
		std::weak_ptr<CVirtualOutputDevice> abandoned = first.device;
		// Gives up the test's own reference, so the weak pointer can expire once the remaining
		// owners let go.
		first.device.reset();
		VirtualOutputSelection second;
		AudioDeviceID id = openDefault(&status);
		ASSERT_EQ(status, 0);
		EXPECT_TRUE(abandoned.expired());
		EXPECT_EQ(getOpenAudioDeviceCount(), before + 1);
		ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
		// The device was never started here: removing its proc is enough to close it.
		ASSERT_EQ(AudioDeviceRemoveIOProc(id, countingProc), 0);
		EXPECT_EQ(getOpenAudioDeviceCount(), before);
	}
}

TEST(VirtualOutputDevice, PacedThreadCallsBackOncePerPeriodUntilStopReturns)
{
	VirtualOutputSelection selection;
	selection.device->setPaced(true, std::chrono::milliseconds(2));
	OSStatus status = -1;
	AudioDeviceID id = openDefault(&status);
	float client = 0;
	calls = 0;
	ASSERT_EQ(AudioDeviceAddIOProc(id, countingProc, &client), 0);
	// Taken before the start, so the measured time covers the whole run of the thread and the
	// upper bound below stays valid.
	const auto begin = std::chrono::steady_clock::now();
	ASSERT_EQ(AudioDeviceStart(id, countingProc), 0);
	std::this_thread::sleep_for(std::chrono::milliseconds(60));
	ASSERT_EQ(AudioDeviceStop(id, countingProc), 0);
	const double elapsedMs =
	    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
	const int atStop = calls.load();
	// About 30 calls fit into 60 ms at 2 ms each; the low floor allows for a busy machine.
	EXPECT_GE(atStop, 5);
	// Uses the measured time, not the nominal one: 60 ms allows 32 calls, and a sleep that
	// overruns to 80 ms allows 42.
	EXPECT_LE(atStop, int(elapsedMs / 2) + 2);
	// Ten periods, long enough for a thread still running after the stop to show up in the count.
	std::this_thread::sleep_for(std::chrono::milliseconds(20));
	EXPECT_EQ(calls.load(), atStop);
	AudioDeviceRemoveIOProc(id, countingProc);
}
