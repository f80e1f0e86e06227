// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_ALLOCATOR_H_INCLUDED
#define TOLVANIC_TOL_ALLOCATOR_H_INCLUDED

#include <new>
#include <stddef.h>

namespace tolvanic
{

/** Allocator of the library's containers: global new and delete.
 *  Its only virtual operations are internal_new and internal_delete, in that order; it is
 *  held by value inside each container and never destroyed through a base pointer. */
template <typename T>
class tolAllocator
{
public:
	/** Raw storage for cnt elements; nothing is constructed. */
	T* allocate(size_t cnt) { return static_cast<T*>(internal_new(cnt * sizeof(T))); }

	/** Frees storage from allocate; nothing is destroyed. */
	void deallocate(T* ptr) { internal_delete(ptr); }

	/** Copy-constructs e at ptr when ptr is not null. */
	void construct(T* ptr, const T& e)
	{
		if (ptr)
			new (static_cast<void*>(ptr)) T(e);
	}

	/** Destroys the element at ptr. */
	void destruct(T* ptr) { ptr->~T(); }

protected:
	//! Raw storage of cnt bytes; override to use another heap.
	virtual void* internal_new(size_t cnt) { return operator new(cnt); }
	//! Frees storage from internal_new.
	virtual void internal_delete(void* ptr) { operator delete(ptr); }
};

} // namespace tolvanic

#endif
