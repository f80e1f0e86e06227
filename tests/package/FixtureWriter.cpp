// SPDX-License-Identifier: Zlib
// Writes the sounds the package consumer plays into the directory given as the argument:
// consumer-tone.mp3, a half-second sine encoded with the test support's MP3 writer.
#include "support/Mp3Writer.h"
#include "support/OggWriter.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
	if (argc != 2)
		return 2;
	const int rate = 44100;
	const std::vector<uint8_t> mp3 =
	    tolvanic_test::encodeMp3(tolvanic_test::makeSine(rate / 2, 2, rate, 440.0, 8000.0), 2, rate);
	const std::string path = std::string(argv[1]) + "/consumer-tone.mp3";
	if (mp3.empty() || !tolvanic_test::writeBytesToFile(path, mp3))
	{
		std::fprintf(stderr, "cannot write %s\n", path.c_str());
		return 1;
	}
	return 0;
}
