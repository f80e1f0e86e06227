// SPDX-License-Identifier: Zlib
#include "platform/io/SFileStamp.h"

#include "IFileReader.h"
#include "platform/io/CReadFile.h"

namespace tv_internal
{
namespace io
{

// Gives an open reader's stamp: a CReadFile may supply its own, and otherwise only the size is
// filled in beside the defaults.
SFileStamp getFileStamp(tolvanic::IFileReader* reader)
{
	SFileStamp stamp;
	if (!reader)
		return stamp;
	CReadFile* diskFile = dynamic_cast<CReadFile*>(reader);
	if (!diskFile || !diskFile->getStamp(stamp))
		stamp.size = reader->getSize();
	return stamp;
}

} // namespace io
} // namespace tv_internal
