// SPDX-License-Identifier: Zlib
#include "engine/CTolvanicFade.h"

namespace tolvanic
{

void CTolvanicFade::start(float fromValue, float toValue, uint64_t frames, bool stop)
{
	from = fromValue;
	to = toValue;
	length = frames > 0 ? frames : 1;
	done = 0;
	active = true;
	stopAtEnd = stop;
	stopDue = false;
}

float CTolvanicFade::advance(uint64_t frames, bool& endedNow)
{
	endedNow = false;
	if (!active)
		return to;
	done = frames >= length - done ? length : done + frames;
	if (done >= length)
	{
		active = false;
		endedNow = true;
		stopDue = stopAtEnd;
		return to;
	}
	// In double precision: a fade of minutes counts millions of frames.
	return (float)(from + (double)(to - from) * (double)done / (double)length);
}

} // namespace tolvanic
