// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicEngineLock.h"

namespace tolvanic
{

CTolvanicEngineLock::CTolvanicEngineLock()
    : section(tv_internal::createCriticalSection()), owner(std::thread::id()), depth(0)
{
}

CTolvanicEngineLock::~CTolvanicEngineLock()
{
	section->drop();
}

void CTolvanicEngineLock::enter()
{
	section->enter();
	// The section is held by now, so depth can be a plain int; nested entries leave owner alone.
	if (depth++ == 0)
		owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

bool CTolvanicEngineLock::tryEnter() noexcept
{
	if (!tv_internal::tryEnter(section))
		return false;
	if (depth++ == 0)
		owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
	return true;
}

void CTolvanicEngineLock::leave()
{
	// Clearing owner after the section is left could wipe out the id the next holder has just
	// stored.
	if (--depth == 0)
		owner.store(std::thread::id(), std::memory_order_relaxed);
	section->leave();
}

bool CTolvanicEngineLock::isHeldByCallingThread() const
{
	// A free lock holds the default id, which no running thread has.
	return owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
}

} // namespace tolvanic
