// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_HEAPSORT_H_INCLUDED
#define TOLVANIC_TOL_HEAPSORT_H_INCLUDED

namespace tolvanic
{

/** Moves element `element` of a max-heap of `max` elements down while a child is greater. */
template <class T>
inline void heapsink(T* array, int element, int max)
{
	while ((element << 1) < max)
	{
		int j = (element << 1);
		if (j + 1 < max && array[j] < array[j + 1])
			j = j + 1;
		if (array[element] < array[j])
		{
			T t = array[j];
			array[j] = array[element];
			array[element] = t;
			element = j;
		}
		else
			return;
	}
}

/** Sorts `size` elements in place into ascending operator< order (heap sort). */
template <class T>
inline void heapsort(T* array_, int size)
{
	// Nothing to order; this also keeps the heap's base pointer from being formed from a
	// null pointer for an empty array.
	if (size < 2)
		return;
	// The heap is indexed from 1: virtualArray[1] is array_[0].
	T* virtualArray = array_ - 1;
	int virtualSize = size + 2;
	int i;

	for (i = ((size - 1) / 2); i >= 0; --i)
		heapsink(virtualArray, i + 1, virtualSize - 1);

	for (i = size - 1; i > 0; --i)
	{
		T t = array_[0];
		array_[0] = array_[i];
		array_[i] = t;
		heapsink(virtualArray, 1, i + 1);
	}
}

} // namespace tolvanic

#endif
