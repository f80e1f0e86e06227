// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicCoreAudioSoundEngine.h"

#include "mixer/CTolvanicSoftwareSound.h"
#include "platform/ICriticalSection.h"
#include "platform/Printer.h"
#include "platform/Timer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

using namespace tv_internal::audio;

namespace tolvanic
{

namespace
{

const int blockCount = 32;
const int framesPerBlock = 256;
const int samplesPerBlock = framesPerBlock * 2;
// The longest the update thread waits for the device to ask for more before a pass.
const int updateIntervalMs = 10;
// While the device's thread mixes its blocks itself, the update thread's passes only remove
// ended sounds and hand on their stop events, and the device wakes it when there are such:
// on its own it runs a pass this often, the pace an update pass of this driver always kept.
const int deviceMixesIntervalMs = 25;
// While nothing plays, the update thread waits this long between passes: a new sound or the
// device's demand wakes it.
const int idleIntervalMs = 1000;
// Once nothing has played for this long, the device is stopped until the next sound: long
// enough that the short gaps between a game's sounds do not stop and start it.
const long long idleStopDelayUs = 1000000;
// How soon an idle stop is tried again when the device still had a block to play.
const long long idleRetryUs = 20000;
// Blocks mixed before a stopped device starts again.
const unsigned int restartBlocks = 2;
// Between two blocks of one pass, the longest the update thread lets threads that wait for
// the engine lock go first.
const long long letInMaxUs = 20000;
// At shutdown, the queued blocks drain while the device takes one at least this often.
const int drainStallMs = 50;
// The update thread mixes the device's next block this long before the device is due to ask
// for it, so that the device finds it queued and nobody wakes anybody; a sound played in
// that moment is heard a buffer later. Long enough for a pass of a few dozen voices and the
// wake-up of a real-time thread.
const long long premixLeadUs = 400;
// The single-precision value nearest 1/32767: 32767 becomes 1.0, -32768 a little below -1.0.
const float sampleFactor = 3.0518509e-05f;

// The floats a buffer can hold.
UInt32 floatCapacity(const AudioBuffer& buffer)
{
	return buffer.mDataByteSize / UInt32(sizeof(float));
}

// Zeroes what follows the first written floats of the buffer, so that a buffer larger than
// a block plays the block and then silence rather than whatever it held before.
void silenceAfter(AudioBuffer& buffer, UInt32 written)
{
	const UInt32 usedBytes = written * UInt32(sizeof(float));
	if (buffer.mDataByteSize > usedBytes)
		std::memset(static_cast<char*>(buffer.mData) + usedBytes, 0, buffer.mDataByteSize - usedBytes);
}

// Interleaved stereo: the block's samples in order.
void writeStereo(AudioBuffer& buffer, const short* block)
{
	float* out = static_cast<float*>(buffer.mData);
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(samplesPerBlock))
		count = samplesPerBlock;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[i] * sampleFactor;
	silenceAfter(buffer, count);
}

// One channel: the left samples (side 0) or the right samples (side 1) of the block.
void writeMono(AudioBuffer& buffer, const short* block, int side)
{
	float* out = static_cast<float*>(buffer.mData);
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(framesPerBlock))
		count = framesPerBlock;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[2 * i + side] * sampleFactor;
	silenceAfter(buffer, count);
}

// More than two interleaved channels: even channels left, odd channels right.
void writeMultichannel(AudioBuffer& buffer, const short* block)
{
	float* out = static_cast<float*>(buffer.mData);
	const UInt32 channels = buffer.mNumberChannels;
	UInt32 count = floatCapacity(buffer);
	if (count > UInt32(framesPerBlock) * channels)
		count = UInt32(framesPerBlock) * channels;
	for (UInt32 i = 0; i < count; ++i)
		out[i] = block[2 * (i / channels) + (i % channels) % 2] * sampleFactor;
	silenceAfter(buffer, count);
}

void silence(AudioBuffer& buffer)
{
	std::memset(buffer.mData, 0, buffer.mDataByteSize);
}

long long steadyMicroseconds() noexcept
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
	           std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

