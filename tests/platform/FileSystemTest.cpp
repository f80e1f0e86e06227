// SPDX-License-Identifier: Zlib
#include "platform/io/IFileList.h"
#include "platform/io/IFileSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tolvanic::IFileFactory;
using tolvanic::IFileReader;
using tv_internal::io::createFileSystem;
using tv_internal::io::createMemoryReadFile;
using tv_internal::io::IFileList;
using tv_internal::io::IFileSystem;

namespace
{

// Serves the names it knows as memory readers named "<tag>:<name>", and counts the requests.
class CNamedFactory : public IFileFactory
{
public:
	CNamedFactory(const char* tag, std::set<std::string> names) : tag(tag), names(std::move(names)) {}

	// Counts the request before looking at the name, so refused and null names count as well. A
	// served name gives a new reader that the caller has to drop.
	IFileReader* createFileReader(const char* filename) override
	{
		++requests;
		if (!filename || !names.count(filename))
			return nullptr;
		// Held in a member so that the text outlives this call; the next served name overwrites
		// it.
		label = tag + ":" + filename;
		// The reader has no content. Tests recognise it by its name and by its size of 0.
		return createMemoryReadFile(nullptr, 0, label.c_str(), false);
	}

	std::string tag;
	std::set<std::string> names;
	std::string label;
	int requests = 0;
};

// A failed assertion returns from this helper only; the calling test goes on.
void writeFile(const std::string& path, const char* text)
{
	FILE* f = fopen(path.c_str(), "wb");
	ASSERT_NE(f, nullptr);
	fputs(text, f);
	fclose(f);
}

// A fresh temporary directory made the working directory; the old one is restored after.
class WorkingDirectoryTest : public ::testing::Test
{
protected:
	// The old directory is saved before chdir, and the file system is created only once the new
	// one is current.
	void SetUp() override
	{
		ASSERT_NE(getcwd(savedCwd, sizeof(savedCwd)), nullptr);
		char pattern[] = "/tmp/tolvanic-fs-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
		ASSERT_EQ(chdir(dir.c_str()), 0);
		fs = createFileSystem();
	}
	void TearDown() override
	{
		// Drops whatever fs points to at the end, so a test that replaces the file system must
		// leave a live one here.
		fs->drop();
		// Leaves the directory before deleting it, because Windows refuses to remove the working
		// directory.
		EXPECT_EQ(chdir(savedCwd), 0);
		std::error_code error;
		std::filesystem::remove_all(dir, error);
		EXPECT_FALSE(error) << error.message();
	}

	char savedCwd[PATH_MAX];
	std::string dir;
	IFileSystem* fs = nullptr;
};

} // namespace

TEST_F(WorkingDirectoryTest, FactoriesFirstAddedFirstThenTheDisk)
{
	writeFile("disk.wav", "disk");
	// The test keeps the reference it gets from new, and the file system takes its own. That is
	// why each factory is still dropped at the end.
	CNamedFactory* first = new CNamedFactory("first", {"both.wav", "first.wav"});
	CNamedFactory* second = new CNamedFactory("second", {"both.wav", "second.wav", "disk.wav"});
	fs->addFileFactory(first);
	// A null factory is ignored and must not keep the one added after it from being asked.
	fs->addFileFactory(nullptr);
	fs->addFileFactory(second);

	struct Case
	{
		const char* name;
		const char* servedAs; // null: no reader at all
	};
	const Case cases[] = {
	    {"both.wav", "first:both.wav"},
	    {"first.wav", "first:first.wav"},
	    {"second.wav", "second:second.wav"},
	    {"disk.wav", "second:disk.wav"}, // a factory wins over the disk
	    {"missing.wav", nullptr},
	};
	for (const Case& c : cases)
	{
		IFileReader* reader = fs->createFileReader(c.name);
		if (!c.servedAs)
		{
			EXPECT_EQ(reader, nullptr) << c.name;
			continue;
		}
		ASSERT_NE(reader, nullptr) << c.name;
		EXPECT_STREQ(reader->getFileName(), c.servedAs);
		reader->drop();
	}
	// The first factory sees all five names. The second sees only what the first refused:
	// second.wav, disk.wav and missing.wav.
	EXPECT_EQ(first->requests, 5);
	EXPECT_EQ(second->requests, 3); // "both.wav" and "first.wav" never reach it
	first->drop();
	second->drop();
}

