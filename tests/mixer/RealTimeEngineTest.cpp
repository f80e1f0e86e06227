// SPDX-License-Identifier: Zlib
// The output driver in real time: its threads' scheduling, and what a refusal leaves.
#include "ISound.h"
#include "ISoundEngine.h"
#include "ISoundSource.h"
#include "tolvanic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fstream>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace tolvanic;

namespace
{

// The ids of this process's threads whose name is name.
std::vector<pid_t> threadsNamed(const std::string& name)
{
	std::vector<pid_t> found;
	DIR* tasks = opendir("/proc/self/task");
	if (!tasks)
		return found;
	while (dirent* entry = readdir(tasks))
	{
		if (entry->d_name[0] == '.')
			continue;
		std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
		std::string line;
		if (std::getline(comm, line) && line == name)
			found.push_back(pid_t(std::stol(entry->d_name)));
	}
	closedir(tasks);
	return found;
}

// A second of a constant at 44100 Hz, as decoded PCM.
ISoundSource* addTone(ISoundEngine* engine, std::vector<short>& samples, int frames)
{
	samples.assign(size_t(frames), 4000);
	SAudioStreamFormat format;
	format.channelCount = 1;
	format.frameCount = frames;
	format.sampleRate = 44100;
	format.sampleFormat = SAMPLE_FORMAT_S16;
	return engine->addSoundSourceFromPCMData(samples.data(), int(samples.size() * 2), "tone", format, false);
}

// Exit codes of the child below.
enum
{
	CHILD_OK = 0,
	CHILD_NO_LIMITS = 10,
	CHILD_NO_PRIVILEGE_DROP,
	CHILD_NO_ENGINE,
	CHILD_NO_SOUND,
	CHILD_NOT_FINISHED,
	CHILD_REALTIME_ANYWAY,
	CHILD_NO_UPDATE_THREAD
};

// In a process without privilege or real-time allowance: the engine works all the same.
int playWithoutRealTime()
{
	const rlimit none = {0, 0};
	if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || setrlimit(RLIMIT_NICE, &none) != 0)
		return CHILD_NO_LIMITS;
	if (setgid(65534) != 0 || setuid(65534) != 0)
		return CHILD_NO_PRIVILEGE_DROP;
	ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "null");
	if (!engine)
		return CHILD_NO_ENGINE;
	std::vector<short> samples;
	ISoundSource* tone = addTone(engine, samples, 44100 / 4);
	ISound* sound = tone ? engine->play2D(tone, false, false, true) : nullptr;
	if (!sound)
		return CHILD_NO_SOUND;
	const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (!sound->isFinished() && std::chrono::steady_clock::now() < end)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	int result = sound->isFinished() ? CHILD_OK : CHILD_NOT_FINISHED;
	const std::vector<pid_t> update = threadsNamed("tolvanic-update");
	if (result == CHILD_OK && update.empty())
		result = CHILD_NO_UPDATE_THREAD;
	for (pid_t tid : update)
		if (sched_getscheduler(tid) != SCHED_OTHER)
			result = CHILD_REALTIME_ANYWAY;
	sound->drop();
	engine->drop();
	return result;
}

} // namespace

TEST(RealTimeEngine, TheUpdateAndDeviceThreadsRunRealTimeAndARefusalStillPlays)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs the privilege to take real-time scheduling, and to drop it";
	{
		ISoundEngine* engine = createTolvanicDevice(DRIVER_AUTO, OPTION_MULTI_THREADED, "null");
		ASSERT_NE(engine, nullptr);
		std::vector<short> samples;
		ISoundSource* tone = addTone(engine, samples, 44100);
		ASSERT_NE(tone, nullptr);
		engine->play2D(tone, true); // the device thread runs from the start; the sound keeps it busy
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
		for (const char* name : {"tolvanic-update", "tolvanic-alsa"})
		{
			SCOPED_TRACE(name);
			const std::vector<pid_t> tids = threadsNamed(name);
			ASSERT_EQ(tids.size(), 1u);
			EXPECT_EQ(sched_getscheduler(tids[0]) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
			sched_param param;
			ASSERT_EQ(sched_getparam(tids[0], &param), 0);
			EXPECT_GE(param.sched_priority, 1);
		}
		engine->drop();
	}

	std::fflush(stdout); // the child must not write out what the parent has buffered
	const pid_t child = fork();
	if (child == 0)
		_exit(playWithoutRealTime());
	int status = 0;
	ASSERT_EQ(waitpid(child, &status, 0), child);
	ASSERT_TRUE(WIFEXITED(status)) << status;
	EXPECT_EQ(WEXITSTATUS(status), CHILD_OK);
}
