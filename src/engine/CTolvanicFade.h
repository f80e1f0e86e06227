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

	/** Ends the fade where it is, and a stop it had come to ask for. */
	void cancel() { active = stopDue = false; }

	bool isActive() const { return active; }

	/** Frames still to go: the fade reaches its end value on the last of them (0 when none
	 *  is under way). */
	uint64_t framesLeft() const { return active ? length - done : 0; }

	/** Moves the fade on by frames and returns the volume it has reached; endedNow says
	 *  whether it ended within these frames (it is inactive afterwards). A fade that ends
	 *  and asks for a stop keeps that request until takeStop. */
	float advance(uint64_t frames, bool& endedNow);

	/** Whether a fade that stops at its end has ended since the last call. */
	bool takeStop()
	{
		const bool due = stopDue;
		stopDue = false;
		return due;
	}

private:
	float from = 1.0f;
	float to = 1.0f;
	uint64_t length = 1;
	uint64_t done = 0;
	bool active = false;
	bool stopAtEnd = false;
	bool stopDue = false; // ended, and its stop not carried out yet
};

} // namespace tolvanic

#endif
