// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_BASE_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_SOFTWARE_STREAM_RESAMPLER_BASE_H_INCLUDED

#include "mixer/CTolvanicSoftwareResampler.h"

namespace tolvanic
{

/** Holds the source stream and passes reads and seeks straight through to it, in the
 *  stream's own format and without rate conversion. Without a stream every read gives 0
 *  frames and every seek fails. */
class CTolvanicSoftwareStreamResamplerBase : public CTolvanicSoftwareResampler
{
public:
	/** Grabs stream (may be null) and records its format. */
	CTolvanicSoftwareStreamResamplerBase(int outputRate, IAudioStream* stream);
	virtual ~CTolvanicSoftwareStreamResamplerBase();

	virtual int readFrames(void* target, int frameCount, float speed);
	virtual bool setPosition(int frame);
	virtual int skipFrames(int frameCount, float speed);

protected:
	IAudioStream* stream; // owned, one reference; may be null
};

} // namespace tolvanic

#endif