// How many of the device's next blocks (up to two) a sound mixes from memory alone, so that
// the device's thread may mix them: every block of decoded samples; of a stream, the blocks
// whose frames its resampler already holds (a block past them refills).
int blocksMixableFromMemory(const CTolvanicSoftwareSound* sound)
{
	if (sound->readsOnlyMemory())
		return 2;
	if (!sound->mixesFromMemory(framesPerBlock))
		return 0;
	return sound->mixesFromMemory(2 * framesPerBlock) ? 2 : 1;
}

long long steadyMilliseconds()
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(
	           std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

} // namespace

CTolvanicCoreAudioSoundEngine::CTolvanicCoreAudioSoundEngine(tv_internal::io::IFileSystem* fs,
                                                             int engineOptions, const char* deviceID)
    : CTolvanicSoftwareSoundEngine(fs, engineOptions, false), outputDevice(0), deviceRate(0),
      deviceChannels(0), deviceName(deviceID && *deviceID ? deviceID : getDefaultOutputDeviceName()),
      deviceStarted(false), underrunCount(0), deviceMixedBlocks(0), mixingBegun(false), demandWaiting(false),
      blockLock(0), demandWaitUs(0), bufferUs(0), mixOnDemand(false), lastBufferAtUs(0), bufferIntervalUs(0),
      queueAhead(0), deviceMixes(false), idle(false), idleAtSoundsStarted(0), stoppedWhileIdle(false),
      idleStopsEnded(false), idleSinceUs(0)
{
	updateInterval = updateIntervalMs;

	// The default output device, or the one the application named.
	OSStatus status;
	if (deviceID && *deviceID)
		status = openNamedOutputDevice(deviceID, &outputDevice);
	else
	{
		UInt32 size = sizeof(outputDevice);
		status = AudioHardwareGetProperty(kAudioHardwarePropertyDefaultOutputDevice, &size, &outputDevice);
	}
	if (status || outputDevice == 0)
	{
		// A device the application named is not the default device; the next line names it.
		failSetUp(deviceID && *deviceID ? "Could not open output device for CoreAudio"
		                                : "Could not get default output device for CoreAudio");
		return;
	}

	AudioStreamBasicDescription format;
	std::memset(&format, 0, sizeof(format));
	UInt32 size = sizeof(format);
	status = AudioDeviceGetProperty(outputDevice, 0, false, kAudioDevicePropertyStreamFormat, &size, &format);
	if (status)
	{
		failSetUp("Could not get stream format CoreAudio");
		return;
	}

	// A rate that is not a number or out of any sensible range counts as none, so the engine
	// reports itself unusable rather than mixing at a nonsensical rate.
	const double rate = format.mSampleRate;
	deviceRate = rate >= 1.0 && rate <= 1000000.0 ? int(rate) : 0;
	deviceChannels = int(format.mChannelsPerFrame);

	if (format.mFormatID != kAudioFormatLinearPCM)
	{
		failSetUp("Available audio format of default ouput device is not linear PCM.");
		return;
	}

	// 256 frames of 32-bit float per channel: one block per device buffer.
	UInt32 bufferBytes = UInt32(deviceChannels) * 1024u;
	status = AudioDeviceSetProperty(outputDevice, 0, 0, false, kAudioDevicePropertyBufferSize,
	                                sizeof(bufferBytes), &bufferBytes);
	if (status)
	{
		failSetUp("Could not set buffer size for CoreAudio");
		return;
	}

	// The pool and its lock exist before the procedure can run.
	blockLock = tv_internal::createCriticalSection();
	for (int i = 0; i < blockCount; ++i)
	{
		short* block = new short[samplesPerBlock];
		std::memset(block, 0, samplesPerBlock * sizeof(short));
		blocks.push_back(block);
		freeBlocks.push_back(block);
	}

	if (AudioDeviceAddIOProc(outputDevice, tolvanicCoreAudioIOProc, this))
		reportSetUpProblem("Warning: Could not add IO Proc for CoreAudio");
	if (AudioDeviceStart(outputDevice, tolvanicCoreAudioIOProc))
		reportSetUpProblem("Warning: Could not start Device for CoreAudio");
	else
		deviceStarted = true;

	internalAudioInterface.coreAudioDeviceID = int(outputDevice);

	// The procedure is called when the device has room for a buffer, about one buffer before
	// it runs dry: half a buffer for the mixing leaves the other half for the write.
	bufferUs = 1000000LL * framesPerBlock / (deviceRate > 0 ? deviceRate : 44100);
	demandWaitUs = long(bufferUs / 2);
	// The queue target counts under-runs from here: the device's thread may mix (and miss a
	// buffer) before the update thread's first pass, which would otherwise take them as
	// history. No other thread touches the target yet.
	queueTarget.update(getUnderrunCount(), steadyMilliseconds());
	startUpdateThread();
	mixOnDemand.store(threadRunning.load());

	tv_internal::os::Printer::log("Using CoreAudio driver", LOG_NORMAL);
}

