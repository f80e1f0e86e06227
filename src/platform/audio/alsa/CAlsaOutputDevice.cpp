// SPDX-License-Identifier: Zlib
#include "platform/audio/alsa/CAlsaOutputDevice.h"

#include "platform/Printer.h"
#include "platform/ThreadScheduling.h"
#include "platform/audio/alsa/AlsaLibraryLog.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tv_internal
{
namespace audio
{

namespace
{

const unsigned int requestedRate = 44100;
const unsigned int requestedChannels = 2;
const unsigned int defaultBufferFrames = 256;
// A PCM with a clock: a ring of two periods of one procedure buffer each, so that what the
// procedure returns is heard one or two periods later.
const unsigned int periodsPerRing = 2;
// A PCM without a clock (null, file) plays nothing itself; the file plugin hands on only
// what lies beyond one ring, so a tiny ring makes each buffer reach the file when written.
const snd_pcm_uframes_t clocklessPeriodFrames = 32;
const snd_pcm_uframes_t clocklessRingFrames = 64;
// How long the thread waits for room in the PCM before it checks for a stop again.
const int waitMilliseconds = 50;
// After a stop request, how much longer than one ring a pending write may take.
const int stopGraceMilliseconds = 50;

short toShort(float value) noexcept
{
	const float scaled = value * 32767.0f;
	if (!(scaled == scaled))
		return 0;
	if (scaled >= 32767.0f)
		return 32767;
	if (scaled <= -32768.0f)
		return -32768;
	return short(std::lrint(scaled));
}

} // namespace

const char* CAlsaOutputDevice::defaultPcmName()
{
	// So that a game can be sent to "null" or to a headset without a rebuild.
	const char* name = std::getenv("TOLVANIC_DEVICE");
	return name && *name ? name : "default";
}

CAlsaOutputDevice::CAlsaOutputDevice(snd_pcm_t* p)
    : pcm(p), deviceID(0), rate(0), channels(0), isFloat(false), hasClock(true),
      bufferFrames(defaultBufferFrames), periodFrames(0), ringFrames(0), proc(0), clientData(0),
      lossListener(0), lossContext(0), running(false), stopAsked(false), failed(false)
{
	const snd_pcm_type_t type = snd_pcm_type(pcm);
	hasClock = type != SND_PCM_TYPE_NULL && type != SND_PCM_TYPE_FILE;
}

CAlsaOutputDevice::~CAlsaOutputDevice()
{
	stop(proc);
	snd_pcm_close(pcm);
}

std::shared_ptr<IAudioOutputDevice> CAlsaOutputDevice::open(const char* name, OSStatus* status)
{
	AlsaLibraryLog::install();
	snd_pcm_t* pcm = 0;
	// Non-blocking, so that the device thread can always see a stop request, even when the
	// PCM stops taking data. Without ALSA's own rate conversion: the mixer resamples better,
	// so it mixes at whatever rate the device runs at.
	int err = snd_pcm_open(&pcm, name ? name : defaultPcmName(), SND_PCM_STREAM_PLAYBACK,
	                       SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE);
	if (err < 0)
	{
		// ALSA's reason, for a receiver of log events; below the logger's level, since the
		// driver's own lines say the same on standard output.
		const char* pcmName = name ? name : defaultPcmName();
		const std::string reason = std::string(pcmName) + " (" + snd_strerror(err) + ")";
		tv_internal::os::Printer::log("Could not open ALSA PCM", reason.c_str(), tolvanic::LOG_DEBUG,
		                              tolvanic::LOG_CATEGORY_DEVICE_FAILURE, pcmName);
		*status = kAudioHardwareBadDeviceError;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	std::shared_ptr<CAlsaOutputDevice> device(new CAlsaOutputDevice(pcm));
	if (device->configure(defaultBufferFrames) < 0)
	{
		*status = kAudioDeviceUnsupportedFormatError;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	*status = kAudioHardwareNoError;
	return device;
}

int CAlsaOutputDevice::configure(unsigned int procFrames)
{
	snd_pcm_hw_params_t* hw = 0;
	snd_pcm_hw_params_alloca(&hw);
	int err = snd_pcm_hw_params_any(pcm, hw);
	if (err < 0)
		return err;
	if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
		return err;
	isFloat = snd_pcm_hw_params_test_format(pcm, hw, SND_PCM_FORMAT_FLOAT) == 0;
	if ((err = snd_pcm_hw_params_set_format(pcm, hw, isFloat ? SND_PCM_FORMAT_FLOAT : SND_PCM_FORMAT_S16)) <
	    0)
		return err;
	unsigned int channelCount = requestedChannels;
	if ((err = snd_pcm_hw_params_set_channels_near(pcm, hw, &channelCount)) < 0)
		return err;
	unsigned int grantedRate = requestedRate;
	if ((err = snd_pcm_hw_params_set_rate_near(pcm, hw, &grantedRate, 0)) < 0)
		return err;
	snd_pcm_uframes_t period = hasClock ? procFrames : clocklessPeriodFrames;
	if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, 0)) < 0)
		return err;
	snd_pcm_uframes_t ring = hasClock ? snd_pcm_uframes_t(procFrames) * periodsPerRing : clocklessRingFrames;
	if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring)) < 0)
		return err;
	if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
		return err;
	// What the device granted, which may differ from what was asked for.
	if ((err = snd_pcm_hw_params_get_period_size(hw, &period, 0)) < 0 ||
	    (err = snd_pcm_hw_params_get_buffer_size(hw, &ring)) < 0)
		return err;
	if (channelCount == 0 || grantedRate == 0 || ring == 0)
		return -EINVAL;

	// Wake the thread when a whole procedure buffer fits (or the whole ring, if smaller).
	snd_pcm_sw_params_t* sw = 0;
	snd_pcm_sw_params_alloca(&sw);
	if ((err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
	    (err = snd_pcm_sw_params_set_avail_min(pcm, sw, procFrames < ring ? procFrames : ring)) < 0 ||
	    (err = snd_pcm_sw_params(pcm, sw)) < 0)
		return err;

	channels = channelCount;
	rate = grantedRate;
	periodFrames = (unsigned int)period;
	ringFrames = (unsigned int)ring;
	char granted[96];
	std::snprintf(granted, sizeof(granted), "%u Hz, %u channels, %s, period %u frames, ring %u frames", rate,
	              channels, isFloat ? "float" : "16-bit", periodFrames, ringFrames);
	tv_internal::os::Printer::log("ALSA PCM granted", granted, tolvanic::LOG_DEBUG);
	return 0;
}

