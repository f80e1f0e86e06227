// SPDX-License-Identifier: Zlib
// Records what the engine mixes: a mixed-output receiver gets every block (16-bit stereo at
// the output rate) and writes it to mix.wav while two sounds play at once.
// Usage: example-06-record-mix [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

bool writeTone(const char* path, double frequency, double seconds)
{
	const int rate = 22050;
	std::vector<int16_t> samples((size_t)(seconds * rate));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = (int16_t)(6000 * std::sin(2 * 3.14159265358979 * frequency * (double)i / rate));
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
	const uint32_t
	    header[] = {0x46464952u,     36 + dataBytes, 0x45564157u,        0x20746d66u,      16,
	                1u | (1u << 16), (uint32_t)rate, (uint32_t)rate * 2, 2u | (16u << 16), 0x61746164u,
	                dataBytes}; // WAV fields are little-endian, like this machine
	FILE* file = std::fopen(path, "wb");
	if (!file)
		return false;
	bool ok = std::fwrite(header, sizeof(header), 1, file) == 1;
	ok = std::fwrite(samples.data(), 2, samples.size(), file) == samples.size() && ok;
	return std::fclose(file) == 0 && ok;
}

// Called on the engine's mixing thread with the engine lock held, for every block: it only
// appends the bytes. The header is written at the end, when the sizes are known.
class MixRecorder : public ISoundMixedOutputReceiver
{
public:
	void mixedOutputReady(const void* data, int byteCount, int playbackRate) override
	{
		std::lock_guard<std::mutex> guard(lock);
		const unsigned char* bytes = static_cast<const unsigned char*>(data);
		mix.insert(mix.end(), bytes, bytes + byteCount);
		rate = playbackRate;
	}

	bool save(const char* path, double& seconds)
	{
		std::lock_guard<std::mutex> guard(lock);
		const uint32_t dataBytes = (uint32_t)mix.size();
		const uint32_t header[] = {
		    0x46464952u,    36 + dataBytes,     0x45564157u,      0x20746d66u, 16,       1u | (2u << 16),
		    (uint32_t)rate, (uint32_t)rate * 4, 4u | (16u << 16), 0x61746164u, dataBytes};
		seconds = rate > 0 ? dataBytes / 4.0 / rate : 0;
		FILE* file = std::fopen(path, "wb");
		if (!file)
			return false;
		bool ok = std::fwrite(header, sizeof(header), 1, file) == 1;
		ok = std::fwrite(mix.data(), 1, mix.size(), file) == mix.size() && ok;
		return std::fclose(file) == 0 && ok;
	}

private:
	std::mutex lock;
	std::vector<unsigned char> mix;
	int rate = 0;
};

} // namespace

int main(int argc, char** argv)
{
	if (!writeTone("low.wav", 220, 0.6) || !writeTone("high.wav", 330, 0.6))
		return 1;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// The receiver is not reference counted: it must outlive its registration.
	MixRecorder recorder;
	if (!engine->setMixedDataOutputReceiver(&recorder))
	{
		std::printf("This driver does not mix\n");
		engine->drop();
		return 1;
	}
	ISound* low = engine->play2D("low.wav", false, false, true);
	ISound* high = engine->play2D("high.wav", false, false, true);
	while ((low && !low->isFinished()) || (high && !high->isFinished()))
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	engine->setMixedDataOutputReceiver(0);
	if (low)
		low->drop();
	if (high)
		high->drop();
	// Dropping the engine also waits for a block that might still be on its way.
	engine->drop();

	double seconds = 0;
	if (!low || !high || !recorder.save("mix.wav", seconds))
		return 1;
	std::printf("Recorded %.2f s of the mix to mix.wav\n", seconds);
	return seconds >= 0.6 ? 0 : 1;
}