void CTolvanicCoreAudioSoundEngine::failSetUp(const char* message)
{
	outputDevice = 0;
	reportSetUpProblem(message);
}

// The message, then the device it is about on a line of its own, since the messages name no
// device; both through the logger like every other line, so that an application's logger
// hears them and OPTION_PRINT_TO_STDOUT decides whether they reach standard output.
void CTolvanicCoreAudioSoundEngine::reportSetUpProblem(const char* message)
{
	tv_internal::os::Printer::log(message, LOG_ERROR, LOG_CATEGORY_DEVICE_FAILURE, deviceName.c_str());
	tv_internal::os::Printer::log("Audio device", deviceName.c_str(), LOG_ERROR, LOG_CATEGORY_DEVICE_FAILURE);
}

const char* CTolvanicCoreAudioSoundEngine::getDriverName()
{
	return "CoreAudio";
}

CTolvanicCoreAudioSoundEngine::~CTolvanicCoreAudioSoundEngine()
{
	if (outputDevice != 0)
	{
		stopRequested.store(true);
		mixOnDemand.store(false); // the procedure waits for the update thread no more
		blockMixed.signal();
		deviceWantsMore.signal(); // the update thread sees the request now, not after its wait
		removeAllSoundSources();
		mixFadingVoices();
		endIdleStops();

		// What is mixed is heard: the last sound's tail is in the queue.
		playOutQueuedBlocks();

		// No callback runs once the device is stopped: only then may the pool go.
		AudioDeviceStop(outputDevice, tolvanicCoreAudioIOProc);
		AudioDeviceRemoveIOProc(outputDevice, tolvanicCoreAudioIOProc);
		outputDevice = 0;
		internalAudioInterface.coreAudioDeviceID = 0;

		// The update thread mixes into the pool too: wait until it has left its loop.
		stopUpdateThreadAndWait();

		blockLock->drop();
		blockLock = 0;
		for (unsigned int i = 0; i < blocks.size(); ++i)
			delete[] blocks[i];
	}
	freeBlocks.clear();
	mixingBlocks.clear();
	filledBlocks.clear();
	playingBlocks.clear();
	blocks.clear();
}

// Update thread, after a second with nothing to play: stops the device, once it has taken
// every queued block (so that the first block after a restart is the new sound's). From
// then on a new sound signals deviceWantsMore, as the device's demand would.
void CTolvanicCoreAudioSoundEngine::stopDeviceWhileIdle()
{
	std::lock_guard<std::mutex> guard(deviceLifecycle);
	if (idleStopsEnded || !deviceStarted || stoppedWhileIdle.load() || getFilledBlockCount() > 0)
		return;
	wakeOnSoundStarted.store(&deviceWantsMore, std::memory_order_seq_cst);
	std::atomic_thread_fence(std::memory_order_seq_cst);
	// A sound started before the signal was published: no stop.
	if (!isIdle())
	{
		wakeOnSoundStarted.store(nullptr);
		return;
	}
	AudioDeviceStop(outputDevice, tolvanicCoreAudioIOProc);
	stoppedWhileIdle.store(true);
	tv_internal::os::Printer::log("Audio device stopped while idle", deviceName.c_str(), LOG_DEBUG);
}

