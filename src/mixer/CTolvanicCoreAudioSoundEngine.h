// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_CORE_AUDIO_SOUND_ENGINE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_CORE_AUDIO_SOUND_ENGINE_H_INCLUDED

#include "mixer/CBlockQueueTarget.h"
#include "mixer/CTolvanicSoftwareSoundEngine.h"
#include "platform/CWakeSignal.h"
#include "platform/audio/AudioHardware.h"
#include "tolArray.h"
#include "tolList.h"
#include "tolString.h"

namespace tolvanic
{

/** The output driver: a software mixer that plays its mix on the default output device.
 *  A pool of 32 blocks of 256 mixed frames decouples the two sides: the device's I/O
 *  procedure takes the oldest mixed block per device buffer and converts it to float, and
 *  the update pass mixes into free blocks. On the update thread of a multi-threaded engine,
 *  which the procedure wakes whenever it has taken a block, a pass mixes only until a few
 *  blocks are queued (the adaptive target of CBlockQueueTarget), so that a new sound is
 *  heard a few blocks after it was played; an application's update() mixes every free
 *  block, since its passes come at the application's pace. */
class CTolvanicCoreAudioSoundEngine : public CTolvanicSoftwareSoundEngine
{
public:
	/** Opens the default output device, or, when deviceID is not empty, the device of that
	 *  name (one that the device layer's backend understands). On failure prints why, and isOK() answers
	 * false. */
	CTolvanicCoreAudioSoundEngine(tv_internal::io::IFileSystem* fileSystem, int options,
	                              const char* deviceID = 0);

	virtual const char* getDriverName();
	virtual ~CTolvanicCoreAudioSoundEngine();
	virtual bool isOK();
	virtual void updateAllSounds();
	virtual void waitBetweenPasses();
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

	/** Device buffers that found no mixed block once mixing had begun (takes the block lock). */
	unsigned int getUnderrunCount();

	/** The blocks a pass of the update thread keeps queued (takes the engine lock). */
	int getQueueTargetBlocks();

private:
	void failSetUp(const char* message);
	void reportSetUpProblem(const char* message);
	void mixAhead();
	void playOutQueuedBlocks();

	// Mixes one free block into the queue unless limit blocks are queued or none is free;
	// false when nothing was mixed. The engine lock is held.
	bool mixOneBlock(unsigned int limit);

	// At shutdown: the voices of the sounds just stopped fade out in the blocks after the
	// queue (one, where a block is free), so the last thing heard is no cut.
	void mixFadingVoices();
	void fillDeviceBuffers(tv_internal::audio::AudioBufferList* output) noexcept;
	short* takeFilledBlock() noexcept;

	tv_internal::audio::AudioDeviceID outputDevice;
	int deviceRate;
	int deviceChannels;
	string<char> deviceName;    // what the application asked for, else the default device's name
	bool deviceStarted;         // the device calls back: queued blocks drain at shutdown
	array<short*> blocks;       // owns the 32 blocks
	list<short*> freeBlocks;    // blocks waiting to be mixed into (not owned)
	list<short*> mixingBlocks;  // the block the update pass mixes into, lock released (not owned)
	list<short*> filledBlocks;  // mixed blocks waiting for the device, oldest first (not owned)
	unsigned int underrunCount; // blockLock
	bool mixingBegun;           // blockLock; under-runs count from the first mixed block on
	tv_internal::ICriticalSection* blockLock; // owned, one reference; guards the lists and counters
	tv_internal::CWakeSignal deviceWantsMore; // signalled by the I/O procedure, awaited by the update thread
	CBlockQueueTarget queueTarget;            // engine lock
};

} // namespace tolvanic

#endif
