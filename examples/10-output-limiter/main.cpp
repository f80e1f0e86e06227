// SPDX-License-Identifier: Zlib
// Thirty loud explosions at once: with the output limiter on, the mix is turned down just
// enough to stay below -1 dBFS instead of clipping. The mix is recorded and its peak
// printed.
// Usage: example-10-output-limiter [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

// Half a second of a decaying low boom at full scale, as a WAV file.
bool writeBoom(const char* path)
{
	const int rate = 22050, frames = rate / 2;
	std::vector<int16_t> samples(frames);
	for (int i = 0; i < frames; ++i)
		samples[i] =
		    (int16_t)(32000 * std::exp(-6.0 * i / frames) * std::sin(2 * 3.14159265358979 * 60.0 * i / rate));
	const uint32_t dataBytes = (uint32_t)frames * 2;
	const uint32_t header[] = {
	    0x46464952u,    36 + dataBytes,     0x45564157u,      0x20746d66u, 16,       1u | (1u << 16),
	    (uint32_t)rate, (uint32_t)rate * 2, 2u | (16u << 16), 0x61746164u, dataBytes};
	FILE* file = std::fopen(path, "wb");
	if (!file)
		return false;
	bool ok = std::fwrite(header, sizeof(header), 1, file) == 1;
	ok = std::fwrite(samples.data(), 2, samples.size(), file) == samples.size() && ok;
	return std::fclose(file) == 0 && ok;
}

// Remembers the loudest sample of the mix; called on the engine's mixing thread.
class PeakMeter : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void* data, int byteCount, int) override
	{
		const int16_t* samples = static_cast<const int16_t*>(data);
		for (int i = 0; i < byteCount / 2; ++i)
			if (std::abs((int)samples[i]) > peak)
				peak = std::abs((int)samples[i]);
	}
	volatile int peak = 0;
};

} // namespace

int main(int argc, char** argv)
{
	if (!writeBoom("boom.wav"))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}
	SOutputLimiter limiter;
	limiter.enabled = true; // ceiling -1 dBFS, release 0.2 s
	PeakMeter meter;
	if (!setOutputLimiter(engine, limiter) || !engine->setMixedDataOutputReceiver(&meter))
	{
		engine->drop();
		return 1;
	}

	for (int i = 0; i < 30; ++i)
		engine->play2D("boom.wav");
	std::this_thread::sleep_for(std::chrono::milliseconds(700));
	engine->setMixedDataOutputReceiver(0);
	engine->drop();

	std::printf("peak of the mix: %d of 32767 (%.1f dBFS)\n", meter.peak,
	            meter.peak > 0 ? 20 * std::log10(meter.peak / 32767.0) : -120.0);
	// Thirty full-scale booms would clip without the limiter; with it the peak stays below
	// the ceiling.
	return meter.peak > 0 && meter.peak <= 29205 ? 0 : 1;
}
