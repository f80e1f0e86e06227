// SPDX-License-Identifier: Zlib
// A game of one file: linked with the static library, it loads no plugin and plays each file
// named after the ALSA PCM (first argument) as NAME=SECONDS, checking that the mix held
// about SECONDS of it. MP3 plays through the decoder linked into the library.
#include "../MixMeter.h"

#include <tolvanic/tolvanic.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
	if (argc < 3)
		return 2;
	tolvanic::ISoundEngine* engine = tolvanic::createTolvanicDevice(
	    tolvanic::DRIVER_AUTO, tolvanic::OPTION_MULTI_THREADED | tolvanic::OPTION_PRINT_TO_STDOUT, argv[1]);
	if (!engine)
	{
		std::printf("FAIL: no engine on %s\n", argv[1]);
		return 1;
	}
	bool ok = true;
	for (int i = 2; i < argc; ++i)
	{
		const std::string argument = argv[i];
		const size_t equals = argument.rfind('=');
		if (equals == std::string::npos)
			return 2;
		const std::string file = argument.substr(0, equals);
		const double expected = std::atof(argument.c_str() + equals + 1);
		const double seconds = playAndMeasure(engine, file.c_str());
		// Encoders add a little silence or cut a little at the ends.
		const bool heard = seconds >= expected * 0.85 && seconds <= expected * 1.15;
		std::printf("%s: %s %.3f s audible of %.3f s\n", heard ? "OK" : "FAIL", file.c_str(), seconds,
		            expected);
		ok = heard && ok;
	}
	engine->drop();
	return ok ? 0 : 1;
}
