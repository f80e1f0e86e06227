// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_CORE_AUDIO_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_CORE_AUDIO_SOUND_ENGINE_H_INCLUDED

#include "mixer/CTolvanicSoftwareSoundEngine.h"
#include "platform/AudioHardware.h"
#include "tolArray.h"
#include "tolList.h"

namespace tolvanic
{

/** The output driver: a software mixer that plays its mix on the default output device.
 *  A pool of 32 blocks of 256 mixed frames decouples the two sides: each update pass mixes
 *  into every free block, and the device's I/O procedure takes the oldest mixed block per
 *  device buffer and converts it to float. */
class CTolvanicCoreAudioSoundEngine : public CTolvanicSoftwareSoundEngine
{
public:
	/** Opens the default output device, or, when deviceID is not empty, the device of that
	 *  name (an ALSA PCM name). On failure prints why, and isOK() answers false. */
	CTolvanicCoreAudioSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options,
	                              const char* deviceID = 0);

	virtual const char* getDriverName();
	virtual ~CTolvanicCoreAudioSoundEngine();
	virtual bool isOK();
	virtual void updateAllSounds();
	virtual int GetPlaybackRate();

	/** The device's I/O procedure; clientData is the engine. Runs on the device's thread:
	 *  takes only the block lock, never the engine lock, and allocates nothing. */
	static tv_internal::audio::OSStatus tolvanicCoreAudioIOProc(
	    tv_internal::audio::AudioDeviceID device, const tv_internal::audio::AudioTimeStamp* now,
	    const tv_internal::audio::AudioBufferList* inputData,
	    const tv_internal::audio::AudioTimeStamp* inputTime, tv_internal::audio::AudioBufferList* outputData,
	    const tv_internal::audio::AudioTimeStamp* outputTime, void* clientData) noexcept;

	/** Blocks mixed and waiting for the device, and blocks waiting to be mixed (for tests and
	 *  diagnostics; takes the block lock). */
	int getFilledBlockCount();
	int getFreeBlockCount();

private:
	void failSetUp(const char* message);
	void fillDeviceBuffers(tv_internal::audio::AudioBufferList* output) noexcept;
	short* takeFilledBlock() noexcept;

	tv_internal::audio::AudioDeviceID outputDevice;
	int deviceRate;
	int deviceChannels;
	array<short*> blocks;                     // owns the 32 blocks
	list<short*> freeBlocks;                  // blocks waiting to be mixed into (not owned)
	list<short*> filledBlocks;                // mixed blocks waiting for the device, oldest first (not owned)
	tv_internal::ICriticalSection* blockLock; // owned, one reference; guards both lists
};

} // namespace tolvanic

#endif
