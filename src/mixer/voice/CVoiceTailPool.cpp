// SPDX-License-Identifier: Zlib
#include "mixer/voice/CVoiceTailPool.h"

#include "ISoundSource.h"
#include "mixer/CTolvanicSoftwareResampler.h"

#include <new>

namespace tolvanic
{

CVoiceTailPool::CVoiceTailPool() : tails(new (std::nothrow) STail[CAPACITY]), count(0), closed(false)
{
}

CVoiceTailPool::~CVoiceTailPool()
{
	close();
	delete[] tails;
}

bool CVoiceTailPool::adopt(CTolvanicSoftwareResampler* resampler, ISoundSource* source, bool borrowed,
                           const CVoiceMixStage& stage, float speed)
{
	// A voice that was never mixed was never heard: it has nothing to fade.
	if (!resampler || closed || !tails || count >= CAPACITY || !stage.hasGains() || stage.isSilent())
		return false;
	STail& t = tails[count++];
	t.resampler = resampler;
	t.source = source;
	t.borrowed = borrowed;
	if (source)
		source->grab();
	t.stage = stage;
	// Down from wherever the gains stand, a ramp under way included.
	t.stage.moveGains(0.0f, 0.0f, false);
	t.speed = speed;
	return true;
}

void CVoiceTailPool::mixInto(int* accumulator, SMixChunk* chunk, int frameCount)
{
	for (int i = 0; i < count;)
	{
		STail& t = tails[i];
		const int n = frameCount < t.stage.getRampFramesLeft() ? frameCount : t.stage.getRampFramesLeft();
		t.stage.beginBlock(accumulator, chunk);
		const int produced = n > 0 ? t.resampler->mixFrames(t.stage, n, t.speed) : 0;
		if (t.stage.isRamping() && produced >= n)
		{
			++i;
			continue;
		}
		release(i); // silent now, or its data ended
	}
}

void CVoiceTailPool::release(int i)
{
	// The stream first: it may read the source's data as long as it lives.
	tails[i].resampler->drop();
	if (tails[i].source)
		tails[i].source->drop();
	tails[i] = tails[--count];
}

void CVoiceTailPool::releaseVoicesOf(const ISoundSource* source)
{
	for (int i = 0; i < count;)
	{
		if (tails[i].borrowed && (!source || tails[i].source == source))
			release(i);
		else
			++i;
	}
}

void CVoiceTailPool::close()
{
	closed = true;
	while (count > 0)
		release(count - 1);
}

} // namespace tolvanic
