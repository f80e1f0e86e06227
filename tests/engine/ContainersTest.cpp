// SPDX-License-Identifier: Zlib
// The library's own containers: string growth and ordering, array growth, sorting and
// search, erasing from arrays and lists.
#include "tolArray.h"
#include "tolHeapsort.h"
#include "tolList.h"
#include "tolString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using tolvanic::array;
using tolvanic::list;
using tolvanic::stringc;

namespace
{

// Checks the exact observable state of stringc, array and list: text, used and allocated counts,
// the sorted flag, and the links in both directions. Many tests are tables whose rows run in a
// loop, each on a freshly built container, so that one row cannot affect the next. The small
// helpers turn containers into std::vector and back, which lets one expectation compare a whole
// sequence. A string row holds a build step to run on an empty string and the state expected
// afterwards, with the terminating zero included in both counts.
struct StringCase
{
	const char* what;
	std::function<void(stringc&)> build;
	const char* text;
	unsigned int used;
	unsigned int allocated;
};

std::vector<int> contents(const array<int>& a)
{
	std::vector<int> out;
	for (unsigned int i = 0; i < a.size(); ++i)
		out.push_back(a[i]);
	return out;
}

// Pushes one value at a time, so a non-empty result is flagged unsorted even when its values
// ascend, and its capacity follows the growth rule: three values fill a capacity of 3.
array<int> makeArray(const std::vector<int>& values)
{
	array<int> a;
	for (int v : values)
		a.push_back(v);
	return a;
}

std::vector<int> forward(list<int>& l)
{
	std::vector<int> out;
	for (list<int>::iterator it = l.begin(); it != l.end(); ++it)
		out.push_back(*it);
	return out;
}

// Relies on a step back from the first node giving the same position as end(); that is what stops
// the loop.
std::vector<int> backward(list<int>& l)
{
	std::vector<int> out;
	for (list<int>::iterator it = l.getLast(); it != l.end(); --it)
		out.push_back(*it);
	return out;
}

} // namespace

TEST(String, ConstructionAssignmentAndAppendGiveExactSizes)
{
	// "abc" needs 4 places, three characters and the terminator. In the wide row 0x0141 is cut to
	// 0x41, 'A', and 0x1262 to 0x62, 'b'.
	const StringCase cases[] = {
	    {"default", [](stringc&) {}, "", 1, 1},
	    {"from text", [](stringc& s) { s = "abc"; }, "abc", 4, 4},
	    {"null keeps the storage",
	     [](stringc& s)
	     {
		     s = "abc";
		     // Null empties the text but keeps the block: used falls to 1 while the 4 places made
		     // for "abc" stay allocated.
		     s = (const char*)0;
	     },
	     "", 1, 4},
	    {"wide keeps the low 8 bits", [](stringc& s) { s = L"h\x0141\x1262"; }, "hAb", 4, 4},
	    {"own storage unchanged",
	     [](stringc& s)
	     {
		     s = "xyz";
		     s = s.c_str();
	     },
	     "xyz", 4, 4},
	    {"tail of own storage",
	     [](stringc& s)
	     {
		     s = "xyz";
		     // The source points into the string's own block. Allocated drops from 4 to 3, so the
		     // block is replaced, and the tail has to be copied before the old one goes.
		     s = s.c_str() + 1;
	     },
	     "yz", 3, 3},
	    {"self assignment",
	     [](stringc& s)
	     {
		     s = "xyz";
		     s = static_cast<const stringc&>(s);
	     },
	     "xyz", 4, 4},
	    {"append grows exactly",
	     [](stringc& s)
	     {
		     s = "a";
		     s.append("b");
	     },
	     "ab", 3, 3},
	    {"append string",
	     [](stringc& s)
	     {
		     s = "ab";
		     // "ab" uses 3 places and "cde" 4, but the joined text needs only one terminator: 3 +
		     // 4 - 1 = 6.
		     s.append(stringc("cde"));
	     },
	     "abcde", 6, 6},
	    {"append itself",
	     [](stringc& s)
	     {
		     s = "ab";
		     // Source and target are one object, so the growth from 3 to 5 must not lose the text
		     // still being read.
		     s.append(s);
	     },
	     "abab", 5, 5},
	    {"append null",
	     [](stringc& s)
	     {
		     s = "ab";
		     s.append((const char*)0);
	     },
	     "ab", 3, 3},
	    {"append character",
	     [](stringc& s)
	     {
		     s = "ab";
		     s.append('c');
	     },
	     "abc", 4, 4},
	    {"append fitting keeps capacity",
	     [](stringc& s)
	     {
		     s = "abcdef";
		     // Emptying leaves capacity 7 with 1 place used; two more characters fit, so used
		     // becomes 3 and nothing is reallocated.
		     s = (const char*)0, s += "xy";
	     },
	     "xy", 3, 7},
	    {"append number",
	     [](stringc& s)
	     {
		     s = "ab";
		     s += -5;
	     },
	     "ab-5", 5, 5},
	    {"append to empty", [](stringc& s) { s += "xyz"; }, "xyz", 4, 4},
	};
	for (const StringCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		stringc s;
		c.build(s);
		EXPECT_STREQ(c.text, s.c_str());
		EXPECT_EQ(c.used, s.getUsed());
		EXPECT_EQ(c.allocated, s.capacity());
		// size() leaves the terminator out and is therefore one less than getUsed().
		EXPECT_EQ(std::strlen(c.text), s.size());
	}
}

