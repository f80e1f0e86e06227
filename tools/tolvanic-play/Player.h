// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_PLAY_PLAYER_H_INCLUDED
#define TOLVANIC_PLAY_PLAYER_H_INCLUDED

#include "PlayerOptions.h"
#include "ProgressDisplay.h"
#include "Terminal.h"
#include "WavRecorder.h"

#include <cstdio>
#include <string>
#include <vector>

namespace tolvanic
{
class ISound;
class ISoundEngine;
} // namespace tolvanic

/** Plays the files of the command line through one engine, one after the other or all at
 *  once, with the progress lines, the keys and the recording. */
class Player
{
public:
	explicit Player(const PlayerOptions& options);
	~Player();

	/** Plays everything; returns the exit status: 0 when every file played, 1 after any
	 *  failure, 3 when no output device opened, 128 plus the signal number when a signal
	 *  ended the player. */
	int run();

	/** Prints the output devices, one a line: the name to pass to --device and the
	 *  description. */
	static void listDevices(FILE* out);

private:
	struct Track
	{
		std::string file;
		tolvanic::ISound* sound = 0; // owned, one reference
		bool toldCannotSeek = false; // said once that the arrow keys cannot seek in it
	};

	// A message for the user: above the progress lines when they are shown, else on
	// standard error.
	void tellAboveProgress(const std::string& subject, const std::string& message);
	bool openEngine();
	void loadPlugins();
	int loadPluginDirectory(const std::string& directory, bool mustExist);
	bool startTrack(const std::string& file, Track& track);
	// Plays files together until all have ended; false when the player was asked to quit.
	bool playGroup(const std::vector<std::string>& files);
	void handleKey(PlayerKey key, std::vector<Track>& tracks);
	void drawProgress(const std::vector<Track>& tracks);
	void reportFailure(const std::string& subject, const std::string& reason);
	void reportWarning(const std::string& subject, const std::string& reason);
	std::string describeDecodeFailure(const std::string& file) const;

	const PlayerOptions& options;
	tolvanic::ISoundEngine* engine = 0; // owned, one reference
	WavRecorder recorder;
	bool recording = false;
	bool rendering = false; // an offline engine: the loop renders instead of waiting
	Terminal terminal;
	bool keys = false;
	ProgressDisplay display;
	bool showProgress = false;
	float volume;
	bool paused = false;
	int pluginFiles = 0; // plugin libraries found in the directories loaded
	int failures = 0;
};

#endif
