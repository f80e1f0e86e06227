// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicSoundSourceRegistry.h"

#include "engine/CTolvanicSoundSource.h"

#include <iterator>

namespace tolvanic
{

namespace
{

// The order of string::operator<, on C strings: bytes as signed 8-bit values, and a name
// that is a prefix of the other first.
bool nameLess(const char* a, const char* b)
{
	// The first differing byte decides. Because bytes compare as signed, 0xE9 counts as -23 and
	// sorts before 'A' (65).
	for (; *a && *b; ++a, ++b)
		if (*a != *b)
			return (signed char)*a < (signed char)*b;
	// At least one name has ended here: "ab" is less than "abc", but not the other way round.
	// Equal names give false both ways, which the set treats as the same key.
	return *a == 0 && *b != 0;
}

} // namespace

bool CTolvanicSoundSourceRegistry::NameOrder::operator()(const CTolvanicSoundSource* a,
                                                         const CTolvanicSoundSource* b) const
{
	return nameLess(a->getNameString().c_str(), b->getNameString().c_str());
}

// This overload and the next let the set search by a plain C string without building a source. The
// set calls both argument orders, so both must agree with the source-to-source order.
bool CTolvanicSoundSourceRegistry::NameOrder::operator()(const CTolvanicSoundSource* a, const char* b) const
{
	return nameLess(a->getNameString().c_str(), b);
}

bool CTolvanicSoundSourceRegistry::NameOrder::operator()(const char* a, const CTolvanicSoundSource* b) const
{
	return nameLess(a, b->getNameString().c_str());
}

CTolvanicSoundSourceRegistry::CTolvanicSoundSourceRegistry() : cursorValid(false), cursorIndex(0)
{
}

CTolvanicSoundSourceRegistry::~CTolvanicSoundSourceRegistry()
{
}

CTolvanicSoundSource* CTolvanicSoundSourceRegistry::find(const char* name) const
{
	// The lock covers only the lookup. After return the pointer is good only as long as some
	// reference keeps the source alive.
	std::shared_lock<std::shared_mutex> guard(lock);
	Set::const_iterator it = sources.find(name ? name : "");
	return it == sources.end() ? nullptr : *it;
}

CTolvanicSoundSource* CTolvanicSoundSourceRegistry::findAndGrab(const char* name) const
{
	// Grabbing while the lock is held keeps a remover from taking the source out and dropping it
	// between the lookup and the grab.
	std::shared_lock<std::shared_mutex> guard(lock);
	Set::const_iterator it = sources.find(name ? name : "");
	if (it == sources.end())
		return nullptr;
	(*it)->grab();
	return *it;
}

bool CTolvanicSoundSourceRegistry::insert(CTolvanicSoundSource* source)
{
	std::unique_lock<std::shared_mutex> guard(lock);
	// When the name is taken the set is unchanged, so the cursor stays valid and the caller keeps
	// its reference.
	if (!sources.insert(source).second)
		return false;
	moved();
	return true;
}

CTolvanicSoundSource* CTolvanicSoundSourceRegistry::insertOrFind(CTolvanicSoundSource* source, bool grab)
{
	std::unique_lock<std::shared_mutex> guard(lock);
	// The iterator points at the new entry or at the one that blocked it, so one lookup serves
	// both outcomes. In the second case source itself stays with the caller.
	std::pair<Set::iterator, bool> result = sources.insert(source);
	if (result.second)
		moved();
	if (grab)
		(*result.first)->grab();
	return *result.first;
}

bool CTolvanicSoundSourceRegistry::remove(CTolvanicSoundSource* source)
{
	std::unique_lock<std::shared_mutex> guard(lock);
	Set::iterator it = sources.find(source);
	// The set matches by name only, so a different source with the same name can be found here; it
	// must stay registered.
	if (it == sources.end() || *it != source)
		return false;
	sources.erase(it);
	// The erased entry may be the one the cursor points at, and later entries have moved down one
	// index.
	moved();
	return true;
}

std::vector<CTolvanicSoundSource*> CTolvanicSoundSourceRegistry::takeAll()
{
	std::unique_lock<std::shared_mutex> guard(lock);
	std::vector<CTolvanicSoundSource*> all(sources.begin(), sources.end());
	sources.clear();
	moved();
	return all;
}

CTolvanicSoundSource* CTolvanicSoundSourceRegistry::at(int index) const
{
	std::shared_lock<std::shared_mutex> guard(lock);
	const int size = (int)sources.size();
	if (index < 0 || index >= size)
		return nullptr;
	// Readers holding the shared lock can run at once, yet each moves the cursor, so they take
	// turns here.
	std::lock_guard<std::mutex> cursorGuard(cursorLock);
	// Walk from whichever is nearest: the start, the end or where the last lookup ended.
	const int fromEnd = size - 1 - index;
	// Without a valid cursor the distance is size, which exceeds any valid index, so the branch
	// below starts afresh and never reads the unset iterator.
	const int fromCursor =
	    cursorValid ? (index > cursorIndex ? index - cursorIndex : cursorIndex - index) : size;
	// With 100 sources and the cursor at 50, index 52 is 2 steps from the cursor and 47 from the
	// end, so the cursor advances by 2. Index 90 is 40 from the cursor but 9 from the end, so it
	// steps back 10 from end().
	if (fromCursor > index || fromCursor > fromEnd)
	{
		if (index <= fromEnd)
			cursor = std::next(sources.begin(), index);
		else
			cursor = std::prev(sources.end(), fromEnd + 1);
	}
	else
		std::advance(cursor, index - cursorIndex);
	cursorIndex = index;
	cursorValid = true;
	return *cursor;
}

int CTolvanicSoundSourceRegistry::count() const
{
	std::shared_lock<std::shared_mutex> guard(lock);
	return (int)sources.size();
}

} // namespace tolvanic
