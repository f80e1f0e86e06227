// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_DEMO_TUNE_H_INCLUDED
#define TOLVANIC_DEMO_TUNE_H_INCLUDED

#include <cstdint>
#include <vector>

/** The demo piece: a short phrase of plucked notes, the same for every file format. */
class DemoTune
{
public:
	struct Note
	{
		int semitone;  // from middle C
		int startStep; // in steps of StepSeconds
		int lengthSteps;
		float pan; // -1 left .. 1 right
	};

	//! One step of the phrase: a row of the module at speed 6, tempo 125.
	static constexpr double StepSeconds = 0.12;
	//! Steps the phrase lasts, the last note's ring included.
	static const int StepCount = 20;

	/** The notes in order of their start. */
	static const std::vector<Note>& getNotes();

	/** The phrase synthesised as interleaved 16-bit stereo at sampleRate. */
	static std::vector<int16_t> render(int sampleRate);
};

#endif
