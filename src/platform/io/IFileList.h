// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_FILE_LIST_H_INCLUDED
#define TOLVANIC_I_FILE_LIST_H_INCLUDED

#include "IRefCounted.h"

namespace tv_internal
{
namespace io
{

/** A snapshot of the entries of a directory. */
class IFileList : public virtual tolvanic::IRefCounted
{
public:
	virtual ~IFileList() {}

	/** Number of entries, ".." included. */
	virtual int getFileCount() = 0;

	/** The entry's name without directory, or null when index is out of range. */
	virtual const char* getFileName(int index) = 0;

	/** The entry's name with the listed directory in front, or null when out of range. */
	virtual const char* getFullFileName(int index) = 0;

	/** Whether the entry is a directory; false when out of range. */
	virtual bool isDirectory(int index) = 0;
};

} // namespace io
} // namespace tv_internal

#endif
