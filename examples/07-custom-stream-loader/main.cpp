// SPDX-License-Identifier: Zlib
// An application decoder: a loader for ".tone" files (a line of text, "tone FREQUENCY
// SECONDS") whose stream synthesises the tone. Once registered, the engine plays such files
// like any other format.
// Usage: example-07-custom-stream-loader [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

using namespace tolvanic;

namespace
{

const int Rate = 22050;

// Mono 16-bit frames of a sine, computed as they are read.
class ToneStream : public IAudioStream
{
public:
	ToneStream(double frequency, double seconds) : frequency(frequency), frames((int)(seconds * Rate)) {}

	SAudioStreamFormat getFormat() override
	{
		SAudioStreamFormat format;
		format.channelCount = 1;
		format.frameCount = frames;
		format.sampleRate = Rate;
		format.sampleFormat = SAMPLE_FORMAT_S16;
		return format;
	}

	bool setPosition(int pos) override
	{
		if (pos < 0 || pos > frames)
			return false;
		position = pos;
		return true;
	}

	int readFrames(void* target, int frameCountToRead) override
	{
		short* out = static_cast<short*>(target);
		int count = 0;
		for (; count < frameCountToRead && position < frames; ++count, ++position)
		{
			// A short fade at both ends keeps the tone from clicking.
			const int edge = position < frames - position ? position : frames - position;
			const double fade = edge < 200 ? edge / 200.0 : 1.0;
			out[count] = (short)(8000 * fade * std::sin(2 * 3.14159265358979 * frequency * position / Rate));
		}
		return count;
	}

private:
	double frequency;
	int frames;
	int position = 0;
};

// Recognises the files by content ("tone ..."), so the name only decides whether it is
// asked first.
class ToneLoader : public IAudioStreamLoader
{
public:
	bool isALoadableFileExtension(const char* fileName) override
	{
		const size_t length = std::strlen(fileName);
		return length >= 5 && std::strcmp(fileName + length - 5, ".tone") == 0;
	}

	IAudioStream* createAudioStream(IFileReader* file) override
	{
		char text[64] = {0};
		file->read(text, sizeof(text) - 1);
		double frequency = 0, seconds = 0;
		if (std::sscanf(text, "tone %lf %lf", &frequency, &seconds) != 2 || frequency <= 0 || seconds <= 0 ||
		    seconds > 60)
			return 0; // not ours: the engine asks the next loader
		return new ToneStream(frequency, seconds);
	}
};

} // namespace

int main(int argc, char** argv)
{
	FILE* file = std::fopen("a440.tone", "w");
	if (!file || std::fputs("tone 440 0.5\n", file) < 0 || std::fclose(file) != 0)
		return 1;

	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// The engine grabs the loader; our own reference goes right away.
	ToneLoader* loader = new ToneLoader;
	engine->registerAudioStreamLoader(loader);
	loader->drop();

	ISound* sound = engine->play2D("a440.tone", false, false, true, STREAM_MODE_STREAMING);
	if (!sound)
	{
		std::printf("Could not play a440.tone\n");
		engine->drop();
		return 1;
	}
	std::printf("Playing a440.tone through the application's decoder, %d ms\n", sound->getPlayLength());
	while (!sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	sound->drop();
	engine->drop();
	return 0;
}
