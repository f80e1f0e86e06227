// SPDX-License-Identifier: Zlib
#include "platform/audio/CRecoveringOutputDevice.h"

#include "platform/Printer.h"
#include "platform/ThreadScheduling.h"

#include <cstddef>
#include <cstring>

namespace tv_internal
{
namespace audio
{

namespace
{

const std::chrono::milliseconds reopenInterval(1000);
// A device that comes back counts as back once it has run this long without failing again.
const std::chrono::milliseconds backAfter(1000);
// A stand-in clock that fell behind by more than this (a slow reopen) starts afresh rather
// than calling the procedure in a burst.
const std::chrono::milliseconds maximumLag(200);
const UInt32 defaultFrames = 256;

} // namespace

CRecoveringOutputDevice::CRecoveringOutputDevice(const SAudioOutputBackend& b, const char* name,
                                                 const char* shown,
                                                 std::shared_ptr<IAudioOutputDevice> opened)
    : backend(b), requestedName(name && *name ? name : ""), shownName(shown && *shown ? shown : "default"),
      device(std::move(opened)), deviceID(0), proc(0), clientData(0), bufferBytes(0), rate(0), channels(0),
      started(false), ranBefore(false), lost(false), stopAsked(false), lossReported(false)
{
	device->setLossListener(&CRecoveringOutputDevice::onLoss, this);
}

CRecoveringOutputDevice::~CRecoveringOutputDevice()
{
	AudioDeviceIOProc registered;
	bool running;
	{
		std::lock_guard<std::mutex> guard(lock);
		registered = proc;
		running = started || keeper.joinable();
	}
	if (running)
		stop(registered);
	std::lock_guard<std::mutex> guard(lock);
	if (device)
		device->setLossListener(0, 0); // it may outlive this object
}

void CRecoveringOutputDevice::onLoss(void* self)
{
	CRecoveringOutputDevice* recovering = static_cast<CRecoveringOutputDevice*>(self);
	std::lock_guard<std::mutex> guard(recovering->lock);
	recovering->lost = true;
	recovering->changed.notify_all();
}

OSStatus CRecoveringOutputDevice::getStreamFormat(AudioStreamBasicDescription* format)
{
	std::shared_ptr<IAudioOutputDevice> current;
	{
		std::lock_guard<std::mutex> guard(lock);
		current = device;
		if (!current)
		{
			if (rate <= 0)
				return kAudioHardwareBadDeviceError;
			describeFloatStream(format, rate, channels);
			return kAudioHardwareNoError;
		}
	}
	const OSStatus status = current->getStreamFormat(format);
	if (status)
		return status;
	std::lock_guard<std::mutex> guard(lock);
	if (rate <= 0)
	{
		// The format the client sets up for: a device that comes back must match it.
		rate = format->mSampleRate;
		channels = format->mChannelsPerFrame;
	}
	return kAudioHardwareNoError;
}

OSStatus CRecoveringOutputDevice::getBufferSize(UInt32* bytes)
{
	std::shared_ptr<IAudioOutputDevice> current;
	{
		std::lock_guard<std::mutex> guard(lock);
		current = device;
		if (!current)
		{
			*bytes = bufferBytes;
			return kAudioHardwareNoError;
		}
	}
	return current->getBufferSize(bytes);
}

// Passes an operation on to the backend device (an error while it is lost) and, when it
// succeeds, records what it set, as a reopened device must be set up the same way.
template <typename Call, typename Record>
OSStatus CRecoveringOutputDevice::forward(Call call, Record record)
{
	std::shared_ptr<IAudioOutputDevice> current = currentDevice();
	if (!current)
		return kAudioHardwareBadDeviceError;
	const OSStatus status = call(*current);
	if (!status)
	{
		std::lock_guard<std::mutex> guard(lock);
		record();
	}
	return status;
}

OSStatus CRecoveringOutputDevice::setBufferSize(UInt32 bytes)
{
	return forward([bytes](IAudioOutputDevice& current) { return current.setBufferSize(bytes); },
	               [this, bytes] { bufferBytes = bytes; });
}

OSStatus CRecoveringOutputDevice::addIOProc(AudioDeviceIOProc ioProc, void* client)
{
	return forward([ioProc, client](IAudioOutputDevice& current)
	               { return current.addIOProc(ioProc, client); },
	               [this, ioProc, client]
	               {
		               proc = ioProc;
		               clientData = client;
	               });
}

// A device that ran before and is started again (its client stops it while it has nothing
// to play) may have been lost meanwhile, or be lost still: then the keeper stands in and
// reopens it, as for a loss while running, and the start succeeds.
OSStatus CRecoveringOutputDevice::start(AudioDeviceIOProc ioProc)
{
	std::shared_ptr<IAudioOutputDevice> current;
	bool restart;
	{
		std::lock_guard<std::mutex> guard(lock);
		if (started)
			return kAudioHardwareNoError;
		current = device;
		restart = ranBefore && ioProc == proc;
	}
	const OSStatus status = current ? current->start(ioProc) : kAudioHardwareBadDeviceError;
	if (status && !restart)
		return status;
	std::lock_guard<std::mutex> guard(lock);
	if (status)
		lost = true;
	started = true;
	ranBefore = true;
	stopAsked = false;
	// A loss reported meanwhile is seen by the keeper at once.
	keeper = std::thread(&CRecoveringOutputDevice::keep, this);
	return kAudioHardwareNoError;
}

OSStatus CRecoveringOutputDevice::stop(AudioDeviceIOProc ioProc)
{
	std::thread ending;
	{
		std::lock_guard<std::mutex> guard(lock);
		stopAsked = true;
		changed.notify_all();
		ending.swap(keeper);
	}
	if (ending.joinable())
		ending.join();
	std::shared_ptr<IAudioOutputDevice> current;
	{
		std::lock_guard<std::mutex> guard(lock);
		current = device;
		started = false;
	}
	return current ? current->stop(ioProc) : kAudioHardwareNoError;
}

OSStatus CRecoveringOutputDevice::removeIOProc(AudioDeviceIOProc ioProc)
{
	std::shared_ptr<IAudioOutputDevice> current;
	{
		std::lock_guard<std::mutex> guard(lock);
		if (started)
			return kAudioHardwareIllegalOperationError;
		current = device;
		if (!current && ioProc != proc)
			return kAudioHardwareIllegalOperationError;
	}
	const OSStatus status = current ? current->removeIOProc(ioProc) : kAudioHardwareNoError;
	if (!status)
	{
		std::lock_guard<std::mutex> guard(lock);
		proc = 0;
		clientData = 0;
	}
	return status;
}

bool CRecoveringOutputDevice::isInUse()
{
	std::lock_guard<std::mutex> guard(lock);
	return proc != 0 || started;
}

void CRecoveringOutputDevice::setDeviceID(AudioDeviceID id)
{
	std::shared_ptr<IAudioOutputDevice> current;
	{
		std::lock_guard<std::mutex> guard(lock);
		deviceID = id;
		current = device;
	}
	if (current)
		current->setDeviceID(id);
}

void CRecoveringOutputDevice::setLossListener(AudioDeviceLossListener, void*)
{
	// Nothing above the device layer needs to know: the loss is survived here.
}

// The keeper thread, from start to stop: waits for a loss, and then stands in for the lost
// device until it is back.
void CRecoveringOutputDevice::keep() noexcept
{
	// It calls the procedure in the lost device's place: as urgent as the device's own thread.
	os::ThreadScheduling::nameCurrentThread("tolvanic-keeper");
	os::ThreadScheduling::raiseCurrentThread("device stand-in thread", os::ThreadScheduling::devicePriority);
	std::unique_lock<std::mutex> guard(lock);
	while (!stopAsked)
	{
		if (!lost)
		{
			if (lossReported && Clock::now() - backSince >= backAfter)
			{
				lossReported = false;
				guard.unlock();
				os::Printer::log("Audio device back", shownName.c_str(), tolvanic::LOG_NORMAL,
				                 tolvanic::LOG_CATEGORY_DEVICE_BACK);
				guard.lock();
				continue;
			}
			if (lossReported)
				changed.wait_until(guard, backSince + backAfter);
			else
				changed.wait(guard);
			continue;
		}

		std::shared_ptr<IAudioOutputDevice> dead;
		dead.swap(device);
		// A device that fails again before it counted as back is the same outage.
		const bool report = !lossReported;
		lossReported = true;
		guard.unlock();
		if (report)
			os::Printer::log("Audio device lost", shownName.c_str(), tolvanic::LOG_ERROR,
			                 tolvanic::LOG_CATEGORY_DEVICE_LOST);
		release(dead);
		standIn();
		guard.lock();
	}
}

// Calls the procedure on the wall clock and tries to reopen the device about every second.
// Returns true once a reopened device runs, false when a stop is asked for.
bool CRecoveringOutputDevice::standIn() noexcept
{
	const SSetUp setUp = currentSetUp();
	const AudioDeviceIOProc ioProc = setUp.proc;
	const UInt32 channelCount = setUp.channels > 0 ? setUp.channels : 2;
	const double frameRate = setUp.rate > 0 ? setUp.rate : 44100.0;
	UInt32 frameCount = setUp.bufferBytes / (channelCount * UInt32(sizeof(float)));
	if (frameCount == 0)
		frameCount = defaultFrames;
	standInBuffer.assign(std::size_t(frameCount) * channelCount, 0.0f);
	standInList.assign(sizeof(AudioBufferList), 0);
	AudioBufferList* list = reinterpret_cast<AudioBufferList*>(standInList.data());
	const Clock::duration period =
	    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frameCount / frameRate));

