// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_I_VIRTUAL_REF_COUNTED_H_INCLUDED
#define TOLVANIC_I_VIRTUAL_REF_COUNTED_H_INCLUDED

namespace tolvanic
{

/** Base of sounds and sound sources: reference counting through virtual calls.
 *  The library's implementation guards the counter with a lock of its own, so
 *  grab and drop may be called from any thread. */
class IVirtualRefCounted
{
public:
	virtual ~IVirtualRefCounted() {}

	/** Adds one reference. Any thread. */
	virtual void grab() = 0;

	/** Releases one reference; destroys the object when none is left.
	 *  Returns true when the object was destroyed. Any thread. */
	virtual bool drop() = 0;
};

} // namespace tolvanic

#endif
