// SPDX-License-Identifier: Zlib
#include "platform/io/CMemoryReadFile.h"
#include "platform/io/IFileList.h"
#include "platform/io/IFileSystem.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include <unistd.h>

using tolvanic::IFileReader;
using tv_internal::io::createMemoryReadFile;
using tv_internal::io::createReadFile;

namespace
{

// Each byte is the digit of its own offset, so the text a read returns shows where it started:
// "789" can only come from offset 7.
const unsigned char TenBytes[10] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};

// A 10-byte file in a fresh temporary directory, removed afterwards.
class DiskFileTest : public ::testing::Test
{
protected:
	// A fatal assertion here makes GoogleTest skip the test body, but TearDown still runs.
	void SetUp() override
	{
		// mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array
		// and not a pointer to a literal.
		char pattern[] = "/tmp/tolvanic-reader-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
		path = dir + "/ten.bin";
		FILE* f = fopen(path.c_str(), "wb");
		ASSERT_NE(f, nullptr);
		fwrite(TenBytes, 1, sizeof(TenBytes), f);
		fclose(f);
	}
	void TearDown() override
	{
		// rmdir removes only an empty directory, so the file goes first. A test that creates
		// anything else in dir has to delete it itself.
		unlink(path.c_str());
		rmdir(dir.c_str());
	}

	std::string dir;
	std::string path;
};

} // namespace

TEST(MemoryReadFile, ReadsAndSeeksOnlyWithinTheBlock)
{
	unsigned char block[10];
	memcpy(block, TenBytes, sizeof(block));
	// The last argument leaves ownership with the caller. The block is on the stack, so the reader
	// must not free it.
	IFileReader* reader = createMemoryReadFile(block, 10, "block.wav", false);
	ASSERT_NE(reader, nullptr);
	EXPECT_EQ(reader->getSize(), 10);
	EXPECT_STREQ(reader->getFileName(), "block.wav");

	// Bytes past each read stay untouched, so an over-read shows in the guard bytes.
	unsigned char out[8];
	memset(out, 0xAA, sizeof(out));
	EXPECT_EQ(reader->read(out, 4), 4);
	EXPECT_EQ(memcmp(out, "0123", 4), 0);
	EXPECT_EQ(reader->read(out, 4), 4);
	EXPECT_EQ(memcmp(out, "4567", 4), 0);
	memset(out, 0xAA, sizeof(out));
	// Eight of the ten bytes are consumed, so a request for four gets the last two and leaves
	// out[2] at its guard value.
	EXPECT_EQ(reader->read(out, 4), 2);
	EXPECT_EQ(memcmp(out, "89", 2), 0);
	EXPECT_EQ(out[2], 0xAA);
	EXPECT_EQ(reader->getPos(), 10);
	EXPECT_EQ(reader->read(out, 4), 0);
	// In 32 bits 10 + 0xFFFFFFFF wraps to 9, so a bounds check that adds position and size would
	// take this request for one that fits.
	EXPECT_EQ(reader->read(out, 0xFFFFFFFFu), 0);

	struct Step
	{
		int finalPos;
		bool relative;
		bool accepted;
		int posAfter;
	};
	// The steps share one reader, so each starts at the posAfter of the row before, and a refused
	// seek must not move it. From 10, -3 gives 7; -8 would give -1 and is refused; 3 returns to
	// 10, the end itself, which is still a valid position; 1 more is not. The last two rows try
	// the extreme int offsets from position 0.
	const Step steps[] = {
	    {10, false, true, 10},
	    {11, false, false, 10},
	    {-3, true, true, 7},
	    {-8, true, false, 7},
	    {3, true, true, 10},
	    {1, true, false, 10},
	    {-11, true, false, 10},
	    {0, false, true, 0},
	    {-1, false, false, 0},
	    {0x7FFFFFFF, true, false, 0},
	    {(int)0x80000000, true, false, 0},
	};
	for (const Step& s : steps)
	{
		EXPECT_EQ(reader->seek(s.finalPos, s.relative), s.accepted)
		    << "seek(" << s.finalPos << ", " << s.relative << ")";
		EXPECT_EQ(reader->getPos(), s.posAfter) << "after seek(" << s.finalPos << ", " << s.relative << ")";
	}

	// A huge request from the middle copies only what is left.
	ASSERT_TRUE(reader->seek(7, false));
	// 7 + 0xFFFFFFFF would wrap to 6. The count has to be cut to the three bytes left, which also
	// keeps the copy inside the 8-byte buffer.
	EXPECT_EQ(reader->read(out, 0xFFFFFFFFu), 3);
	EXPECT_EQ(memcmp(out, "789", 3), 0);
	reader->drop();
}

