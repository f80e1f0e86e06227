// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_DEMO_MODULE_FILE_H_INCLUDED
#define TOLVANIC_DEMO_MODULE_FILE_H_INCLUDED

#include <string>
#include <vector>

/** Writes the demo tune as a four-channel "M.K." tracker module: one pattern of one row per
 *  step, one looped 8-bit sample, notes fading with volume slides, and a pattern break after
 *  the last step so the song plays once before it would loop. */
class ModuleFile
{
public:
	/** The module's bytes. */
	static std::vector<unsigned char> compose();

	/** False when the file cannot be written. */
	static bool write(const std::string& path);
};

#endif
