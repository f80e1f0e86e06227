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

	/** Writes text as a line of its own where the progress lines were; the next draw
	 *  starts below it. */
	void printAbove(const std::string& text);

	/** The file name of path without its directories. */
	static std::string baseName(const std::string& path);

	/** Milliseconds as m:ss (minutes not limited to two digits); "-:--" when negative. */
	static std::string formatTime(long long milliseconds);

	/** The line of one track, fitted into width columns (the last one kept free): name,
	 *  position, length and a bar when the length is known, the volume, and the pause
	 *  state. A narrow terminal first shortens the bar and the name (in its middle, so that
	 *  its beginning and its extension stay), then loses the end of the line. */
	static std::string formatLine(const TrackStatus& track, float volume, int width);

private:
	FILE* out; // not owned
	int linesDrawn = 0;
};

#endif
