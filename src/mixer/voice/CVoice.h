// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_H_INCLUDED
#define TOLVANIC_C_VOICE_H_INCLUDED

#include "mixer/voice/CVoiceResampler.h"
#include "mixer/voice/CVoiceSourceCursor.h"

namespace tolvanic
{

class CVoiceMixStage;
struct SMixChunk;

/** The path of one playing voice from its source frames to the mix: the source cursor, the
 *  resampler state over what it holds, and at the end one of three outputs: 16-bit stereo
 *  frames written to a buffer, frames added to the mix through a mix stage, or nothing (a
 *  silent voice only moves on, exactly as far as it would have been heard). The output is
 *  that of one cubic DUMB run over the whole source; refills keep position, fraction and
 *  history. Mono is played on both channels. Mixing thread, engine lock held; allocates
 *  nothing after opening. */
class CVoice
{
public:
	CVoice() {}

	/** Opens the voice over a stream (not grabbed: the caller keeps it alive while the voice
	 *  lives; may be null, then nothing is ever produced) and reads its first buffer. Once,
	 *  before anything else. */
	void openStream(IAudioStream* stream, int outputRate);

	/** Opens the voice over 16-bit frames in memory, kept alive by keeper (grabbed, may be
	 *  null), read where they lie. Once, before anything else. */
	void openSamples(const short* data, const SAudioStreamFormat& format, IRefCounted* keeper,
	                 int outputRate);

	/** Writes up to frameCount frames of interleaved 16-bit stereo at speed to out; returns
	 *  the frames produced (fewer at the end of the source). */
	int read(short* out, int frameCount, float speed);

	/** Adds up to frameCount frames at speed through stage, from where its block stands;
	 *  returns the frames produced. The same frames read would give. Over frames in memory
	 *  it then asks the processor to fetch those that a mix as long reads next. */
	int mix(CVoiceMixStage& stage, int frameCount, float speed);

	/** Moves on as read would, writing nothing and spending nothing on the frames; returns
	 *  the frames it moved on. */
	int skip(int frameCount, float speed)
	{
		// A silent voice at a step of 1 mostly stays inside what the cursor holds: it moves on
		// at once, without the conversion loop and its buffers (inline: a silent voice costs
		// little more than this at every block). The rest (the end of a buffer) takes the
		// loop, as the rest of a read there would.
		if (!cursor.isReadable() || !resampler.getUnitStepShortcut() || !(resampler.stepFor(speed) == 1.0f))
			return skipThroughLoop(frameCount, speed);
		const int skipped = (int)resampler.skippableFrames(cursor.getChannels(), frameCount);
		if (skipped > 0)
			resampler.moveOn(cursor, skipped);
		if (skipped >= frameCount)
			return skipped;
		return skipped + skipThroughLoop(frameCount - skipped, speed);
	}

	/** Whether frameCount frames read, added or skipped at speed lie inside what the cursor
	 *  holds, with the frames the interpolator reads around them and the two it steps over
	 *  first after a start: producing them refills nothing and does not reach the end of the
	 *  held frames (so no stream is read, no loop wraps and the data do not end). Errs
	 *  towards false. */
	bool holdsNextFrames(int frameCount, float speed) const;

	/** Moves to a source frame and restarts the resampler there with a cleared history; false
	 *  (nothing changed) when the source cannot go there. */
	bool seek(int frame);

	/** At the end of the source (a read produced fewer frames than asked): goes on from its
	 *  first frame as though the source began again right after its end, so that a loop has
	 *  no seam: the position past the end, the fraction and the history carry on, as at a
	 *  refill. A source held whole (in memory, or streamed and short enough to fit the refill
	 *  buffer) goes round where it lies; a longer stream is read again from its start.
	 *  Returns the source frames of one pass (how far the content position goes back), or -1
	 *  when the source cannot start again (then nothing is produced). */
	int wrapToStart();

	CVoiceSourceCursor& getCursor() { return cursor; }
	const CVoiceSourceCursor& getCursor() const { return cursor; }
	CVoiceResampler& getResampler() { return resampler; }
	const CVoiceResampler& getResampler() const { return resampler; }

private:
	// skip through the conversion loop, discarding the frames.
	int skipThroughLoop(int frameCount, float speed);

	// The conversion loop, with the output as Sink.
	template <class Sink>
	int run(Sink& sink, int frameCount, float speed);

	// Asks the processor to fetch into its caches the source frames in memory that a mix of
	// frameCount frames at speed reads next from where the voice stands, unless the voice
	// before in chunk (may be null) asked for the same.
	void prefetchNextMix(int frameCount, float speed, SMixChunk* chunk);

	CVoiceSourceCursor cursor;
	CVoiceResampler resampler;
	// The mix that fetchLines was worked out for (the lines of a mix change only with its
	// frames and its step), how many cache lines of source frames it reads, and how far
	// past the next mix's frames (in bytes) those fetched begin.
	int fetchFrameCount = -1;
	float fetchSpeed = 0.0f;
	int fetchLines = 0;
	int fetchAhead = 0;
};

} // namespace tolvanic

#endif
