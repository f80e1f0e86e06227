// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_FADE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_FADE_H_INCLUDED

#include <stdint.h>

namespace tolvanic
{

/** A straight-line move of a volume from one value to another over a number of mixed
 *  frames. A plain value: its owner keeps it under the engine lock. */
class CTolvanicFade
{
public:
	/** Starts a fade from from to to over frames frames (at least 1). */
	void start(float from, float to, uint64_t frames, bool stopAtEnd);

	/** Ends the fade where it is. */
	void cancel() { active = false; }

	bool isActive() const { return active; }
	bool stopsAtEnd() const { return stopAtEnd; }

	/** Moves the fade on by frames and returns the volume it has reached; endedNow says
	 *  whether it ended within these frames (it is inactive afterwards). */
	float advance(uint64_t frames, bool& endedNow);

private:
	float from = 1.0f;
	float to = 1.0f;
	uint64_t length = 1;
	uint64_t done = 0;
	bool active = false;
	bool stopAtEnd = false;
};

} // namespace tolvanic

#endif
