// SPDX-License-Identifier: Zlib
// The bytes the C runtime's heap holds in use, walked block by block.
#include "support/HeapUsage.h"

#include <malloc.h>

namespace tolvanic_test
{

size_t heapBytesInUse()
{
	size_t used = 0;
	_HEAPINFO entry;
	entry._pentry = nullptr;
	while (_heapwalk(&entry) == _HEAPOK)
	{
		if (entry._useflag == _USEDENTRY)
			used += entry._size;
	}
	return used;
}

} // namespace tolvanic_test
