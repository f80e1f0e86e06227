// SPDX-License-Identifier: Zlib
#include "platform/windows/CWindowsCriticalSection.h"

namespace tv_internal
{

CWindowsCriticalSection::CWindowsCriticalSection()
{
	InitializeCriticalSection(&Section);
}

CWindowsCriticalSection::~CWindowsCriticalSection()
{
	DeleteCriticalSection(&Section);
}

void CWindowsCriticalSection::enter()
{
	EnterCriticalSection(&Section);
}

void CWindowsCriticalSection::leave()
{
	LeaveCriticalSection(&Section);
}

ICriticalSection* createCriticalSection()
{
	return new CWindowsCriticalSection();
}

} // namespace tv_internal
