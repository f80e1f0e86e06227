// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_MIX_STAGE_H_INCLUDED
#define TOLVANIC_C_VOICE_MIX_STAGE_H_INCLUDED

#include <dumb.h>

namespace tolvanic
{

/** The last stage of a voice: its two channel gains, and adding its frames to the mix
 *  accumulator (32-bit stereo frames) scaled by them. Unity gains add the frames as they are,
 *  bit for bit. A block is begun on an accumulator, and every add goes on where the last one
 *  ended, so one block may be added in pieces (refills, loop wraps, shortcuts) and the stage
 *  always knows which frame of the block it is at. Mixing thread; noexcept, allocates
 *  nothing. */
class CVoiceMixStage
{
public:
	CVoiceMixStage() noexcept;

	/** The gains from now on: frames are scaled by left (first channel) and right as the
	 *  scaling loops scale them, or added as they are when unity. */
	void setGains(float left, float right, bool unity) noexcept;

	/** The gains set last. */
	float getLeft() const noexcept { return gains[0]; }
	float getRight() const noexcept { return gains[1]; }
	bool isUnity() const noexcept { return unity; }

	/** Starts a block at the first frame of accumulator. */
	void beginBlock(int* accumulator) noexcept { at = accumulator; }

	/** Adds n frames of two channels (or one, passed twice) of 32-bit values, each saturated
	 *  to 16 bits first, as the interpolator makes them. */
	void addInterpolated(const sample_t* left, const sample_t* right, int n) noexcept;

	/** Adds n frames of 16-bit samples stride apart: the first two of each frame when
	 *  twoChannels, else the first one to both channels. */
	void addSamples16(const short* from, int stride, bool twoChannels, int n) noexcept;

	/** Adds n interleaved 16-bit stereo frames. */
	void addFrames(const short* frames, int n) noexcept;

private:
	// The gains for the scaling loops: null adds unscaled.
	const float* scaling() const noexcept { return unity ? nullptr : gains; }

	float gains[2];
	bool unity;
	int* at; // not owned: where the next frame of the block is added
};

} // namespace tolvanic

#endif
