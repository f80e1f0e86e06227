// SPDX-License-Identifier: Zlib
// An ALSA external PCM for tests and benchmarks: a playback device without hardware that
// plays at its nominal rate by the monotonic clock, as a sound card does, and counts
// under-runs (the clock reached a frame that was never written). ALSA's own null PCM takes
// frames as fast as they come and so can never run dry; this one can. A client waits for
// room as for a real card: the poll descriptor (a timer) fires when a period has played.
//
// In the process that loaded it, ClockedPcmStats.h describes the counters it publishes
// (found with dlsym on the plugin's path), including when an armed non-zero sample is heard:
// the time it was written plus what was queued before it.
#include "clocked_pcm/ClockedPcmStats.h"

// Built as a module ALSA loads: its symbols carry no static-build table.
#ifndef PIC
#define PIC
#endif
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace
{

STolvanicClockedPcmStats stats;

long long monotonicNs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct SClockedPcm
{
	snd_pcm_ioplug_t io;
	int timer = -1;
	bool running = false;
	bool xrun = false;
	long long startNs = 0;          // when the clock began to play frame 0
	unsigned long long written = 0; // frames written since the start
	unsigned long long base = 0;    // hw pointer at the start, in the boundary's range

	// Frames the clock has played since the start.
	unsigned long long played() const
	{
		if (!running)
			return 0;
		const long long ns = monotonicNs() - startNs;
		return ns <= 0 ? 0 : (unsigned long long)((__int128)ns * io.rate / 1000000000LL);
	}

	// Makes the timer fire when a period of room is free (at once when it is).
	void arm()
	{
		itimerspec when;
		std::memset(&when, 0, sizeof(when));
		long long at = 0;
		const unsigned long long queued = written - (played() < written ? played() : written);
		if (running && queued + io.period_size > io.buffer_size)
		{
			const unsigned long long frame = written + io.period_size - io.buffer_size;
			at = startNs + (long long)((__int128)frame * 1000000000LL / io.rate);
		}
		if (at <= monotonicNs())
			at = monotonicNs() + 1; // room now: readable at once
		when.it_value.tv_sec = at / 1000000000LL;
		when.it_value.tv_nsec = at % 1000000000LL;
		timerfd_settime(timer, TFD_TIMER_ABSTIME, &when, nullptr);
	}
};

SClockedPcm* self(snd_pcm_ioplug_t* io)
{
	return static_cast<SClockedPcm*>(io->private_data);
}

int clockedStart(snd_pcm_ioplug_t* io)
{
	SClockedPcm* pcm = self(io);
	pcm->running = true;
	pcm->xrun = false;
	pcm->startNs = monotonicNs();
	pcm->base = io->hw_ptr;
	// What the client queued before the start plays from now on.
	pcm->written = io->appl_ptr >= io->hw_ptr ? io->appl_ptr - io->hw_ptr : 0;
	pcm->arm();
	return 0;
}

int clockedStop(snd_pcm_ioplug_t* io)
{
	SClockedPcm* pcm = self(io);
	pcm->running = false;
	pcm->arm();
	return 0;
}

snd_pcm_sframes_t clockedPointer(snd_pcm_ioplug_t* io)
{
	SClockedPcm* pcm = self(io);
	if (!pcm->running)
		return snd_pcm_sframes_t(io->hw_ptr);
	const unsigned long long played = pcm->played();
	if (played > pcm->written)
	{
		// The clock reached a frame that was never written: an under-run.
		if (!pcm->xrun)
		{
			pcm->xrun = true;
			stats.underruns.fetch_add(1);
		}
		return -EPIPE;
	}
	stats.framesPlayed.store(played);
	return snd_pcm_sframes_t(pcm->base + played);
}

snd_pcm_sframes_t clockedTransfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                  snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
	SClockedPcm* pcm = self(io);
	if (stats.armed.load())
	{
		// The first non-zero sample of the armed sound: heard when the clock reaches it.
		const snd_pcm_channel_area_t& area = areas[0];
		const unsigned bytesPerSample = io->format == SND_PCM_FORMAT_FLOAT_LE ? 4 : 2;
		const unsigned char* data = static_cast<const unsigned char*>(area.addr) + area.first / 8;
		const unsigned step = area.step / 8;
		for (snd_pcm_uframes_t i = 0; i < size; ++i)
		{
			const unsigned char* frame = data + (offset + i) * step;
			bool nonZero = false;
			for (unsigned c = 0; c < io->channels * bytesPerSample; ++c)
				nonZero |= frame[c] != 0;
			if (nonZero)
			{
				const unsigned long long index = pcm->written + i;
				const long long start = pcm->running ? pcm->startNs : monotonicNs();
				stats.heardAtNs.store(start + (long long)((__int128)index * 1000000000LL / io->rate));
				stats.armed.store(0);
				break;
			}
		}
	}
	pcm->written += size;
	pcm->arm();
	return snd_pcm_sframes_t(size);
}

