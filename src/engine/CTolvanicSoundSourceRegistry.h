// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOUND_SOURCE_REGISTRY_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOUND_SOURCE_REGISTRY_H_INCLUDED

#include <mutex>
#include <set>
#include <shared_mutex>
#include <vector>

namespace tolvanic
{

class CTolvanicSoundSource;

/** The engine's sources by name, in name order (bytes compared as signed 8-bit values, a
 *  prefix first), one source per name. Safe to use from any thread: lookups share a lock,
 *  additions and removals take it alone. The lock is never held while calling out of the
 *  registry; only a source's grab (its own counter lock) runs under it. The registry holds
 *  one reference to each source; it never drops one itself: what leaves is handed back. */
class CTolvanicSoundSourceRegistry
{
public:
	CTolvanicSoundSourceRegistry();
	~CTolvanicSoundSourceRegistry();

	/** The source of that name (null counts as ""), or null. No reference added. */
	CTolvanicSoundSource* find(const char* name) const;

	/** As find, with one reference added for the caller. */
	CTolvanicSoundSource* findAndGrab(const char* name) const;

	/** Adds source unless its name is taken; true when added (the registry then holds the
	 *  reference the caller gave it). */
	bool insert(CTolvanicSoundSource* source);

	/** The source registered under source's name: source itself after adding it, or the one
	 *  that was there first. With grab, one reference is added for the caller either way. */
	CTolvanicSoundSource* insertOrFind(CTolvanicSoundSource* source, bool grab);

	/** Takes source out (compared by pointer); true when it was registered. The registry's
	 *  reference now belongs to the caller. */
	bool remove(CTolvanicSoundSource* source);

	/** Takes every source out, in name order; their references now belong to the caller. */
	std::vector<CTolvanicSoundSource*> takeAll();

	/** The source at index in name order, or null. Stepping through the indexes one by one
	 *  costs a constant time per step; a far jump walks from the nearer end. */
	CTolvanicSoundSource* at(int index) const;

	/** The number of sources. */
	int count() const;

	CTolvanicSoundSourceRegistry(const CTolvanicSoundSourceRegistry&) = delete;
	CTolvanicSoundSourceRegistry& operator=(const CTolvanicSoundSourceRegistry&) = delete;

private:
	struct NameOrder
	{
		using is_transparent = void;
		bool operator()(const CTolvanicSoundSource* a, const CTolvanicSoundSource* b) const;
		bool operator()(const CTolvanicSoundSource* a, const char* b) const;
		bool operator()(const char* a, const CTolvanicSoundSource* b) const;
	};
	using Set = std::set<CTolvanicSoundSource*, NameOrder>;

	/** Forgets the index cursor (lock held alone). */
	void moved() { cursorValid = false; }

	Set sources; // each: one reference
	mutable std::shared_mutex lock;
	// Where the last index lookup ended, so that enumerating by index is linear overall;
	// guarded by cursorLock, taken inside the shared lock.
	mutable std::mutex cursorLock;
	mutable bool cursorValid;
	mutable int cursorIndex;
	mutable Set::const_iterator cursor;
};

} // namespace tolvanic

#endif