// Update thread, without the engine lock, when something is to play again: mixes the first
// blocks (a ring of two periods takes two at once as it starts), so that the device's first
// buffer carries the new sound and its second needs no wake-up, and starts the device.
void CTolvanicCoreAudioSoundEngine::restartDevice()
{
	std::lock_guard<std::mutex> guard(deviceLifecycle);
	if (idleStopsEnded || !stoppedWhileIdle.load())
		return;
	wakeOnSoundStarted.store(nullptr);
	while (mixOneBlock(restartBlocks, false))
	{
	}
	if (AudioDeviceStart(outputDevice, tolvanicCoreAudioIOProc))
		reportSetUpProblem("Warning: Could not start Device for CoreAudio");
	stoppedWhileIdle.store(false);
	tv_internal::os::Printer::log("Audio device started again", deviceName.c_str(), LOG_DEBUG);
}

// At shutdown: the update thread stops and starts the device no more; one it stopped runs
// again while blocks are queued (a sound played just before the drop fades out in them).
void CTolvanicCoreAudioSoundEngine::endIdleStops()
{
	std::lock_guard<std::mutex> guard(deviceLifecycle);
	idleStopsEnded = true;
	wakeOnSoundStarted.store(nullptr);
	if (stoppedWhileIdle.load() && getFilledBlockCount() > 0)
	{
		AudioDeviceStart(outputDevice, tolvanicCoreAudioIOProc);
		stoppedWhileIdle.store(false);
	}
}

// Waits while the device takes the queued blocks, at most as long as they last plus a
// little, and gives up as soon as the device stops taking them (it never started, or it
// stalls), so that dropping the engine returns promptly in every state.
void CTolvanicCoreAudioSoundEngine::playOutQueuedBlocks()
{
	if (!deviceStarted || stoppedWhileIdle.load())
		return;
	int queued = getFilledBlockCount();
	if (queued == 0)
		return;
	const long long begin = steadyMilliseconds();
	const long long deadline =
	    begin + (long long)queued * framesPerBlock * 1000 / (deviceRate > 0 ? deviceRate : 44100) + 100;
	long long lastProgress = begin;
	while (queued > 0)
	{
		tv_internal::os::Timer::sleep(1);
		const int now = getFilledBlockCount();
		const long long at = steadyMilliseconds();
		if (now < queued)
			lastProgress = at;
		queued = now;
		if (at - lastProgress > drainStallMs || at > deadline)
			break;
	}
}

bool CTolvanicCoreAudioSoundEngine::isOK()
{
	return outputDevice != 0 && deviceRate != 0;
}

int CTolvanicCoreAudioSoundEngine::GetPlaybackRate()
{
	return deviceRate;
}

// The engine lock is taken for each step and each block on its own, never for the whole
// pass, so that the threads waiting for it get in between (see letWaitingCallersIn).
void CTolvanicCoreAudioSoundEngine::updateAllSounds()
{
	{
		tv_internal::CriticalSectionGuard engineGuard(getCriticalSection());
		internalUpdateSoundsImpl();
	}
	if (blockLock)
	{
		if (stoppedWhileIdle.load() && !isIdle())
			restartDevice();
		mixAhead();
	}
	tv_internal::CriticalSectionGuard engineGuard(getCriticalSection());
	fireRemainingStopEvents();
	noteWhetherIdle();
}

// Engine lock held. Nothing plays when no sound is listed, no stopped voice is still fading
// out and no stop event waits; a receiver of the mix gets every block, silence included, so
// it keeps the mixing going.
void CTolvanicCoreAudioSoundEngine::noteWhetherIdle()
{
	const bool nothing = playingSounds.empty() && !hasFadingVoices() && pendingStopEvents.empty() &&
	                     !mixedOutputReceiver.load(std::memory_order_acquire);
	if (nothing)
	{
		idleAtSoundsStarted.store(soundsStarted.load(std::memory_order_acquire), std::memory_order_relaxed);
		idle.store(true, std::memory_order_release);
	}
	else
		idle.store(false, std::memory_order_release);
}

