// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_REF_COUNTED_H_INCLUDED
#define TOLVANIC_I_REF_COUNTED_H_INCLUDED

namespace tolvanic
{

/** Base of objects with a plain (unlocked) reference counter.
 *  The counter starts at 1: whoever created the object owns that reference.
 *  The counter of one object must not be changed from two threads at once. */
class IRefCounted
{
public:
	IRefCounted() : referenceCounter(1) {}

	virtual ~IRefCounted() {}

	/** Adds one reference. Any thread, but never two at once on one object. */
	void grab() { ++referenceCounter; }

	/** Releases one reference; destroys the object when none is left.
	 *  Returns true when the object was destroyed. */
	bool drop()
	{
		--referenceCounter;
		if (!referenceCounter)
		{
			delete this;
			return true;
		}
		return false;
	}

	/** The current number of references (for diagnostics and tests). */
	int getReferenceCount() const { return referenceCounter; }

private:
	int referenceCounter;
};

} // namespace tolvanic

#endif
