// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_FORMATS_TEST_READERS_H_INCLUDED
#define TOLVANIC_TESTS_FORMATS_TEST_READERS_H_INCLUDED

#include "IFileReader.h"

#include <climits>
#include <string>
#include <vector>

namespace tolvanic_test
{

/** A reader over a private copy of some bytes, for decoder tests. */
class VectorReader : public tolvanic::IFileReader
{
public:
	VectorReader(const std::vector<unsigned char>& bytes, const char* name) : data(bytes), name(name), pos(0)
	{
	}

	int read(void* buffer, unsigned int size) override
	{
		// pos never passes data.size(), because read clamps and seek refuses, so this unsigned
		// subtraction cannot wrap.
		const size_t left = data.size() - pos;
		const size_t n = size < left ? size : left;
		if (n)
			std::copy(data.begin() + pos, data.begin() + pos + n, static_cast<unsigned char*>(buffer));
		pos += n;
		return (int)n;
	}

	bool seek(int finalPos, bool relative) override
	{
		// The sum is taken in long long so that it cannot overflow int. With pos 4, a relative
		// seek of -5 gives -1 and is refused with pos unchanged; a target equal to the size is
		// accepted, and the next read returns 0.
		const long long target = relative ? (long long)pos + finalPos : finalPos;
		if (target < 0 || target > (long long)data.size())
			return false;
		pos = (size_t)target;
		return true;
	}

	int getSize() override { return (int)data.size(); }
	int getPos() override { return (int)pos; }
	const char* getFileName() override { return name.c_str(); }

private:
	std::vector<unsigned char> data;
	std::string name;
	size_t pos;
};

} // namespace tolvanic_test

#endif
