// SPDX-License-Identifier: Zlib
#include "platform/alsa/CAlsaOutputDevice.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace tv_internal
{
namespace audio
{

namespace
{

// Plays float audio through an ALSA PCM by calling a client procedure on a dedicated thread.
// Opening negotiates a hardware setup; the client then registers its procedure and starts the
// device, which creates the thread. Each pass of the thread has the procedure fill one buffer,
// converts it to 16-bit when the PCM takes no floats, and writes it out, so the blocking write
// sets the pace. Atomic flags carry the stop request and the failure state between threads; the
// buffers are sized before the thread starts. Stopping joins the thread before the PCM is touched
// again.
const unsigned int requestedRate = 44100;
const unsigned int requestedChannels = 2;
const unsigned int defaultBufferFrames = 256;
const unsigned int periodsPerBuffer = 4;
// How long the thread waits for room in the PCM before it checks for a stop again.
const int waitMilliseconds = 50;

UInt64 monotonicNanoseconds()
{
	return UInt64(std::chrono::duration_cast<std::chrono::nanoseconds>(
	                  std::chrono::steady_clock::now().time_since_epoch())
	                  .count());
}

short toShort(float value) noexcept
{
	// Full scale maps symmetrically: 1.0 gives 32767 and -1.0 gives -32767. Only input slightly
	// beyond -1.0 reaches -32768.
	const float scaled = value * 32767.0f;
	// Only NaN differs from itself. It would pass both range checks below and reach lrint, whose
	// result for it is unspecified.
	if (!(scaled == scaled))
		return 0;
	if (scaled >= 32767.0f)
		return 32767;
	if (scaled <= -32768.0f)
		return -32768;
	return short(std::lrint(scaled));
}

} // namespace

// Takes ownership of an open PCM. Rate and channels stay 0 until configure succeeds, so open calls
// that before handing the device out.
CAlsaOutputDevice::CAlsaOutputDevice(snd_pcm_t* p)
    : pcm(p), deviceID(0), rate(0), channels(0), isFloat(false), hasClock(true),
      bufferFrames(defaultBufferFrames), proc(0), clientData(0), running(false), stopAsked(false),
      failed(false)
{
}

CAlsaOutputDevice::~CAlsaOutputDevice()
{
	// The thread writes to the PCM, so it must have ended before the close.
	stop(proc);
	snd_pcm_close(pcm);
}

std::shared_ptr<IAudioOutputDevice> CAlsaOutputDevice::open(const char* name, OSStatus* status)
{
	snd_pcm_t* pcm = 0;
	// Non-blocking, so that the device thread can always see a stop request, even when the
	// PCM stops taking data.
	int err = snd_pcm_open(&pcm, name ? name : "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
	if (err < 0)
	{
		*status = kAudioHardwareBadDeviceError;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	// From here the device owns the PCM: when configure fails, dropping the pointer closes it
	// through the destructor.
	std::shared_ptr<CAlsaOutputDevice> device(new CAlsaOutputDevice(pcm));
	if (device->configure(defaultBufferFrames) < 0)
	{
		*status = kAudioDeviceUnsupportedFormatError;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	const snd_pcm_type_t type = snd_pcm_type(pcm);
	// The null and file PCM types accept data without real-time pacing, so run has to sleep
	// between buffers itself.
	device->hasClock = type != SND_PCM_TYPE_NULL && type != SND_PCM_TYPE_FILE;
	*status = kAudioHardwareNoError;
	return device;
}

int CAlsaOutputDevice::configure(unsigned int periodFrames)
{
	snd_pcm_hw_params_t* hw = 0;
	snd_pcm_hw_params_alloca(&hw);
	int err = snd_pcm_hw_params_any(pcm, hw);
	if (err < 0)
		return err;
	if ((err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0)
		return err;
	// The test returns 0 when the format is supported. Otherwise 16-bit is requested, and run
	// converts each buffer.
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
	snd_pcm_uframes_t period = periodFrames;
	if ((err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, 0)) < 0)
		return err;
	// Four periods: 256 frames each ask for 1024, about 23 ms at 44100 Hz. ALSA may grant other
	// sizes; writeAll copes because it accepts partial writes.
	snd_pcm_uframes_t buffer = snd_pcm_uframes_t(periodFrames) * periodsPerBuffer;
	if ((err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &buffer)) < 0)
		return err;
	if ((err = snd_pcm_hw_params(pcm, hw)) < 0)
		return err;
	// Later code divides by both values: setBufferSize by the frame size, run by the rate.
	if (channelCount == 0 || grantedRate == 0)
		return -EINVAL;
	channels = channelCount;
	rate = grantedRate;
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
	// Only whole frames are accepted. With two channels a frame is 8 bytes, so 2048 bytes means
	// 256 frames, while 2052 is refused.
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
	// Nothing here clears the failure flag, so a PCM lost beyond recovery cannot be restarted.
	// Preparing is needed because the drop in stop leaves the PCM unable to take writes.
	if (failed.load() || snd_pcm_prepare(pcm) < 0)
		return kAudioHardwareBadDeviceError;

	// Sized before the thread exists; setBufferSize refuses changes while running, so run can rely
	// on these lengths.
	floats.assign(std::size_t(bufferFrames) * channels, 0.0f);
	shorts.assign(isFloat ? 0 : std::size_t(bufferFrames) * channels, 0);
	list.assign(sizeof(AudioBufferList), 0);
	// Cleared before the thread is created, or the new thread could see the previous stop request
	// and exit at once.
	stopAsked.store(false);
	running.store(true);
	thread = std::thread(&CAlsaOutputDevice::run, this);
	return kAudioHardwareNoError;
}

OSStatus CAlsaOutputDevice::stop(AudioDeviceIOProc /*ioProc*/)
{
	if (!running.load() && !thread.joinable())
		return kAudioHardwareNoError;
	stopAsked.store(true);
	if (thread.joinable())
	{
		// A thread cannot join itself. The request is already stored, so the loop still ends after
		// the procedure returns.
		if (thread.get_id() == std::this_thread::get_id())
			return kAudioHardwareIllegalOperationError;
		thread.join();
	}
	running.store(false);
	// Discards frames still queued instead of playing them out; after the join no write can be in
	// progress.
	snd_pcm_drop(pcm);
	return kAudioHardwareNoError;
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

bool CAlsaOutputDevice::isInUse()
{
	return proc != 0 || running.load();
}

// Waits for room and writes, recovering from under-runs. Returns false when the PCM failed
// beyond recovery, or when a stop was asked for meanwhile.
bool CAlsaOutputDevice::writeAll(const void* data, unsigned int frames) noexcept
{
	const std::size_t frameBytes = std::size_t(channels) * (isFloat ? sizeof(float) : sizeof(short));
	const unsigned char* bytes = static_cast<const unsigned char*>(data);
	unsigned int done = 0;
	while (done < frames)
	{
		if (stopAsked.load())
			return false;
		// May take fewer frames than offered. If 100 of 256 stereo float frames go in, the next
		// pass starts at byte 800 with 156 left.
		snd_pcm_sframes_t written = snd_pcm_writei(pcm, bytes + done * frameBytes, frames - done);
		if (written >= 0)
		{
			done += unsigned(written);
			continue;
		}
		int err = int(written);
		if (err == -EAGAIN)
		{
			// The short timeout bounds how long a full PCM can delay noticing a stop. A negative
			// result, such as an under-run, falls through to recovery.
			err = snd_pcm_wait(pcm, waitMilliseconds);
			if (err >= 0)
				continue; // room, or a timeout: look at the stop request again
		}
		// Under-runs and suspends are recovered; anything else (the device is gone, the
		// server went away) ends the thread.
		if (snd_pcm_recover(pcm, err, 1) < 0)
		{
			failed.store(true);
			return false;
		}
	}
	return true;
}

void CAlsaOutputDevice::run() noexcept
{
	AudioBufferList* output = reinterpret_cast<AudioBufferList*>(list.data());
	// Fixed origin for pacing a PCM without a clock. Deadlines derive from the total frame count,
	// so rounding does not accumulate: 256 frames at 44100 Hz end 5804 microseconds after it.
	const auto begin = std::chrono::steady_clock::now();
	UInt64 framesDone = 0;
	while (!stopAsked.load())
	{
		// Filled in anew on each pass, since the procedure receives a writable list and could have
		// changed it.
		output->mNumberBuffers = 1;
		output->mBuffers[0].mNumberChannels = channels;
		output->mBuffers[0].mDataByteSize = UInt32(floats.size() * sizeof(float));
		output->mBuffers[0].mData = floats.data();
		AudioTimeStamp now;
		std::memset(&now, 0, sizeof(now));
		// Counts the frames written before this buffer, so the first call sees 0 and the next sees
		// bufferFrames.
		now.mSampleTime = double(framesDone);
		now.mHostTime = monotonicNanoseconds();
		now.mFlags = kAudioTimeStampSampleTimeValid | kAudioTimeStampHostTimeValid;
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

		// A PCM without a clock takes everything at once: never call back faster than the
		// frames would play.
		if (!hasClock)
			std::this_thread::sleep_until(begin + std::chrono::microseconds(framesDone * 1000000u / rate));
	}
}

} // namespace audio
} // namespace tv_internal
