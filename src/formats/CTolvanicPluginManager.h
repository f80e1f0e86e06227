// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_PLUGIN_MANAGER_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_PLUGIN_MANAGER_H_INCLUDED

#include "IRefCounted.h"
#include "tolArray.h"
#include "tolString.h"

namespace tv_internal
{
namespace io
{
class IFileSystem;
}
} // namespace tv_internal

namespace tolvanic
{

class CTolvanicSoundEngine;

/** Finds decoder plugins by file name in a directory, loads them with the dynamic loader and
 *  calls their entry function with the engine. Lives for one search; loaded libraries stay
 *  loaded for the life of the process. Runs on the caller's thread. */
class CTolvanicPluginManager : public IRefCounted
{
public:
	CTolvanicPluginManager(CTolvanicSoundEngine* engine, tv_internal::io::IFileSystem* fileSystem);
	virtual ~CTolvanicPluginManager();

	/** Loads the plugins of the current working directory, then those of the installed
	 *  plugin directory, found beside the library and at its install path; a file name is
	 *  tried once. Nothing without a file system. */
	void loadAllPlugins();

	/** Loads the plugins of path, restoring the working directory afterwards. False when
	 *  path is null or cannot be entered, or when no plugin was loaded from it (logged). */
	bool loadPluginsFromDirectory(const char* path);

	/** Loads every plugin file of the current working directory. */
	void loadPluginsFromCurrentDirectory();

	/** Loads one plugin file of the current working directory, once per manager. */
	void loadPlugin(const char* fileName);

	/** Whether a file name looks like a plugin: begins with "tvp", contains ".dylib" or
	 *  ".so", and is at least 8 characters long. */
	static bool isPluginFileName(const char* fileName);

	/** The installed plugin directory as seen from the library's own file, or "" when the
	 *  build does not know where plugins are installed. */
	static string<char> getPluginDirectoryBesideLibrary();

private:
	/** Enters path, loads its plugins and goes back; false when path cannot be entered or
	 *  the way back is not known. A failed way back is logged. */
	bool scanDirectory(const char* path);

	tv_internal::io::IFileSystem* fileSystem; // owned, one reference
	CTolvanicSoundEngine* engine;             // not counted: the engine outlives the manager
	array<string<char>> triedPlugins;
	int loadedCount; // entry functions called
};

} // namespace tolvanic

#endif
