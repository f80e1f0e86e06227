// SPDX-License-Identifier: Zlib
// The source registry: name order, lookups, additions with their refusals, removals.
#include "tolvanic.h"

#include "TestSoundEngine.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace tolvanic;
using tolvanic_test::StdoutCapture;
using tolvanic_test::TestSoundEngine;

namespace
{

// Counts the files the engine asks for and serves none of them.
class CountingFactory : public IFileFactory
{
public:
	// Returning null tells the engine that this factory cannot serve the file. The name is stored
	// as a std::string copy, so the record does not depend on how long the caller keeps its
	// buffer.
	IFileReader* createFileReader(const char* filename) override
	{
		requested.push_back(filename);
		return 0;
	}
	std::vector<std::string> requested;
};

struct RegistryFixture : ::testing::Test
{
	void SetUp() override
	{
		// Printing to stdout is what makes the messages visible to StdoutCapture; the tests below
		// compare that text exactly.
		engine = new TestSoundEngine(OPTION_PRINT_TO_STDOUT);
		engine->grab(); // the test's own reference; TearDown drops both
	}
	void TearDown() override
	{
		// Two drops match the two references from SetUp, the one from new and the one from grab.
		// With only one drop the engine would outlive its test.
		engine->drop();
		engine->drop();
	}

	// Reads the registry by index from 0 to count - 1, so the result shows the order the registry
	// itself keeps and not an order made here.
	std::vector<std::string> names()
	{
		std::vector<std::string> out;
		for (int i = 0; i < engine->getSoundSourceCount(); ++i)
			out.push_back(engine->getSoundSource(i)->getName());
		return out;
	}

	TestSoundEngine* engine = 0;
	// 64 shorts are 128 bytes, which is what one channel of 64 16-bit frames needs in pcmFormat.
	// As a fixture member the array outlives the engine dropped in TearDown, so a source may point
	// into it for the whole test.
	short pcm[64] = {0};
	SAudioStreamFormat pcmFormat{1, 64, 8000, SAMPLE_FORMAT_S16};
};

} // namespace

TEST_F(RegistryFixture, EnumeratesByNameWhateverTheAddingOrder)
{
	for (const char* name : {"b", "a", "c", "B", "ab", "\xC3\xA9", "a b"})
		ASSERT_NE(engine->addSoundSourceFromFile(name), nullptr) << name;
	// Bytes compare as signed values (0xC3 before every ASCII letter), capitals before small
	// letters, and a prefix before the longer name.
	std::vector<std::string> expected = {"\xC3\xA9", "B", "a", "a b", "ab", "b", "c"};
	// As signed bytes the leading characters are -61 (0xC3), 66, 97, 98 and 99. Among the names
	// starting with "a", the bare "a" ends first, then the space (32) sorts before "b" (98).
	EXPECT_EQ(names(), expected);
	EXPECT_EQ(engine->getSoundSourceCount(), 7);
	// Valid indexes are 0 to 6 here. One step outside either end gives null instead of an element.
	EXPECT_EQ(engine->getSoundSource(-1), nullptr);
	EXPECT_EQ(engine->getSoundSource(7), nullptr);
}

TEST_F(RegistryFixture, LookupRegistersUnknownNamesOnlyWhenAsked)
{
	EXPECT_EQ(engine->getSoundSource("missing.wav", false), nullptr);
	EXPECT_EQ(engine->getSoundSourceCount(), 0);

	// Nothing in this test provides missing.wav, so a source is registered by name alone and the
	// file need not be readable at this point.
	ISoundSource* added = engine->getSoundSource("missing.wav", true);
	ASSERT_NE(added, nullptr);
	EXPECT_STREQ(added->getName(), "missing.wav");
	EXPECT_EQ(engine->getSoundSourceCount(), 1);
	// Once the name is known, the flag makes no difference: both calls return the same object and
	// the count stays at 1.
	EXPECT_EQ(engine->getSoundSource("missing.wav", true), added);
	EXPECT_EQ(engine->getSoundSource("missing.wav", false), added);
	EXPECT_EQ(engine->getSoundSourceCount(), 1);

	// A null name is the empty name.
	ISoundSource* unnamed = engine->getSoundSource(nullptr, true);
	ASSERT_NE(unnamed, nullptr);
	EXPECT_STREQ(unnamed->getName(), "");
	EXPECT_EQ(engine->getSoundSource("", false), unnamed);
}

