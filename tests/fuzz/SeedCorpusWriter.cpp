// SPDX-License-Identifier: Zlib
// Writes the seed corpora of the fuzz targets from the test fixture generators:
//   tolvanic_fuzz_seeds OUTPUT_DIR [FILE...]
// creates OUTPUT_DIR/<target>/ for wav, ogg, oggseek, mod, mp3, pcm and engine. Small files
// keep the fuzzers fast; the engine seeds are the fixtures followed by the steering bytes the
// engine target reads from the end of its input. OUTPUT_DIR/source/signal.wav is a longer
// signal for tools/fuzz.sh to put through real encoders; the FILEs (real files) become engine
// seeds as well.
#include "support/ModuleWriter.h"
#include "support/Mp3Writer.h"
#include "support/OggWriter.h"
#include "support/WavWriter.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{

typedef std::vector<unsigned char> Bytes;

// tools/fuzz.sh runs the fuzzers with -max_len=65536; an engine seed keeps its steering bytes
// at the end only when it fits.
const size_t MaxEngineSeedBytes = 65536 - 32;

bool write(const std::string& dir, const std::string& name, const Bytes& bytes)
{
	mkdir(dir.c_str(), 0777);
	return tolvanic_test::writeBytesToFile(dir + "/" + name, bytes);
}

Bytes withSteering(Bytes file, uint8_t nameIndex, uint8_t flags)
{
	// Read from the end by the engine target: name, flags, blocks, seek block, seek ms,
	// speed block, speed, stop block, pan, volume (integrals and floats use the last bytes).
	const uint8_t steering[] = {0x80, 0x40, 0x20, 0x00, 0x10, 0x27, 0x00, 0x00,  0x05,
	                            0x00, 0x03, 0x00, 0x2c, 0x01, 0x10, 0x00, flags, nameIndex};
	file.insert(file.end(), steering, steering + sizeof(steering));
	return file;
}

} // namespace

