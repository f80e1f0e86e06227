// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_S_OFFLINE_RENDERING_H_INCLUDED
#define TOLVANIC_S_OFFLINE_RENDERING_H_INCLUDED

#include "ETolvanicTypes.h"
#include "tolCompileConfig.h"

/** @file
 *  Offline rendering: an engine without an output device that mixes only when asked, into
 *  a buffer of the caller's, as fast as the processor allows. A game's tests, a tool that
 *  bounces a mix to a file or a build step that renders audio use it in place of an engine
 *  with a device; a program that never calls these functions is not affected by them. */

namespace tolvanic
{

class ISoundEngine;

/** Creates an engine that plays no device and mixes at sampleRate frames per second, from
 *  8000 to 192000 Hz. The application uses it as any other engine: play2D and play3D with
 *  their handles, stop events, the mixed-output receiver, sound groups and fades, the 3D
 *  model, the output limiter, sources from files, memory and PCM data. getDriverName()
 *  answers "Offline" and nothing is mixed until renderOfflineFrames asks for frames.
 *
 *  options are the bits of createTolvanicDevice, except that OPTION_MULTI_THREADED is
 *  ignored: the engine has no update thread, every render runs the update passes itself,
 *  and isMultiThreaded() answers false. update() may still be called: it updates the
 *  sounds and delivers stop events, but mixes nothing, so that sounds move on only as frames
 *  are rendered. sdkVersion is checked as createTolvanicDevice checks it.
 *
 *  Returns the engine with one reference for the caller (drop it when done), or null, with a
 *  log line, for a rate outside 8000..192000 Hz. Call from one thread at a time, like every
 *  engine creation and destruction. */
TOLVANIC_API ISoundEngine* createOfflineSoundEngine(int sampleRate = 44100,
                                                    int options = OPTION_PRINT_TO_STDOUT,
                                                    const char* sdkVersion = TOLVANIC_SDK_VERSION);

/** Mixes the next frameCount frames of engine into samples: frameCount x 2 interleaved
 *  signed 16-bit samples, left first (frameCount x 4 bytes, which the caller provides and
 *  owns), as fast as the processor allows.
 *
 *  The engine mixes in blocks of 256 frames counted from its creation, and runs before each
 *  block the update pass an engine with a device runs: the pan, volume and 3D computation
 *  of every sound and the removal of ended ones, then the block is mixed and handed to the
 *  mixed-output receiver (one call of 1024 bytes per block, at the engine's rate), then the
 *  stop events of the pass are delivered. The same calls made between the same blocks
 *  therefore give the same samples as an engine with a device whose update passes mix one
 *  block each. Calls made between renders take effect from the next block boundary: from
 *  the first frame of the next render when the frames rendered so far are a multiple of
 *  256, else from the next multiple of 256 (the frames up to it were mixed with the block
 *  before). Render in multiples of 256 frames to have every call take effect where the
 *  next render begins. Without calls in between, how the frames are split into renders
 *  never changes the samples.
 *
 *  Threads: any thread may render, one render at a time per engine: a render that begins
 *  while another is under way, on another thread or from inside a receiver that a render
 *  called, is refused. Calls of other threads made during a render take effect at the next
 *  block boundary (the engine lock is held for one block at a time). Receivers of mixed
 *  output and of the stop events of the passes are called on the rendering thread.
 *
 *  Returns true once all frames are written. Returns false, writes nothing and logs a line
 *  when engine is null or not an offline engine (one made by createOfflineSoundEngine),
 *  frameCount is negative, samples is null while frameCount is above 0, or another render
 *  of the engine is under way. A frameCount of 0 writes nothing and returns true. */
TOLVANIC_API bool renderOfflineFrames(ISoundEngine* engine, short* samples, int frameCount);

} // namespace tolvanic

#endif
