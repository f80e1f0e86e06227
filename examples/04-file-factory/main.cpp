// SPDX-License-Identifier: Zlib
// Sounds served from one pack file through an application file factory, as a game keeps
// its assets in an archive. The pack holds two WAV files under names that exist nowhere on
// disk; one is decoded into memory, the other streamed from the pack while it plays.
// Usage: example-04-file-factory [ALSA-PCM]
#include <tolvanic/tolvanic.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace tolvanic;

namespace
{

// The pack: "TPAK", the entry count, per entry a 56-byte name, offset and size (32-bit, in
// the machine's byte order: the pack is made and read here), then the files in a row.
const size_t NameBytes = 56;
struct PackEntry
{
	std::string name;
	uint32_t offset;
	uint32_t size;
};

// A reader over one entry of the pack, with a file handle of its own: the engine may read a
// streamed sound on its update thread while the application opens another.
class PackEntryReader : public IFileReader
{
public:
	PackEntryReader(FILE* pack, const PackEntry& entry) : pack(pack), entry(entry) {}
	~PackEntryReader() override { std::fclose(pack); }

	int read(void* buffer, unsigned int sizeToRead) override
	{
		const uint32_t left = entry.size - position;
		const uint32_t count = sizeToRead < left ? sizeToRead : left;
		if (count == 0 || std::fseek(pack, (long)(entry.offset + position), SEEK_SET) != 0)
			return 0;
		const size_t got = std::fread(buffer, 1, count, pack);
		position += (uint32_t)got;
		return (int)got;
	}
	bool seek(int finalPos, bool relativeMovement) override
	{
		const long long target = relativeMovement ? (long long)position + finalPos : finalPos;
		if (target < 0 || target > (long long)entry.size)
			return false;
		position = (uint32_t)target;
		return true;
	}
	int getSize() override { return (int)entry.size; }
	int getPos() override { return (int)position; }
	const char* getFileName() override { return entry.name.c_str(); }

private:
	FILE* pack; // owned
	PackEntry entry;
	uint32_t position = 0;
};

// Answers for the names in the pack and leaves every other name to the disk.
class PackFileFactory : public IFileFactory
{
public:
	bool open(const char* packPath)
	{
		path = packPath;
		FILE* pack = std::fopen(packPath, "rb");
		if (!pack)
			return false;
		char magic[4];
		uint32_t count = 0;
		bool ok = std::fread(magic, 4, 1, pack) == 1 && std::memcmp(magic, "TPAK", 4) == 0 &&
		          std::fread(&count, 4, 1, pack) == 1;
		for (uint32_t i = 0; ok && i < count; ++i)
		{
			char name[NameBytes + 1] = {0};
			PackEntry entry;
			ok = std::fread(name, NameBytes, 1, pack) == 1 && std::fread(&entry.offset, 4, 1, pack) == 1 &&
			     std::fread(&entry.size, 4, 1, pack) == 1;
			entry.name = name;
			entries.push_back(entry);
		}
		std::fclose(pack);
		return ok;
	}

	IFileReader* createFileReader(const char* filename) override
	{
		for (const PackEntry& entry : entries)
			if (entry.name == filename)
			{
				FILE* pack = std::fopen(path.c_str(), "rb");
				return pack ? new PackEntryReader(pack, entry) : 0;
			}
		return 0;
	}

private:
	std::string path;
	std::vector<PackEntry> entries;
};

std::vector<unsigned char> wavImage(double frequency, double seconds)
{
	const int rate = 22050;
	std::vector<int16_t> samples((size_t)(seconds * rate));
	for (size_t i = 0; i < samples.size(); ++i)
		samples[i] = (int16_t)(8000 * std::sin(2 * 3.14159265358979 * frequency * (double)i / rate));
	const uint32_t dataBytes = (uint32_t)samples.size() * 2;
	const uint32_t
	    header[] = {0x46464952u,     36 + dataBytes, 0x45564157u,        0x20746d66u,      16,
	                1u | (1u << 16), (uint32_t)rate, (uint32_t)rate * 2, 2u | (16u << 16), 0x61746164u,
	                dataBytes}; // WAV fields are little-endian, like this machine
	std::vector<unsigned char> image(sizeof(header) + dataBytes);
	std::memcpy(image.data(), header, sizeof(header));
	std::memcpy(image.data() + sizeof(header), samples.data(), dataBytes);
	return image;
}

bool writePack(const char* path, const std::vector<std::string>& names,
               const std::vector<std::vector<unsigned char>>& files)
{
	FILE* pack = std::fopen(path, "wb");
	if (!pack)
		return false;
	const uint32_t count = (uint32_t)names.size();
	bool ok = std::fwrite("TPAK", 4, 1, pack) == 1 && std::fwrite(&count, 4, 1, pack) == 1;
	uint32_t offset = 8 + count * (uint32_t)(NameBytes + 8);
	for (size_t i = 0; i < names.size(); ++i)
	{
		char name[NameBytes] = {0};
		std::strncpy(name, names[i].c_str(), NameBytes - 1);
		const uint32_t size = (uint32_t)files[i].size();
		ok = ok && std::fwrite(name, NameBytes, 1, pack) == 1 && std::fwrite(&offset, 4, 1, pack) == 1 &&
		     std::fwrite(&size, 4, 1, pack) == 1;
		offset += size;
	}
	for (const std::vector<unsigned char>& file : files)
		ok = ok && std::fwrite(file.data(), 1, file.size(), pack) == file.size();
	return std::fclose(pack) == 0 && ok;
}

bool playToEnd(ISoundEngine* engine, const char* name, E_STREAM_MODE mode)
{
	ISound* sound = engine->play2D(name, false, false, true, mode);
	if (!sound)
		return false;
	std::printf("  %s (%s), %d ms\n", name,
	            sound->getSoundSource()->getStreamMode() == STREAM_MODE_STREAMING ? "streamed" : "decoded",
	            sound->getPlayLength());
	while (!sound->isFinished())
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	sound->drop();
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	if (!writePack("sounds.pak", {"sounds/low.wav", "sounds/high.wav"},
	               {wavImage(330, 0.4), wavImage(990, 0.4)}))
		return 1;

	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED | OPTION_PRINT_TO_STDOUT,
	                                            argc > 1 ? argv[1] : 0);
	if (!engine)
	{
		std::printf("\nCould not open the audio output (without a sound card, pass: null)\n");
		return 1;
	}

	// The engine grabs the factory; our own reference goes right away.
	PackFileFactory* factory = new PackFileFactory;
	if (!factory->open("sounds.pak"))
	{
		factory->drop();
		engine->drop();
		return 1;
	}
	engine->addFileFactory(factory);
	factory->drop();

	std::printf("Playing from sounds.pak:\n");
	const bool ok = playToEnd(engine, "sounds/low.wav", STREAM_MODE_NO_STREAMING) &&
	                playToEnd(engine, "sounds/high.wav", STREAM_MODE_STREAMING);
	engine->drop();
	return ok ? 0 : 1;
}
