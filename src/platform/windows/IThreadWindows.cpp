// SPDX-License-Identifier: Zlib
// Thread start on Windows: _beginthreadex, so that the C runtime is set up for the thread.
#include "platform/IThread.h"

#include "platform/ThreadScheduling.h"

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
	ETHREAD_PRIORITY Priority;
	char Name[16]; // empty: not named
};

unsigned __stdcall bootThreadFunction(void* startRecord)
{
	SThreadStartRecord* record = static_cast<SThreadStartRecord*>(startRecord);
	if (record->Name[0])
		os::ThreadScheduling::nameCurrentThread(record->Name);
	// Above normal: the highest priority allowed; below it: lower than normal.
	if (record->Priority > ETP_NORMAL && record->Priority <= ETP_HIGHEST)
		os::ThreadScheduling::raiseCurrentThread(record->Name[0] ? record->Name : "thread",
		                                         os::ThreadScheduling::mixingPriority);
	else if (record->Priority >= ETP_LOWEST && record->Priority < ETP_NORMAL)
		SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
	record->Thread->run(record->Data);
	delete record;
	return 0;
}

} // namespace

bool runThread(IThread* thread, void* data, ETHREAD_PRIORITY priority, const char* name)
{
	if (!thread)
		return false;

	SThreadStartRecord* record = new SThreadStartRecord{thread, data, priority, {0}};
	if (name)
		for (unsigned int i = 0; i + 1 < sizeof(record->Name) && name[i]; ++i)
			record->Name[i] = name[i];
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