TEST(MemoryReadFile, EmptyOrNegativeBlockReadsNothing)
{
	unsigned char out[4];
	unsigned char byte = 1;
	// A negative size counts as zero, so even the valid byte behind the pointer is out of reach
	// and position 1 already lies past the end.
	IFileReader* negative = createMemoryReadFile(&byte, -5, "neg", false);
	EXPECT_EQ(negative->getSize(), 0);
	EXPECT_EQ(negative->read(out, 4), 0);
	EXPECT_FALSE(negative->seek(1, false));
	negative->drop();

	// A null block reads as empty despite the stated size of 100, and dropping a reader that was
	// told to own it must work too.
	IFileReader* missing = createMemoryReadFile(nullptr, 100, "null", true);
	EXPECT_EQ(missing->read(out, 4), 0);
	missing->drop();
}

TEST(MemoryReadFile, ReleasesTheBlockOnlyWhenItOwnsIt)
{
	// Under the address sanitizer a leak or a double release fails this test.
	unsigned char* owned = new unsigned char[16];
	IFileReader* owning = createMemoryReadFile(owned, 16, "owned", true);
	// This gives up the only reference, which destroys the reader and the block with it, so the
	// test must not delete owned itself.
	owning->drop();

	unsigned char* kept = new unsigned char[16];
	memset(kept, 0x5A, 16);
	IFileReader* borrowing = createMemoryReadFile(kept, 16, "kept", false);
	borrowing->drop();
	EXPECT_EQ(kept[15], 0x5A);
	delete[] kept;
}

TEST_F(DiskFileTest, ReadsTheFileAndAcceptsSeeksPastTheEnd)
{
	IFileReader* reader = createReadFile(path.c_str());
	ASSERT_NE(reader, nullptr);
	EXPECT_EQ(reader->getSize(), 10);
	EXPECT_EQ(reader->getPos(), 0);
	EXPECT_STREQ(reader->getFileName(), path.c_str());

	unsigned char out[64];
	EXPECT_EQ(reader->read(out, 4), 4);
	EXPECT_EQ(memcmp(out, "0123", 4), 0);
	// Relative to position 4, so the next read starts at 6.
	EXPECT_TRUE(reader->seek(2, true));
	EXPECT_EQ(reader->getPos(), 6);
	// A request far larger than the file (and the buffer) stops at the end of the file.
	EXPECT_EQ(reader->read(out, 0xFFFFFFFFu), 4);
	EXPECT_EQ(memcmp(out, "6789", 4), 0);
	EXPECT_EQ(reader->read(out, 4), 0);

	// Unlike the memory reader, which refuses position 11 of 10, the disk reader moves past the
	// end; reads there return 0.
	EXPECT_TRUE(reader->seek(20, false));
	EXPECT_EQ(reader->getPos(), 20);
	EXPECT_EQ(reader->read(out, 4), 0);

	EXPECT_FALSE(reader->seek(-1, false));
	EXPECT_EQ(reader->getPos(), 20);
	// 20 - 19 = 1, so reading '1' proves that the position past the end was really kept.
	EXPECT_TRUE(reader->seek(-19, true));
	EXPECT_EQ(reader->read(out, 1), 1);
	EXPECT_EQ(out[0], '1');
	reader->drop();
}