TEST_F(RegistryFixture, AddingAnExistingNameIsRefusedButOtherCaseIsANewSource)
{
	ISoundSource* first = engine->addSoundSourceFromFile("shot.wav");
	ASSERT_NE(first, nullptr);
	// The alias takes a name in the same registry as ordinary sources, so "bang" is refused below
	// for PCM data and for a second alias alike.
	ISoundSource* alias = engine->addSoundSourceAlias(first, "bang");
	ASSERT_NE(alias, nullptr);

	// Capturing starts after the two successful additions, so the text holds only what the four
	// refusals print, in call order.
	StdoutCapture capture;
	EXPECT_EQ(engine->addSoundSourceFromFile("shot.wav"), nullptr);
	EXPECT_EQ(engine->addSoundSourceFromMemory(pcm, sizeof(pcm), "shot.wav"), nullptr);
	EXPECT_EQ(engine->addSoundSourceFromPCMData(pcm, sizeof(pcm), "bang", pcmFormat), nullptr);
	EXPECT_EQ(engine->addSoundSourceAlias(first, "bang"), nullptr);
	EXPECT_EQ(capture.finish(), "Cannot add sound source, it exists already: shot.wav\n"
	                            "Cannot add sound source, it exists already: shot.wav\n"
	                            "Cannot add sound source, it exists already: bang\n"
	                            "Cannot add sound source, it exists already: bang\n");
	EXPECT_EQ(engine->getSoundSource("shot.wav", false), first);

	// Names are compared with their case, so this is a third entry next to "shot.wav" and "bang".
	ISoundSource* upper = engine->addSoundSourceFromFile("SHOT.WAV");
	ASSERT_NE(upper, nullptr);
	EXPECT_NE(upper, first);
	EXPECT_EQ(engine->getSoundSourceCount(), 3);
}

TEST_F(RegistryFixture, EmptyMemoryIsRefusedBeforeTheNameIsChecked)
{
	// The name is taken on purpose: if the name were checked first, the calls below would print
	// "it exists already" instead of the empty memory message.
	ASSERT_NE(engine->addSoundSourceFromFile("taken"), nullptr);
	StdoutCapture capture;
	EXPECT_EQ(engine->addSoundSourceFromMemory(nullptr, 10, "taken"), nullptr);
	EXPECT_EQ(engine->addSoundSourceFromMemory(pcm, 0, "taken"), nullptr);
	EXPECT_EQ(engine->addSoundSourceFromPCMData(pcm, -1, "new", pcmFormat), nullptr);
	// A null name is printed as an empty one, which leaves the space after the colon directly
	// before the line end.
	EXPECT_EQ(engine->addSoundSourceFromPCMData(nullptr, 8, nullptr, pcmFormat), nullptr);
	EXPECT_EQ(capture.finish(), "Cannot add sound source from empty memory: taken\n"
	                            "Cannot add sound source from empty memory: taken\n"
	                            "Cannot add sound source from empty memory: new\n"
	                            "Cannot add sound source from empty memory: \n");
	EXPECT_EQ(engine->getSoundSourceCount(), 1);
}

