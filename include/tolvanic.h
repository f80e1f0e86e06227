// SPDX-License-Identifier: Zlib
// For programs that write #include <tolvanic.h>: the whole public interface, which lives in
// <tolvanic/tolvanic.h> beside the headers it includes.
#ifndef TOLVANIC_FORWARDING_H_INCLUDED
#define TOLVANIC_FORWARDING_H_INCLUDED

#include "tolvanic/tolvanic.h"

#endif
