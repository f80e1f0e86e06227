// SPDX-License-Identifier: Zlib
#include "platform/audio/AudioHardware.h"

#include "platform/audio/CRecoveringOutputDevice.h"
#include "platform/audio/IAudioOutputDevice.h"

#include <chrono>
#include <cstring>
#include <map>
#include <mutex>

namespace tv_internal
{
namespace audio
{

namespace
{

// The backends by name: the built-in ones first (the platform's default at index 0, selected
// at start), then those registered at run time (a program or its tests may add one, such as
// a scripted device). Entries are never removed, so a selected entry stays valid.
const int maxBackends = 8;

struct SBackendTable
{
	std::mutex lock;
	SAudioOutputBackend entries[maxBackends];
	int count;
	int selected; // lock

	SBackendTable() : entries(), count(0), selected(0)
	{
		int builtins = 0;
		const SAudioOutputBackend* platform = getBuiltinAudioOutputBackends(&builtins);
		for (int i = 0; i < builtins && count < maxBackends; ++i)
			entries[count++] = platform[i];
	}
};

// Made on first use, so that it never depends on the order in which static objects start.
SBackendTable& backendTable()
{
	static SBackendTable table;
	return table;
}

SAudioOutputBackend selectedBackend()
{
	SBackendTable& table = backendTable();
	std::lock_guard<std::mutex> guard(table.lock);
	if (table.count == 0)
		return SAudioOutputBackend();
	return table.entries[table.selected];
}

// Opened devices by identifier. The table holds one reference to each; an operation copies
// the reference out under the lock and calls the device without it, so that a slow stop
// (which waits for the device thread) never blocks the other devices.
std::mutex tableLock;
std::map<AudioDeviceID, std::shared_ptr<IAudioOutputDevice>> devices;
AudioDeviceID lastDeviceID = 0;

std::shared_ptr<IAudioOutputDevice> findDevice(AudioDeviceID id)
{
	std::lock_guard<std::mutex> guard(tableLock);
	auto it = devices.find(id);
	if (it == devices.end())
		return std::shared_ptr<IAudioOutputDevice>();
	return it->second;
}

void closeDevice(AudioDeviceID id)
{
	std::shared_ptr<IAudioOutputDevice> device;
	{
		std::lock_guard<std::mutex> guard(tableLock);
		auto it = devices.find(id);
		if (it == devices.end())
			return;
		device = it->second;
		devices.erase(it);
	}
	// The last reference may go here, outside the table lock.
}

const char* defaultNameOf(const SAudioOutputBackend& backend)
{
	const char* name = backend.defaultDeviceName ? backend.defaultDeviceName() : 0;
	return name && *name ? name : "default";
}

OSStatus openDevice(const char* name, AudioDeviceID* outDevice)
{
	const SAudioOutputBackend backend = selectedBackend();
	if (!backend.open)
		return kAudioHardwareBadDeviceError;
	OSStatus status = kAudioHardwareUnspecifiedError;
	std::shared_ptr<IAudioOutputDevice> opened = backend.open(name, &status);
	if (!opened)
		return status ? status : kAudioHardwareUnspecifiedError;
	// Every device survives the loss of what is behind it.
	// Log lines name the device that was really opened, also when the backend chose it.
	const char* shown = name && *name ? name : defaultNameOf(backend);
	std::shared_ptr<IAudioOutputDevice> device =
	    std::make_shared<CRecoveringOutputDevice>(backend, name, shown, std::move(opened));

	std::map<AudioDeviceID, std::shared_ptr<IAudioOutputDevice>> abandoned;
	{
		std::lock_guard<std::mutex> guard(tableLock);
		// Engines are created one at a time, and each either registers its procedure with
		// the device it opened or gives up on it. A device that still has no procedure when
		// the next one is asked for was given up: close it rather than keep it open forever.
		for (auto it = devices.begin(); it != devices.end();)
		{
			if (!it->second->isInUse())
			{
				abandoned.insert(*it);
				it = devices.erase(it);
			}
			else
				++it;
		}
		do
			++lastDeviceID;
		while (lastDeviceID == 0 || devices.count(lastDeviceID));
		device->setDeviceID(lastDeviceID);
		devices[lastDeviceID] = device;
		*outDevice = lastDeviceID;
	}
	return kAudioHardwareNoError;
}

} // namespace

OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData)
{
	if (inPropertyID != kAudioHardwarePropertyDefaultOutputDevice)
		return kAudioHardwareUnknownPropertyError;
	if (!ioPropertyDataSize || *ioPropertyDataSize < sizeof(AudioDeviceID) || !outPropertyData)
		return kAudioHardwareBadPropertySizeError;

	AudioDeviceID id = 0;
	OSStatus status = openDevice(0, &id);
	if (status)
		return status;
	std::memcpy(outPropertyData, &id, sizeof(id));
	*ioPropertyDataSize = sizeof(AudioDeviceID);
	return kAudioHardwareNoError;
}

OSStatus openNamedOutputDevice(const char* name, AudioDeviceID* outDevice)
{
	if (!outDevice)
		return kAudioHardwareBadPropertySizeError;
	return openDevice(name && *name ? name : 0, outDevice);
}

OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	// Output devices only: there is no input side, and channel 0 is the master channel.
	if (isInput || inChannel != 0)
		return kAudioHardwareIllegalOperationError;
	if (!ioPropertyDataSize || !outPropertyData)
		return kAudioHardwareBadPropertySizeError;

