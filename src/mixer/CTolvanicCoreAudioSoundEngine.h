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

#include <atomic>
#include <mutex>

namespace tolvanic
{

/** The output driver: a software mixer that plays its mix on the default output device.
 *  A pool of 32 blocks of 256 mixed frames decouples the two sides: the device's I/O
 *  procedure takes the oldest mixed block per device buffer and converts it to float, and
 *  the update pass mixes into free blocks.
 *
 *  In a multi-threaded engine each block is mixed on the device's demand, so that a sound
 *  played between two buffers is in the next buffer the device takes. When no block is
 *  queued, the procedure mixes it on the device's thread, when the engine lock is free (it
 *  is only tried: a game thread may hold it) and every sound is over decoded samples with
 *  no fade, fading voice or receiver of the mix under way; it updates each sound's pan and
 *  volume first, as a pass would, and leaves the removal of ended sounds and their stop
 *  events to the update thread, which it wakes only for those; so each buffer costs one
 *  wake-up. Otherwise it wakes the update thread and waits, at most half a buffer's time,
 *  for the block it mixes then. While the device's thread cannot mix, the update thread
 *  mixes each next block a moment (the lead, 0.4 ms) before the device is due to ask for
 *  it, by the time of the device's last buffer, while the device asks once a buffer; the
 *  device then finds it queued and wakes nobody, and only a late pass (or a device that
 *  asks for several buffers at once) falls back to the demand. Both threads run real-time
 *  where the system allows it. A block that comes too late is an under-run: it
 *  raises the number of blocks the update thread keeps mixed ahead (the adaptive target of
 *  CBlockQueueTarget, none at first), and a long clean run lowers it again. While nothing
 *  plays, the procedure writes silence without waking the update thread, and once nothing
 *  has played for a second the update thread stops the device; the next sound (or a
 *  receiver of the mix) wakes it, and it starts the device again with the first block
 *  already mixed. An application's update() mixes every free block, since its passes come
 *  at the application's pace, and never stops the device.
 *
 *  No pass holds the engine lock for more than one block's mixing at a time: between blocks
 *  it lets the threads that wait for the lock in, so that an overloaded mix (slower than
 *  real time) breaks up the audio but never freezes the game's calls. */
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
	 *  waits for the block lock only, tries the engine lock without waiting, and allocates
	 *  and frees nothing. */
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

	/** Blocks the device's thread mixed itself (takes the block lock). */
	unsigned int getDeviceMixedBlockCount();

	/** The blocks a pass of the update thread keeps queued beyond the one the device asks
	 *  for (takes the engine lock). */
	int getQueueTargetBlocks();

private:
	void failSetUp(const char* message);
	void reportSetUpProblem(const char* message);
	void mixAhead();
	void letWaitingCallersIn();
	void noteWhetherIdle();
	bool isIdle() const noexcept;
	void playOutQueuedBlocks();

	// The device stopped while the engine is idle, and started again for the next sound:
	// both on the update thread, without the engine lock (a stop waits for the device
	// thread); the destructor ends them (endIdleStops) before it plays the queue out.
	void stopDeviceWhileIdle();
	void restartDevice();
	void endIdleStops();

	// Mixes one free block into the queue, under an engine lock of its own, unless limit
	// blocks (one more while the procedure waits for one, or with premix when the device's
	// next block is due within the lead) are queued or none is free; false when nothing was
	// mixed.
	bool mixOneBlock(unsigned int limit, bool premix);
	long long nextBlockDueUs() const noexcept;

	// At shutdown: the voices of the sounds just stopped fade out in the blocks after the
	// queue (one, where a block is free), so the last thing heard is no cut.
	void mixFadingVoices();
	// True when it took a block from the queue, which the update thread then tops up.
	bool fillDeviceBuffers(tv_internal::audio::AudioBufferList* output) noexcept;
	short* takeFilledBlock() noexcept;
	short* awaitBlockOnDemand(bool* queued) noexcept;
	// On the device's thread, when no block is queued: the device's block mixed right there,
	// when the engine lock is free and the mix can run there (mixableOnDeviceThread); null
	// otherwise, and then the update thread mixes it on demand.
	short* mixOnDeviceThread() noexcept;
	// Engine lock held: whether a mix may run on the device's thread, which must not wait
	// for a decoder, a file or the application, nor free memory: no mixed-output receiver
	// (the application's), noVoiceEndsInTheMix, and every sound's next two blocks in memory.
	bool mixableOnDeviceThread() noexcept;
	// Engine lock held: no fade under way and no stopped voice fading out (where they end,
	// the mix releases voices).
	bool noVoiceEndsInTheMix() noexcept;
	void returnBlock() noexcept;

	tv_internal::audio::AudioDeviceID outputDevice;
	int deviceRate;
	int deviceChannels;
	string<char> deviceName;        // what the application asked for, else the default device's name
	bool deviceStarted;             // the device calls back: queued blocks drain at shutdown
	array<short*> blocks;           // owns the 32 blocks
	list<short*> freeBlocks;        // blocks waiting to be mixed into (not owned)
	list<short*> mixingBlocks;      // the block the update pass mixes into, lock released (not owned)
	list<short*> filledBlocks;      // mixed blocks waiting for the device, oldest first (not owned)
	list<short*> playingBlocks;     // the block the procedure converts, lock released (not owned)
	unsigned int underrunCount;     // blockLock
	unsigned int deviceMixedBlocks; // blockLock
	bool mixingBegun;               // blockLock; under-runs count from the first mixed block on
	bool demandWaiting;             // blockLock; the procedure waits for a block to be mixed now
	tv_internal::ICriticalSection* blockLock; // owned, one reference; guards the lists and counters
	tv_internal::CWakeSignal deviceWantsMore; // signalled by the I/O procedure, awaited by the update thread
	tv_internal::CWakeSignal blockMixed;      // signalled by the update thread, awaited by the procedure
	CBlockQueueTarget queueTarget;            // engine lock
	long demandWaitUs;                        // how long the procedure waits for a block mixed on demand
	long long bufferUs;                       // one block's time at the device's rate
	std::atomic<bool> mixOnDemand;            // the update thread runs and serves the procedure's demands
	std::atomic<long long> lastBufferAtUs;    // when the procedure was last called (steady clock), 0 before
	std::atomic<long long> bufferIntervalUs;  // the time between its last two calls, 0 before
	std::atomic<unsigned int> queueAhead;     // the queue target's blocks, for the procedure
	// The device's thread mixes its blocks itself, so that the update thread mixes none just
	// ahead and waits on its own time only for the rest of its pass (engine lock).
	std::atomic<bool> deviceMixes;
	// Nothing plays: set by the update pass (engine lock) with the count of sounds started
	// then; a sound started since ends it, without the engine lock.
	std::atomic<bool> idle;
	std::atomic<unsigned int> idleAtSoundsStarted;
	// The update thread stopped the device while idle, and has not started it again; changed
	// only with deviceLifecycle held, and never again once idleStopsEnded is set.
	std::atomic<bool> stoppedWhileIdle;
	bool idleStopsEnded;        // deviceLifecycle
	std::mutex deviceLifecycle; // serialises the device's stop and start; taken before the engine lock
	long long idleSinceUs;      // update thread: when it first found the engine idle, 0 while not
};

} // namespace tolvanic

#endif
