// SPDX-License-Identifier: Zlib
#include "ProgressDisplay.h"

#include <algorithm>
#include <cmath>

namespace
{

const int BarWidth = 24;
const int MinimumBarWidth = 4;
const int MinimumNameWidth = 8;

// Columns of UTF-8 text: one per character (every byte that does not continue one).
int columns(const std::string& text)
{
	int count = 0;
	for (unsigned char c : text)
		count += (c & 0xC0) != 0x80;
	return count;
}

// The byte offset at which character number column begins (the size when beyond the end).
size_t offsetOfColumn(const std::string& text, int column)
{
	size_t i = 0;
	for (int seen = 0; i < text.size(); ++i)
		if (((unsigned char)text[i] & 0xC0) != 0x80 && seen++ == column)
			return i;
	return text.size();
}

// name in at most width columns, with "..." in place of its middle when it is too long.
std::string fitName(const std::string& name, int width)
{
	const int length = columns(name);
	if (length <= width)
		return name;
	const int kept = width - 3;
	const int head = kept / 2;
	const int tail = kept - head;
	return name.substr(0, offsetOfColumn(name, head)) + "..." +
	       name.substr(offsetOfColumn(name, length - tail));
}

int clampInt(int value, int low, int high)
{
	return value < low ? low : (value > high ? high : value);
}

} // namespace

std::string ProgressDisplay::baseName(const std::string& path)
{
	const size_t slash = path.rfind('/');
	if (slash == std::string::npos || slash + 1 == path.size())
		return path;
	return path.substr(slash + 1);
}

std::string ProgressDisplay::formatTime(long long milliseconds)
{
	if (milliseconds < 0)
		return "-:--";
	const long long seconds = milliseconds / 1000;
	char text[32];
	std::snprintf(text, sizeof(text), "%lld:%02lld", seconds / 60, seconds % 60);
	return text;
}

std::string ProgressDisplay::formatLine(const TrackStatus& track, float volume, int width)
{
	const bool hasBar = track.lengthMs >= 0;
	std::string times = "  " + formatTime(track.positionMs);
	if (hasBar)
		times += " / " + formatTime(track.lengthMs) + " [";
	char volumeText[32];
	std::snprintf(volumeText, sizeof(volumeText), "  vol %d%%", (int)std::lround(volume * 100));
	std::string rest = volumeText;
	if (track.finished)
		rest += "  done";
	else if (track.paused)
		rest += "  paused";

	// The last column stays free so that the terminal does not wrap the line. What is left
	// beside the fixed parts goes to the bar and the name.
	const int nameColumns = columns(track.name);
	const int room = width - 1 - columns(times) - (hasBar ? 1 : 0) - columns(rest);
	int bar = 0;
	if (hasBar)
		bar = clampInt(room - std::min(nameColumns, MinimumNameWidth), MinimumBarWidth, BarWidth);
	const std::string name = fitName(track.name, std::max(room - bar, MinimumNameWidth));

	if (hasBar)
	{
		const long long position =
		    track.positionMs < 0 ? 0
		                         : (track.positionMs > track.lengthMs ? track.lengthMs : track.positionMs);
		const int filled = track.lengthMs > 0 ? (int)(position * bar / track.lengthMs) : bar;
		times += std::string(filled, '#') + std::string(bar - filled, '-') + "]";
	}
	std::string line = name + times + rest;
	if (width > 1 && columns(line) > width - 1)
		line.resize(offsetOfColumn(line, width - 1));
	return line;
}

void ProgressDisplay::draw(const std::vector<TrackStatus>& tracks, float volume, int width)
{
	if (linesDrawn > 0)
		std::fprintf(out, "\r\033[%dA", linesDrawn);
	for (const TrackStatus& track : tracks)
		std::fprintf(out, "\r\033[K%s\n", formatLine(track, volume, width).c_str());
	linesDrawn = (int)tracks.size();
	std::fflush(out);
}

void ProgressDisplay::finish()
{
	linesDrawn = 0;
}

void ProgressDisplay::printAbove(const std::string& text)
{
	if (linesDrawn > 0)
		std::fprintf(out, "\r\033[%dA", linesDrawn);
	// Clears the old progress lines below the text too.
	std::fprintf(out, "\r\033[J%s\n", text.c_str());
	linesDrawn = 0;
	std::fflush(out);
}
