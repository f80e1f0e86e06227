// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_MODULE_WRITER_H_INCLUDED
#define TOLVANIC_TESTS_MODULE_WRITER_H_INCLUDED

#include <vector>

namespace tolvanic_test
{

enum ModuleType
{
	MODULE_MOD,
	MODULE_XM,
	MODULE_S3M,
	MODULE_IT
};

/** Bytes of sample data, which every generated module ends with. */
const int ModuleSampleBytes = 64;

/** Rows every generated module plays before it loops back to its first row. */
const int ModuleRowsPlayed = 4;

/** Seconds the generated modules play: speed 6 at tempo 125 is 0.12 s per row. */
const double ModuleSecondsPlayed = ModuleRowsPlayed * 0.12;

/** A minimal module of the given type: one pattern played once, a note on its first row
 *  using one looped 8-bit square-wave sample, then back to the start (MOD "M.K." and S3M
 *  through a pattern break, XM and IT through a pattern of ModuleRowsPlayed rows). */
std::vector<unsigned char> makeModule(ModuleType type);

/** A MOD "M.K." that plays its one 64-row pattern (7.68 s) orders times, then loops. */
std::vector<unsigned char> makeLongMod(int orders);

/** A MOD "M.K." of `patterns` 64-row patterns (1 to 128, 7.68 s each) played once each, in
 *  order, then back to the start: a note on every row, its pitch different from row to row,
 *  so that a position in the song can be told by what plays there. */
std::vector<unsigned char> makeMelodyMod(int patterns);

/** Like makeModule, but the song ends on row ModuleRowsPlayed-1 with a speed-0 command, the
 *  tracker's end of song, instead of going back to its start. MOD and XM. */
std::vector<unsigned char> makeModuleEndingWithSpeedZero(ModuleType type);

/** How makeS3mOfPatterns stores its patterns. */
enum S3mPatternStorage
{
	//! All 64 rows.
	S3M_PATTERNS_FULL,
	//! Only the ModuleRowsPlayed rows that play, the stored length saying so, and the next
	//! pattern or the sample data right behind.
	S3M_PATTERNS_SHORT,
	//! As short, with a volume for channel 1 on the last row played, but the stored length
	//! (here not counting its own two bytes) one byte short of that row: the volume's byte and
	//! the row's end lie past it.
	S3M_PATTERNS_SHORT_LENGTH_ONE_BYTE_SHORT,
};

/** The S3M of makeModule playing patterns copies of its pattern one after the other (1 to
 *  7), stored as storage says. */
std::vector<unsigned char> makeS3mOfPatterns(int patterns, S3mPatternStorage storage);

/** The MOD of makeModule as an old Soundtracker module: 15 samples and no tag at all, the
 *  header plausible (named samples, lengths and volumes in range). */
std::vector<unsigned char> makeMod15();

/** The usual file extension of the type, with its dot. */
const char* moduleExtension(ModuleType type);

} // namespace tolvanic_test

#endif
