// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_THREAD_H_INCLUDED
#define TOLVANIC_I_THREAD_H_INCLUDED

#include "IRefCounted.h"

namespace tv_internal
{

//! Requested priority of a thread. Above normal asks for real-time scheduling where the
//! system allows it (ThreadScheduling), below normal for a higher nice value.
enum ETHREAD_PRIORITY : int
{
	ETP_LOWEST = 0,
	ETP_LOW = 1,
	ETP_BELOW_NORMAL = 2,
	ETP_NORMAL = 3,
	ETP_ABOVE_NORMAL = 4,
	ETP_HIGH = 5,
	ETP_HIGHEST = 6,

	ETP_FORCE_32_BIT = 0x7fffffff
};

/** Something that runs on a thread of its own. */
class IThread : public virtual tolvanic::IRefCounted
{
public:
	virtual ~IThread() {}

	/** The thread's body; data is what runThread was given. */
	virtual void run(void* data) = 0;
};

/** Starts a thread that calls thread->run(data), scheduled as priority asks (a refused
 *  priority leaves the thread as it is) and named name when not null (at most 15
 *  characters show). Returns true when the thread was created. The thread is not joined:
 *  its owner learns of its end through flags of its own. */
bool runThread(IThread* thread, void* data, ETHREAD_PRIORITY priority, const char* name = nullptr);

} // namespace tv_internal

#endif