	double sampleTime = 0;
	Clock::time_point next = Clock::now();
	Clock::time_point nextReopen = next + reopenInterval;
	std::shared_ptr<SReopen> attempt; // the reopen under way, if any
	// However the stand-in ends, a reopen still under way lets its device go by itself.
	struct SAbandon
	{
		std::shared_ptr<SReopen>& attempt;
		AudioDeviceIOProc proc;
		~SAbandon()
		{
			if (!attempt)
				return;
			std::shared_ptr<IAudioOutputDevice> late;
			{
				std::lock_guard<std::mutex> guard(attempt->lock);
				attempt->abandoned = true;
				late.swap(attempt->device);
			}
			release(late, proc);
		}
	} abandon{attempt, ioProc};
	for (;;)
	{
		{
			std::lock_guard<std::mutex> guard(lock);
			if (stopAsked)
				return false;
		}
		if (ioProc)
		{
			list->mNumberBuffers = 1;
			list->mBuffers[0].mNumberChannels = channelCount;
			list->mBuffers[0].mDataByteSize = UInt32(standInBuffer.size() * sizeof(float));
			list->mBuffers[0].mData = standInBuffer.data();
			AudioTimeStamp now;
			describeTimeStamp(&now, sampleTime);
			ioProc(setUp.deviceID, &now, 0, 0, list, &now, setUp.clientData);
			sampleTime += frameCount;
		}

		next += period;
		Clock::time_point now = Clock::now();
		if (now - next > maximumLag)
			next = now;
		// A reopen runs beside this clock: the clock must go on however long the open takes.
		if (!attempt && now >= nextReopen)
		{
			attempt = startReopen();
			if (!attempt)
				nextReopen = now + reopenInterval;
		}
		std::shared_ptr<IAudioOutputDevice> fresh;
		bool reopened = false;
		if (attempt)
		{
			std::lock_guard<std::mutex> guard(attempt->lock);
			reopened = attempt->done;
			fresh.swap(attempt->device);
		}
		if (reopened)
		{
			attempt.reset();
			nextReopen = Clock::now() + reopenInterval;
		}
		if (fresh)
		{
			bool stopping;
			{
				std::lock_guard<std::mutex> guard(lock);
				stopping = stopAsked;
				if (!stopping)
				{
					device = fresh;
					lost = false;
					backSince = Clock::now();
				}
			}
			if (stopping)
			{
				release(fresh);
				return false;
			}
			fresh->setLossListener(&CRecoveringOutputDevice::onLoss, this);
			if (fresh->start(ioProc) == kAudioHardwareNoError)
				return true;
			{
				std::lock_guard<std::mutex> guard(lock);
				device.reset();
				lost = true;
			}
			release(fresh);
		}

		std::unique_lock<std::mutex> guard(lock);
		changed.wait_until(guard, next, [this] { return stopAsked; });
	}
}

