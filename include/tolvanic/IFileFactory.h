// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_FILE_FACTORY_H_INCLUDED
#define TOLVANIC_I_FILE_FACTORY_H_INCLUDED

#include "IRefCounted.h"

namespace tolvanic
{

class IFileReader;

/** Serves files to the engine, asked before the disk (ISoundEngine::addFileFactory, from
 *  any thread). Implemented by the application; called on the thread that adds or plays a
 *  sound, without the engine lock (unless that thread holds it already: a mixing callback
 *  that plays), while the sound's source is being loaded. It may call the engine, also play
 *  other sources; playing the source it is opening fails with a log line. */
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
