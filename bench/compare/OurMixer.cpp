// SPDX-License-Identifier: Zlib
#include "OurMixer.h"

namespace bench
{

MixResult renderOurs(const MixWorkload&, long long)
{
	MixResult r;
	r.message = "engine not on main yet";
	return r;
}

} // namespace bench