TEST_F(WorkingDirectoryTest, NameNoFactoryAcceptsComesFromDisk)
{
	writeFile("disk.wav", "0123456789");
	CNamedFactory* factory = new CNamedFactory("mem", {"other.wav"});
	fs->addFileFactory(factory);
	IFileReader* reader = fs->createFileReader("disk.wav");
	ASSERT_NE(reader, nullptr);
	// A reader from the factory would have size 0 and a name starting with "mem:", so size and
	// name together show that the disk served this one.
	EXPECT_EQ(reader->getSize(), 10);
	EXPECT_STREQ(reader->getFileName(), "disk.wav");
	reader->drop();
	factory->drop();
}

TEST_F(WorkingDirectoryTest, HoldsAReferenceToEachFactoryUntilDestroyed)
{
	CNamedFactory* factory = new CNamedFactory("twice", {"x.wav"});
	fs->addFileFactory(factory);
	fs->addFileFactory(factory); // asked twice, held twice
	// One reference from new and one for each of the two additions.
	EXPECT_EQ(factory->getReferenceCount(), 3);
	EXPECT_EQ(fs->createFileReader("y.wav"), nullptr);
	// One lookup asks both entries, so the same factory is counted twice.
	EXPECT_EQ(factory->requests, 2);

	// Destroying the file system gives back both of its references, 3 down to 1. A new one takes
	// its place because TearDown drops fs.
	fs->drop();
	fs = createFileSystem();
	EXPECT_EQ(factory->getReferenceCount(), 1);
	factory->drop();
}

TEST_F(WorkingDirectoryTest, ExistFileAsksOnlyTheDisk)
{
	writeFile("disk.wav", "x");
	mkdir("sub", 0755);
	CNamedFactory* factory = new CNamedFactory("mem", {"virtual.wav"});
	fs->addFileFactory(factory);
	EXPECT_TRUE(fs->existFile("disk.wav"));
	EXPECT_FALSE(fs->existFile("virtual.wav"));
	EXPECT_FALSE(fs->existFile("missing.wav"));
	EXPECT_FALSE(fs->existFile(""));
	EXPECT_FALSE(fs->existFile(nullptr));
	// A directory exists but does not count as a file.
	EXPECT_FALSE(fs->existFile("sub"));
	EXPECT_EQ(factory->requests, 0);
	factory->drop();
}

TEST_F(WorkingDirectoryTest, ChangesTheWorkingDirectoryOnlyWhenItExists)
{
	mkdir("sub", 0755);
	std::string before = fs->getWorkingDirectory();
	char real[PATH_MAX];
	// The working directory is reported with symbolic links resolved, so dir has to be resolved
	// too before the two can be compared.
	ASSERT_NE(realpath(dir.c_str(), real), nullptr);
	EXPECT_EQ(before, real);

	EXPECT_FALSE(fs->changeWorkingDirectoryTo("no-such-dir"));
	EXPECT_FALSE(fs->changeWorkingDirectoryTo(nullptr));
	// Neither failed call may have moved the process.
	EXPECT_EQ(std::string(fs->getWorkingDirectory()), before);

	EXPECT_TRUE(fs->changeWorkingDirectoryTo("sub"));
	// The system's own separator joins the parts (a backslash on Windows).
	const std::string after = fs->getWorkingDirectory();
	// Four more characters: one separator and the three of "sub".
	ASSERT_EQ(after.size(), before.size() + 4) << after;
	EXPECT_EQ(after.substr(0, before.size()), before);
	EXPECT_TRUE(after[before.size()] == '/' || after[before.size()] == '\\') << after;
	EXPECT_EQ(after.substr(before.size() + 1), "sub");
}

TEST_F(WorkingDirectoryTest, FixedAnswersForPathsAndDirectoryCreation)
{
	EXPECT_EQ(fs->getPathName("/a/b.wav").size(), 0u);
	EXPECT_EQ(fs->getFileNameWithoutPath("/a/b.wav").size(), 0u);
	EXPECT_FALSE(fs->createDirectory("made"));
	struct stat info;
	// Checks the disk as well as the return value: no entry of that name was made.
	EXPECT_NE(stat("made", &info), 0);
}

