// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_MODULE_LAYOUT_H_INCLUDED
#define TOLVANIC_MODULE_LAYOUT_H_INCLUDED

#include "platform/ByteOrder.h"

// Where the module formats keep what both the header checks and the S3M pattern padding
// read.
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

// The byte orders the formats store their fields in.
using tv_internal::os::be16;
using tv_internal::os::le16;
using tv_internal::os::le32;

} // namespace ModuleLayout
} // namespace tolvanic

#endif
