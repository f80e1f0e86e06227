// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_WASAPI_OUTPUT_DEVICE_H_INCLUDED
#define TOLVANIC_C_WASAPI_OUTPUT_DEVICE_H_INCLUDED

#include "platform/audio/IAudioOutputDevice.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tv_internal
{
namespace audio
{

/** A WASAPI render endpoint as an output device, in shared mode and driven by the endpoint's
 *  buffer event. The procedure sees stereo floats at the rate of the endpoint's mix format;
 *  they are converted to that format (float, or 16-, 24- or 32-bit integers, with the stereo
 *  pair on the first two channels, or mixed down for a mono endpoint).
 *
 *  Every COM object of the device lives on a thread of its own, in the multithreaded
 *  apartment, from opening to destruction, so whatever COM set-up the calling threads have
 *  does not matter. A failure of the endpoint while it plays (it was removed or disabled, the
 *  audio service stopped: AUDCLNT_E_DEVICE_INVALIDATED and the like, or no buffer event for
 *  two seconds) ends the playing and tells the loss listener. */
class CWasapiOutputDevice : public IAudioOutputDevice
{
public:
	~CWasapiOutputDevice() override;

	/** The backend's open: the endpoint whose ID is name (UTF-8, as the device list gives
	 *  it), or the default render endpoint for a null name. */
	static std::shared_ptr<IAudioOutputDevice> open(const char* name, OSStatus* status);

	// IAudioOutputDevice
	OSStatus getStreamFormat(AudioStreamBasicDescription* format) override;
	OSStatus getBufferSize(UInt32* bytes) override;
	OSStatus setBufferSize(UInt32 bytes) override;
	OSStatus addIOProc(AudioDeviceIOProc proc, void* clientData) override;
	OSStatus start(AudioDeviceIOProc proc) override;
	OSStatus stop(AudioDeviceIOProc proc) override;
	OSStatus removeIOProc(AudioDeviceIOProc proc) override;
	bool isInUse() override;
	void setDeviceID(AudioDeviceID id) override { deviceID = id; }
	void setLossListener(AudioDeviceLossListener listener, void* context) override;

	CWasapiOutputDevice(const CWasapiOutputDevice&) = delete;
	CWasapiOutputDevice& operator=(const CWasapiOutputDevice&) = delete;

private:
	enum ECommand
	{
		COMMAND_NONE,
		COMMAND_START,
		COMMAND_STOP,
		COMMAND_QUIT
	};
	struct SEndpoint;

	explicit CWasapiOutputDevice(const char* name);
	OSStatus command(ECommand what);
	void serve() noexcept;
	OSStatus openEndpoint(SEndpoint& endpoint) noexcept;
	OSStatus startPlaying(SEndpoint& endpoint) noexcept;
	bool play(SEndpoint& endpoint) noexcept;
	bool fill(SEndpoint& endpoint) noexcept;
	void finishPlaying(SEndpoint& endpoint, bool playOut) noexcept;

	const std::string endpointID; // UTF-8; empty: the default render endpoint
	AudioDeviceID deviceID;
	unsigned int rate;                    // of the endpoint's mix format
	UInt32 bufferFrames;                  // frames per procedure call
	AudioDeviceIOProc proc;               // set while not running only
	void* clientData;                     // not owned: the procedure's client
	AudioDeviceLossListener lossListener; // set while not running only
	void* lossContext;                    // not owned

	std::mutex lock; // guards what follows
	std::condition_variable changed;
	ECommand pending;   // the command the device thread has yet to carry out
	OSStatus answer;    // the device thread's answer to the last command
	bool answered;      // answer is set
	bool running;       // between a successful start and stop
	void* wakeEvent;    // owned event object that tells a playing thread of a command
	std::thread thread; // the device thread: every COM object lives on it
};

} // namespace audio
} // namespace tv_internal

#endif