// Any thread, no lock: the last pass found nothing to play and no sound started since.
bool CTolvanicCoreAudioSoundEngine::isIdle() const noexcept
{
	return idle.load(std::memory_order_acquire) &&
	       soundsStarted.load(std::memory_order_acquire) ==
	           idleAtSoundsStarted.load(std::memory_order_relaxed) &&
	       !mixedOutputReceiver.load(std::memory_order_acquire);
}

// Mixes each block under an engine lock of its own and with the block lock released, so
// that the I/O procedure never waits for mixing: only this pass moves a block out of
// mixingBlocks. The update thread mixes the target's blocks ahead and one more while the
// procedure waits for it; an application's update() fills the pool.
// Lock order: the engine lock, then the block lock.
void CTolvanicCoreAudioSoundEngine::mixAhead()
{
	unsigned int target = blockCount;
	if (isMultiThreaded())
	{
		unsigned int underruns;
		{
			tv_internal::CriticalSectionGuard blockGuard(blockLock);
			underruns = underrunCount;
		}
		tv_internal::CriticalSectionGuard engineGuard(getCriticalSection());
		target = unsigned(queueTarget.update(underruns, steadyMilliseconds()));
		// Nothing to play: mix only what the device asks for, so that silence costs nothing.
		if (isIdle())
			target = 0;
		queueAhead.store(target, std::memory_order_relaxed);
		deviceMixes.store(mixOnDemand.load() && mixableOnDeviceThread(), std::memory_order_relaxed);
	}
	// One block just before the device is due to ask for it, once per pass, unless the
	// device's thread mixes its blocks itself.
	bool premix = isMultiThreaded() && mixOnDemand.load() && !deviceMixes.load(std::memory_order_relaxed);
	while (mixOneBlock(target, premix))
	{
		premix = false;
		blockMixed.signal();
		letWaitingCallersIn();
	}
}

// Block lock held. A device that asks for a block every bufferUs (give or take a quarter) is
// due to ask for the block after those queued (one the procedure waits for is its last
// buffer's) at this time; 0 for a device that asks at other times (several buffers at once
// now and then) or before it has asked twice: such a device's blocks are mixed on demand.
long long CTolvanicCoreAudioSoundEngine::nextBlockDueUs() const noexcept
{
	const long long last = lastBufferAtUs.load(std::memory_order_relaxed);
	const long long interval = bufferIntervalUs.load(std::memory_order_relaxed);
	if (last == 0 || interval < bufferUs - bufferUs / 4 || interval > bufferUs + bufferUs / 4)
		return 0;
	long long queued = (long long)filledBlocks.getSize();
	if (demandWaiting && queued > 0)
		--queued;
	return last + bufferUs * (1 + queued);
}

bool CTolvanicCoreAudioSoundEngine::mixOneBlock(unsigned int limit, bool premix)
{
	tv_internal::CriticalSectionGuard engineGuard(getCriticalSection());
	short* block;
	{
		tv_internal::CriticalSectionGuard blockGuard(blockLock);
		// Ahead of the device's demand only within the lead before it is due; a device whose
		// last buffer lies further back (stopped, lost) gets nothing ahead.
		if (premix)
		{
			const long long due = nextBlockDueUs();
			const long long now = steadyMicroseconds();
			premix = due != 0 && now >= due - premixLeadUs && now < due + bufferUs;
		}
		unsigned int wanted = limit + (demandWaiting || premix ? 1u : 0u);
		if (wanted > unsigned(blockCount))
			wanted = blockCount;
		if (filledBlocks.getSize() >= wanted || freeBlocks.empty())
			return false;
		block = *freeBlocks.begin();
		freeBlocks.moveFrontTo(mixingBlocks);
	}
	readSamples(block, framesPerBlock);
	tv_internal::CriticalSectionGuard blockGuard(blockLock);
	mixingBlocks.moveFrontTo(filledBlocks);
	mixingBegun = true;
	return true;
}

void CTolvanicCoreAudioSoundEngine::mixFadingVoices()
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	while (hasFadingVoices() && mixOneBlock(blockCount, false))
	{
	}
}