TEST_F(RegistryFixture, UnplayablePcmFormatsAreRefused)
{
	// The refused rows each break one rule: channels and rate must be above 0, frames must not be
	// negative, and the sample format must be a known one. The last two rows show what is still
	// accepted: 2 channels of 32 frames fill the same 128 bytes, and zero frames at a rate of 1
	// are allowed.
	struct Case
	{
		SAudioStreamFormat format;
		bool accepted;
	} cases[] = {
	    {{0, 64, 8000, SAMPLE_FORMAT_S16}, false},
	    {{-1, 64, 8000, SAMPLE_FORMAT_S16}, false},
	    {{1, 64, 0, SAMPLE_FORMAT_S16}, false},
	    {{1, 64, -8000, SAMPLE_FORMAT_S16}, false},
	    {{1, -1, 8000, SAMPLE_FORMAT_S16}, false},
	    {{1, 64, 8000, (E_SAMPLE_FORMAT)2}, false},
	    {{1, 64, 8000, SAMPLE_FORMAT_FORCE_32_BIT}, false},
	    {{2, 32, 8000, SAMPLE_FORMAT_S16}, true},
	    {{1, 0, 1, SAMPLE_FORMAT_U8}, true},
	};
	int i = 0;
	for (const Case& c : cases)
	{
		// Each case gets its own name, so a refusal can only come from the format and not from a
		// duplicate name.
		std::string name = "pcm" + std::to_string(i++);
		StdoutCapture capture;
		ISoundSource* source = engine->addSoundSourceFromPCMData(pcm, sizeof(pcm), name.c_str(), c.format);
		// The capture ends before the expectations run, so a failure report from the test
		// framework does not land in the captured text.
		std::string out = capture.finish();
		EXPECT_EQ(source != nullptr, c.accepted) << name;
		EXPECT_EQ(out, c.accepted
		                   ? ""
		                   : "Cannot add sound source from PCM data, unsupported format: " + name + "\n");
	}
	EXPECT_EQ(engine->getSoundSourceCount(), 2);
}

TEST_F(RegistryFixture, AliasNeedsASourceOfThisEngine)
{
	TestSoundEngine* other = new TestSoundEngine(OPTION_PRINT_TO_STDOUT);
	ISoundSource* foreign = other->addSoundSourceFromFile("elsewhere");
	StdoutCapture capture;
	EXPECT_EQ(engine->addSoundSourceAlias(nullptr, "alias"), nullptr);
	EXPECT_EQ(engine->addSoundSourceAlias(foreign, "alias"), nullptr);
	EXPECT_EQ(capture.finish(), "Cannot add sound source alias, no source of this engine given: alias\n"
	                            "Cannot add sound source alias, no source of this engine given: alias\n");
	EXPECT_EQ(engine->getSoundSourceCount(), 0);
	// The other engine is released only after the calls, because foreign must still be a live
	// object when it is offered as the alias target.
	other->drop();
}

TEST_F(RegistryFixture, PreloadOpensTheFileUnlessStreaming)
{
	CountingFactory* factory = new CountingFactory();
	engine->addFileFactory(factory);
	// The engine holds its own reference after addFileFactory, so the test can give up this one
	// and still read factory->requested until TearDown.
	factory->drop();

	StdoutCapture capture;
	// Preload is requested here but the streaming mode overrides it; the next call has a mode that
	// would allow it but does not ask. Neither may touch the file, so the list is still empty
	// afterwards.
	ASSERT_NE(engine->addSoundSourceFromFile("streamed.wav", STREAM_MODE_STREAMING, true), nullptr);
	ASSERT_NE(engine->addSoundSourceFromFile("later.wav", STREAM_MODE_AUTO, false), nullptr);
	EXPECT_TRUE(factory->requested.empty());
	ASSERT_NE(engine->addSoundSourceFromFile("now.wav", STREAM_MODE_AUTO, true), nullptr);
	capture.finish();
	// This must be an ASSERT: on an empty list the access to element 0 below would be out of
	// bounds.
	ASSERT_FALSE(factory->requested.empty());
	EXPECT_EQ(factory->requested[0], "now.wav");
}

