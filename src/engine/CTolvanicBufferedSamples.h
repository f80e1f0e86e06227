// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_TOLVANIC_BUFFERED_SAMPLES_H_INCLUDED
#define TOLVANIC_C_TOLVANIC_BUFFERED_SAMPLES_H_INCLUDED

#include "IRefCounted.h"
#include "SAudioStreamFormat.h"

namespace tolvanic
{

/** Fully decoded interleaved samples with their format, shared by a source and every sound
 *  playing from it. The block is not changed once a source has published it. */
class CTolvanicBufferedSamples : public IRefCounted
{
public:
	/** Leaves format and data to the caller. */
	CTolvanicBufferedSamples();

	/** Copies the format and allocates its byte size; the bytes are copied from data, or
	 *  zero-filled when data is null. When the size does not fit or the allocation fails,
	 *  getData() stays null. */
	CTolvanicBufferedSamples(void* data, const SAudioStreamFormat& format);

	virtual ~CTolvanicBufferedSamples();

	/** Bytes of data the format describes (0 when not positive). */
	long long getByteSize() const;

	/** Makes the block hold frames frames (at least one), keeping those it holds and zeroing
	 *  new ones, and sets the frame count; false (nothing changed) when that cannot be done. */
	bool setFrameCapacity(int frames);

	SAudioStreamFormat format;
	unsigned char* data; // owned (malloc), null when there is none
};

} // namespace tolvanic

#endif