	if (inPropertyID == kAudioDevicePropertyStreamFormat)
	{
		if (*ioPropertyDataSize < sizeof(AudioStreamBasicDescription))
			return kAudioHardwareBadPropertySizeError;
		AudioStreamBasicDescription format;
		std::memset(&format, 0, sizeof(format));
		OSStatus status = device->getStreamFormat(&format);
		if (status)
		{
			// The only client gives up on a device whose format it cannot learn.
			closeDevice(inDevice);
			return status;
		}
		std::memcpy(outPropertyData, &format, sizeof(format));
		*ioPropertyDataSize = sizeof(format);
		return kAudioHardwareNoError;
	}
	if (inPropertyID == kAudioDevicePropertyBufferSize)
	{
		if (*ioPropertyDataSize < sizeof(UInt32))
			return kAudioHardwareBadPropertySizeError;
		UInt32 bytes = 0;
		OSStatus status = device->getBufferSize(&bytes);
		if (status)
			return status;
		std::memcpy(outPropertyData, &bytes, sizeof(bytes));
		*ioPropertyDataSize = sizeof(bytes);
		return kAudioHardwareNoError;
	}
	return kAudioHardwareUnknownPropertyError;
}

OSStatus AudioDeviceSetProperty(AudioDeviceID inDevice, const AudioTimeStamp* /*inWhen*/, UInt32 inChannel,
                                Boolean isInput, AudioDevicePropertyID inPropertyID,
                                UInt32 inPropertyDataSize, const void* inPropertyData)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	if (isInput || inChannel != 0)
		return kAudioHardwareIllegalOperationError;
	if (inPropertyID != kAudioDevicePropertyBufferSize)
		return kAudioHardwareUnknownPropertyError;
	if (inPropertyDataSize != sizeof(UInt32) || !inPropertyData)
		return kAudioHardwareBadPropertySizeError;

	UInt32 bytes = 0;
	std::memcpy(&bytes, inPropertyData, sizeof(bytes));
	OSStatus status = device->setBufferSize(bytes);
	if (status && !device->isInUse())
		closeDevice(inDevice); // given up by the only client, as above
	return status;
}

OSStatus AudioDeviceAddIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc, void* inClientData)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	if (!inProc)
		return kAudioHardwareIllegalOperationError;
	return device->addIOProc(inProc, inClientData);
}

OSStatus AudioDeviceStart(AudioDeviceID inDevice, AudioDeviceIOProc inProc)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	return device->start(inProc);
}

OSStatus AudioDeviceStop(AudioDeviceID inDevice, AudioDeviceIOProc inProc)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	return device->stop(inProc);
}

OSStatus AudioDeviceRemoveIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc)
{
	std::shared_ptr<IAudioOutputDevice> device = findDevice(inDevice);
	if (!device)
		return kAudioHardwareBadDeviceError;
	OSStatus status = device->removeIOProc(inProc);
	if (!device->isInUse())
		closeDevice(inDevice);
	return status;
}

bool registerAudioOutputBackend(const SAudioOutputBackend& backend)
{
	if (!backend.name || !backend.open)
		return false;
	SBackendTable& table = backendTable();
	std::lock_guard<std::mutex> guard(table.lock);
	for (int i = 0; i < table.count; ++i)
	{
		if (std::strcmp(table.entries[i].name, backend.name) == 0)
			return table.entries[i].open == backend.open;
	}
	if (table.count == maxBackends)
		return false;
	table.entries[table.count++] = backend;
	return true;
}

bool selectAudioOutputBackend(const char* name)
{
	if (!name)
		return false;
	SBackendTable& table = backendTable();
	std::lock_guard<std::mutex> guard(table.lock);
	for (int i = 0; i < table.count; ++i)
	{
		if (std::strcmp(table.entries[i].name, name) == 0)
		{
			table.selected = i;
			return true;
		}
	}
	return false;
}

const char* getSelectedAudioOutputBackend()
{
	const SAudioOutputBackend backend = selectedBackend();
	return backend.name ? backend.name : "";
}

int getOpenAudioDeviceCount()
{
	std::lock_guard<std::mutex> guard(tableLock);
	return int(devices.size());
}

void describeFloatStream(AudioStreamBasicDescription* format, double rate, UInt32 channels, UInt32 formatID)
{
	const UInt32 frameBytes = channels * UInt32(sizeof(float));
	std::memset(format, 0, sizeof(*format));
	format->mSampleRate = rate;
	format->mFormatID = formatID;
	format->mFormatFlags = kAudioFormatFlagIsFloat | kAudioFormatFlagIsPacked;
	format->mBytesPerPacket = frameBytes;
	format->mFramesPerPacket = 1;
	format->mBytesPerFrame = frameBytes;
	format->mChannelsPerFrame = channels;
	format->mBitsPerChannel = 32;
}

const char* getDefaultOutputDeviceName()
{
	return defaultNameOf(selectedBackend());
}

void appendNamedOutputDevices(std::vector<SOutputDeviceName>& out)
{
	const SAudioOutputBackend backend = selectedBackend();
	if (backend.appendDevices)
		backend.appendDevices(out);
}

} // namespace audio
} // namespace tv_internal

namespace tv_internal
{
namespace audio
{

void describeTimeStamp(AudioTimeStamp* stamp, double sampleTime)
{
	std::memset(stamp, 0, sizeof(*stamp));
	stamp->mSampleTime = sampleTime;
	stamp->mHostTime = UInt64(std::chrono::duration_cast<std::chrono::nanoseconds>(
	                              std::chrono::steady_clock::now().time_since_epoch())
	                              .count());
	stamp->mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
}

} // namespace audio
} // namespace tv_internal
