// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_FILE_READER_H_INCLUDED
#define TOLVANIC_I_FILE_READER_H_INCLUDED

#include "IRefCounted.h"

namespace tolvanic
{

/** A readable file: on disk, in memory, or served by an application's IFileFactory.
 *  Used by one thread at a time. */
class IFileReader : public virtual IRefCounted
{
public:
	virtual ~IFileReader() {}

	/** Reads up to sizeToRead bytes into buffer. Returns the bytes read (0 at the end). */
	virtual int read(void* buffer, unsigned int sizeToRead) = 0;

	/** Moves to finalPos from the start, or by finalPos when relativeMovement is true.
	 *  Returns false when the position is not accepted (then it stays where it was). */
	virtual bool seek(int finalPos, bool relativeMovement = false) = 0;

	/** Size of the file in bytes. */
	virtual int getSize() = 0;

	/** Current position in bytes from the start. */
	virtual int getPos() = 0;

	/** The name the file was opened with; owned by the reader. */
	virtual const char* getFileName() = 0;
};

} // namespace tolvanic

#endif
