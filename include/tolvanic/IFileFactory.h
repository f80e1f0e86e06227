// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_FILE_FACTORY_H_INCLUDED
#define TOLVANIC_I_FILE_FACTORY_H_INCLUDED

#include "IRefCounted.h"

namespace tolvanic
{

class IFileReader;

/** Serves files to the engine, asked before the disk (ISoundEngine::addFileFactory).
 *  Implemented by the application; called on the thread that adds or plays a sound. */
class IFileFactory : public virtual IRefCounted
{
public:
	virtual ~IFileFactory() {}

	/** A new reader for filename with one reference for the caller, or null to leave
	 *  the file to the next factory or to the disk. */
	virtual IFileReader* createFileReader(const char* filename) = 0;
};

} // namespace tolvanic

#endif
