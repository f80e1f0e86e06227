// SPDX-License-Identifier: Zlib
#include "platform/posix/CLinuxCriticalSection.h"

namespace tv_internal
{

CLinuxCriticalSection::CLinuxCriticalSection()
{
	pthread_mutexattr_t attributes;
	pthread_mutexattr_init(&attributes);
	pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
	pthread_mutex_init(&Mutex, &attributes);
	pthread_mutexattr_destroy(&attributes);
}

CLinuxCriticalSection::~CLinuxCriticalSection()
{
	pthread_mutex_destroy(&Mutex);
}

void CLinuxCriticalSection::enter()
{
	pthread_mutex_lock(&Mutex);
}

void CLinuxCriticalSection::leave()
{
	pthread_mutex_unlock(&Mutex);
}

ICriticalSection* createCriticalSection()
{
	return new CLinuxCriticalSection();
}

} // namespace tv_internal