OSStatus CAlsaOutputDevice::getStreamFormat(AudioStreamBasicDescription* format)
{
	describeFloatStream(format, double(rate), channels);
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::getBufferSize(UInt32* bytes)
{
	*bytes = bufferFrames * channels * UInt32(sizeof(float));
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::setBufferSize(UInt32 bytes)
{
	const UInt32 frameBytes = channels * UInt32(sizeof(float));
	if (running.load())
		return kAudioHardwareIllegalOperationError;
	if (bytes == 0 || bytes % frameBytes != 0 || bytes / frameBytes > 65536)
		return kAudioHardwareBadPropertySizeError;
	const unsigned int frames = bytes / frameBytes;
	if (frames != bufferFrames)
	{
		// Periods of the buffer's length, so that the PCM's clock paces one call per period.
		if (snd_pcm_hw_free(pcm) < 0 || configure(frames) < 0)
			return kAudioDeviceUnsupportedFormatError;
		bufferFrames = frames;
	}
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::addIOProc(AudioDeviceIOProc ioProc, void* client)
{
	if (proc || running.load())
		return kAudioHardwareIllegalOperationError;
	proc = ioProc;
	clientData = client;
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::start(AudioDeviceIOProc ioProc)
{
	if (!proc || proc != ioProc)
		return kAudioHardwareIllegalOperationError;
	if (running.load())
		return kAudioHardwareNoError;
	if (thread.joinable())
		thread.join(); // a thread that ended on a failed PCM
	if (failed.load() || snd_pcm_prepare(pcm) < 0)
		return kAudioHardwareBadDeviceError;

	floats.assign(std::size_t(bufferFrames) * channels, 0.0f);
	shorts.assign(isFloat ? 0 : std::size_t(bufferFrames) * channels, 0);
	list.assign(sizeof(AudioBufferList), 0);
	stopAsked.store(false);
	running.store(true);
	thread = std::thread(&CAlsaOutputDevice::run, this);
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::stop(AudioDeviceIOProc /*ioProc*/)
{
	if (!running.load() && !thread.joinable())
		return kAudioHardwareNoError;
	if (thread.joinable() && thread.get_id() == std::this_thread::get_id())
		return kAudioHardwareIllegalOperationError;
	stopAsked.store(true);
	if (thread.joinable())
		thread.join();
	running.store(false);
	if (!failed.load())
		playOutRing();
	// The file plugin writes out what it still holds here.
	snd_pcm_drop(pcm);
	return kAudioHardwareNoError;
}

// What the procedure produced is heard: wait while a running PCM plays its ring, for at most
// the ring's length and a little. Silence written behind it, as soon as there is room, plays
// while the wait notices the end, so that the PCM never runs dry (an under-run) at a stop.
void CAlsaOutputDevice::playOutRing() noexcept
{
	if (!hasClock || rate == 0)
		return;
	const auto end = std::chrono::steady_clock::now() +
	                 std::chrono::milliseconds(ringFrames * 1000u / rate + stopGraceMilliseconds);
	long padding = 0;
	while (std::chrono::steady_clock::now() < end)
	{
		if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING)
			return;
		if (padding == 0)
			padding = writeSilence();
		snd_pcm_sframes_t delay = 0;
		if (snd_pcm_delay(pcm, &delay) < 0 || delay <= padding)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
}

// Writes as much of one buffer of silence as fits without waiting; the frames written.
long CAlsaOutputDevice::writeSilence() noexcept
{
	snd_pcm_sframes_t room = snd_pcm_avail_update(pcm);
	if (room <= 0)
		return 0;
	if (room > snd_pcm_sframes_t(bufferFrames))
		room = snd_pcm_sframes_t(bufferFrames);
	std::fill(floats.begin(), floats.end(), 0.0f);
	std::fill(shorts.begin(), shorts.end(), short(0));
	const void* data =
	    isFloat ? static_cast<const void*>(floats.data()) : static_cast<const void*>(shorts.data());
	const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, snd_pcm_uframes_t(room));
	return written > 0 ? written : 0;
}

OSStatus CAlsaOutputDevice::removeIOProc(AudioDeviceIOProc ioProc)
{
	if (running.load())
		return kAudioHardwareIllegalOperationError;
	if (proc != ioProc)
		return kAudioHardwareIllegalOperationError;
	proc = 0;
	clientData = 0;
	return kAudioHardwareNoError;
}

void CAlsaOutputDevice::setLossListener(AudioDeviceLossListener listener, void* context)
{
	lossListener = listener;
	lossContext = context;
}

bool CAlsaOutputDevice::isInUse()
{
	return proc != 0 || running.load();
}

// Under-runs and suspends are recovered; anything else (the device is gone, the server went
// away, the file cannot be written) is a failure for good and ends the thread.
bool CAlsaOutputDevice::recover(int err) noexcept
{
	if (snd_pcm_recover(pcm, err, 1) >= 0)
		return true;
	failed.store(true);
	return false;
}

// Waits until the PCM can take a whole procedure buffer (or its whole ring, when that is
// smaller). Returns false when the PCM failed or a stop was asked for. *waited tells whether
// the PCM made the thread wait: then its clock sets the pace.
bool CAlsaOutputDevice::waitForRoom(bool* waited) noexcept
{
	const snd_pcm_sframes_t wanted = snd_pcm_sframes_t(bufferFrames < ringFrames ? bufferFrames : ringFrames);
	*waited = false;
	while (!stopAsked.load())
	{
		const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
		if (avail < 0)
		{
			if (!recover(int(avail)))
				return false;
			continue;
		}
		if (avail >= wanted)
			return true;
		*waited = true;
		const int err = snd_pcm_wait(pcm, waitMilliseconds);
		if (err < 0 && !recover(err))
			return false;
	}
	return false;
}

// Writes a buffer the procedure has filled, waiting for room when needed. A stop request does
// not discard it (it is the end of what is to be heard) unless the PCM takes longer than
// one ring and a little to accept it. Returns false when the PCM failed or the write was given up.
bool CAlsaOutputDevice::writeAll(const void* data, unsigned int frames) noexcept
{
	const std::size_t frameBytes = std::size_t(channels) * (isFloat ? sizeof(float) : sizeof(short));
	const unsigned char* bytes = static_cast<const unsigned char*>(data);
	const auto grace =
	    std::chrono::milliseconds(ringFrames * 1000u / (rate ? rate : 1) + stopGraceMilliseconds);
	bool stopSeen = false;
	std::chrono::steady_clock::time_point giveUpAt;
	unsigned int done = 0;
	while (done < frames)
	{
		snd_pcm_sframes_t written = snd_pcm_writei(pcm, bytes + done * frameBytes, frames - done);
		if (written >= 0)
		{
			done += unsigned(written);
			continue;
		}
		int err = int(written);
		if (err == -EAGAIN)
		{
			if (stopAsked.load())
			{
				const auto now = std::chrono::steady_clock::now();
				if (!stopSeen)
				{
					stopSeen = true;
					giveUpAt = now + grace;
				}
				else if (now > giveUpAt)
					return false;
			}
			err = snd_pcm_wait(pcm, waitMilliseconds);
			if (err >= 0)
				continue; // room, or a timeout: look at the stop request again
		}
		if (!recover(err))
			return false;
	}
	return true;
}

void CAlsaOutputDevice::run() noexcept
{
	// A buffer missed is heard as a gap: this thread goes first where the system allows it.
	os::ThreadScheduling::nameCurrentThread("tolvanic-alsa");
	os::ThreadScheduling::raiseCurrentThread("ALSA device thread", os::ThreadScheduling::devicePriority);
	typedef std::chrono::steady_clock Clock;
	AudioBufferList* output = reinterpret_cast<AudioBufferList*>(list.data());
	// The wall clock paces every PCM that takes frames faster than they play: one without a
	// clock of its own (null, file), also behind other plugins (plug:null) where its type
	// does not show. A PCM with a clock may run a ring ahead of the wall clock; whenever it
	// makes the thread wait, its own clock is in charge, and the wall clock starts again from
	// there, so that a device whose clock runs a little fast is never held back.
	const UInt64 lead = hasClock ? ringFrames : 0;
	Clock::time_point anchor = Clock::now();
	UInt64 framesDone = 0;  // since start
	UInt64 framesPaced = 0; // since anchor
	while (!stopAsked.load())
	{
		// A PCM with a clock: ask the procedure only once its buffer fits, so that it is
		// written at once and heard as soon as the ring allows.
		bool waited = false;
		if (hasClock && !waitForRoom(&waited))
			break;
		if (waited)
		{
			anchor = Clock::now();
			framesPaced = 0;
		}
		output->mNumberBuffers = 1;
		output->mBuffers[0].mNumberChannels = channels;
		output->mBuffers[0].mDataByteSize = UInt32(floats.size() * sizeof(float));
		output->mBuffers[0].mData = floats.data();
		AudioTimeStamp now;
		describeTimeStamp(&now, double(framesDone));
		proc(deviceID, &now, 0, 0, output, &now, clientData);

		const void* data = floats.data();
		if (!isFloat)
		{
			for (std::size_t i = 0; i < floats.size(); ++i)
				shorts[i] = toShort(floats[i]);
			data = shorts.data();
		}
		if (!writeAll(data, bufferFrames))
			break;
		framesDone += bufferFrames;
		framesPaced += bufferFrames;

		// Never call back faster than the frames play.
		if (framesPaced > lead)
			std::this_thread::sleep_until(anchor +
			                              std::chrono::microseconds((framesPaced - lead) * 1000000u / rate));
	}
	if (failed.load() && lossListener)
		lossListener(lossContext);
}

} // namespace audio
} // namespace tv_internal
