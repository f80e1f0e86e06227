// SPDX-License-Identifier: Zlib
#include "platform/IThread.h"

#include <pthread.h>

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

} // namespace

// The entry given to the operating system for every thread started by runThread.
extern "C" void* bootThreadFunction(void* startRecord)
{
	SThreadStartRecord* record = static_cast<SThreadStartRecord*>(startRecord);
	record->Thread->run(record->Data);
	delete record;
	return nullptr;
}

bool runThread(IThread* thread, void* data, ETHREAD_PRIORITY priority)
{
	(void)priority; // every thread runs with the platform's default scheduling
	if (!thread)
		return false;

	pthread_attr_t attributes;
	if (pthread_attr_init(&attributes) != 0)
		return false;

	SThreadStartRecord* record = new SThreadStartRecord{thread, data};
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
