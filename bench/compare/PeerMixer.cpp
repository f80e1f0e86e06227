// SPDX-License-Identifier: Zlib
#include "PeerMixer.h"

#include "CpuClock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

#ifdef TOLVANIC_BENCH_HAVE_OPENAL
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

namespace bench
{

#ifndef TOLVANIC_BENCH_HAVE_OPENAL

void configurePeerForDevice()
{
}

// Renders the workload through OpenAL Soft's loopback device, or compiles to stubs that report no
// peer when TOLVANIC_BENCH_HAVE_OPENAL is not defined. In the full build a private configuration
// is put in place before the first device opens, then PeerDevice builds device, context, buffer
// and sources in that order. renderPeer pulls blocks from the device, first digested and then
// timed, and PeerDevice's destructor releases whatever was built.
bool peerAvailable()
{
	return false;
}

std::string peerResamplerName()
{
	return "-";
}

// Sets only the message and leaves ok as MixResult constructs it, so the report can say why there
// is no figure.
MixResult renderPeer(const MixWorkload&, long long)
{
	MixResult r;
	r.message = "peer not built (OpenAL Soft not found)";
	return r;
}

#else

namespace
{

// Dithering has no context attribute in this version: it is a configuration setting, read
// once when the library initialises. A private configuration file turns it off (with HRTF,
// the limiter and the resampler default as a second line of defence behind the attributes)
// before the first call into the library. It also sets up the one playback device the
// real-time rows open: ALSA's clocked test PCM at 44100 Hz with a ring of 2 x 256 frames,
// as our driver's (the loopback device of the mixing rows ignores these).
void configurePeerOnce()
{
	static bool done = false;
	if (done)
		return;
	done = true;
	char path[] = "/tmp/tolvanic-compare-peer-XXXXXX";
	const int fd = mkstemp(path);
	if (fd < 0)
		return;
	const char text[] = "[general]\n"
	                    "dither = false\n"
	                    "hrtf = false\n"
	                    "output-limiter = false\n"
	                    "resampler = cubic\n"
	                    "sources = 4096\n"
	                    "drivers = alsa\n"
	                    "frequency = 44100\n"
	                    "period_size = 256\n"
	                    "periods = 2\n"
	                    "[alsa]\n"
	                    "device = tolvanic_clocked\n"
	                    "mmap = false\n";
	const ssize_t written = write(fd, text, sizeof(text) - 1);
	close(fd);
	if (written == (ssize_t)(sizeof(text) - 1))
		setenv("ALSOFT_CONF", path, 1);
	// The file is read during initialisation, which the first device open triggers; it is
	// removed at exit so that nothing is left behind.
	static std::string keep = path;
	std::atexit([] { std::remove(keep.c_str()); });
}

// Needs a current context, because the list is read through al calls. Returns the index of the
// first match and stores its name if asked. With no match it returns -1 and leaves name untouched.
int cubicResamplerIndex(std::string* name)
{
	const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
	for (ALint i = 0; i < count; ++i)
	{
		const ALchar* n = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
		// Leaving out the first letter matches both "Cubic" and "cubic".
		if (n && std::strstr(n, "ubic"))
		{
			if (name)
				*name = n;
			return i;
		}
	}
	return -1;
}

struct PeerDevice
{
	ALCdevice* device = nullptr;
	ALCcontext* context = nullptr;
	std::vector<ALuint> buffers; // one per distinct source
	std::vector<ALuint> sources;

	~PeerDevice()
	{
		if (context)
		{
			if (!sources.empty())
			{
				alSourceStopv((ALsizei)sources.size(), sources.data());
				alDeleteSources((ALsizei)sources.size(), sources.data());
			}
			if (!buffers.empty())
				alDeleteBuffers((ALsizei)buffers.size(), buffers.data());
			alcMakeContextCurrent(nullptr);
			alcDestroyContext(context);
		}
		if (device)
			alcCloseDevice(device);
	}

	bool open(const MixWorkload& w, std::string& error)
	{
		configurePeerOnce();
		device = alcLoopbackOpenDeviceSOFT(nullptr);
		if (!device)
		{
			error = "cannot open the loopback device";
			return false;
		}
		if (!alcIsRenderFormatSupportedSOFT(device, w.outputRate, ALC_STEREO_SOFT, ALC_SHORT_SOFT))
		{
			error = "16-bit stereo loopback rendering not supported";
			return false;
		}
		const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
		                        ALC_STEREO_SOFT,
		                        ALC_FORMAT_TYPE_SOFT,
		                        ALC_SHORT_SOFT,
		                        ALC_FREQUENCY,
		                        w.outputRate,
		                        ALC_HRTF_SOFT,
		                        ALC_FALSE,
		                        ALC_OUTPUT_LIMITER_SOFT,
		                        ALC_FALSE,
		                        ALC_MONO_SOURCES,
		                        w.voices,
		                        ALC_STEREO_SOURCES,
		                        w.voices,
		                        0};
		context = alcCreateContext(device, attrs);
		if (!context || !alcMakeContextCurrent(context))
		{
			error = "cannot create the loopback context";
			return false;
		}
		const int resampler = cubicResamplerIndex(nullptr);
		if (resampler < 0)
		{
			error = "no cubic resampler offered";
			return false;
		}