// With the engine lock released between two blocks, on the update thread: while threads
// wait for the lock, wait until they have it, so that a pass that mixes block after block
// (an overloaded mix) does not take the lock again ahead of them. A short sleep rather than
// a yield: a real-time thread that yields keeps the core.
void CTolvanicCoreAudioSoundEngine::letWaitingCallersIn()
{
	// Only the update thread is sure to hold no engine lock here: an application's update()
	// may run inside an operation that holds it (setSoundVolume) and would wait in vain.
	if (!isOnUpdateThread() || !engineLockHasWaitingThreads())
		return;
	const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(letInMaxUs);
	while (engineLockHasWaitingThreads() && std::chrono::steady_clock::now() < end)
	{
		const timespec pause = {0, 50000};
		nanosleep(&pause, nullptr);
	}
}

// Until the device asks for a block, the next block is due to be mixed ahead, or the update
// interval has passed; while the device's thread mixes, until it asks for the rest of a pass
// or deviceMixesIntervalMs have passed; while nothing plays, until a second has, and once
// nothing has played for idleStopDelayUs, the device stops until a sound starts.
void CTolvanicCoreAudioSoundEngine::waitBetweenPasses()
{
	if (isIdle())
	{
		const long long now = steadyMicroseconds();
		if (idleSinceUs == 0)
			idleSinceUs = now;
		long long waitUs = (long long)idleIntervalMs * 1000;
		if (deviceStarted && !stoppedWhileIdle.load())
		{
			const long long left = idleSinceUs + idleStopDelayUs - now;
			if (left <= 0)
				stopDeviceWhileIdle();
			// Not yet, or the device had a block left to play: look again then, or soon.
			if (left > 0 && left < waitUs)
				waitUs = left;
			else if (left <= 0 && !stoppedWhileIdle.load())
				waitUs = idleRetryUs;
		}
		// A sound started during the stop has signalled, or is seen here.
		if (isIdle())
			deviceWantsMore.waitMicroseconds(long(waitUs));
		return;
	}
	idleSinceUs = 0;
	if (mixOnDemand.load() && deviceMixes.load(std::memory_order_relaxed))
	{
		deviceWantsMore.wait(deviceMixesIntervalMs);
		return;
	}
	long long waitUs = (long long)updateInterval * 1000;
	if (mixOnDemand.load())
	{
		long long due;
		{
			tv_internal::CriticalSectionGuard blockGuard(blockLock);
			due = nextBlockDueUs();
		}
		const long long left = due - premixLeadUs - steadyMicroseconds();
		// Past due already: the device's demand comes first.
		if (due != 0 && left > 0 && left < waitUs)
			waitUs = left;
	}
	deviceWantsMore.waitMicroseconds(long(waitUs));
}

int CTolvanicCoreAudioSoundEngine::getFilledBlockCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return int(filledBlocks.getSize());
}

int CTolvanicCoreAudioSoundEngine::getFreeBlockCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return int(freeBlocks.getSize());
}

unsigned int CTolvanicCoreAudioSoundEngine::getUnderrunCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return underrunCount;
}

unsigned int CTolvanicCoreAudioSoundEngine::getDeviceMixedBlockCount()
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	return deviceMixedBlocks;
}

int CTolvanicCoreAudioSoundEngine::getQueueTargetBlocks()
{
	tv_internal::CriticalSectionGuard guard(getCriticalSection());
	return queueTarget.getBlocks();
}

