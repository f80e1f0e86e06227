// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_MIX_STAGE_H_INCLUDED
#define TOLVANIC_C_VOICE_MIX_STAGE_H_INCLUDED

#include <dumb.h>

namespace tolvanic
{

/** What the voices of one chunk of a mix share beside its stereo accumulator. A one-channel
 *  accumulator: voices whose one channel goes to both sides with one gain add it there once,
 *  and the mixer adds the sums to both channels of the stereo accumulator after every voice
 *  (the same sums: integer addition in any order); zeroed by the first voice that adds to it.
 *  And the source frames the voice before asked the processor to fetch, so that voices over
 *  one source at one place ask once. Mixing thread. */
struct SMixChunk
{
	int* monoSums;          // not owned: frames values, one a frame of the chunk
	int frames;             // of the chunk
	bool monoUsed;          // some voice added to monoSums in this chunk (they are zeroed then)
	const void* prefetched; // not owned: where the last fetch asked for began; may be null
};

/** The last stage of a voice: its two channel gains, and adding its frames to the mix
 *  accumulator (32-bit stereo frames) scaled by them. Unity gains add the frames as they are,
 *  bit for bit. When the gains change, the frames move from the old gains to the new ones
 *  over RAMP_FRAMES frames instead of jumping between two samples: along a raised cosine
 *  when they had been still (a straight line from rest leaves corners heard at -70 dB), and
 *  in a straight line when they were already moving, so that a sweep set block by block
 *  goes on at an even pace (a raised cosine per block would ripple at the block rate); steady
 *  gains are applied exactly as before. A block is begun on an accumulator, and every add goes
 *  on where the last one ended, so one block may be added in pieces (refills, loop wraps,
 *  shortcuts) and a ramp runs on across them and into the next block. Mixing thread;
 *  noexcept, allocates nothing. */
class CVoiceMixStage
{
public:
	/** Frames over which a change of gains is spread: one block of the output driver, 5.8 ms
	 *  at 44.1 kHz. */
	static constexpr int RAMP_FRAMES = 256;

	CVoiceMixStage() noexcept;

	/** The gains from now on, at once: frames are scaled by left (first channel) and right as
	 *  the scaling loops scale them, or added as they are when unity. Ends a ramp. */
	void setGains(float left, float right, bool unity) noexcept;

	/** The gains to move to: when they differ from the gains moved to last, a ramp starts from
	 *  the gains of the frame added last to these, over RAMP_FRAMES frames. The first call on
	 *  a fresh stage sets them at once (setGains), unless a fade-in was asked for. */
	void moveGains(float left, float right, bool unity) noexcept;

	/** Moves the gains from where the frame added last stands to these in a straight line
	 *  over exactly frames frames (1 to RAMP_FRAMES), so that the last of them has the new
	 *  gains (a fade, which must reach its value on its frame). From silence when a fade-in
	 *  was asked for; a fresh stage takes them at once. */
	void glideGains(float left, float right, bool unity, int frames) noexcept;

	/** The next moveGains ramps from silence, along the raised cosine, whatever the gains
	 *  were. */
	void fadeIn() noexcept;

	/** Ramps from where the gains stand to silence along the raised cosine (a stop or a pause
	 *  that the engine makes). */
	void fadeOut() noexcept;

	/** The gains count as still: their next change starts along the raised cosine. */
	void settle() noexcept { moving = false; }

	/** What the voices of the chunk begun last share; null when not known. */
	SMixChunk* getChunk() const noexcept { return chunk; }

	/** Whether the stage has had gains yet (a voice that was never mixed has none). */
	bool hasGains() const noexcept { return primed; }

	/** Whether a ramp is under way. */
	bool isRamping() const noexcept { return rampLength != 0; }

	/** Frames of the ramp under way still to come (0 when none). */
	int getRampFramesLeft() const noexcept { return rampLength - rampDone; }

