// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_FILE_LIST_H_INCLUDED
#define TOLVANIC_C_FILE_LIST_H_INCLUDED

#include "platform/io/IFileList.h"
#include "tolArray.h"
#include "tolString.h"

namespace tv_internal
{
namespace io
{

/** A snapshot of the current working directory: "..", then the entries in descending
 *  alphabetical order. */
class CFileList : public IFileList
{
public:
	CFileList();

	int getFileCount() override;
	const char* getFileName(int index) override;
	const char* getFullFileName(int index) override;
	bool isDirectory(int index) override;

private:
	struct FileEntry
	{
		tolvanic::string<char> Name;
		tolvanic::string<char> FullName; // empty until first asked for
		bool IsDirectory;
	};

	bool isValidIndex(int index) const { return index >= 0 && (unsigned int)index < Files.size(); }

	tolvanic::string<char> Path;
	tolvanic::array<FileEntry> Files;
};

} // namespace io
} // namespace tv_internal

#endif