#ifndef _WIN32
// A named pipe with no writer held the open for ever; a directory or a character device is
// no sound file either. Each is refused at once, with a line that names it.
TEST_F(DiskFileTest, OpensOnlyRegularFilesAndSaysWhyOthersAreRefused)
{
	// Set up before the first open, since an open that waits for a writer would otherwise hang the
	// whole test run.
	tolvanic_test::Watchdog watchdog(std::chrono::seconds(60), "opening a named pipe");
	const std::string pipe = dir + "/pipe.wav";
	ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
	const std::string refused[] = {pipe, dir, "/dev/null"};
	tolvanic_test::ScopedLogger logger;
	for (const std::string& name : refused)
	{
		// A new capture for each name, so the comparison with the full text also catches an extra
		// or repeated message.
		tolvanic_test::StdoutCapture capture;
		EXPECT_EQ(createReadFile(name.c_str()), nullptr) << name;
		EXPECT_EQ(capture.finish(),
		          "Cannot read file, it is not a regular file or block device: " + name + "\n");
	}
	// TearDown knows only about ten.bin, and its rmdir would fail with the pipe still there.
	unlink(pipe.c_str());

	IFileReader* regular = createReadFile(path.c_str());
	ASSERT_NE(regular, nullptr);
	unsigned char out[10];
	EXPECT_EQ(regular->read(out, 10), 10) << "reads block as before";
	regular->drop();
}
#endif

TEST_F(DiskFileTest, GivesNoReaderForWhatCannotBeOpened)
{
	EXPECT_EQ(createReadFile(nullptr), nullptr);
	EXPECT_EQ(createReadFile(""), nullptr);
	EXPECT_EQ(createReadFile((dir + "/missing.wav").c_str()), nullptr);
	EXPECT_EQ(createReadFile(dir.c_str()), nullptr) << "a directory is not a file";
}

// Names are UTF-8 on every platform: a file whose name the system's code page may not spell
// opens, reads and is listed under that name.
TEST_F(DiskFileTest, AFileWithANonAsciiUtf8NameOpensAndIsListed)
{
	// A hex escape runs on until a character that is not a hex digit. Here 'n', '-' and '.' end
	// the three runs; a letter from a to f in their place would be swallowed.
	const std::string name = "Kl\xc3\xa4nge-\xe9\x9f\xb3.bin";
	const std::string utf8Path = dir + "/" + name;
	{
		// The inner block closes the stream, so the bytes are written out before the reader opens
		// the file.
		std::ofstream out(std::filesystem::u8path(utf8Path), std::ios::binary);
		out.write(reinterpret_cast<const char*>(TenBytes), sizeof(TenBytes));
	}
	IFileReader* reader = createReadFile(utf8Path.c_str());
	ASSERT_NE(reader, nullptr) << "opening a UTF-8 name";
	EXPECT_EQ(reader->getSize(), 10);
	char bytes[10] = {};
	EXPECT_EQ(reader->read(bytes, 10), 10);
	EXPECT_EQ(std::memcmp(bytes, TenBytes, 10), 0);
	reader->drop();

	tv_internal::io::IFileSystem* fs = tv_internal::io::createFileSystem();
	// The working directory belongs to the whole process, so it is saved here and restored before
	// the test ends.
	const std::string before = fs->getWorkingDirectory();
	ASSERT_TRUE(fs->changeWorkingDirectoryTo(dir.c_str()));
	tv_internal::io::IFileList* list = fs->createFileList();
	bool listed = false;
	// The list also holds other entries, such as ten.bin, so the name is searched for instead of
	// expected at a fixed index.
	for (int i = 0; i < list->getFileCount(); ++i)
		listed = listed || name == list->getFileName(i);
	EXPECT_TRUE(listed) << "the list names the file in UTF-8";
	EXPECT_TRUE(fs->existFile(name.c_str()));
	list->drop();
	EXPECT_TRUE(fs->changeWorkingDirectoryTo(before.c_str()));
	fs->drop();
	std::error_code error;
	// Leaves the directory empty for the rmdir in TearDown. The overload with an error code
	// reports failure without throwing.
	std::filesystem::remove(std::filesystem::u8path(utf8Path), error);
}
