// SPDX-License-Identifier: Zlib
// Writes the sounds the package consumers play into the directory given as the argument,
// each half a second or so long and audible throughout, made with the test support's
// writers: consumer-tone.mp3 and consumer-tone.ogg (sines), consumer-sine.wav (a sine) and
// consumer-tune.mod (a module of ModuleSecondsPlayed seconds).
#include "support/ModuleWriter.h"
#include "support/Mp3Writer.h"
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const int rate = 44100;
	const std::vector<int16_t> sine = tolvanic_test::makeSine(rate / 2, 2, rate, 440.0, 8000.0);
	tolvanic_test::WavSpec wav;
	wav.channels = 2;
	wav.sampleRate = rate;
	wav.data.resize(sine.size() * 2);
	std::memcpy(wav.data.data(), sine.data(), wav.data.size());
	const struct
	{
		const char* name;
		std::vector<uint8_t> bytes;
	} files[] = {
	    {"consumer-tone.mp3", tolvanic_test::encodeMp3(sine, 2, rate)},
	    {"consumer-tone.ogg", tolvanic_test::encodeOggVorbis({2, rate, rate / 2})},
	    {"consumer-sine.wav", tolvanic_test::makeWav(wav)},
	    {"consumer-tune.mod", tolvanic_test::makeModule(tolvanic_test::MODULE_MOD)},
	};
	for (const auto& file : files)
	{
		const std::string path = std::string(argv[1]) + "/" + file.name;
		if (file.bytes.empty() || !tolvanic_test::writeBytesToFile(path, file.bytes))
		{
			std::fprintf(stderr, "cannot write %s\n", path.c_str());
			return 1;
		}
	}
	return 0;
}
