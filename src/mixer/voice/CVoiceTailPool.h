// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_VOICE_TAIL_POOL_H_INCLUDED
#define TOLVANIC_C_VOICE_TAIL_POOL_H_INCLUDED

#include "IRefCounted.h"
#include "mixer/voice/CVoiceMixStage.h"

namespace tolvanic
{

class CTolvanicSoftwareResampler;
class ISoundSource;

/** The voices that go on sounding for a moment after the engine cut their sound: a stopped
 *  sound is finished at once for the application, and its resampler is handed here to fade
 *  to silence over one gain ramp instead of stopping between two samples. The engine owns the
 *  pool and mixes it with the sounds; every software sound holds a reference, so that a sound
 *  stopped while the engine is being torn down finds the pool closed rather than gone. Used
 *  under the engine lock only; the slots are reserved up front, and nothing allocates. */
class CVoiceTailPool : public IRefCounted
{
public:
	/** Voices that can fade at once; a stop beyond that is cut as before. */
	static constexpr int CAPACITY = 256;

	CVoiceTailPool();
	virtual ~CVoiceTailPool();

	/** Takes over resampler (its reference) to fade from the gains of stage to silence at
	 *  speed, and grabs source (may be null), whose data the resampler may read, until the fade
	 *  has ended; borrowed says that the data is the application's memory. False, and
	 *  resampler is left to the caller, when the pool is closed or full or nothing of the
	 *  voice is heard. */
	bool adopt(CTolvanicSoftwareResampler* resampler, ISoundSource* source, bool borrowed,
	           const CVoiceMixStage& stage, float speed);

	/** Whether any voice is fading. */
	bool isEmpty() const { return count == 0; }

	/** Adds frameCount frames of every fading voice to accumulator (32-bit stereo frames),
	 *  with chunk (may be null) what the voices of that chunk of the mix share; a voice whose
	 *  fade has ended, or whose data ran out, is released. Mixing thread. */
	void mixInto(int* accumulator, SMixChunk* chunk, int frameCount);

	/** Releases at once every fading voice of source (null: of every source) that reads the
	 *  application's memory: the application may free it as soon as the removal returns, so
	 *  those voices are cut rather than faded. A source's own data lives on with the fade. */
	void releaseVoicesOf(const ISoundSource* source);

	/** Releases every fading voice and refuses new ones (the engine is going). */
	void close();

private:
	struct STail
	{
		CTolvanicSoftwareResampler* resampler; // owned, one reference
		ISoundSource* source;                  // owned, one reference: its data outlive the fade
		bool borrowed;                         // the data is the application's memory
		CVoiceMixStage stage;
		float speed;
	};

	// Releases the tail in slot i, moving the last one there.
	void release(int i);

	STail* tails; // owned, CAPACITY slots
	int count;
	bool closed;
};

} // namespace tolvanic

#endif