int main(int argc, char** argv)
{
	using namespace tolvanic_test;
	if (argc < 2)
	{
		std::fprintf(stderr, "usage: %s OUTPUT_DIR [FILE...]\n", argv[0]);
		return 2;
	}
	const std::string out = argv[1];
	mkdir(out.c_str(), 0777);
	bool ok = true;

	std::vector<std::pair<std::string, Bytes>> files;
	const int bits[] = {8, 16, 24};
	for (int b : bits)
		for (int channels = 1; channels <= 2; ++channels)
			files.push_back({"wav" + std::to_string(b) + "_" + std::to_string(channels) + ".wav",
			                 makePcmWav(300, channels, b, 22050)});
	// Wider samples: 32-bit integers and IEEE floats, plain and as WAVE_FORMAT_EXTENSIBLE, with
	// values at and beyond full scale and a NaN.
	std::vector<float> floats;
	std::vector<double> doubles;
	std::vector<int32_t> ints;
	for (int i = 0; i < 400; ++i)
	{
		const double v = (i % 41 - 20) / 16.0;
		floats.push_back(i == 7 ? std::nanf("") : (float)v);
		doubles.push_back(v);
		ints.push_back((int32_t)(i * 2654435761u));
	}
	struct Wide
	{
		const char* name;
		uint16_t tag;
		uint16_t bits;
		std::vector<uint8_t> data;
	};
	const Wide wides[] = {{"float32", 3, 32, floatSampleBytes(floats)},
	                      {"float64", 3, 64, doubleSampleBytes(doubles)},
	                      {"int32", 1, 32, int32SampleBytes(ints)}};
	for (const Wide& w : wides)
		for (int extensible = 0; extensible <= 1; ++extensible)
		{
			WavSpec desc;
			desc.channels = 2;
			desc.formatTag = w.tag;
			desc.bitsPerSample = w.bits;
			desc.extensibleSubFormat = extensible ? w.tag : 0;
			desc.data = w.data;
			files.push_back({std::string(w.name) + (extensible ? "_ext" : "") + ".wav", makeWav(desc)});
		}
	WavSpec chunked;
	chunked.channels = 2;
	chunked.data = patternSamples(200, 2, 16);
	chunked.chunksBeforeFmt.push_back({"LIST", {1, 2, 3}});
	chunked.chunksAfterData.push_back({"cue ", {0, 0, 0, 0}});
	files.push_back({"chunked.wav", makeWav(chunked)});
	WavSpec dataFirst = chunked;
	dataFirst.dataBeforeFmt = true;
	files.push_back({"datafirst.wav", makeWav(dataFirst)});

	files.push_back({"mono.ogg", encodeOggVorbis({1, 22050, 3000})});
	files.push_back({"stereo.ogg", encodeOggVorbis({2, 44100, 3000})});
	files.push_back({"chain.ogg", encodeOggVorbisChain({{1, 22050, 1500}, {2, 44100, 1500}})});

	const ModuleType types[] = {MODULE_MOD, MODULE_XM, MODULE_S3M, MODULE_IT};
	for (ModuleType type : types)
		files.push_back({std::string("module") + moduleExtension(type), makeModule(type)});
	files.push_back({"speed0.mod", makeModuleEndingWithSpeedZero(MODULE_MOD)});
	files.push_back({"speed0.xm", makeModuleEndingWithSpeedZero(MODULE_XM)});
	files.push_back({"soundtracker.mod", makeMod15()});
	files.push_back({"short-patterns.s3m", makeS3mOfPatterns(2, S3M_PATTERNS_SHORT)});
	files.push_back({"cut-patterns.s3m", makeS3mOfPatterns(2, S3M_PATTERNS_SHORT_LENGTH_ONE_BYTE_SHORT)});

	files.push_back({"mono.mp3", encodeMp3(makeSine(3000, 1, 22050, 440, 0.5), 1, 22050, 64)});
	files.push_back({"stereo.mp3", encodeMp3(makeChirp(3000, 2, 44100, 200, 4000, 0.5), 2, 44100)});

	// The damage target reads page changes and steps from its input; a few plain starts.
	for (int i = 0; i < 6; ++i)
	{
		Bytes steps(24 + 8 * i);
		uint32_t x = 0x9e3779b9u * (uint32_t)(i + 1);
		for (unsigned char& byte : steps)
		{
			x = x * 1103515245u + 12345u;
			byte = (unsigned char)(x >> 16);
		}
		ok = write(out + "/oggseek", "steps" + std::to_string(i), steps) && ok;
	}

	// Two seconds of a stereo chirp for the real encoders.
	const std::vector<int16_t> chirp = makeChirp(88200, 2, 44100, 100, 8000, 0.6);
	WavSpec source;
	source.channels = 2;
	source.data.resize(chirp.size() * 2);
	for (size_t i = 0; i < chirp.size(); ++i)
	{
		source.data[2 * i] = (uint8_t)(chirp[i] & 0xff);
		source.data[2 * i + 1] = (uint8_t)((uint16_t)chirp[i] >> 8);
	}
	ok = write(out + "/source", "signal.wav", makeWav(source)) && ok;

	uint8_t flags = 0;
	// Each file plays in the engine target twice: under a name with its extension (names 1
	// to 7 carry one), and under a name without, which makes every loader try.
	auto writeEngineSeeds = [&](const std::string& name, const std::string& ext, const Bytes& bytes)
	{
		const uint8_t nameIndex = (ext == "wav")                   ? 1
		                          : (ext == "ogg" || ext == "oga") ? 2
		                          : ext == "mod"                   ? 3
		                          : ext == "xm"                    ? 4
		                          : ext == "s3m"                   ? 5
		                          : ext == "it"                    ? 6
		                                                           : 7;
		ok = write(out + "/engine", name, withSteering(bytes, nameIndex, flags++)) && ok;
		ok = write(out + "/engine", "noname-" + name, withSteering(bytes, 0, (uint8_t)(flags++ | 2))) && ok;
	};
	for (const auto& f : files)
	{
		const std::string& name = f.first;
		const std::string ext = name.substr(name.rfind('.') + 1);
		const std::string target = (ext == "xm" || ext == "s3m" || ext == "it") ? "mod" : ext;
		ok = write(out + "/" + target, name, f.second) && ok;
		writeEngineSeeds(name, ext, f.second);
	}
	// Files named on the command line (real ones) become engine seeds as they are, as long
	// as the steering bytes at their end survive the fuzzers' input size limit.
	for (int i = 2; i < argc; ++i)
	{
		const std::string path = argv[i];
		Bytes bytes;
		if (FILE* in = std::fopen(path.c_str(), "rb"))
		{
			unsigned char buffer[4096];
			size_t got;
			while ((got = std::fread(buffer, 1, sizeof(buffer), in)) > 0)
				bytes.insert(bytes.end(), buffer, buffer + got);
			std::fclose(in);
		}
		const std::string name = path.substr(path.rfind('/') + 1);
		if (bytes.empty() || bytes.size() > MaxEngineSeedBytes || name.rfind('.') == std::string::npos)
			continue;
		writeEngineSeeds(name, name.substr(name.rfind('.') + 1), bytes);
	}

	// PCM: sample bytes followed by the format the target reads from the end.
	for (int channels = 1; channels <= 2; ++channels)
		for (int format = 0; format <= 1; ++format)
		{
			Bytes pcm = patternSamples(500, channels, format ? 16 : 8);
			const uint8_t steering[] = {0x10,
			                            0x00,
			                            0x00,
			                            0x80,
			                            0x3f,
			                            0x20,
			                            0x03,
			                            0x00,
			                            0x00,
			                            (uint8_t)format,
			                            0x44,
			                            0xac,
			                            0x00,
			                            0x00,
			                            0xf4,
			                            0x01,
			                            0x00,
			                            0x00,
			                            (uint8_t)channels,
			                            (uint8_t)(channels == 2 ? 32 : 16)};
			pcm.insert(pcm.end(), steering, steering + sizeof(steering));
			ok = write(out + "/pcm", "pcm" + std::to_string(channels) + "_" + std::to_string(format), pcm) &&
			     ok;
		}

	if (!ok)
		std::fprintf(stderr, "could not write every seed below %s\n", out.c_str());
	return ok ? 0 : 1;
}