	/** Whether nothing would be heard: both gains 0 and no ramp under way. */
	bool isSilent() const noexcept { return !isRamping() && gains[0] == 0.0f && gains[1] == 0.0f; }

	/** The gains moved to last (sanitised: NaN is 0, the rest within +-65536). */
	float getLeft() const noexcept { return gains[0]; }
	float getRight() const noexcept { return gains[1]; }
	bool isUnity() const noexcept { return unity; }

	/** Starts a block at the first frame of accumulator, with mono (may be null) what the
	 *  voices of that chunk of the mix share: its one-channel accumulator, where one channel
	 *  added to both sides with one gain goes. */
	void beginBlock(int* accumulator, SMixChunk* mono = nullptr) noexcept
	{
		at = accumulator;
		chunk = mono;
		monoAt = mono ? mono->monoSums : nullptr;
	}

	/** Adds n frames of two channels (or one, passed twice) of 32-bit values, each saturated
	 *  to 16 bits first, as the interpolator makes them. */
	void addInterpolated(const sample_t* left, const sample_t* right, int n) noexcept;

	/** Adds n frames of 16-bit samples stride apart: the first two of each frame when
	 *  twoChannels, else the first one to both channels. */
	void addSamples16(const short* from, int stride, bool twoChannels, int n) noexcept;

	/** Adds n interleaved 16-bit stereo frames. */
	void addFrames(const short* frames, int n) noexcept;

	/** The weights of one shape of ramp, defined with the stage. */
	struct SRampShape;

private:
	// The gains for the steady scaling loops: null adds unscaled.
	const float* scaling() const noexcept { return unity ? nullptr : gains; }

	// Adds n interleaved frames along the ramp and moves it on; ends it at its last frame.
	void addRamped(const short* frames, int n) noexcept;

	// Moves the block and the ramp on by n frames added; ends the ramp at its last frame.
	void moveRampOn(int n) noexcept;

	// Moves the block on by n frames added.
	void moveOn(int n) noexcept
	{
		at += 2 * n;
		if (monoAt)
			monoAt += n;
	}

	// Adds n mono samples in a row with the steady gains, both alike, to the one-channel
	// accumulator: the same sums accumulate16 adds to both channels.
	void addToMonoMix(const short* from, int n) noexcept;

	// Where the one-channel accumulator's value of the frame at lies, zeroed first when no
	// voice has added to it yet in this chunk. Only with one.
	int* monoSumsAt() noexcept;

	// The weights of the next frame of the ramp on, two to a frame.
	const float* rampWeightPairs() const noexcept;

	// Where the gains of the frame added last stand: on the ramp under way, or at rest.
	void gainsNow(float now[2]) const noexcept;

	// Starts a ramp from start to l, r (sanitised) over length frames along the first
	// length + 1 weights; a ramp shorter than RAMP_FRAMES takes steps that much wider.
	void startRamp(const float start[2], float l, float r, bool isUnity, const SRampShape* shape,
	               int length) noexcept;

	// Frames of n that still belong to the ramp.
	int rampedOf(int n) const noexcept;

	float gains[2]; // moved to last, sanitised (1, 1 when unity)
	bool unity;
	bool primed;      // gains were set once: later changes ramp
	bool fromSilence; // the next moveGains ramps from 0
	float rampFrom[2];
	float rampDelta[2];          // new gains minus rampFrom, per RAMP_FRAMES frames of the ramp
	const SRampShape* rampShape; // not owned: how far along frame k of the ramp is, k = 0..RAMP_FRAMES
	bool moving;                 // the gains changed since they last stood still for a call
	int rampDone;                // ramp frames added so far
	int rampLength;              // 0 when no ramp is under way
	int* at;                     // not owned: where the next frame of the block is added
	SMixChunk* chunk;            // not owned: what the voices of the chunk share; may be null
	int* monoAt;                 // not owned: its value of the frame at; null without it
};

} // namespace tolvanic

#endif
