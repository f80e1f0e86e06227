// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_PROGRESS_DISPLAY_H_INCLUDED
#define TOLVANIC_PLAY_PROGRESS_DISPLAY_H_INCLUDED

#include <cstdio>
#include <string>
#include <vector>

/** What the progress line of one file shows. */
struct TrackStatus
{
	std::string name;
	long long positionMs = 0; // negative: unknown
	long long lengthMs = -1;  // negative: unknown
	bool paused = false;
	bool finished = false;
};

/** One line per playing file on a terminal, redrawn in place. */
class ProgressDisplay
{
public:
	explicit ProgressDisplay(FILE* out) : out(out) {}

	/** Draws the lines of tracks over those drawn last, each fitted into width columns. */
	void draw(const std::vector<TrackStatus>& tracks, float volume, int width);

	/** Keeps the lines drawn last on screen; the next draw starts below them. */
	void finish();

	/** Milliseconds as m:ss (minutes not limited to two digits); "-:--" when negative. */
	static std::string formatTime(long long milliseconds);

	/** The line of one track: name, position, length and a bar when the length is known,
	 *  the volume, and the pause state; the name is shortened to fit width columns. */
	static std::string formatLine(const TrackStatus& track, float volume, int width);

private:
	FILE* out; // not owned
	int linesDrawn = 0;
};

#endif
