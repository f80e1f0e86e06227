// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_ALSA_OUTPUT_DEVICE_H_INCLUDED
#define TOLVANIC_C_ALSA_OUTPUT_DEVICE_H_INCLUDED

#include "platform/audio/IAudioOutputDevice.h"

#include <atomic>
#include <thread>
#include <vector>

typedef struct _snd_pcm snd_pcm_t;

namespace tv_internal
{
namespace audio
{

/** An ALSA playback PCM as an output device. Opening configures stereo interleaved at the
 *  rate nearest 44100 Hz that the device itself runs at (ALSA's resampling is off), as float when the PCM
 * takes it, else 16-bit (converted here from the procedure's floats), with a ring of two periods of one
 * procedure buffer and the sizes the PCM granted read back. Once started, a thread of the device calls the
 * I/O procedure whenever a buffer fits into the ring and writes the result, paced by the PCM's clock, or by
 * the wall clock whenever the PCM takes frames faster than they play (null, file, also behind plugins).
 * Under-runs are recovered; when the PCM fails for good the thread ends and tells the loss listener. A stop
 * lets the ring play out. */
class CAlsaOutputDevice : public IAudioOutputDevice
{
public:
	~CAlsaOutputDevice() override;

	/** The PCM a null name opens: the one that the environment variable TOLVANIC_DEVICE
	 *  names, or else "default". */
	static const char* defaultPcmName();

	/** The backend's open: the PCM called name; when name is null, defaultPcmName(). */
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

private:
	explicit CAlsaOutputDevice(snd_pcm_t* pcm);
	int configure(unsigned int procFrames);
	void run() noexcept;
	bool recover(int err) noexcept;
	bool waitForRoom(bool* waited) noexcept;
	bool writeAll(const void* data, unsigned int frames) noexcept;
	void playOutRing() noexcept;
	long writeSilence() noexcept;

	snd_pcm_t* pcm; // owned
	AudioDeviceID deviceID;
	unsigned int rate;
	unsigned int channels;
	bool isFloat;
	bool hasClock;             // false for PCMs whose type says they accept data at once (null, file)
	unsigned int bufferFrames; // frames per procedure call
	unsigned int periodFrames; // granted by the PCM
	unsigned int ringFrames;   // granted by the PCM: its whole buffer
	AudioDeviceIOProc proc;    // set while not running only
	void* clientData;          // not owned: the procedure's client
	AudioDeviceLossListener lossListener; // set while not running only
	void* lossContext;                    // not owned
	std::atomic<bool> running;            // between start and stop
	std::atomic<bool> stopAsked;          // tells the thread to end
	std::atomic<bool> failed;             // the thread ended on an unrecoverable error
	std::thread thread;
	std::vector<float> floats;       // the procedure's buffer
	std::vector<short> shorts;       // its 16-bit conversion, for PCMs without float
	std::vector<unsigned char> list; // the AudioBufferList handed to the procedure
};

} // namespace audio
} // namespace tv_internal

#endif