// Starts opening the same device anew on a thread of its own; null when no thread could be
// started (the next attempt comes a second later).
std::shared_ptr<CRecoveringOutputDevice::SReopen> CRecoveringOutputDevice::startReopen() noexcept
{
	std::shared_ptr<SReopen> attempt;
	try
	{
		attempt = std::make_shared<SReopen>();
		// Detached: an open may block for as long as the sink does not answer, longer than
		// this object lives. The thread holds only what it was given.
		std::thread(&CRecoveringOutputDevice::reopen, attempt, backend, requestedName, currentSetUp())
		    .detach();
	}
	catch (...)
	{
		return std::shared_ptr<SReopen>();
	}
	return attempt;
}

// The reopening thread: the same device opened anew and set up as the first one was (not
// started), handed to the keeper through the attempt, or let go when nobody waits for it.
void CRecoveringOutputDevice::reopen(std::shared_ptr<SReopen> attempt, SAudioOutputBackend backend,
                                     std::string name, SSetUp setUp) noexcept
{
	OSStatus status = kAudioHardwareNoError;
	std::shared_ptr<IAudioOutputDevice> fresh = backend.open(name.empty() ? 0 : name.c_str(), &status);
	if (fresh)
	{
		fresh->setDeviceID(setUp.deviceID);
		AudioStreamBasicDescription format;
		std::memset(&format, 0, sizeof(format));
		// Sounds are mixed for the first device's rate and layout: another would play wrong.
		if (fresh->getStreamFormat(&format) || format.mSampleRate != setUp.rate ||
		    format.mChannelsPerFrame != setUp.channels ||
		    (setUp.bufferBytes && fresh->setBufferSize(setUp.bufferBytes)) || !setUp.proc ||
		    fresh->addIOProc(setUp.proc, setUp.clientData))
			fresh.reset();
	}
	{
		std::lock_guard<std::mutex> guard(attempt->lock);
		attempt->done = true;
		if (!attempt->abandoned)
		{
			attempt->device = fresh;
			return;
		}
	}
	release(fresh, setUp.proc);
}

