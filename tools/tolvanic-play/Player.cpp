// SPDX-License-Identifier: Zlib
#include "Player.h"

#include "PlayerFiles.h"
#include "SignalWatcher.h"
#include <tolvanic/tolvanic.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

using namespace tolvanic;

namespace
{

// The loop wakes this often to notice ended sounds, keys and signals ...
const int TickMilliseconds = 20;
// ... and redraws the progress lines at about ten times a second.
const int RedrawMilliseconds = 100;
const unsigned int SeekStepMilliseconds = 5000;
const float VolumeStep = 0.1f;
const float MaximumKeyVolume = 2.0f;
// The exit status when no output device opens, so that scripts can fall back to the null
// device.
const int ExitNoDevice = 3;
// --render: the rate of the file, and the frames rendered between two looks at the sounds
// and signals (one block of the engine, so that the file ends within a block of the last
// sound).
const int RenderRate = 44100;
const int RenderFrames = 256;

std::string lowerExtension(const std::string& file)
{
	const size_t dot = file.rfind('.');
	// A dot before the last slash belongs to a directory: "music/Song.MP3" gives "mp3", while
	// "a.d/song" gives nothing.
	if (dot == std::string::npos || file.find('/', dot) != std::string::npos)
		return std::string();
	std::string extension = file.substr(dot + 1);
	for (char& c : extension)
		c = (char)std::tolower((unsigned char)c);
	return extension;
}

// Measured on the steady clock, so that setting the system time does not disturb the redraws.
long long elapsedMilliseconds(std::chrono::steady_clock::time_point since)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
	    .count();
}

} // namespace

// The options are kept by reference and must outlive the player. The volume is copied because the
// keys change it.
Player::Player(const PlayerOptions& options) : options(options), display(stdout), volume(options.volume)
{
}

// Has work only when run() returned early, for instance because the recording could not be opened;
// otherwise run() has dropped the engine and zeroed the pointer. The receiver is detached first,
// since the recorder is a member that is destroyed after this body.
Player::~Player()
{
	if (engine)
	{
		engine->setMixedDataOutputReceiver(0);
		engine->drop();
	}
}

// Counts towards exit status 1, which a mere warning does not.
void Player::reportFailure(const std::string& subject, const std::string& reason)
{
	++failures;
	reportWarning(subject, reason);
}

void Player::reportWarning(const std::string& subject, const std::string& reason)
{
	// Standard output is buffered separately; flushing it first keeps the messages in order when
	// both streams go to the same place.
	std::fflush(stdout);
	std::fprintf(stderr, "tolvanic-play: %s: %s\n", subject.c_str(), reason.c_str());
}

bool Player::openEngine()
{
	const int engineOptions = OPTION_MULTI_THREADED | (options.verbose ? OPTION_PRINT_TO_STDOUT : 0);
	const char* device = options.device.empty() ? 0 : options.device.c_str();
	rendering = !options.renderPath.empty();
	if (rendering)
		engine = createOfflineSoundEngine(RenderRate, engineOptions);
	else
		engine = createTolvanicDevice(DRIVER_AUTO, engineOptions, device);
	if (!engine && rendering)
	{
		std::fprintf(stderr, "tolvanic-play: could not create the offline engine\n");
		return false;
	}
	if (!engine)
	{
		// The driver's own reason is on standard output already; ours follow it.
		std::fflush(stdout);
		if (device)
			std::fprintf(stderr, "tolvanic-play: could not open the audio output device '%s'\n", device);
		else
			std::fprintf(stderr, "tolvanic-play: could not open an audio output device\n");
		std::fprintf(stderr, "tolvanic-play: without a sound card, try: tolvanic-play --device null "
		                     "--record out.wav FILE...\n");
		return false;
	}
	// The listener stands at the origin and looks along +z, with +y up.
	engine->setListenerPosition(vec3d<float>(0, 0, 0), vec3d<float>(0, 0, 1), vec3d<float>(0, 0, 0),
	                            vec3d<float>(0, 1, 0));
	return true;
}