OSStatus CTolvanicCoreAudioSoundEngine::tolvanicCoreAudioIOProc(AudioDeviceID, const AudioTimeStamp*,
                                                                const AudioBufferList*, const AudioTimeStamp*,
                                                                AudioBufferList* outputData,
                                                                const AudioTimeStamp*,
                                                                void* clientData) noexcept
{
	CTolvanicCoreAudioSoundEngine* engine = static_cast<CTolvanicCoreAudioSoundEngine*>(clientData);
	if (engine && outputData)
	{
		// When and how regularly the device asks: the update thread mixes the next block
		// just before it is due.
		const long long now = steadyMicroseconds();
		const long long previous = engine->lastBufferAtUs.exchange(now, std::memory_order_relaxed);
		engine->bufferIntervalUs.store(previous ? now - previous : 0, std::memory_order_relaxed);
		// A queued block was taken: the update thread tops the queue up. One mixed just
		// ahead needs no wake-up (the update thread mixes the next one at its time), nor one
		// mixed on demand (the pass that mixed it mixes the queue's blocks too). While nothing
		// plays there is nothing to mix, and the update thread sleeps on.
		const bool queued = engine->fillDeviceBuffers(outputData);
		if (queued && !engine->isIdle() &&
		    (engine->queueAhead.load(std::memory_order_relaxed) > 0 || !engine->mixOnDemand.load()))
			engine->deviceWantsMore.signal();
	}
	return 0;
}

// With the block lock held: moves the oldest mixed block to playingBlocks and returns it, or
// returns null when none is mixed. Nothing else touches a block in playingBlocks, so it is
// converted with the lock released, and returnBlock puts it back on the free list.
short* CTolvanicCoreAudioSoundEngine::takeFilledBlock() noexcept
{
	if (filledBlocks.empty())
		return 0;
	short* block = *filledBlocks.begin();
	filledBlocks.moveFrontTo(playingBlocks);
	return block;
}

// The block for the buffer the device asks for: the oldest mixed one (*queued is then true),
// else, while the update thread serves the device, one mixed on this thread when it can, or
// one the update thread mixes now (waiting at most demandWaitUs), else null. Null counts as
// an under-run once mixing has begun, unless nothing plays: then the buffer is silence by
// right, and nobody is woken for it.
short* CTolvanicCoreAudioSoundEngine::awaitBlockOnDemand(bool* queued) noexcept
{
	*queued = false;
	{
		tv_internal::CriticalSectionGuard guard(blockLock);
		if (short* block = takeFilledBlock())
		{
			*queued = true;
			return block;
		}
		if (mixOnDemand.load() && isIdle())
			return 0;
		if (!mixOnDemand.load())
		{
			if (mixingBegun)
				++underrunCount;
			return 0;
		}
	}
	if (short* block = mixOnDeviceThread())
		return block;
	{
		tv_internal::CriticalSectionGuard guard(blockLock);
		if (short* block = takeFilledBlock()) // mixed ahead meanwhile
		{
			*queued = true;
			return block;
		}
		demandWaiting = true;
	}
	deviceWantsMore.signal();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::microseconds(demandWaitUs);
	for (;;)
	{
		const long left = long(
		    std::chrono::duration_cast<std::chrono::microseconds>(deadline - std::chrono::steady_clock::now())
		        .count());
		if (left > 0)
			blockMixed.waitMicroseconds(left);
		tv_internal::CriticalSectionGuard guard(blockLock);
		short* block = takeFilledBlock();
		if (block || left <= 0 || !mixOnDemand.load())
		{
			demandWaiting = false;
			if (!block && mixingBegun)
				++underrunCount;
			return block;
		}
	}
}

