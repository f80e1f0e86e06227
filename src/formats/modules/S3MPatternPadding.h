// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S3M_PATTERN_PADDING_H_INCLUDED
#define TOLVANIC_S3M_PATTERN_PADDING_H_INCLUDED

#include "IFileReader.h"

#include <vector>

namespace tolvanic
{

/** S3M files whose packed patterns store fewer than 64 rows. Other players take the rows
 *  the stored length leaves out as empty; DUMB 0.9.3 reads on until it has 64 rows, into
 *  whatever follows, and then refuses the file because it cannot go back to the next part. */
namespace S3MPatternPadding
{

/** The S3M file read from start (its whole size, up to 64 MB), with every short pattern
 *  completed by empty rows and every offset behind one moved to match, so that DUMB reads
 *  each pattern as the stored length delimits it. A pattern whose last entry runs past that
 *  length is short too: it is cut at the length, and the entry's missing bytes are empty. Empty when the file
 * carries no S3M signature, has no short pattern, or cannot be rebuilt (unreadable, damaged, offsets that
 *  would no longer fit). Leaves the reader's position anywhere. */
std::vector<unsigned char> withFullPatterns(IFileReader* file, int start);

} // namespace S3MPatternPadding

} // namespace tolvanic

#endif
