// SPDX-License-Identifier: Zlib
#include "platform/IThread.h"

#include "platform/ThreadScheduling.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Applied by the new thread to itself before run: real time above normal, a higher nice
// value below it.
void applyPriority(const SThreadStartRecord& record)
{
	const char* role = record.Name[0] ? record.Name : "thread";
	if (record.Priority > ETP_NORMAL && record.Priority <= ETP_HIGHEST)
		os::ThreadScheduling::raiseCurrentThread(role, os::ThreadScheduling::mixingPriority +
		                                                   (int(record.Priority) - int(ETP_ABOVE_NORMAL)));
	else if (record.Priority >= ETP_LOWEST && record.Priority < ETP_NORMAL)
		setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5 * (int(ETP_NORMAL) - int(record.Priority)));
}

} // namespace

// The entry given to the operating system for every thread started by runThread.
extern "C" void* bootThreadFunction(void* startRecord)
{
	SThreadStartRecord* record = static_cast<SThreadStartRecord*>(startRecord);
	if (record->Name[0])
		pthread_setname_np(pthread_self(), record->Name);
	applyPriority(*record);
	record->Thread->run(record->Data);
	delete record;
	return nullptr;
}

bool runThread(IThread* thread, void* data, ETHREAD_PRIORITY priority, const char* name)
{
	if (!thread)
		return false;

	pthread_attr_t attributes;
	if (pthread_attr_init(&attributes) != 0)
		return false;

	SThreadStartRecord* record = new SThreadStartRecord{thread, data, priority, {0}};
	if (name)
		for (unsigned int i = 0; i + 1 < sizeof(record->Name) && name[i]; ++i)
			record->Name[i] = name[i];
	pthread_t handle;
	if (pthread_create(&handle, &attributes, bootThreadFunction, record) != 0)
	{
		delete record;
		pthread_attr_destroy(&attributes);
		return false;
	}
	// Nothing joins the thread; its owner learns of its end through flags of its own.
	pthread_detach(handle);
	pthread_attr_destroy(&attributes);
	return true;
}

} // namespace tv_internal