std::shared_ptr<IAudioOutputDevice> CRecoveringOutputDevice::currentDevice()
{
	std::lock_guard<std::mutex> guard(lock);
	return device;
}

CRecoveringOutputDevice::SSetUp CRecoveringOutputDevice::currentSetUp()
{
	std::lock_guard<std::mutex> guard(lock);
	SSetUp setUp;
	setUp.proc = proc;
	setUp.clientData = clientData;
	setUp.deviceID = deviceID;
	setUp.bufferBytes = bufferBytes;
	setUp.rate = rate;
	setUp.channels = channels;
	return setUp;
}

// Stops a backend device this object is done with and lets it go.
void CRecoveringOutputDevice::release(std::shared_ptr<IAudioOutputDevice>& gone) noexcept
{
	AudioDeviceIOProc ioProc;
	{
		std::lock_guard<std::mutex> guard(lock);
		ioProc = proc;
	}
	release(gone, ioProc);
}

void CRecoveringOutputDevice::release(std::shared_ptr<IAudioOutputDevice>& gone,
                                      AudioDeviceIOProc ioProc) noexcept
{
	if (!gone)
		return;
	gone->stop(ioProc);
	gone->removeIOProc(ioProc);
	gone->setLossListener(0, 0);
	gone.reset();
}

} // namespace audio
} // namespace tv_internal
