// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_REF_COUNTED_H_INCLUDED
#define TOLVANIC_I_REF_COUNTED_H_INCLUDED

#include <atomic>

namespace tolvanic
{

/** Base of objects with a reference counter of their own, without a lock.
 *  The counter starts at 1: whoever created the object owns that reference.
 *  The counter is atomic, so references may be added and released from any thread; the
 *  object itself is no safer to use from two threads than its class says. */
class IRefCounted
{
public:
	IRefCounted() : referenceCounter(1) {}

	/** A copy is a new object: it starts with one reference of its own. */
	IRefCounted(const IRefCounted&) : referenceCounter(1) {}

	/** Assignment copies no references. */
	IRefCounted& operator=(const IRefCounted&) { return *this; }

	virtual ~IRefCounted() {}

	/** Adds one reference. */
	void grab() { referenceCounter.fetch_add(1, std::memory_order_relaxed); }

	/** Releases one reference; destroys the object when none is left.
	 *  Returns true when the object was destroyed. */
	bool drop()
	{
		if (referenceCounter.fetch_sub(1, std::memory_order_acq_rel) == 1)
		{
			delete this;
			return true;
		}
		return false;
	}

	/** The current number of references (for diagnostics and tests). */
	int getReferenceCount() const { return referenceCounter.load(std::memory_order_acquire); }

protected:
	/** Adds one reference unless none is left, that is unless the object is being
	 *  destroyed; true when the reference was added. For an object that hands itself a
	 *  reference on a thread of its own. */
	bool grabUnlessDestroyed()
	{
		int count = referenceCounter.load(std::memory_order_relaxed);
		while (count > 0)
			if (referenceCounter.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel))
				return true;
		return false;
	}

private:
	std::atomic<int> referenceCounter;
};

} // namespace tolvanic

#endif
