// SPDX-License-Identifier: Zlib
#include "formats/CTolvanicPluginManager.h"

#include "engine/CTolvanicSoundEngine.h"
#include "platform/Printer.h"
#include "platform/io/IFileList.h"
#include "platform/io/IFileSystem.h"
#include "tolCompileConfig.h"

#include <cstring>
#include <dlfcn.h>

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
    : fileSystem(fileSystem_), engine(engine_)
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
	loadPluginsFromCurrentDirectory();
}

bool CTolvanicPluginManager::loadPluginsFromDirectory(const char* path)
{
	if (!fileSystem)
		return false;
	string<char> saved(fileSystem->getWorkingDirectory());
	if (!path)
		return false;
	if (!fileSystem->changeWorkingDirectoryTo(path))
		return false;
	loadPluginsFromCurrentDirectory();
	fileSystem->changeWorkingDirectoryTo(saved.c_str());
	return true;
}

bool CTolvanicPluginManager::isPluginFileName(const char* name)
{
	if (!name || strlen(name) < 8 || strncmp(name, "tvp", 3) != 0)
		return false;
	// ".dylib" is the platform's own suffix; shared libraries on Linux end in ".so".
	return strstr(name, ".dylib") != 0 || strstr(name, ".so") != 0;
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

	void* handle = dlopen(path.c_str(), RTLD_LAZY);
	if (!handle)
	{
		tv_internal::os::Printer::log("Could not load plugin", path.c_str(), LOG_ERROR);
		return;
	}

	// The library stays loaded whatever follows: the code it registers must outlive us.
	PluginEntry entry = (PluginEntry)dlsym(handle, PluginEntrySymbol);
	if (!entry)
	{
		tv_internal::os::Printer::log("Could not find function 'tolvanicPluginInit' in plugin", fileName,
		                              LOG_ERROR);
		return;
	}

	entry(engine, TOLVANIC_SDK_VERSION);
	tv_internal::os::Printer::log("Loaded plugin", fileName, LOG_NORMAL);
}

} // namespace tolvanic