// The engine lock is only tried, never waited for: a game thread may hold it for long. What
// the update pass must do per block for a change to be heard in the next buffer is done here
// (each sound's pan and volume); what it does besides (removing ended sounds, their stop
// events, the queue's target) is left to the update thread, woken only when there is some.
short* CTolvanicCoreAudioSoundEngine::mixOnDeviceThread() noexcept
{
	// A thread in an engine operation already (one that renders by hand) would enter it
	// again: for the device's purpose the lock is taken.
	if (isLockedByCallingThread() || !tryEnterEngineLock())
		return 0;
	bool workForThePass = !pendingStopEvents.empty();
	// Read once: a receiver set from now on gets the next block (mixed elsewhere), never
	// this one on this thread.
	const bool receiver = mixedOutputReceiver.load(std::memory_order_acquire) != nullptr;
	bool mixable = !receiver && mixOnDemand.load() && noVoiceEndsInTheMix();
	// A stream mixes here while what its resampler holds covers the block; a stream whose
	// next block would not be covered has it mixed ahead by the update thread, which refills.
	bool refillNext = false;
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); mixable && it != playingSounds.end();
	     ++it)
	{
		CTolvanicSoftwareSound* sound = static_cast<CTolvanicSoftwareSound*>(*it);
		if (sound->internalCanBeRemoved())
		{
			workForThePass = true;
			continue;
		}
		// Pan, volume and the Doppler pitch first: the speed decides how far the block reads.
		internalUpdateSound(sound);
		const int blocks = blocksMixableFromMemory(sound);
		if (blocks == 0)
			mixable = false;
		else if (blocks == 1)
			refillNext = true;
	}
	short* block = 0;
	if (mixable)
	{
		tv_internal::CriticalSectionGuard blockGuard(blockLock);
		if (!freeBlocks.empty())
		{
			block = *freeBlocks.begin();
			freeBlocks.moveFrontTo(playingBlocks); // converted and returned as a queued one
			mixingBegun = true;
			++deviceMixedBlocks;
		}
	}
	deviceMixes.store(mixable && !refillNext, std::memory_order_relaxed);
	if (block)
	{
		mixKeepsMemory = true;
		readSamples(block, framesPerBlock, nullptr);
		mixKeepsMemory = false;
	}
	getCriticalSection()->leave();
	if (workForThePass)
		deviceWantsMore.signal();
	return block;
}

bool CTolvanicCoreAudioSoundEngine::noVoiceEndsInTheMix() noexcept
{
	return !hasFadingVoices() && !fadesUnderWay;
}

bool CTolvanicCoreAudioSoundEngine::mixableOnDeviceThread() noexcept
{
	if (mixedOutputReceiver.load(std::memory_order_acquire) || !noVoiceEndsInTheMix())
		return false;
	// Every sound that could be heard in the block: a paused one may be resumed meanwhile.
	for (list<CTolvanicSound*>::iterator it = playingSounds.begin(); it != playingSounds.end(); ++it)
	{
		CTolvanicSoftwareSound* sound = static_cast<CTolvanicSoftwareSound*>(*it);
		// A stream counts while it holds this block and the next.
		if (!sound->internalCanBeRemoved() && blocksMixableFromMemory(sound) < 2)
			return false;
	}
	return true;
}

void CTolvanicCoreAudioSoundEngine::returnBlock() noexcept
{
	tv_internal::CriticalSectionGuard guard(blockLock);
	playingBlocks.moveFrontTo(freeBlocks);
}

bool CTolvanicCoreAudioSoundEngine::fillDeviceBuffers(AudioBufferList* output) noexcept
{
	bool queued = false;
	// Indexed through a pointer: the list holds mNumberBuffers entries, more than declared.
	AudioBuffer* buffers = output->mBuffers;
	const UInt32 bufferCount = output->mNumberBuffers;

	if (bufferCount == 1 && buffers[0].mNumberChannels == 2)
	{
		if (!buffers[0].mData)
			return false;
		short* block = awaitBlockOnDemand(&queued);
		if (block)
		{
			writeStereo(buffers[0], block);
			returnBlock();
		}
		else
			silence(buffers[0]);
		return queued;
	}

	// Only this thread reports; the flag is atomic because every engine's device thread
	// shares it.
	static std::atomic<bool> errorReported(false);
	if (!errorReported.exchange(true))
	{
		std::printf("Warning: unusual outputdata (buffers:%d, channels:%d)\n", int(bufferCount),
		            bufferCount > 0 ? int(buffers[0].mNumberChannels) : -1);
	}

	short* block = awaitBlockOnDemand(&queued);
	for (UInt32 b = 0; b < bufferCount; ++b)
	{
		AudioBuffer& buffer = buffers[b];
		if (!buffer.mData)
			continue;
		if (!block || buffer.mNumberChannels == 0)
			silence(buffer);
		else if (buffer.mNumberChannels == 1)
			writeMono(buffer, block, int(b % 2));
		else if (buffer.mNumberChannels == 2)
			writeStereo(buffer, block);
		else
			writeMultichannel(buffer, block);
	}
	if (block)
		returnBlock();
	return queued;
}

} // namespace tolvanic