// Returns how many plugin files the directory holds, or 0 when nothing was loaded. With mustExist,
// used for directories the user named, a missing or useless directory is a failure; the default
// ones are passed over silently.
int Player::loadPluginDirectory(const std::string& directory, bool mustExist)
{
	if (!isDirectory(directory))
	{
		if (mustExist)
			reportFailure(directory, "no such plugin directory");
		return 0;
	}
	if (!engine->loadPlugins(directory.c_str()))
	{
		if (mustExist)
			reportFailure(directory, "no decoder plugin could be loaded from this directory");
		return 0;
	}
	return countPluginFiles(directory);
}

void Player::loadPlugins()
{
	// The installed plugin directory, found relative to the program first so that a moved
	// installation still finds its own; when running from the build tree, the plugins built
	// there. Each directory only once: the engine would register a plugin's decoder twice.
	std::vector<std::string> defaults;
	const std::string exeDir = executableDirectory();
	if (!exeDir.empty())
		defaults.push_back(exeDir + "/" + TOLVANIC_PLAY_RELATIVE_PLUGIN_DIR);
	defaults.push_back(TOLVANIC_PLAY_INSTALL_PLUGIN_DIR);
	// TOLVANIC_PLAY_BUILD_DIR is where the build puts this program.
	const std::string buildDir = realPath(TOLVANIC_PLAY_BUILD_DIR);
	// Both sides are resolved paths, so this also holds when the program was started through a
	// symbolic link. An empty buildDir is ruled out first, as it would equal an empty exeDir.
	if (!buildDir.empty() && exeDir == buildDir)
		defaults.push_back(TOLVANIC_PLAY_BUILD_PLUGIN_DIR);

	std::vector<std::string> loaded;
	for (const std::string& directory : defaults)
	{
		const std::string resolved = realPath(directory);
		if (resolved.empty() || std::find(loaded.begin(), loaded.end(), resolved) != loaded.end())
			continue;
		loaded.push_back(resolved);
		pluginFiles += loadPluginDirectory(resolved, false);
	}
	for (const std::string& directory : options.pluginDirectories)
	{
		const std::string resolved = realPath(directory);
		// Unlike a default directory, one that cannot be resolved is not skipped here: it goes on
		// under the name the user gave, so that loadPluginDirectory reports it.
		if (!resolved.empty() && std::find(loaded.begin(), loaded.end(), resolved) != loaded.end())
			continue;
		if (!resolved.empty())
			loaded.push_back(resolved);
		pluginFiles += loadPluginDirectory(resolved.empty() ? directory : resolved, true);
	}
}

std::string Player::describeDecodeFailure(const std::string& file) const
{
	// pluginFiles is the total that loadPlugins counted. Once any plugin file was found, an MP3
	// that fails gets the general message instead.
	if (lowerExtension(file) == "mp3" && pluginFiles == 0)
		return "MP3 files need the decoder plugin tvpmp3.so, which was not found (name its directory "
		       "with --plugins DIR)";
	return "not a sound file the engine can decode (unknown format or damaged file)";
}

bool Player::startTrack(const std::string& file, Track& track)
{
	// Opened only to learn why a file cannot be read: errno gives a precise reason, where the
	// engine calls below just return null.
	FILE* probe = std::fopen(file.c_str(), "rb");
	if (!probe)
	{
		reportFailure(file, std::strerror(errno));
		return false;
	}
	std::fclose(probe);
	// Needed after the probe, because opening a directory for reading succeeds on Linux.
	if (isDirectory(file))
	{
		reportFailure(file, "is a directory");
		return false;
	}

	// A file named twice on the command line is registered once.
	ISoundSource* source = engine->getSoundSource(file.c_str(), false);
	if (!source)
		source = engine->addSoundSourceFromFile(file.c_str(), options.streamMode, false);
	if (!source)
	{
		reportFailure(file, "could not be registered with the engine");
		return false;
	}
	// No channels means that the file could not be decoded. The source is removed again, so that
	// the same name given a second time is not found as already registered.
	if (source->getAudioFormat().channelCount == 0)
	{
		reportFailure(file, describeDecodeFailure(file));
		engine->removeSoundSource(source);
		return false;
	}

	// Started paused, so that every setting is in place before the first frame is mixed.
	ISound* sound = 0;
	if (options.positioned)
	{
		const vec3d<float> at(options.position[0], options.position[1], options.position[2]);
		sound = engine->play3D(source, at, options.looped, true, true);
	}
	else
		sound = engine->play2D(source, options.looped, true, true);
	if (!sound)
	{
		reportFailure(file, "could not be played");
		return false;
	}

	sound->setVolume(volume);
	if (!options.positioned)
		sound->setPan(options.pan);
	if (options.speed != 1.0f)
		sound->setPlaybackSpeed(options.speed);
	if (options.seekMilliseconds > 0)
	{
		// A negative length means unknown and cannot be compared. Seeking beyond the end only
		// warns; the seek is still tried.
		const int length = sound->getPlayLength();
		if (length >= 0 && options.seekMilliseconds >= (unsigned int)length)
			reportWarning(file, "--seek lies beyond the end (" + ProgressDisplay::formatTime(length) + ")");
		if (!sound->setPlayPosition(options.seekMilliseconds))
			reportWarning(file, "cannot seek in this file; playing from the start");
	}
	// The track is filled in only on success. It takes over the sound's reference, which playGroup
	// drops when the group is over.
	track.file = file;
	track.sound = sound;
	return true;
}

