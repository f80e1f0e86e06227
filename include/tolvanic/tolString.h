// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TOL_STRING_H_INCLUDED
#define TOLVANIC_TOL_STRING_H_INCLUDED

#include "tolAllocator.h"

namespace tolvanic
{

/** A growable zero-terminated character string of the library's own.
 *  `used` counts the terminating zero; storage grows to exactly what is needed. */
template <typename T, typename TAlloc = tolAllocator<T>>
class string
{
public:
	string() : characters(0), allocated(1), used(1)
	{
		characters = allocator.allocate(1);
		characters[0] = 0;
	}

	//! A copy of other.
	string(const string<T, TAlloc>& other) : characters(0), allocated(0), used(0) { *this = other; }

	//! A copy of the zero-terminated text c (empty for null).
	string(const char* c) : characters(0), allocated(0), used(0) { *this = c; }

	//! The zero-terminated wide text c, each character cut to its low 8 bits (empty for null).
	string(const wchar_t* c) : characters(0), allocated(0), used(0) { *this = c; }

	/** The decimal text of the number, with a leading minus sign when negative. */
	explicit string(int number) : characters(0), allocated(0), used(0)
	{
		char tmpbuf[16];
		tmpbuf[15] = 0;
		int idx = 15;
		// Work on the unsigned magnitude, so the most negative value converts too.
		bool negative = number < 0;
		unsigned int n =
		    negative ? 0u - static_cast<unsigned int>(number) : static_cast<unsigned int>(number);
		if (!n)
			tmpbuf[--idx] = '0';
		while (n && idx)
		{
			--idx;
			tmpbuf[idx] = static_cast<char>('0' + (n % 10));
			n /= 10;
		}
		if (negative)
			tmpbuf[--idx] = '-';
		*this = tmpbuf + idx;
	}

	~string() { allocator.deallocate(characters); }

	//! Replaces the text with a copy of other.
	string<T, TAlloc>& operator=(const string<T, TAlloc>& other)
	{
		if (this == &other)
			return *this;
		T* old = characters;
		used = other.used;
		allocated = used;
		characters = allocator.allocate(used);
		for (unsigned int i = 0; i < used; ++i)
			characters[i] = other.characters[i];
		allocator.deallocate(old);
		return *this;
	}

	//! Replaces the text with a copy of c (empty for null).
	string<T, TAlloc>& operator=(const char* c) { return assign(c); }
	//! Replaces the text with c, each character cut to its low 8 bits (empty for null).
	string<T, TAlloc>& operator=(const wchar_t* c) { return assign(c); }

	/** The characters, always zero-terminated. */
	const T* c_str() const { return characters; }

	/** Length without the terminating zero. */
	unsigned int size() const { return used - 1; }

	/** Capacity in characters. */
	unsigned int capacity() const { return allocated; }

	/** Characters in use including the terminating zero. */
	unsigned int getUsed() const { return used; }

	//! The character at index (not checked).
	T& operator[](unsigned int index) { return characters[index]; }
	//! The character at index (not checked).
	const T& operator[](unsigned int index) const { return characters[index]; }

	//! Whether the text equals the zero-terminated str; false for null.
	bool operator==(const T* str) const
	{
		if (!str)
			return false;
		unsigned int i;
		for (i = 0; characters[i] && str[i]; ++i)
			if (characters[i] != str[i])
				return false;
		return !characters[i] && !str[i];
	}

	//! Whether both texts are equal.
	bool operator==(const string<T, TAlloc>& other) const { return !(*this < other) && !(other < *this); }

	//! Whether the texts differ.
	bool operator!=(const string<T, TAlloc>& other) const { return !(*this == other); }

	/** Byte-wise, case-sensitive order; characters compare as signed 8-bit values and a
	 *  string that ends first is the smaller. */
	bool operator<(const string<T, TAlloc>& other) const
	{
		for (unsigned int i = 0; characters[i] && other.characters[i]; ++i)
		{
			signed char a = static_cast<signed char>(characters[i]);
			signed char b = static_cast<signed char>(other.characters[i]);
			if (a != b)
				return a < b;
		}
		return used < other.used;
	}

	//! Appends one character.
	void append(T character)
	{
		if (used + 1 > allocated)
			reallocate(used + 1);
		++used;
		characters[used - 2] = character;
		characters[used - 1] = 0;
	}

	//! Appends the zero-terminated text other; nothing for null.
	void append(const T* other)
	{
		if (!other)
			return;
		unsigned int len = 0;
		while (other[len])
			++len;
		appendRange(other, len);
	}

	//! Appends other (which may be this string itself).
	void append(const string<T, TAlloc>& other)
	{
		if (&other == this)
		{
			string<T, TAlloc> copy(other);
			appendRange(copy.characters, copy.used - 1);
			return;
		}
		appendRange(other.characters, other.used - 1);
	}

	//! Appends the zero-terminated text c; returns this string.
	string<T, TAlloc>& operator+=(const T* c)
	{
		append(c);
		return *this;
	}

	//! Appends other; returns this string.
	string<T, TAlloc>& operator+=(const string<T, TAlloc>& other)
	{
		append(other);
		return *this;
	}

	//! Appends the decimal text of number; returns this string.
	string<T, TAlloc>& operator+=(int number)
	{
		append(string<T, TAlloc>(number));
		return *this;
	}

	/** Turns the ASCII letters A to Z into a to z; nothing else changes. */
	void make_lower()
	{
		for (unsigned int i = 0; i < used; ++i)
			if (characters[i] >= 'A' && characters[i] <= 'Z')
				characters[i] = static_cast<T>(characters[i] - 'A' + 'a');
	}

	/** Index of the first occurrence of str, or -1. */
	int find(const T* str) const
	{
		if (!str || !*str)
			return -1;
		unsigned int len = 0;
		while (str[len])
			++len;
		if (len > used - 1)
			return -1;
		for (unsigned int i = 0; i + len <= used - 1; ++i)
		{
			unsigned int j = 0;
			while (j < len && characters[i + j] == str[j])
				++j;
			if (j == len)
				return static_cast<int>(i);
		}
		return -1;
	}

private:
	template <class B>
	string<T, TAlloc>& assign(const B* c)
	{
		if (!c)
		{
			if (!characters)
			{
				characters = allocator.allocate(1);
				allocated = 1;
			}
			used = 1;
			characters[0] = 0;
			return *this;
		}
		if (static_cast<const void*>(c) == static_cast<const void*>(characters))
			return *this;
		unsigned int len = 0;
		while (c[len])
			++len;
		T* old = characters;
		used = allocated = len + 1;
		characters = allocator.allocate(used);
		for (unsigned int i = 0; i < used; ++i)
			characters[i] = static_cast<T>(c[i] & 0xff);
		allocator.deallocate(old);
		return *this;
	}

	void appendRange(const T* other, unsigned int len)
	{
		if (used + len > allocated)
			reallocate(used + len);
		--used;
		for (unsigned int i = 0; i < len; ++i)
			characters[used + i] = other[i];
		used += len;
		characters[used] = 0;
		++used;
	}

	void reallocate(unsigned int newSize)
	{
		T* old = characters;
		characters = allocator.allocate(newSize);
		allocated = newSize;
		unsigned int amount = used < newSize ? used : newSize;
		for (unsigned int i = 0; i < amount; ++i)
			characters[i] = old[i];
		if (allocated < used)
			used = allocated;
		allocator.deallocate(old);
	}

	T* characters;
	unsigned int allocated;
	unsigned int used;
	TAlloc allocator;
};

//! The library's narrow string.
typedef string<char> stringc;

} // namespace tolvanic

#endif
