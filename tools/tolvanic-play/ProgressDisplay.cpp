// SPDX-License-Identifier: Zlib
#include "ProgressDisplay.h"

#include <cmath>

namespace
{

const int BarWidth = 24;
const int MinimumNameWidth = 8;

} // namespace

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
	std::string status = "  " + formatTime(track.positionMs);
	if (track.lengthMs >= 0)
	{
		status += " / " + formatTime(track.lengthMs) + " [";
		const long long position =
		    track.positionMs < 0 ? 0
		                         : (track.positionMs > track.lengthMs ? track.lengthMs : track.positionMs);
		const int filled = track.lengthMs > 0 ? (int)(position * BarWidth / track.lengthMs) : BarWidth;
		status += std::string(filled, '#') + std::string(BarWidth - filled, '-') + "]";
	}
	char volumeText[32];
	std::snprintf(volumeText, sizeof(volumeText), "  vol %d%%", (int)std::lround(volume * 100));
	status += volumeText;
	if (track.finished)
		status += "  done";
	else if (track.paused)
		status += "  paused";

	// Leave the last column free so that the terminal does not wrap the line.
	std::string name = track.name;
	const int room = width - 1 - (int)status.size();
	const int nameWidth = room < MinimumNameWidth ? MinimumNameWidth : room;
	if ((int)name.size() > nameWidth)
		name = "..." + name.substr(name.size() - (nameWidth - 3));
	std::string line = name + status;
	if (width > 1 && (int)line.size() > width - 1)
		line.resize(width - 1);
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
