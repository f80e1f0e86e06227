// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_AUDIO_OUTPUT_DEVICE_H_INCLUDED
#define TOLVANIC_I_AUDIO_OUTPUT_DEVICE_H_INCLUDED

#include "platform/audio/AudioHardware.h"

#include <memory>
#include <vector>

namespace tv_internal
{
namespace audio
{

/** Tells the device layer that a device failed for good: it calls its procedure no more.
 *  Called once, on any thread (usually the device's own); must not stop the device. */
typedef void (*AudioDeviceLossListener)(void* context);

/** One opened output device of a backend. The device layer (AudioHardware.cpp) maps device
 *  identifiers to these and checks sizes and sides; a backend implements the device itself.
 *  Every operation returns 0 or a non-zero status. */
class IAudioOutputDevice
{
public:
	virtual ~IAudioOutputDevice() {}

	/** The output stream format: rate and channels granted, linear PCM, 32-bit float. */
	virtual OSStatus getStreamFormat(AudioStreamBasicDescription* format) = 0;

	/** The byte size of every buffer handed to the procedure. */
	virtual OSStatus getBufferSize(UInt32* bytes) = 0;
	virtual OSStatus setBufferSize(UInt32 bytes) = 0;

	/** Registers, starts, stops and unregisters the one I/O procedure. stop returns only once
	 *  the procedure is no longer running and will not be called again. */
	virtual OSStatus addIOProc(AudioDeviceIOProc proc, void* clientData) = 0;
	virtual OSStatus start(AudioDeviceIOProc proc) = 0;
	virtual OSStatus stop(AudioDeviceIOProc proc) = 0;
	virtual OSStatus removeIOProc(AudioDeviceIOProc proc) = 0;

	/** Whether a procedure is registered or the device runs; a device with neither may be
	 *  closed by the layer. */
	virtual bool isInUse() = 0;

	/** Tells the device its identifier, before any other call; the procedure receives it. */
	virtual void setDeviceID(AudioDeviceID id) = 0;

	/** Whom to tell when the device fails for good; set before start. */
	virtual void setLossListener(AudioDeviceLossListener listener, void* context) = 0;
};

/** Fills *format with the layout every backend hands to the procedure: interleaved, packed
 *  32-bit float of channels channels at rate, under formatID (linear PCM unless a test
 *  device reports another). */
void describeFloatStream(AudioStreamBasicDescription* format, double rate, UInt32 channels,
                         UInt32 formatID = kAudioFormatLinearPCM);

/** Fills *stamp for a procedure call now: sampleTime frames since the device started, and the
 *  monotonic clock as host time. */
void describeTimeStamp(AudioTimeStamp* stamp, double sampleTime);

/** A backend, as it describes itself to the device layer. The layer never names a backend:
 *  it opens devices, names the default one in log lines and lists devices only through
 *  these operations. */
struct SAudioOutputBackend
{
	/** What selectAudioOutputBackend takes; stays valid for the life of the process. */
	const char* name;

	/** Opens the default device (deviceName null) or the device called deviceName. On failure
	 *  returns null and sets *status. */
	std::shared_ptr<IAudioOutputDevice> (*open)(const char* deviceName, OSStatus* status);

	/** The name of the device a null name opens, for log lines (valid until the next call);
	 *  null when the backend has none to tell: the layer says "default". */
	const char* (*defaultDeviceName)();

	/** Appends the devices that open by name, each once and none that out holds already;
	 *  null when the backend lists none. Any thread. */
	void (*appendDevices)(std::vector<SOutputDeviceName>& out);
};

/** The backends this build brings, the platform's default first; their number in *count.
 *  Defined once per platform, in the folder of its default backend, which the build
 *  compiles for that platform only. */
const SAudioOutputBackend* getBuiltinAudioOutputBackends(int* count);

} // namespace audio
} // namespace tv_internal

#endif
