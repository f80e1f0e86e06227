// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_LINUX_CRITICAL_SECTION_H_INCLUDED
#define TOLVANIC_C_LINUX_CRITICAL_SECTION_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <pthread.h>

namespace tv_internal
{

/** A re-entrant lock over a recursive POSIX mutex. */
class CLinuxCriticalSection : public ICriticalSection
{
public:
	CLinuxCriticalSection();
	~CLinuxCriticalSection() override;

	void enter() override;
	void leave() override;

	CLinuxCriticalSection(const CLinuxCriticalSection&) = delete;
	CLinuxCriticalSection& operator=(const CLinuxCriticalSection&) = delete;

private:
	pthread_mutex_t Mutex;
};

} // namespace tv_internal

#endif
