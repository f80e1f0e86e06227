// SPDX-License-Identifier: Zlib
// tolvanic-demo-gen DIR: writes the demo piece into DIR as demo.wav, demo.ogg (Ogg Vorbis)
// and demo.mod (a tracker module), and prints the three paths, one a line.
#include "DemoTune.h"
#include "ModuleFile.h"
#include "OggVorbisFile.h"
#include "WavFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

// Renders the phrase once and hands the same samples to the WAV and Ogg writers, while the module
// is composed from the notes themselves. A writer that fails doesn't stop the others. The exit
// status is 2 for wrong usage and 1 for a failed directory or file.
int main(int argc, char** argv)
{
	if (argc != 2 || argv[1][0] == '-')
	{
		std::fprintf(stderr, "Usage: tolvanic-demo-gen DIR\n"
		                     "Writes DIR/demo.wav, DIR/demo.ogg and DIR/demo.mod, a short demo piece.\n");
		// Only --help counts as success; its text still goes to stderr.
		return argc == 2 && std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
	}
	const std::string dir = argv[1];
	std::error_code error;
	// Creates just the last path component, so the parent must exist; an existing directory leaves
	// error clear.
	std::filesystem::create_directory(dir, error);
	if (error)
	{
		std::fprintf(stderr, "tolvanic-demo-gen: %s: %s\n", dir.c_str(), error.message().c_str());
		return 1;
	}

	const int rate = 44100;
	const std::vector<int16_t> samples = DemoTune::render(rate);
	const std::string wav = dir + "/demo.wav", ogg = dir + "/demo.ogg", mod = dir + "/demo.mod";
	// The writers run while this array is initialised, in the order listed.
	struct Output
	{
		const std::string& path;
		bool written;
	} outputs[] = {
	    {wav, WavFile::write(wav, samples, 2, rate)},
	    {ogg, OggVorbisFile::write(ogg, samples, 2, rate)},
	    {mod, ModuleFile::write(mod)},
	};
	int status = 0;
	for (const Output& output : outputs)
	{
		if (output.written)
			std::printf("%s\n", output.path.c_str());
		else
		{
			std::fprintf(stderr, "tolvanic-demo-gen: could not write %s\n", output.path.c_str());
			// Stays 1 even if later files succeed.
			status = 1;
		}
	}
	return status;
}
