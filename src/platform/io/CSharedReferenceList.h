// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_SHARED_REFERENCE_LIST_H_INCLUDED
#define TOLVANIC_C_SHARED_REFERENCE_LIST_H_INCLUDED

#include <memory>
#include <mutex>
#include <vector>

namespace tv_internal
{
namespace io
{

/** A list of reference-counted objects that any thread may extend while others read it
 *  without waiting: a reader takes the list as it stands (snapshot) and walks it unchanged
 *  for as long as it keeps it, while an addition publishes a longer copy. Every published
 *  list holds one reference to each of its objects and releases them, first added first,
 *  when its last holder lets go. Used for the stream loaders and the file factories, which
 *  the application registers while loads on other threads read them. */
template <typename T>
class CSharedReferenceList
{
public:
	using Items = std::vector<T*>;

	CSharedReferenceList() : current(publish(Items())) {}

	/** The list as it stands; it stays valid and unchanged while the caller holds it. */
	std::shared_ptr<const Items> snapshot() const { return std::atomic_load(&current); }

	/** Appends item (grabbed by the list); null is ignored. */
	void append(T* item)
	{
		if (!item)
			return;
		std::lock_guard<std::mutex> guard(writers);
		Items next(*std::atomic_load(&current));
		next.push_back(item);
		std::atomic_store(&current, publish(std::move(next)));
	}

	/** Empties the list; readers that hold a snapshot keep theirs. */
	void clear()
	{
		std::lock_guard<std::mutex> guard(writers);
		std::atomic_store(&current, publish(Items()));
	}

	CSharedReferenceList(const CSharedReferenceList&) = delete;
	CSharedReferenceList& operator=(const CSharedReferenceList&) = delete;

private:
	static std::shared_ptr<const Items> publish(Items items)
	{
		for (T* item : items)
			item->grab();
		return std::shared_ptr<const Items>(new Items(std::move(items)),
		                                    [](const Items* published)
		                                    {
			                                    for (T* item : *published)
				                                    item->drop();
			                                    delete published;
		                                    });
	}

	std::shared_ptr<const Items> current; // read and replaced through the atomic functions
	std::mutex writers;                   // one addition at a time, so none is lost
};

} // namespace io
} // namespace tv_internal

#endif
