// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VIRTUAL_UNKNOWN_H_INCLUDED
#define TOLVANIC_C_VIRTUAL_UNKNOWN_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <utility>

namespace tolvanic
{

/** Gives a sound or source class T its reference counter, guarded by a lock of its own,
 *  so that grab and drop may come from any thread. Every sound and source is created as
 *  one of these. The lock guards the counter only, never the object's other state. */
template <class T>
class CVirtualUnknown : public T
{
public:
	template <class... Args>
	explicit CVirtualUnknown(Args&&... args)
	    : T(std::forward<Args>(args)...), referenceCounter(1),
	      objectLock(tv_internal::createCriticalSection())
	{
	}

	// An instance destroyed directly (never handed out) releases its lock here; drop()
	// takes the lock out first so that it outlives the object until drop has left it.
	virtual ~CVirtualUnknown()
	{
		if (objectLock)
			objectLock->drop();
	}

	virtual void grab()
	{
		objectLock->enter();
		++referenceCounter;
		objectLock->leave();
	}

	virtual bool drop()
	{
		objectLock->enter();
		--referenceCounter;
		if (referenceCounter)
		{
			objectLock->leave();
			return false;
		}
		tv_internal::ICriticalSection* lock = objectLock;
		objectLock = 0;
		delete this;
		lock->leave();
		lock->drop();
		return true;
	}

	/** The current number of references (for diagnostics and tests). */
	int getReferenceCount()
	{
		objectLock->enter();
		int c = referenceCounter;
		objectLock->leave();
		return c;
	}

private:
	int referenceCounter;
	tv_internal::ICriticalSection* objectLock; // owned, one reference
};

} // namespace tolvanic

#endif
