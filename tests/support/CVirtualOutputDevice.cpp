// SPDX-License-Identifier: Zlib
#include "support/CVirtualOutputDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace tv_internal
{
namespace audio
{

namespace
{

// Plays the part of an audio output device for tests, with failures, buffer shapes and device loss
// scripted in advance. A test hands over a prepared device, the backend's open function gives it
// to the code under test, and that code adds a callback and starts it. Buffers are then pulled
// either by the test calling render() or by a paced thread, and both paths meet in renderLocked().
// One mutex guards the settings and another serializes rendering; the render lock is taken first,
// and the settings lock is released before outside code is called.
std::mutex nextDeviceLock;
std::shared_ptr<CVirtualOutputDevice> nextDevice;
std::string defaultDeviceName;                // nextDeviceLock; empty: none
std::vector<SOutputDeviceName> listedDevices; // nextDeviceLock

const char* virtualDefaultName()
{
	std::lock_guard<std::mutex> guard(nextDeviceLock);
	// Valid until the names are scripted anew, which tests do only between engines.
	return defaultDeviceName.empty() ? 0 : defaultDeviceName.c_str();
}

// Skips a device whose ID is already in out, whether another backend put it there or it appears
// twice in the scripted list.
void appendVirtualDevices(std::vector<SOutputDeviceName>& out)
{
	std::lock_guard<std::mutex> guard(nextDeviceLock);
	for (const SOutputDeviceName& device : listedDevices)
	{
		bool held = false;
		for (const SOutputDeviceName& other : out)
			held = held || other.id == device.id;
		if (!held)
			out.push_back(device);
	}
}

} // namespace

// The default period of 5805 microseconds is the time 256 frames take at 44100 Hz, and a failAfter
// of -1 means the device is never lost.
CVirtualOutputDevice::CVirtualOutputDevice()
    : sampleRate(44100.0), formatID(kAudioFormatLinearPCM), channels(2), layoutBytes(0), paced(false),
      period(5805), renderOnStop(false), proc(0), clientData(0), lossListener(0), lossContext(0),
      failAfter(-1), lost(false), started(false), stopping(false), renderCount(0), bufferSize(0), deviceID(0),
      sampleTime(0)
{
	for (OSStatus& failure : failures)
		failure = kAudioHardwareNoError;
}

// The thread has to be joined here, because destroying a std::thread that is still joinable ends
// the program.
CVirtualOutputDevice::~CVirtualOutputDevice()
{
	stopping.store(true);
	if (thread.joinable())
		thread.join();
}

void CVirtualOutputDevice::registerBackend()
{
	registerAudioOutputBackend(SAudioOutputBackend{"virtual", &CVirtualOutputDevice::open,
	                                               &virtualDefaultName, &appendVirtualDevices});
}

void CVirtualOutputDevice::setDeviceNames(const char* defaultName,
                                          const std::vector<SOutputDeviceName>& listed)
{
	std::lock_guard<std::mutex> guard(nextDeviceLock);
	defaultDeviceName = defaultName ? defaultName : "";
	listedDevices = listed;
}

void CVirtualOutputDevice::setNextDevice(const std::shared_ptr<CVirtualOutputDevice>& device)
{
	std::lock_guard<std::mutex> guard(nextDeviceLock);
	nextDevice = device;
}

// The swap takes the prepared device out, so each one opens once: a second open without another
// setNextDevice() reports a bad device. A scripted open failure uses the device up too. The
// requested name is ignored.
std::shared_ptr<IAudioOutputDevice> CVirtualOutputDevice::open(const char* /*deviceName*/, OSStatus* status)
{
	std::shared_ptr<CVirtualOutputDevice> device;
	{
		std::lock_guard<std::mutex> guard(nextDeviceLock);
		device.swap(nextDevice);
	}
	if (!device)
	{
		*status = kAudioHardwareBadDeviceError;
		return device;
	}
	OSStatus result = device->record(VOP_OPEN);
	if (result)
	{
		*status = result;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	*status = kAudioHardwareNoError;
	return device;
}

// The status applies to every later call of the operation until it is replaced;
// kAudioHardwareNoError clears it. Values outside the enumeration are ignored.
void CVirtualOutputDevice::failOperation(EVirtualOperation op, OSStatus status)
{
	std::lock_guard<std::mutex> guard(lock);
	if (op >= 0 && op < VOP_COUNT)
		failures[op] = status;
}

void CVirtualOutputDevice::setStreamFormat(double rate, UInt32 format, UInt32 channelCount)
{
	std::lock_guard<std::mutex> guard(lock);
	sampleRate = rate;
	formatID = format;
	channels = channelCount;
}

// An empty layout means one interleaved buffer with the stream's channel count, and a byte count
// of 0 leaves the size to renderLocked().
void CVirtualOutputDevice::setBufferLayout(const std::vector<UInt32>& channelsPerBuffer,
                                           UInt32 bytesPerBuffer)
{
	std::lock_guard<std::mutex> guard(lock);
	layout = channelsPerBuffer;
	layoutBytes = bytesPerBuffer;
}

void CVirtualOutputDevice::setNullBuffer(int index)
{
	std::lock_guard<std::mutex> guard(lock);
	nullBuffers.push_back(index);
}

// Read only when the device starts, so a change made while it runs waits for the next start.
void CVirtualOutputDevice::setPaced(bool isPaced, std::chrono::microseconds renderPeriod)
{
	std::lock_guard<std::mutex> guard(lock);
	paced = isPaced;
	period = renderPeriod;
}

void CVirtualOutputDevice::setRenderOnStop(bool render)
{
	std::lock_guard<std::mutex> guard(lock);
	renderOnStop = render;
}

// Counts against all renders so far, not those after this call. With 3, the third render still
// completes and then the device is lost; a negative number turns this off.
void CVirtualOutputDevice::failAfterRenders(int renders)
{
	failAfter.store(renders);
}

void CVirtualOutputDevice::setLossListener(AudioDeviceLossListener listener, void* context)
{
	std::lock_guard<std::mutex> guard(lock);
	lossListener = listener;
	lossContext = context;
}

// The observer runs inside a render with the render lock held, so it must not call render() or
// stop().
void CVirtualOutputDevice::setRenderObserver(std::function<void(const AudioBufferList&)> renderObserver)
{
	std::lock_guard<std::mutex> guard(lock);
	observer = std::move(renderObserver);
}

// The reference points into storage that the next render refills, so read it from the observer or
// while nothing renders. An index without a buffer throws std::out_of_range.
const std::vector<float>& CVirtualOutputDevice::getBuffer(int index) const
{
	return buffers.at(std::size_t(index));
}

UInt32 CVirtualOutputDevice::getBufferByteSize(int index) const
{
	return byteSizes.at(std::size_t(index));
}

std::vector<EVirtualOperation> CVirtualOutputDevice::getHistory() const
{
	std::lock_guard<std::mutex> guard(lock);
	return history;
}

// Logs the operation before returning its scripted status, so failed calls appear in the history
// as well. It takes the settings lock itself; callers must not hold it.
OSStatus CVirtualOutputDevice::record(EVirtualOperation op)
{
	std::lock_guard<std::mutex> guard(lock);
	history.push_back(op);
	return failures[op];
}

OSStatus CVirtualOutputDevice::getStreamFormat(AudioStreamBasicDescription* format)
{
	OSStatus status = record(VOP_GET_STREAM_FORMAT);
	if (status)
		return status;
	std::lock_guard<std::mutex> guard(lock);
	describeFloatStream(format, sampleRate, channels, formatID);
	return kAudioHardwareNoError;
}

OSStatus CVirtualOutputDevice::getBufferSize(UInt32* bytes)
{
	*bytes = bufferSize.load();
	return kAudioHardwareNoError;
}

OSStatus CVirtualOutputDevice::setBufferSize(UInt32 bytes)
{
	OSStatus status = record(VOP_SET_BUFFER_SIZE);
	if (status)
		return status;
	bufferSize.store(bytes);
	return kAudioHardwareNoError;
}

OSStatus CVirtualOutputDevice::addIOProc(AudioDeviceIOProc ioProc, void* client)
{
	OSStatus status = record(VOP_ADD_IO_PROC);
	if (status)
		return status;
	std::lock_guard<std::mutex> guard(lock);
	if (proc)
		return kAudioHardwareIllegalOperationError;
	proc = ioProc;
	clientData = client;
	return kAudioHardwareNoError;
}

OSStatus CVirtualOutputDevice::start(AudioDeviceIOProc ioProc)
{
	OSStatus status = record(VOP_START);
	if (status)
		return status;
	bool runThread = false;
	{
		std::lock_guard<std::mutex> guard(lock);
		if (!proc || proc != ioProc)
			return kAudioHardwareIllegalOperationError;
		// A second start succeeds without launching another thread.
		if (started.load())
			return kAudioHardwareNoError;
		runThread = paced;
		started.store(true);
	}
	if (runThread)
	{
		// Cleared before the thread exists, since a flag left set by an earlier stop() would end
		// the loop at once.
		stopping.store(false);
		thread = std::thread(&CVirtualOutputDevice::pacedLoop, this);
	}
	return kAudioHardwareNoError;
}

OSStatus CVirtualOutputDevice::stop(AudioDeviceIOProc /*ioProc*/)
{
	// A scripted failure is reported, but rendering stops all the same: a test must not
	// leave callbacks running into memory it is about to free.
	OSStatus status = record(VOP_STOP);
	// The join comes before the render lock is taken: the paced thread needs that lock to finish
	// its current render, and waiting for it with the lock held would never end.
	stopping.store(true);
	if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
		thread.join();
	bool last;
	{
		std::lock_guard<std::mutex> guard(lock);
		last = renderOnStop;
	}
	std::lock_guard<std::mutex> renderGuard(renderLock);
	// The final render happens while started is still set, and clearing it afterwards keeps a
	// repeated stop() from rendering again.
	if (last && started.load() && !lost.load())
		renderLocked();
	started.store(false);
	return status;
}

OSStatus CVirtualOutputDevice::removeIOProc(AudioDeviceIOProc ioProc)
{
	OSStatus status = record(VOP_REMOVE_IO_PROC);
	if (status)
		return status;
	std::lock_guard<std::mutex> guard(lock);
	if (proc != ioProc)
		return kAudioHardwareIllegalOperationError;
	proc = 0;
	clientData = 0;
	return kAudioHardwareNoError;
}

bool CVirtualOutputDevice::isInUse()
{
	std::lock_guard<std::mutex> guard(lock);
	return proc != 0 || started.load();
}

bool CVirtualOutputDevice::render()
{
	std::lock_guard<std::mutex> renderGuard(renderLock);
	if (!started.load() || lost.load())
		return false;
	renderLocked();
	return true;
}

// The caller holds the render lock. Settings are copied first and their lock released, so the
// callback can call back into setters or recorded operations without deadlock.
void CVirtualOutputDevice::renderLocked()
{
	AudioDeviceIOProc ioProc;
	void* client;
	std::vector<UInt32> channelsPerBuffer;
	std::vector<int> nulls;
	UInt32 explicitBytes;
	std::function<void(const AudioBufferList&)> renderObserver;
	{
		std::lock_guard<std::mutex> guard(lock);
		ioProc = proc;
		client = clientData;
		channelsPerBuffer = layout.empty() ? std::vector<UInt32>(1, channels) : layout;
		nulls = nullBuffers;
		explicitBytes = layoutBytes;
		renderObserver = observer;
	}
	if (!ioProc)
		return;

	const std::size_t count = channelsPerBuffer.size();
	buffers.resize(count);
	byteSizes.assign(count, 0);
	// AudioBufferList ends in an array declared with one element, so room for count entries is
	// reserved by hand, and for one entry even when count is 0.
	listStorage.assign(
	    offsetof(AudioBufferList, mBuffers) + std::max<std::size_t>(count, 1) * sizeof(AudioBuffer), 0);
	AudioBufferList* list = reinterpret_cast<AudioBufferList*>(listStorage.data());
	list->mNumberBuffers = UInt32(count);
	for (std::size_t b = 0; b < count; ++b)
	{
		// The scripted size wins, then the size set through setBufferSize(), then 256 frames of
		// floats: 256 * 4 * 2 = 2048 bytes for a stereo buffer.
		UInt32 bytes = explicitBytes;
		if (!bytes)
			bytes = bufferSize.load();
		if (!bytes)
			bytes = 256 * 4 * std::max<UInt32>(channelsPerBuffer[b], 1);
		// Rounds up to whole floats, so 6 bytes take 2, and adds guard floats beyond the size the
		// callback is told. The fill value reveals samples left unwritten and writes past the end.
		buffers[b].assign((bytes + sizeof(float) - 1) / sizeof(float) + std::size_t(guardFloats()),
		                  unwritten);
		byteSizes[b] = bytes;
		AudioBuffer& buffer = list->mBuffers[b];
		buffer.mNumberChannels = channelsPerBuffer[b];
		buffer.mDataByteSize = bytes;
		// A nulled buffer keeps its channel count and byte size; only the data pointer is missing.
		buffer.mData = std::find(nulls.begin(), nulls.end(), int(b)) != nulls.end() ? 0 : buffers[b].data();
	}

	AudioTimeStamp now;
	describeTimeStamp(&now, sampleTime);
	ioProc(deviceID.load(), &now, 0, 0, list, &now, client);
	sampleTime += 256;
	const int rendered = renderCount.fetch_add(1) + 1;
	if (renderObserver)
		renderObserver(*list);

	const int failing = failAfter.load();
	// The exchange lets just one render report the loss, and lost is already set when the listener
	// runs.
	if (failing >= 0 && rendered >= failing && !lost.exchange(true))
	{
		AudioDeviceLossListener listener;
		void* context;
		{
			std::lock_guard<std::mutex> guard(lock);
			listener = lossListener;
			context = lossContext;
		}
		if (listener)
			listener(context);
	}
}

void CVirtualOutputDevice::pacedLoop()
{
	std::chrono::microseconds interval;
	{
		std::lock_guard<std::mutex> guard(lock);
		interval = period;
	}
	auto next = std::chrono::steady_clock::now();
	while (!stopping.load() && !lost.load())
	{
		render();
		// Adding to the previous deadline rather than to the current time keeps delays from piling
		// up; after a slow render, the next ones follow without sleeping until the schedule is
		// met.
		next += interval;
		std::this_thread::sleep_until(next);
	}
}

} // namespace audio
} // namespace tv_internal
