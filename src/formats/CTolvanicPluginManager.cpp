// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicPluginManager.h"

#include "engine/CTolvanicSoundEngine.h"
#include "platform/Printer.h"
#include "platform/SharedLibrary.h"
#include "platform/io/IFileList.h"
#include "platform/io/IFileSystem.h"
#include "platform/io/NativeFiles.h"
#include "tolCompileConfig.h"

#include <cstring>
#include <string>

namespace tolvanic
{

namespace
{
// The entry function every plugin exports:
// void tolvanicPluginInit(tolvanic::ISoundEngine* engine, const char* version)
const char* const PluginEntrySymbol = "_Z18tolvanicPluginInitPN8tolvanic12ISoundEngineEPKc";
typedef void (*PluginEntry)(ISoundEngine* engine, const char* version);
} // namespace

CTolvanicPluginManager::CTolvanicPluginManager(CTolvanicSoundEngine* engine_,
                                               tv_internal::io::IFileSystem* fileSystem_)
    : fileSystem(fileSystem_), engine(engine_), loadedCount(0)
{
	if (fileSystem)
		fileSystem->grab();
}

CTolvanicPluginManager::~CTolvanicPluginManager()
{
	if (fileSystem)
		fileSystem->drop();
}

void CTolvanicPluginManager::loadAllPlugins()
{
	if (!fileSystem)
		return;
	// The application's own directory first, so that a plugin it ships beside itself is
	// the one used; a plugin of the same name in a later directory is not tried again.
	loadPluginsFromCurrentDirectory();
	string<char> besideLibrary = getPluginDirectoryBesideLibrary();
	if (besideLibrary.size() > 0)
		scanDirectory(besideLibrary.c_str());
#ifdef TOLVANIC_INSTALLED_PLUGIN_DIR
	scanDirectory(TOLVANIC_INSTALLED_PLUGIN_DIR);
#endif
}

string<char> CTolvanicPluginManager::getPluginDirectoryBesideLibrary()
{
	string<char> directory;
#ifdef TOLVANIC_PLUGIN_DIR_FROM_LIBRARY
	// Wherever the library was installed or moved to: the plugins lie at a fixed place
	// relative to it.
	const std::string libraryDirectory = tv_internal::getDirectoryOfThisModule();
	if (libraryDirectory.empty())
		return directory;
	directory = (libraryDirectory + "/" + TOLVANIC_PLUGIN_DIR_FROM_LIBRARY).c_str();
#endif
	return directory;
}

bool CTolvanicPluginManager::loadPluginsFromDirectory(const char* path)
{
	if (!fileSystem || !path)
		return false;
	const int before = loadedCount;
	if (!scanDirectory(path))
		return false;
	if (loadedCount == before)
	{
		tv_internal::os::Printer::log("No plugin loaded from directory", path, LOG_NORMAL);
		return false;
	}
	return true;
}

bool CTolvanicPluginManager::scanDirectory(const char* path)
{
	// Without the way back, the process would be left in the plugin directory.
	string<char> saved(fileSystem->getWorkingDirectory());
	if (saved.size() == 0)
	{
		tv_internal::os::Printer::log("Could not learn the working directory, no plugins loaded from", path,
		                              LOG_ERROR);
		return false;
	}
	if (!fileSystem->changeWorkingDirectoryTo(path))
		return false;
	loadPluginsFromCurrentDirectory();
	if (!fileSystem->changeWorkingDirectoryTo(saved.c_str()))
		tv_internal::os::Printer::log("Could not restore the working directory", saved.c_str(), LOG_ERROR);
	return true;
}

bool CTolvanicPluginManager::isPluginFileName(const char* name)
{
	if (!name || strlen(name) < 8 || strncmp(name, "tvp", 3) != 0)
		return false;
	// ".dylib" is the plugins' traditional mark; this platform's libraries carry their own.
	return strstr(name, ".dylib") != 0 || strstr(name, tv_internal::SharedLibraryNameMark) != 0;
}

void CTolvanicPluginManager::loadPluginsFromCurrentDirectory()
{
	tv_internal::io::IFileList* list = fileSystem->createFileList();
	if (!list)
		return;
	for (int i = 0; i < list->getFileCount(); ++i)
	{
		const char* name = list->getFileName(i);
		if (isPluginFileName(name))
			loadPlugin(name);
	}
	list->drop();
}

void CTolvanicPluginManager::loadPlugin(const char* fileName)
{
	if (!fileName)
		return;
	string<char> name(fileName);
	if (triedPlugins.linear_search(name) != -1)
		return;
	triedPlugins.push_back(name);

	string<char> path(fileSystem->getWorkingDirectory());
	path.append("/");
	path.append(fileName);

	// Only a regular file reaches the dynamic loader: it would wait forever for a writer on
	// a named pipe, and cannot load a directory or a device anyway.
	if (!tv_internal::io::isRegularFile(path.c_str()))
	{
		tv_internal::os::Printer::log("Could not load plugin", path.c_str(), LOG_ERROR,
		                              LOG_CATEGORY_PLUGIN_FAILURE);
		return;
	}
	void* handle = tv_internal::loadSharedLibrary(path.c_str());
	if (!handle)
	{
		tv_internal::os::Printer::log("Could not load plugin", path.c_str(), LOG_ERROR,
		                              LOG_CATEGORY_PLUGIN_FAILURE);
		return;
	}

	// The library stays loaded whatever follows: the code it registers must outlive us.
	PluginEntry entry = (PluginEntry)tv_internal::findSharedLibrarySymbol(handle, PluginEntrySymbol);
	if (!entry)
	{
		tv_internal::os::Printer::log("Could not find function 'tolvanicPluginInit' in plugin", fileName,
		                              LOG_ERROR, LOG_CATEGORY_PLUGIN_FAILURE);
		return;
	}

	entry(engine, TOLVANIC_SDK_VERSION);
	++loadedCount;
	tv_internal::os::Printer::log("Loaded plugin", fileName, LOG_NORMAL);
}

} // namespace tolvanic
