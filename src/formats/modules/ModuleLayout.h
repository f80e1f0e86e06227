// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_MODULE_LAYOUT_H_INCLUDED
#define TOLVANIC_MODULE_LAYOUT_H_INCLUDED

// Where the module formats keep what both the header checks and the S3M pattern padding
// read, and the byte orders they are stored in.
namespace tolvanic
{
namespace ModuleLayout
{

// S3M song header (96 bytes), followed by the orders and the parapointers (16-byte units)
// of the instruments and then of the patterns.
const int S3mHeaderSize = 96;
const int S3mSignatureOffset = 44;
const char S3mSignature[] = "SCRM";
const int S3mOrderCountOffset = 32;
const int S3mInstrumentCountOffset = 34;
const int S3mPatternCountOffset = 36;
const long long S3mUnit = 16;
// S3M instrument header: type (1 is a sample), the sample data's offset in units (DUMB
// reads the 16-bit word only, not the high byte before it), length, loop start and end,
// flags, speed.
const int S3mInstrumentHeaderSize = 80;
const int S3mInstrumentTypeOffset = 0;
const unsigned char S3mInstrumentIsSample = 1;
const int S3mSampleOffsetOffset = 14;
const int S3mInstrumentLengthOffset = 16;
const int S3mInstrumentLoopStartOffset = 20;
const int S3mInstrumentLoopEndOffset = 24;
const int S3mInstrumentFlagsOffset = 31;
const unsigned char S3mSampleLooped = 1, S3mSampleStereo = 2, S3mSample16Bit = 4;
const int S3mInstrumentSpeedOffset = 32;

inline unsigned long le16(const unsigned char* p)
{
	return (unsigned long)p[0] | ((unsigned long)p[1] << 8);
}

inline unsigned long le32(const unsigned char* p)
{
	return le16(p) | (le16(p + 2) << 16);
}

inline unsigned long be16(const unsigned char* p)
{
	return ((unsigned long)p[0] << 8) | (unsigned long)p[1];
}

} // namespace ModuleLayout
} // namespace tolvanic

#endif