// However deep the directory (beyond what one chdir takes, too): its whole path is reported,
// and it can be entered again by that path.
TEST_F(WorkingDirectoryTest, WorkingDirectoryOfAnyLengthIsReportedAndEnteredWhole)
{
#ifdef _WIN32
	GTEST_SKIP() << "paths longer than PATH_MAX are POSIX paths";
#endif
	// Each level adds 201 characters with its slash. From a 23-character start, 25 levels give 23
	// + 25 * 201 = 5048, the first length over 5000 and beyond the 4096 of PATH_MAX on Linux.
	std::string name(200, 'd');
	std::string deep;
	for (;;)
	{
		// With a null buffer getcwd allocates as much as the path needs, and the caller frees it.
		// A PATH_MAX buffer would be too small for the last levels.
		char* cwd = getcwd(nullptr, 0);
		ASSERT_NE(cwd, nullptr);
		deep = cwd;
		free(cwd);
		if (deep.size() > 5000)
			break;
		// Goes down one short relative name at a time, since the system refuses a path longer than
		// PATH_MAX in a single call.
		ASSERT_EQ(mkdir(name.c_str(), 0755), 0);
		ASSERT_EQ(chdir(name.c_str()), 0);
	}
	EXPECT_EQ(std::string(fs->getWorkingDirectory()), deep);
	// Moves away first, so that the next call has to get back by the full path alone.
	ASSERT_TRUE(fs->changeWorkingDirectoryTo("/"));
	EXPECT_TRUE(fs->changeWorkingDirectoryTo(deep.c_str()));
	EXPECT_EQ(std::string(fs->getWorkingDirectory()), deep);
}

TEST_F(WorkingDirectoryTest, ListsParentThenEntriesInDescendingOrder)
{
	writeFile("b.wav", "b");
	writeFile("a.wav", "a");
	mkdir("c", 0755);
	IFileList* list = fs->createFileList();
	ASSERT_NE(list, nullptr);
	writeFile("d.wav", "later"); // the list is a snapshot

	// ".." comes first by rule, not by sorting: '.' is below the letters, so a purely descending
	// order would put it last. d.wav is absent because it was written after the list was made.
	const std::vector<std::pair<std::string, bool>> expected = {
	    {"..", true}, {"c", true}, {"b.wav", false}, {"a.wav", false}};
	// Has to be fatal, because the loop indexes expected by the list's own count.
	ASSERT_EQ(list->getFileCount(), (int)expected.size());
	for (int i = 0; i < list->getFileCount(); ++i)
	{
		EXPECT_EQ(list->getFileName(i), expected[i].first) << "entry " << i;
		EXPECT_EQ(list->isDirectory(i), expected[i].second) << "entry " << i;
	}
	// Indexes run from 0 to 3, so 4 and -1 are the nearest invalid ones on either side. They give
	// null or false.
	EXPECT_EQ(list->getFileName(list->getFileCount()), nullptr);
	EXPECT_EQ(list->getFileName(-1), nullptr);
	EXPECT_EQ(list->getFullFileName(4), nullptr);
	EXPECT_FALSE(list->isDirectory(4));
	EXPECT_FALSE(list->isDirectory(-1));

	char real[PATH_MAX];
	ASSERT_NE(realpath(dir.c_str(), real), nullptr);
	EXPECT_EQ(std::string(list->getFullFileName(3)), std::string(real) + "/a.wav");
	// Moving elsewhere afterwards changes nothing: the path was taken at creation.
	ASSERT_EQ(chdir("c"), 0);
	EXPECT_EQ(std::string(list->getFullFileName(3)), std::string(real) + "/a.wav");
	EXPECT_EQ(std::string(list->getFullFileName(1)), std::string(real) + "/c");
	list->drop();
}

TEST_F(WorkingDirectoryTest, FullNamesInTheRootHaveOneSlash)
{
#ifdef _WIN32
	GTEST_SKIP() << "the root here is a drive, not the one root of POSIX";
#endif
	ASSERT_TRUE(fs->changeWorkingDirectoryTo("/"));
	IFileList* list = fs->createFileList();
	ASSERT_GT(list->getFileCount(), 1);
	// Entry 0 is "..", so 1 is the first real entry. Joining directory, slash and name without a
	// special case for the root would give two slashes.
	EXPECT_EQ(std::string(list->getFullFileName(1)), std::string("/") + list->getFileName(1));
	list->drop();
}

TEST_F(WorkingDirectoryTest, UnreadableDirectoryListsOnlyTheParent)
{
#ifdef _WIN32
	GTEST_SKIP() << "Windows refuses to remove the working directory";
#endif
	mkdir("gone", 0755);
	ASSERT_EQ(chdir("gone"), 0);
	// Removed by its absolute path while it is still the working directory. On POSIX the process
	// stays in a directory that no longer has a path or entries.
	ASSERT_EQ(rmdir((dir + "/gone").c_str()), 0);
	IFileList* list = fs->createFileList();
	ASSERT_EQ(list->getFileCount(), 1);
	EXPECT_STREQ(list->getFileName(0), "..");
	EXPECT_TRUE(list->isDirectory(0));
	// Even with no path for the working directory, the parent entry still has a full name.
	EXPECT_NE(list->getFullFileName(0), nullptr);
	list->drop();
}
