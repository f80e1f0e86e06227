// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_MIX_RECORDER_H_INCLUDED
#define TOLVANIC_TESTS_MIX_RECORDER_H_INCLUDED

#include "ISoundMixedOutputReceiver.h"

namespace tolvanic
{
class CTolvanicOfflineSoundEngine;
}

#include <functional>
#include <vector>

namespace tolvanic_test
{

/** Records every block an engine mixes, as an application's mixed-output receiver sees it:
 *  the frames (interleaved 16-bit stereo) appended in order, and the rate of the last one. */
class MixRecorder : public tolvanic::ISoundMixedOutputReceiver
{
public:
	virtual void mixedOutputReady(const void* data, int byteCount, int playbackRate);

	/** Runs passes update passes of engine (each mixes its frames per pass, 256 unless the
	 *  engine was made otherwise) with this recorder registered, calling beforePass(pass)
	 *  before each one when it is set: what an output driver does while the application
	 *  steers its sounds between blocks. The recorder is unregistered afterwards. */
	void recordPasses(tolvanic::CTolvanicOfflineSoundEngine& engine, int passes,
	                  const std::function<void(int)>& beforePass = {});

	std::vector<short> frames;
	int rate = 0;
};

} // namespace tolvanic_test

#endif