void Player::tellAboveProgress(const std::string& subject, const std::string& message)
{
	if (!showProgress)
	{
		reportWarning(subject, message);
		return;
	}
	// On the progress lines' place; they are drawn anew below it.
	display.printAbove("tolvanic-play: " + subject + ": " + message);
}

void Player::listDevices(FILE* out)
{
	ISoundDeviceList* list = createSoundDeviceList();
	std::fprintf(out, "Output devices (pass the name to --device):\n");
	// Nine is the length of "(default)", printed in place of an empty ID, so the column is wide
	// enough for it.
	size_t width = 9;
	for (int i = 1; i < list->getDeviceCount(); ++i)
		width = std::max(width, std::strlen(list->getDeviceID(i)));
	for (int i = 0; i < list->getDeviceCount(); ++i)
	{
		const char* id = list->getDeviceID(i);
		std::fprintf(out, "  %-*s  %s\n", (int)width, *id ? id : "(default)", list->getDeviceDescription(i));
	}
	list->drop();
}

void Player::drawProgress(const std::vector<Track>& tracks)
{
	std::vector<TrackStatus> lines;
	for (const Track& track : tracks)
	{
		TrackStatus status;
		status.name = ProgressDisplay::baseName(track.file);
		status.finished = track.sound->isFinished();
		status.paused = paused;
		status.lengthMs = track.sound->getPlayLength();
		const unsigned int position = track.sound->getPlayPosition();
		if (status.finished && status.lengthMs >= 0)
			status.positionMs = status.lengthMs;
		else
			status.positionMs = position == 0xFFFFFFFFu ? -1 : (long long)position;
		lines.push_back(status);
	}
	display.draw(lines, volume, Terminal::getWidth(fileno(stdout)));
}

void Player::handleKey(PlayerKey key, std::vector<Track>& tracks)
{
	switch (key)
	{
	case KEY_PAUSE:
		paused = !paused;
		for (Track& track : tracks)
			track.sound->setIsPaused(paused);
		break;
	case KEY_SEEK_BACK:
	case KEY_SEEK_FORWARD:
		for (Track& track : tracks)
		{
			ISoundSource* source = track.sound->getSoundSource();
			if (source && !source->getIsSeekingSupported())
			{
				if (!track.toldCannotSeek)
					tellAboveProgress(track.file, "this file cannot seek; the arrow keys do nothing here");
				track.toldCannotSeek = true;
				continue;
			}
			const unsigned int position = track.sound->getPlayPosition();
			if (position == 0xFFFFFFFFu)
				continue;
			unsigned int target = 0;
			if (key == KEY_SEEK_FORWARD)
			{
				target = position + SeekStepMilliseconds;
				const int length = track.sound->getPlayLength();
				// Past the end the sound ends; within the last step it goes to its end.
				if (length >= 0 && target >= (unsigned int)length)
					target = length > 0 ? (unsigned int)length - 1 : 0;
			}
			else
				target = position > SeekStepMilliseconds ? position - SeekStepMilliseconds : 0;
			track.sound->setPlayPosition(target);
		}
		break;
	case KEY_VOLUME_UP:
	case KEY_VOLUME_DOWN:
	{
		const float top = std::max(MaximumKeyVolume, options.volume);
		volume += key == KEY_VOLUME_UP ? VolumeStep : -VolumeStep;
		volume = std::min(top, std::max(0.0f, std::round(volume * 100) / 100));
		for (Track& track : tracks)
			track.sound->setVolume(volume);
		break;
	}
	default:
		break;
	}
}

