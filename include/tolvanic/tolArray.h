// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_ARRAY_H_INCLUDED
#define TOLVANIC_TOL_ARRAY_H_INCLUDED

#include "tolAllocator.h"
#include "tolHeapsort.h"

namespace tolvanic
{

/** A growable array of the library's own. Grows to twice its size plus one and keeps
 *  a flag telling whether its elements are in ascending operator< order. */
template <class T, typename TAlloc = tolAllocator<T>>
class array
{
public:
	array() : data(0), allocated(0), used(0), freeWhenDestroyed(true), isSorted(true) {}

	//! An empty array with room for startCount elements.
	explicit array(unsigned int startCount)
	    : data(0), allocated(0), used(0), freeWhenDestroyed(true), isSorted(true)
	{
		reallocate(startCount);
	}

	//! A copy of other, elements copied.
	array(const array<T, TAlloc>& other)
	    : data(0), allocated(0), used(0), freeWhenDestroyed(true), isSorted(true)
	{
		*this = other;
	}

	~array()
	{
		if (freeWhenDestroyed)
			freeStorage();
	}

	//! Replaces the elements with copies of those of other.
	array<T, TAlloc>& operator=(const array<T, TAlloc>& other)
	{
		if (this == &other)
			return *this;
		freeStorage();
		allocated = used = 0;
		data = 0;
		if (other.allocated)
			data = allocator.allocate(other.allocated);
		allocated = other.allocated;
		used = other.used;
		freeWhenDestroyed = other.freeWhenDestroyed;
		isSorted = other.isSorted;
		for (unsigned int i = 0; i < used; ++i)
			allocator.construct(&data[i], other.data[i]);
		return *this;
	}

	/** Changes the capacity to newSize elements, keeping the first ones. */
	void reallocate(unsigned int newSize)
	{
		T* oldData = data;
		data = newSize ? allocator.allocate(newSize) : 0;
		unsigned int end = used < newSize ? used : newSize;
		for (unsigned int i = 0; i < end; ++i)
			allocator.construct(&data[i], oldData[i]);
		for (unsigned int j = 0; j < used; ++j)
			allocator.destruct(&oldData[j]);
		if (oldData)
			allocator.deallocate(oldData);
		allocated = newSize;
		if (allocated < used)
			used = allocated;
	}

	/** Appends a copy of element; clears the sorted flag. */
	void push_back(const T& element)
	{
		if (used + 1 > allocated)
		{
			// element may live inside this array's own storage.
			T e(element);
			reallocate(used * 2 + 1);
			allocator.construct(&data[used++], e);
		}
		else
			allocator.construct(&data[used++], element);
		isSorted = false;
	}

	/** Inserts a copy of element at index (at most used); keeps the sorted flag as it is. */
	void insert(const T& element, unsigned int index)
	{
		if (index > used)
			return;
		if (used + 1 > allocated)
		{
			T e(element);
			reallocate(used * 2 + 1);
			insertFitting(e, index);
		}
		else
			insertFitting(element, index);
	}

	/** Destroys all elements and frees the storage; the array counts as sorted. */
	void clear()
	{
		freeStorage();
		data = 0;
		used = 0;
		allocated = 0;
		isSorted = true;
	}

	/** Sorts the elements if they are not known to be sorted. */
	void sort()
	{
		if (!isSorted && used > 1)
			heapsort(data, static_cast<int>(used));
		isSorted = true;
	}

	/** Binary search over the whole array; sorts it first when needed. Index or -1. */
	int binary_search(const T& element) { return binary_search(element, 0, static_cast<int>(used) - 1); }

	/** Binary search between left and right (inclusive); sorts the array first when needed. */
	int binary_search(const T& element, int left, int right)
	{
		if (!used)
			return -1;
		if (!isSorted && used > 1)
		{
			heapsort(data, static_cast<int>(used));
			isSorted = true;
		}
		int m;
		do
		{
			m = (left + right) >> 1;
			if (element < data[m])
				right = m - 1;
			else
				left = m + 1;
		} while ((element < data[m] || data[m] < element) && left <= right);

		if (!(element < data[m]) && !(data[m] < element))
			return m;
		return -1;
	}

	/** Index at which element would be inserted to keep ascending order (sorted array). */
	unsigned int lower_bound(const T& element) const
	{
		unsigned int lo = 0, hi = used;
		while (lo < hi)
		{
			unsigned int mid = lo + ((hi - lo) >> 1);
			if (data[mid] < element)
				lo = mid + 1;
			else
				hi = mid;
		}
		return lo;
	}

	/** The first index whose element is neither less nor greater than element, or -1. */
	int linear_search(const T& element) const
	{
		for (unsigned int i = 0; i < used; ++i)
			if (!(element < data[i]) && !(data[i] < element))
				return static_cast<int>(i);
		return -1;
	}

	/** Moves the elements after index one place down; index must be below size(). */
	void erase(unsigned int index)
	{
		if (index >= used)
			return;
		for (unsigned int i = index + 1; i < used; ++i)
		{
			allocator.destruct(&data[i - 1]);
			allocator.construct(&data[i - 1], data[i]);
		}
		allocator.destruct(&data[used - 1]);
		--used;
	}

	//! The element at index (not checked).
	T& operator[](unsigned int index) { return data[index]; }
	//! The element at index (not checked).
	const T& operator[](unsigned int index) const { return data[index]; }

	//! The storage of the elements; null while nothing is allocated.
	T* pointer() { return data; }
	//! The storage of the elements; null while nothing is allocated.
	const T* const_pointer() const { return data; }

	//! The number of elements.
	unsigned int size() const { return used; }
	//! The number of elements there is room for.
	unsigned int allocated_size() const { return allocated; }
	//! Whether there are no elements.
	bool empty() const { return used == 0; }

	//! Whether the elements are known to be in ascending order.
	bool sorted() const { return isSorted; }
	//! Records whether the elements are in ascending order.
	void set_sorted(bool s) { isSorted = s; }

	/** Whether the destructor frees the storage. */
	void set_free_when_destroyed(bool f) { freeWhenDestroyed = f; }

private:
	void insertFitting(const T& element, unsigned int index)
	{
		if (index == used)
		{
			allocator.construct(&data[used++], element);
			return;
		}
		allocator.construct(&data[used], data[used - 1]);
		for (unsigned int i = used - 1; i > index; --i)
			data[i] = data[i - 1];
		data[index] = element;
		++used;
	}

	void freeStorage()
	{
		for (unsigned int i = 0; i < used; ++i)
			allocator.destruct(&data[i]);
		if (data)
			allocator.deallocate(data);
	}

	T* data;
	unsigned int allocated;
	unsigned int used;
	bool freeWhenDestroyed;
	bool isSorted;
	TAlloc allocator;
};

} // namespace tolvanic

#endif