		const int distinct = w.sources ? (int)w.sources->size() : 1;
		buffers.resize(distinct < w.voices ? distinct : w.voices);
		alGenBuffers((ALsizei)buffers.size(), buffers.data());
		for (size_t i = 0; i < buffers.size(); ++i)
		{
			const SourcePcm& pcm = sourceOf(w, (int)i);
			alBufferData(buffers[i], pcm.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
			             pcm.samples.data(), (ALsizei)(pcm.samples.size() * sizeof(short)), pcm.sampleRate);
		}
		sources.resize(w.voices);
		alGenSources(w.voices, sources.data());
		if (alGetError() != AL_NO_ERROR)
		{
			sources.clear();
			error = "cannot create the buffer or the sources";
			return false;
		}
		for (size_t i = 0; i < sources.size(); ++i)
		{
			const ALuint s = sources[i];
			alSourcei(s, AL_BUFFER, (ALint)buffers[i % buffers.size()]);
			alSourcei(s, AL_LOOPING, AL_TRUE);
			alSourcei(s, AL_SOURCE_RESAMPLER_SOFT, resampler);
			// 2D: relative to the listener and at its position, so no distance or cone
			// applies; stereo sources go straight to the output channels as ours do.
			alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
			alSource3f(s, AL_POSITION, 0.0f, 0.0f, 0.0f);
			alSourcef(s, AL_ROLLOFF_FACTOR, 0.0f);
			alSourcef(s, AL_GAIN, w.volume);
			if (sourceOf(w, 0).channels == 2)
				alSourcei(s, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
		}
		alSourcePlayv(w.voices, sources.data());
		if (alGetError() != AL_NO_ERROR)
		{
			error = "cannot start the sources";
			return false;
		}
		return true;
	}
};

} // namespace

void configurePeerForDevice()
{
	configurePeerOnce();
}

bool peerAvailable()
{
	return true;
}

// Opens a short-lived device of its own just to read the name. The "?" stays if the device, the
// context or a cubic resampler is missing.
std::string peerResamplerName()
{
	configurePeerOnce();
	std::string name = "?";
	ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
	if (!device)
		return name;
	const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
	                        ALC_STEREO_SOFT,
	                        ALC_FORMAT_TYPE_SOFT,
	                        ALC_SHORT_SOFT,
	                        ALC_FREQUENCY,
	                        44100,
	                        0};
	ALCcontext* context = alcCreateContext(device, attrs);
	if (context && alcMakeContextCurrent(context))
		cubicResamplerIndex(&name);
	// A context must not be current when it is destroyed.
	alcMakeContextCurrent(nullptr);
	if (context)
		alcDestroyContext(context);
	alcCloseDevice(device);
	return name;
}

MixResult renderPeer(const MixWorkload& w, long long warmFrames)
{
	MixResult result;
	PeerDevice peer;
	if (!peer.open(w, result.message))
		return result;

	// Every source's gain for a block, where the gains change from block to block.
	const bool changing = w.alternateVolume >= 0.0f;
	auto setVolume = [&](long long blockNumber)
	{
		if (changing)
			for (ALuint s : peer.sources)
				alSourcef(s, AL_GAIN, volumeOfBlock(w, blockNumber));
		// Stopped and started from the beginning again, as our voices are.
		if (w.restartEveryBlock && blockNumber > 0)
		{
			alSourceStopv((ALsizei)peer.sources.size(), peer.sources.data());
			alSourcePlayv((ALsizei)peer.sources.size(), peer.sources.data());
		}
	};

	std::vector<short> block((size_t)w.blockFrames * 2);
	long long blockNumber = 0;
	for (long long done = 0; done < warmFrames; ++blockNumber)
	{
		const int n = (int)(warmFrames - done < w.blockFrames ? warmFrames - done : w.blockFrames);
		setVolume(blockNumber);
		alcRenderSamplesSOFT(peer.device, block.data(), n);
		digestSamples(result, block.data(), 2LL * n);
		done += n;
	}

	const long long start = cpuNanoseconds();
	for (long long done = 0; done < w.frames; ++blockNumber)
	{
		const int n = (int)(w.frames - done < w.blockFrames ? w.frames - done : w.blockFrames);
		setVolume(blockNumber);
		alcRenderSamplesSOFT(peer.device, block.data(), n);
		done += n;
	}
	result.cpuNs = cpuNanoseconds() - start;
	result.ok = true;
	return result;
}

#endif

} // namespace bench