bool Player::playGroup(const std::vector<std::string>& files)
{
	std::vector<Track> tracks;
	for (const std::string& file : files)
	{
		Track track;
		if (startTrack(file, track))
			tracks.push_back(track);
	}
	if (tracks.empty())
		return true;

	// Unpaused together, so that files played at once start in step.
	for (Track& track : tracks)
		track.sound->setIsPaused(paused);

	bool carryOn = true;
	auto lastDraw = std::chrono::steady_clock::now();
	if (showProgress)
		drawProgress(tracks);
	for (;;)
	{
		if (SignalWatcher::getPendingSignal() != 0)
		{
			carryOn = false;
			break;
		}
		bool allEnded = true;
		for (const Track& track : tracks)
			allEnded = allEnded && track.sound->isFinished();
		if (allEnded)
			break;

		if (rendering)
		{
			// As fast as the processor allows: the recorder receives every block.
			short block[RenderFrames * 2];
			if (!renderOfflineFrames(engine, block, RenderFrames))
			{
				reportFailure(options.renderPath, "the offline engine refused to render");
				carryOn = false;
				break;
			}
			continue;
		}
		const PlayerKey key = keys ? terminal.readKey(TickMilliseconds) : KEY_NONE;
		if (!keys)
			std::this_thread::sleep_for(std::chrono::milliseconds(TickMilliseconds));
		if (key == KEY_QUIT)
		{
			carryOn = false;
			break;
		}
		handleKey(key, tracks);
		if (showProgress && (key != KEY_NONE || elapsedMilliseconds(lastDraw) >= RedrawMilliseconds))
		{
			drawProgress(tracks);
			lastDraw = std::chrono::steady_clock::now();
		}
	}

	if (showProgress)
	{
		drawProgress(tracks);
		display.finish();
	}
	for (Track& track : tracks)
	{
		track.sound->stop();
		track.sound->drop();
	}
	return carryOn;
}

int Player::run()
{
	if (!openEngine())
		return ExitNoDevice;
	loadPlugins();

	const std::string& outputPath = rendering ? options.renderPath : options.recordPath;
	if (!outputPath.empty())
	{
		std::string error;
		if (!recorder.open(outputPath, error))
		{
			std::fprintf(stderr, "tolvanic-play: %s\n", error.c_str());
			return 1;
		}
		engine->setMixedDataOutputReceiver(&recorder);
		recording = true;
	}

	// A render takes no keys and ends too soon for progress lines; on a terminal it says
	// what it wrote.
	const bool talk = Terminal::isTerminal(fileno(stdout)) && !options.quiet;
	showProgress = !rendering && talk;
	keys = !rendering && terminal.enterRawMode();

	bool carryOn = true;
	if (options.together)
		carryOn = playGroup(options.files);
	else
		for (size_t i = 0; i < options.files.size() && carryOn; ++i)
			carryOn = playGroup(std::vector<std::string>(1, options.files[i]));
	terminal.restore();

	// The recording ends with the last sound; the device still plays what was mixed ahead.
	if (recording)
		recorder.stop();
	engine->setMixedDataOutputReceiver(0);
	// Dropping the engine plays the blocks it has mixed ahead before it stops the device.
	engine->drop();
	engine = 0;

	if (recording)
	{
		std::string error;
		if (!recorder.close(error))
		{
			std::fprintf(stderr, "tolvanic-play: %s\n", error.c_str());
			++failures;
		}
		else if (talk || options.verbose)
			std::printf("%s %.2f s to %s\n", rendering ? "Rendered" : "Recorded",
			            recorder.getSampleRate() > 0
			                ? (double)recorder.getFrameCount() / recorder.getSampleRate()
			                : 0.0,
			            outputPath.c_str());
	}

	const int signalNumber = SignalWatcher::getPendingSignal();
	if (signalNumber != 0)
		return 128 + signalNumber;
	return failures > 0 ? 1 : 0;
}
