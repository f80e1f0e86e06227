// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_LIST_H_INCLUDED
#define TOLVANIC_TOL_LIST_H_INCLUDED

namespace tolvanic
{

/** A doubly linked list of the library's own. */
template <class T>
class list
{
private:
	struct SKListNode
	{
		SKListNode* next;
		SKListNode* prev;
		T element;
		explicit SKListNode(const T& e) : next(0), prev(0), element(e) {}
	};

public:
	//! A position in the list; the end position is null.
	class iterator
	{
	public:
		iterator() : current(0) {}

		//! Moves to the next element.
		iterator& operator++()
		{
			current = current->next;
			return *this;
		}
		//! Moves to the previous element.
		iterator& operator--()
		{
			current = current->prev;
			return *this;
		}
		//! Whether both name the same position.
		bool operator==(const iterator& other) const { return current == other.current; }
		//! Whether the positions differ.
		bool operator!=(const iterator& other) const { return current != other.current; }
		//! The element at this position.
		T& operator*() { return current->element; }
		//! The element at this position.
		T* operator->() { return &current->element; }

	private:
		explicit iterator(SKListNode* begin) : current(begin) {}
		SKListNode* current;
		friend class list<T>;
	};

	list() : first(0), last(0), size(0) {}

	~list() { clear(); }

	/** Frees every node. */
	void clear()
	{
		SKListNode* node = first;
		while (node)
		{
			SKListNode* next = node->next;
			delete node;
			node = next;
		}
		first = 0;
		last = 0;
		size = 0;
	}

	//! Whether the list has no elements.
	bool empty() const { return first == 0; }

	//! The number of elements.
	unsigned int getSize() const { return size; }

	/** Appends a new node at the end. */
	void push_back(const T& element)
	{
		SKListNode* node = new SKListNode(element);
		++size;
		if (first == 0)
			first = node;
		node->prev = last;
		if (last != 0)
			last->next = node;
		last = node;
	}

	/** Puts a new node at the front. */
	void push_front(const T& element)
	{
		SKListNode* node = new SKListNode(element);
		++size;
		if (first == 0)
		{
			last = node;
			first = node;
		}
		else
		{
			node->next = first;
			first->prev = node;
			first = node;
		}
	}

	/** Unlinks the first node and appends it to target, without allocating or freeing
	 *  (for lists shared with an audio thread). Does nothing when this list is empty. */
	void moveFrontTo(list<T>& target)
	{
		SKListNode* node = first;
		if (node == 0 || &target == this)
			return;
		first = node->next;
		if (first != 0)
			first->prev = 0;
		else
			last = 0;
		--size;

		node->next = 0;
		node->prev = target.last;
		if (target.last != 0)
			target.last->next = node;
		else
			target.first = node;
		target.last = node;
		++target.size;
	}

	//! The position of the first element (end() when empty).
	iterator begin() { return iterator(first); }
	//! The position after the last element.
	iterator end() { return iterator(0); }
	//! The position of the last element (end() when empty).
	iterator getLast() { return iterator(last); }

	/** Unlinks and frees the node of it; it becomes null. Returns the node that followed. */
	iterator erase(iterator& it)
	{
		iterator returnIterator(it);
		++returnIterator;

		if (it.current == first)
			first = it.current->next;
		else
			it.current->prev->next = it.current->next;

		if (it.current == last)
			last = it.current->prev;
		else
			it.current->next->prev = it.current->prev;

		delete it.current;
		it.current = 0;
		--size;
		return returnIterator;
	}

private:
	list(const list<T>&);
	list<T>& operator=(const list<T>&);

	SKListNode* first;
	SKListNode* last;
	unsigned int size;
};

} // namespace tolvanic

#endif
