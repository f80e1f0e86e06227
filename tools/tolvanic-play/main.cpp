// SPDX-License-Identifier: Zlib
// tolvanic-play: plays sound files from the command line through the engine.
#include "Player.h"
#include "PlayerOptions.h"
#include "SignalWatcher.h"
#include <tolvanic/tolvanic.h>

#include <cstdio>

// Maps the parse result to the exit status: 0 after printing the usage, version or devices, 2 for
// a wrong command line, otherwise whatever the player's run returns.
int main(int argc, char** argv)
{
	PlayerOptions options;
	switch (options.parse(argc, argv))
	{
	case PlayerOptions::PARSE_HELP:
		std::fputs(PlayerOptions::getUsage(), stdout);
		return 0;
	case PlayerOptions::PARSE_VERSION:
		std::printf("tolvanic-play %s\n", TOLVANIC_SDK_VERSION);
		return 0;
	case PlayerOptions::PARSE_LIST_DEVICES:
		Player::listDevices(stdout);
		return 0;
	case PlayerOptions::PARSE_ERROR:
		std::fprintf(stderr, "tolvanic-play: %s\n", options.getError().c_str());
		return 2;
	case PlayerOptions::PARSE_PLAY:
		break;
	}

	// Comes before the player is constructed, so that a stop signal arriving during construction
	// is already recorded.
	SignalWatcher::install();
	Player player(options);
	return player.run();
}