TEST_F(RegistryFixture, RemovalByNameAndPointer)
{
	ISoundSource* a = engine->addSoundSourceFromFile("a");
	ISoundSource* b = engine->addSoundSourceFromFile("b");
	engine->addSoundSourceFromFile("c");

	StdoutCapture capture;
	engine->removeSoundSource("missing");
	// The cast selects the pointer overload, since a bare null could also mean a name. A null
	// source is ignored without a message, so the captured text names only "missing".
	engine->removeSoundSource((ISoundSource*)nullptr);
	EXPECT_EQ(capture.finish(), "Cannot find sound source to remove: missing\n");
	EXPECT_EQ(engine->getSoundSourceCount(), 3);

	// A source the application holds outlives its removal, but is no longer found.
	b->grab();
	engine->removeSoundSource("b");
	EXPECT_EQ(engine->getSoundSource("b", false), nullptr);
	EXPECT_STREQ(b->getName(), "b");
	// Removing it again changes nothing: it is not registered any more.
	engine->removeSoundSource(b);
	b->drop();

	// Nobody grabbed this source, so the registry held its reference and the pointer must not be
	// used after this call.
	engine->removeSoundSource(a);
	std::vector<std::string> expected = {"c"};
	EXPECT_EQ(names(), expected);

	engine->removeAllSoundSources();
	EXPECT_EQ(engine->getSoundSourceCount(), 0);
	// The registry works on after being emptied.
	EXPECT_NE(engine->addSoundSourceFromFile("a"), nullptr);
	EXPECT_EQ(engine->getSoundSourceCount(), 1);
}

TEST_F(RegistryFixture, AliasKeepsItsSourceAliveAfterTheSourceIsRemoved)
{
	ISoundSource* base = engine->addSoundSourceFromPCMData(pcm, sizeof(pcm), "base", pcmFormat);
	ISoundSource* alias = engine->addSoundSourceAlias(base, "alias");
	ASSERT_NE(alias, nullptr);
	// The registry lets go of the base, but the alias still holds a reference. The rate read below
	// is the 8000 of the removed base, handed through by the alias; base itself is not used again.
	engine->removeSoundSource(base);
	EXPECT_EQ(engine->getSoundSourceCount(), 1);
	EXPECT_EQ(alias->getAudioFormat().sampleRate, 8000);
}

// Random additions and removals, checked after each against a model in name order: every
// index (walked forwards, backwards and by jumps), every lookup, and the count.
TEST_F(RegistryFixture, StaysInNameOrderThroughRandomAdditionsAndRemovals)
{
	// std::string compares its characters as unsigned, which would put 0xC3 after every ASCII
	// letter. This comparison makes it -61 and so matches the registry's order.
	auto signedLess = [](const std::string& a, const std::string& b)
	{
		return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
		                                    [](char x, char y) { return (signed char)x < (signed char)y; });
	};
	std::set<std::string, decltype(signedLess)> model(signedLess);
	// The fixed seed gives the same sequence on each run, so a failing step number can be
	// reproduced.
	std::mt19937 random(99);
	// Up to three of these parts make a name, and different picks can give the same one ("a" then
	// "b" equals "ab"). The small set makes repeated additions and removals of absent names
	// likely.
	const char* const parts[] = {"a", "b", "ab", "\xC3\xA9", "B", " "};
	StdoutCapture capture;
	for (int step = 0; step < 400; ++step)
	{
		std::string name;
		for (int n = 1 + (int)(random() % 3); n > 0; --n)
			name += parts[random() % 6];
		if (random() % 3 == 0)
		{
			engine->removeSoundSource(name.c_str());
			// Erasing an absent name leaves the model unchanged, as removing an unknown source
			// leaves the registry unchanged. The insertion below likewise ignores a name that is
			// already there, like the refused addition.
			model.erase(name);
		}
		else
		{
			engine->addSoundSourceFromFile(name.c_str());
			model.insert(name);
		}
		ASSERT_EQ(engine->getSoundSourceCount(), (int)model.size());
		const std::vector<std::string> inOrder(model.begin(), model.end());
		const int count = (int)inOrder.size();
		std::vector<int> indexes;
		for (int i = 0; i < count; ++i)
			indexes.push_back(i);
		for (int i = count - 1; i >= 0; --i)
			indexes.push_back(i);
		// The check on count comes before the modulo in the body, which would divide by zero while
		// the registry is empty.
		for (int i = 0; i < 5 && count > 0; ++i)
			indexes.push_back((int)(random() % count));
		for (int i : indexes)
			ASSERT_EQ(engine->getSoundSource(i)->getName(), inOrder[i]) << "step " << step << " index " << i;
		for (const std::string& n : inOrder)
			ASSERT_NE(engine->getSoundSource(n.c_str(), false), nullptr) << n;
	}
	capture.finish();
}
