// SPDX-License-Identifier: Zlib
// A shared library with a plugin's file name but without the entry function.
extern "C" __attribute__((visibility("default"))) int tvpnoentryMarker()
{
	return 42;
}