TEST(String, FromIntGivesDecimalTextIncludingTheMostNegativeValue)
{
	// INT_MIN is the edge case: its magnitude, 2147483648, does not fit an int, so a conversion
	// that merely negated the value would overflow.
	const struct
	{
		int value;
		const char* text;
	} cases[] = {
	    {0, "0"},
	    {7, "7"},
	    {-1, "-1"},
	    {1234567, "1234567"},
	    {INT_MAX, "2147483647"},
	    {INT_MIN, "-2147483648"},
	};
	for (const auto& c : cases)
	{
		stringc s(c.value);
		EXPECT_STREQ(c.text, s.c_str()) << c.value;
		EXPECT_EQ(std::strlen(c.text) + 1, s.getUsed()) << c.value;
	}
}

TEST(String, OrdersBytewiseCaseSensitiveWithShorterFirst)
{
	// "\x80" comes before "A" because the bytes compare as signed char, -128 against 65. "ab\xff"
	// still follows "ab", although 0xff is -1 and below the terminator's 0: once the common part
	// is equal, length decides.
	const struct
	{
		const char* a;
		const char* b;
		bool aLess;
		bool bLess;
	} cases[] = {
	    {"abc", "abd", true, false},    {"ab", "abc", true, false}, {"Zebra", "apple", true, false},
	    {"same", "same", false, false}, {"", "a", true, false},     {"", "", false, false},
	    {"A", "a", true, false},        {"\x80", "A", true, false}, {"ab\xff", "ab", false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
		stringc a(c.a), b(c.b);
		EXPECT_EQ(c.aLess, a < b);
		EXPECT_EQ(c.bLess, b < a);
		// Two strings are equal exactly when neither is less than the other, so the table needs no
		// column for it.
		bool equal = !c.aLess && !c.bLess;
		EXPECT_EQ(equal, a == b);
		EXPECT_EQ(equal, a == c.b);
		EXPECT_EQ(!equal, a != b);
	}
}

TEST(String, FindsFirstOccurrenceAndLowersAsciiOnly)
{
	// An empty needle is not found, unlike in std::string, and neither is one longer than the
	// text. Overlapping matches give the first: "aa" in "aaa" is at 0.
	const struct
	{
		const char* text;
		const char* needle;
		int index;
	} cases[] = {
	    {"sound.wav", ".wav", 5}, {"aaa", "aa", 0}, {"abc", "abcd", -1}, {"abc", "", -1}, {"", "a", -1},
	    {"abcabc", "ca", 2},      {"abc", "c", 2},
	};
	for (const auto& c : cases)
		EXPECT_EQ(c.index, stringc(c.text).find(c.needle)) << c.text << " / " << c.needle;

	stringc s("MiXeD 1.WAV \xC4");
	s.make_lower();
	EXPECT_STREQ("mixed 1.wav \xC4", s.c_str());
}

TEST(Array, GrowsToTwiceThePreviousSizePlusOneAndClearsSortedOnPush)
{
	// A push into a full array grows it to 2 * size + 1, so the steps are 0, 1, 3, 7, 15: the
	// eighth push finds 7 places full and makes 15.
	const unsigned int expectedCapacity[] = {1, 3, 3, 7, 7, 7, 7, 15, 15};
	array<stringc> a;
	EXPECT_TRUE(a.sorted());
	for (unsigned int i = 0; i < sizeof(expectedCapacity) / sizeof(expectedCapacity[0]); ++i)
	{
		a.push_back(stringc((int)i));
		EXPECT_EQ(i + 1, a.size());
		EXPECT_EQ(expectedCapacity[i], a.allocated_size()) << "after push " << i + 1;
		EXPECT_FALSE(a.sorted());
	}
	for (unsigned int i = 0; i < a.size(); ++i)
		EXPECT_STREQ(stringc((int)i).c_str(), a[i].c_str());
}

TEST(Array, PushBackOfItsOwnElementSurvivesTheGrowth)
{
	array<stringc> a;
	a.push_back("first");
	a.push_back("second");
	a.push_back("third");
	// The array must be full here, or the next push would not reallocate and the test would prove
	// nothing.
	ASSERT_EQ(3u, a.allocated_size());
	a.push_back(a[0]); // a[0] lives in the storage that the growth frees
	ASSERT_EQ(4u, a.size());
	EXPECT_STREQ("first", a[3].c_str());
}

TEST(Array, HeapsortAgreesWithStdSortOnEveryPermutation)
{
	// Starts in ascending order because next_permutation stops after the last ordering. The
	// repeated 1 leaves 7! / 2 = 2520 distinct orderings.
	std::vector<int> values = {1, 1, 2, 3, 4, 5, 9};
	do
	{
		std::vector<int> sorted = values;
		tolvanic::heapsort(sorted.data(), (int)sorted.size());
		ASSERT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
		std::vector<int> expected = values;
		std::sort(expected.begin(), expected.end());
		ASSERT_EQ(expected, sorted);
	} while (std::next_permutation(values.begin(), values.end()));

	// Covers sizes 0 and 1, where there is nothing to sort, and heaps whose last parent has one
	// child as well as two.
	for (int size = 0; size <= 20; ++size)
	{
		std::vector<int> descending;
		for (int i = size; i > 0; --i)
			descending.push_back(i);
		tolvanic::heapsort(descending.data(), size);
		EXPECT_TRUE(std::is_sorted(descending.begin(), descending.end())) << size;
	}
}

TEST(Array, BinarySearchSortsFirstWhenNeeded)
{
	// A single element is searched without sorting, so its flag stays false; with two or more the
	// array is sorted first and remains so, whether or not the key is found.
	const struct
	{
		std::vector<int> values;
		int key;
		bool found;
		bool sortedAfter;
	} cases[] = {
	    {{3, 1, 2}, 3, true, true},
	    {{3, 1, 2}, 1, true, true},
	    {{3, 1, 2}, 4, false, true},
	    {{3, 1, 2}, 0, false, true},
	    {{5}, 5, true, false},
	    {{5}, 4, false, false},
	    {{9, 7, 5, 3, 1, 8, 6, 4, 2, 0}, 6, true, true},
	    {{2, 2, 2, 1}, 2, true, true},
	    {{10, 20, 30, 40}, 25, false, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(::testing::PrintToString(c.values) + " key " + std::to_string(c.key));
		array<int> a = makeArray(c.values);
		int index = a.binary_search(c.key);
		EXPECT_EQ(c.sortedAfter, a.sorted());
		if (c.found)
		{
			ASSERT_GE(index, 0);
			// Compares the value and not the index, since duplicates allow several answers: {2, 2,
			// 2, 1} sorts to 1, 2, 2, 2, where 1, 2 and 3 all fit.
			EXPECT_EQ(c.key, a[(unsigned int)index]);
		}
		else
		{
			EXPECT_EQ(-1, index);
		}
		std::vector<int> got = contents(a);
		if (c.sortedAfter)
		{
			EXPECT_TRUE(std::is_sorted(got.begin(), got.end()));
		}
	}
}

TEST(Array, BinarySearchOnEmptyArrayReturnsMinusOneWithoutSorting)
{
	array<int> a;
	EXPECT_EQ(-1, a.binary_search(1));
	// Pushing and erasing leaves an empty array that is still flagged unsorted, which shows that
	// the search returns before it would sort.
	a.push_back(2);
	a.push_back(1);
	a.erase(0);
	a.erase(0);
	ASSERT_FALSE(a.sorted());
	EXPECT_EQ(-1, a.binary_search(1));
	EXPECT_FALSE(a.sorted());
}

TEST(Array, EraseMovesLaterElementsDownInOrder)
{
	const struct
	{
		unsigned int index;
		std::vector<std::string> left;
	} cases[] = {
	    {0, {"b", "c"}},
	    {1, {"a", "c"}},
	    {2, {"a", "b"}},
	    {3, {"a", "b", "c"}}, // past the end: nothing happens
	};
	for (const auto& c : cases)
	{
		array<stringc> a;
		a.push_back("a");
		a.push_back("b");
		a.push_back("c");
		a.erase(c.index);
		std::vector<std::string> got;
		for (unsigned int i = 0; i < a.size(); ++i)
			got.push_back(a[i].c_str());
		EXPECT_EQ(c.left, got) << "erase " << c.index;
	}
}

TEST(Array, InsertPlacesElementAndKeepsTheRestInOrder)
{
	const struct
	{
		unsigned int index;
		std::vector<int> result;
	} cases[] = {
	    {0, {9, 1, 2, 3}}, {1, {1, 9, 2, 3}}, {3, {1, 2, 3, 9}}, {4, {1, 2, 3}}, // past the end: refused
	};
	for (const auto& c : cases)
	{
		array<int> a = makeArray({1, 2, 3}); // full: the insert has to grow
		a.insert(9, c.index);
		EXPECT_EQ(c.result, contents(a)) << "insert at " << c.index;
	}
	// With 8 places reserved no insert has to grow. The last index, 2, equals the size and so
	// appends.
	array<int> roomy(8);
	roomy.insert(2, 0);
	roomy.insert(1, 0);
	roomy.insert(3, 2);
	EXPECT_EQ((std::vector<int>{1, 2, 3}), contents(roomy));
	EXPECT_EQ(8u, roomy.allocated_size());
}

TEST(Array, LinearSearchFindsFirstEqualClearAndCopyBehave)
{
	array<int> a = makeArray({4, 2, 7, 2});
	EXPECT_EQ(1, a.linear_search(2));
	EXPECT_EQ(2, a.linear_search(7));
	EXPECT_EQ(-1, a.linear_search(5));
	EXPECT_FALSE(a.sorted()); // linear search never sorts

	array<int> copy(a);
	copy[0] = 99;
	EXPECT_EQ(4, a[0]);
	EXPECT_EQ(4u, copy.size());

	// Clearing releases the storage and sets the sorted flag again, whereas erasing down to empty
	// leaves the flag as it was.
	a.clear();
	EXPECT_EQ(0u, a.size());
	EXPECT_EQ(0u, a.allocated_size());
	EXPECT_EQ(nullptr, a.pointer());
	EXPECT_TRUE(a.sorted());
}

TEST(List, EraseUnlinksTheNodeAndReturnsItsFollower)
{
	// In the last row follower is only a filler: the returned iterator is end() and is not
	// dereferenced.
	const struct
	{
		int erased;
		std::vector<int> left;
		bool returnsEnd;
		int follower;
	} cases[] = {
	    {1, {2, 3}, false, 2},
	    {2, {1, 3}, false, 3},
	    {3, {1, 2}, true, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.erased);
		list<int> l;
		l.push_back(2);
		l.push_back(3);
		l.push_front(1);
		list<int>::iterator it = l.begin();
		while (*it != c.erased)
			++it;
		list<int>::iterator next = l.erase(it);
		EXPECT_TRUE(it == l.end()); // the given iterator is nulled
		EXPECT_EQ(c.returnsEnd, next == l.end());
		if (!c.returnsEnd)
		{
			EXPECT_EQ(c.follower, *next);
		}
		EXPECT_EQ(2u, l.getSize());
		EXPECT_EQ(c.left, forward(l));
		// Reading from the back finds a wrong backward link that the forward walk would miss.
		std::vector<int> reversed(c.left.rbegin(), c.left.rend());
		EXPECT_EQ(reversed, backward(l));
	}
}

TEST(List, ErasingTheOnlyNodeLeavesItEmpty)
{
	list<int> l;
	l.push_back(5);
	list<int>::iterator it = l.begin();
	list<int>::iterator next = l.erase(it);
	EXPECT_TRUE(next == l.end());
	EXPECT_TRUE(l.empty());
	EXPECT_EQ(0u, l.getSize());
	EXPECT_TRUE(l.begin() == l.end());
	EXPECT_TRUE(l.getLast() == l.end());

	l.push_back(6); // usable again after becoming empty
	EXPECT_EQ((std::vector<int>{6}), forward(l));
	EXPECT_EQ((std::vector<int>{6}), backward(l));
	l.clear();
	EXPECT_TRUE(l.empty());
	EXPECT_EQ(0u, l.getSize());
}
