// SPDX-License-Identifier: Zlib
// Thread start on Windows: _beginthreadex, so that the C runtime is set up for the thread.
#include "platform/IThread.h"

#include <process.h>
#include <windows.h>

namespace tv_internal
{

namespace
{

// Made by runThread for the new thread, which frees it once run has returned.
struct SThreadStartRecord
{
	IThread* Thread; // not counted: the owner keeps the object alive while it runs
	void* Data;
};

unsigned __stdcall bootThreadFunction(void* startRecord)
{
	SThreadStartRecord* record = static_cast<SThreadStartRecord*>(startRecord);
	record->Thread->run(record->Data);
	delete record;
	return 0;
}

} // namespace

bool runThread(IThread* thread, void* data, ETHREAD_PRIORITY priority)
{
	(void)priority; // every thread runs with the platform's default scheduling
	if (!thread)
		return false;

	SThreadStartRecord* record = new SThreadStartRecord{thread, data};
	uintptr_t handle = _beginthreadex(nullptr, 0, bootThreadFunction, record, 0, nullptr);
	if (handle == 0)
	{
		delete record;
		return false;
	}
	// Nothing joins the thread; its owner learns of its end through flags of its own.
	CloseHandle(reinterpret_cast<HANDLE>(handle));
	return true;
}

} // namespace tv_internal
