// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S_FILE_STAMP_H_INCLUDED
#define TOLVANIC_S_FILE_STAMP_H_INCLUDED

namespace tolvanic
{
class IFileReader;
}

namespace tv_internal
{
namespace io
{

/** What tells one version of a file from the next: the size, and for a file on disk its
 *  modification time and identity. A reader from memory or from an application's factory
 *  has only its size: its bytes have no time of their own. */
struct SFileStamp
{
	long long size = -1;
	long long modifiedNanoseconds = 0;
	unsigned long long device = 0;
	unsigned long long inode = 0;

	bool operator==(const SFileStamp& other) const
	{
		return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds &&
		       device == other.device && inode == other.inode;
	}
	bool operator!=(const SFileStamp& other) const { return !(*this == other); }
};

/** The stamp of the file an open reader reads; null gives the default stamp. */
SFileStamp getFileStamp(tolvanic::IFileReader* reader);

} // namespace io
} // namespace tv_internal

#endif
