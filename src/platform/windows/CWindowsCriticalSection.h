// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_WINDOWS_CRITICAL_SECTION_H_INCLUDED
#define TOLVANIC_C_WINDOWS_CRITICAL_SECTION_H_INCLUDED

#include "platform/ICriticalSection.h"

#include <windows.h>

namespace tv_internal
{

/** A re-entrant lock over a Windows critical section (which the owning thread may enter
 *  again, as often as it leaves it). */
class CWindowsCriticalSection : public ICriticalSection
{
public:
	CWindowsCriticalSection();
	~CWindowsCriticalSection() override;

	void enter() override;
	void leave() override;

	CWindowsCriticalSection(const CWindowsCriticalSection&) = delete;
	CWindowsCriticalSection& operator=(const CWindowsCriticalSection&) = delete;

private:
	CRITICAL_SECTION Section;
};

} // namespace tv_internal

#endif