int clockedPrepare(snd_pcm_ioplug_t* io)
{
	SClockedPcm* pcm = self(io);
	pcm->running = false;
	pcm->xrun = false;
	pcm->written = 0;
	pcm->arm();
	return 0;
}

int clockedPollRevents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds, unsigned short* revents)
{
	SClockedPcm* pcm = self(io);
	if (nfds > 0 && (pfd[0].revents & POLLIN))
	{
		unsigned long long expirations;
		ssize_t got = read(pcm->timer, &expirations, sizeof(expirations));
		(void)got;
	}
	const unsigned long long played = pcm->played();
	*revents = 0;
	// Dry: writable, so that the client's next look at the pointer finds the under-run.
	if (pcm->running && played > pcm->written)
		*revents = POLLOUT;
	else if (pcm->written - (played < pcm->written ? played : pcm->written) + io->period_size <=
	         io->buffer_size)
		*revents = POLLOUT;
	else
		pcm->arm();
	return 0;
}

int clockedClose(snd_pcm_ioplug_t* io)
{
	SClockedPcm* pcm = self(io);
	close(pcm->timer);
	delete pcm;
	return 0;
}

const snd_pcm_ioplug_callback_t callbacks = []
{
	snd_pcm_ioplug_callback_t c;
	std::memset(&c, 0, sizeof(c));
	c.start = clockedStart;
	c.stop = clockedStop;
	c.pointer = clockedPointer;
	c.transfer = clockedTransfer;
	c.close = clockedClose;
	c.prepare = clockedPrepare;
	c.poll_revents = clockedPollRevents;
	return c;
}();

int constrain(snd_pcm_ioplug_t* io)
{
	const unsigned int access[] = {SND_PCM_ACCESS_RW_INTERLEAVED, SND_PCM_ACCESS_MMAP_INTERLEAVED};
	const unsigned int formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_FLOAT_LE};
	int err;
	if ((err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 2, access)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 192000)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20)) < 0 ||
	    (err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64)) < 0)
		return err;
	return 0;
}

} // namespace

extern "C" STolvanicClockedPcmStats* tolvanicClockedPcmStats()
{
	return &stats;
}

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(tolvanic_clocked)
{
	(void)root;
	snd_config_iterator_t i, next;
	snd_pcm_ioplug_t* io;
	snd_config_for_each(i, next, conf)
	{
		snd_config_t* entry = snd_config_iterator_entry(i);
		const char* id;
		if (snd_config_get_id(entry, &id) < 0)
			continue;
		if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 || std::strcmp(id, "hint") == 0)
			continue;
		SNDERR("Unknown field %s", id);
		return -EINVAL;
	}
	if (stream != SND_PCM_STREAM_PLAYBACK)
		return -EINVAL;
	SClockedPcm* pcm = new SClockedPcm();
	pcm->timer = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
	if (pcm->timer < 0)
	{
		delete pcm;
		return -errno;
	}
	io = &pcm->io;
	std::memset(io, 0, sizeof(*io));
	io->version = SND_PCM_IOPLUG_VERSION;
	io->name = "Tolvanic clocked PCM";
	io->callback = &callbacks;
	io->private_data = pcm;
	io->poll_fd = pcm->timer;
	io->poll_events = POLLIN;
	io->mmap_rw = 0; // ALSA keeps the ring and hands each write to clockedTransfer
	io->flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
	int err = snd_pcm_ioplug_create(io, name, stream, mode);
	if (err < 0)
	{
		close(pcm->timer);
		delete pcm;
		return err;
	}
	if ((err = constrain(io)) < 0)
	{
		snd_pcm_ioplug_delete(io);
		return err;
	}
	stats.opens.fetch_add(1);
	*pcmp = io->pcm;
	return 0;
}

extern "C"
{
	SND_PCM_PLUGIN_SYMBOL(tolvanic_clocked);
}
