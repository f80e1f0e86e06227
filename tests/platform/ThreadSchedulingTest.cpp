// SPDX-License-Identifier: Zlib
// Real-time scheduling of the threads that feed the device: taken where allowed, within the
// process's limits where it has no privilege, and a clean fallback to the best nice value.
#include "platform/ThreadScheduling.h"
#include "platform/posix/ThreadSchedulingPosix.h"
#include "support/ScopedLogger.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using tv_internal::os::SThreadScheduling;
namespace ThreadScheduling = tv_internal::os::ThreadScheduling;

namespace
{

struct Limits
{
	const char* what;
	bool dropPrivilege; // become an ordinary user (nobody) after setting the limits
	int rtprio;         // RLIMIT_RTPRIO, soft and hard
	int nice;           // RLIMIT_NICE, soft and hard
	bool realtime;      // expected
	int priority;       // expected real-time priority
	int niceValue;      // when not real-time: the lowest nice value the limits allow
	const char* logged; // expected in the debug line when real-time
};

// Runs raiseCurrentThread in a child process under the limits and returns what the child
// printed: a "RESULT" line and the debug log line.
std::string raiseInChild(const Limits& limits, int priority)
{
	int fds[2];
	if (pipe(fds) != 0)
		return "pipe failed";
	std::fflush(stdout); // the child must not write out what the parent has buffered
	const pid_t child = fork();
	if (child == 0)
	{
		close(fds[0]);
		dup2(fds[1], 1);
		const rlimit rt = {rlim_t(limits.rtprio), rlim_t(limits.rtprio)};
		const rlimit ni = {rlim_t(limits.nice), rlim_t(limits.nice)};
		if (setrlimit(RLIMIT_RTPRIO, &rt) != 0 || setrlimit(RLIMIT_NICE, &ni) != 0)
		{
			std::printf("NO LIMITS\n"); // raising a hard limit needs CAP_SYS_RESOURCE
			std::fflush(stdout);
			_exit(0);
		}
		if (limits.dropPrivilege && (setgid(65534) != 0 || setuid(65534) != 0))
			_exit(4);
		{
			tolvanic_test::ScopedLogger logger;
			tv_internal::os::Printer::Logger.load()->setLogLevel(tolvanic::LOG_DEBUG);
			const SThreadScheduling got = ThreadScheduling::raiseCurrentThread("test thread", priority);
			std::printf("RESULT %d %d %d %d\n", got.realtime ? 1 : 0, got.policy, got.priority, got.nice);
		}
		std::fflush(stdout);
		_exit(0);
	}
	close(fds[1]);
	std::string out;
	char buffer[512];
	ssize_t got;
	while ((got = read(fds[0], buffer, sizeof(buffer))) > 0)
		out.append(buffer, size_t(got));
	close(fds[0]);
	int status = 0;
	waitpid(child, &status, 0);
	if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
		out += "child failed with status " + std::to_string(status);
	return out;
}

// A system with the privilege and limits a test chooses, answering as the kernel does for an
// ordinary thread: SCHED_FIFO up to the soft RLIMIT_RTPRIO, a nice value down to
// 20 - RLIMIT_NICE or anything above the thread's own; with privilege, anything.
struct SFakeSystem
{
	bool privileged = false;
	long long rtprio = 0;
	long long niceLimit = 0;
	SThreadScheduling now = {false, SCHED_OTHER, 0, 0};
	int refusals = 0;
};
SFakeSystem fake;

bool fakeSetRealTime(int priority)
{
	if (!fake.privileged && priority > fake.rtprio)
	{
		++fake.refusals;
		return false;
	}
	fake.now = {true, SCHED_FIFO, priority, fake.now.nice};
	return true;
}

long long fakeSoftLimit(int resource)
{
	return resource == RLIMIT_RTPRIO ? fake.rtprio : resource == RLIMIT_NICE ? fake.niceLimit : -1;
}

bool fakeSetNice(int nice)
{
	if (!fake.privileged && nice < fake.now.nice && 20 - nice > fake.niceLimit)
	{
		++fake.refusals;
		return false;
	}
	fake.now.nice = nice;
	return true;
}

SThreadScheduling fakeCurrent()
{
	return fake.now;
}

} // namespace

TEST(ThreadScheduling, TheChoiceFollowsThePrivilegeAndTheLimitsOfTheSystem)
{
	const ThreadScheduling::SSchedulingCalls calls = {fakeSetRealTime, fakeSoftLimit, fakeSetNice,
	                                                  fakeCurrent};
	struct SCase
	{
		const char* what;
		bool privileged;
		long long rtprio, niceLimit;
		int niceBefore, asked;
		bool realtime;
		int priority, nice;
	};
	const SCase cases[] = {
	    {"privileged", true, 0, 0, 0, 10, true, 10, 0},
	    {"RLIMIT_RTPRIO 3, below the priority asked", false, 3, 0, 0, 10, true, 3, 0},
	    {"RLIMIT_RTPRIO 20, above it", false, 20, 0, 0, 10, true, 10, 0},
	    {"RLIMIT_RTPRIO unlimited", false, 1000, 0, 0, 10, true, 10, 0},
	    {"a priority past the highest is the highest", true, 0, 0, 0, 500, true, 99, 0},
	    {"no real time, RLIMIT_NICE 25", false, 0, 25, 0, 10, false, 0, -5},
	    {"no real time, RLIMIT_NICE 40", false, 0, 40, 0, 10, false, 0, -20},
	    {"RLIMIT_NICE 15 allows nice 5 only, above the thread's 0: it stays", false, 0, 15, 0, 10, false, 0,
	     0},
	    {"nothing allowed", false, 0, 0, 0, 10, false, 0, 0},
	    {"nothing allowed keeps a raised nice value", false, 0, 0, 7, 10, false, 0, 7},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.what);
		fake = SFakeSystem();
		fake.privileged = c.privileged;
		fake.rtprio = c.rtprio;
		fake.niceLimit = c.niceLimit;
		fake.now.nice = c.niceBefore;
		tolvanic_test::StdoutCapture capture;
		SThreadScheduling got;
		{
			tolvanic_test::ScopedLogger logger;
			tv_internal::os::Printer::Logger.load()->setLogLevel(tolvanic::LOG_DEBUG);
			got = ThreadScheduling::raiseCurrentThreadWith(calls, "test thread", c.asked);
		}
		const std::string out = capture.finish();
		EXPECT_EQ(got.realtime, c.realtime);
		EXPECT_EQ(got.policy, c.realtime ? SCHED_FIFO : SCHED_OTHER);
		EXPECT_EQ(got.priority, c.priority);
		EXPECT_EQ(got.nice, c.nice);
		const std::string line =
		    c.realtime
		        ? "Real-time scheduling: test thread runs SCHED_FIFO at priority " +
		              std::to_string(c.priority)
		        : "Real-time scheduling not allowed: test thread runs at nice " + std::to_string(c.nice);
		EXPECT_NE(out.find(line), std::string::npos) << out;
	}
}

TEST(ThreadScheduling, TakesRealTimeWithinTheLimitsElseTheBestNiceValue)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "the limits are set up as root";
	const Limits table[] = {
	    {"privileged", false, 0, 0, true, 10, 0, "test thread runs SCHED_FIFO at priority 10"},
	    {"RLIMIT_RTPRIO 3", true, 3, 0, true, 3, 0, "test thread runs SCHED_FIFO at priority 3"},
	    {"RLIMIT_RTPRIO 20", true, 20, 0, true, 10, 0, "test thread runs SCHED_FIFO at priority 10"},
	    {"no real time, RLIMIT_NICE 25", true, 0, 25, false, 0, -5, nullptr},
	    {"nothing allowed", true, 0, 0, false, 0, 20, nullptr},
	};
	// The children start at this process's nice value (the test may itself run under nice),
	// and a thread never ends up above the nice value it had.
	errno = 0;
	const int niceBefore = getpriority(PRIO_PROCESS, 0);
	ASSERT_EQ(errno, 0);
	int run = 0;
	for (const Limits& limits : table)
	{
		SCOPED_TRACE(limits.what);
		const std::string out = raiseInChild(limits, 10);
		if (out.find("NO LIMITS") != std::string::npos)
		{
			std::printf("[ skipped  ] %s: the limits cannot be raised here\n", limits.what);
			continue;
		}
		++run;
		int realtime = -1, policy = -1, priority = -1, nice = 99;
		const size_t at = out.find("RESULT ");
		ASSERT_NE(at, std::string::npos) << out;
		ASSERT_EQ(std::sscanf(out.c_str() + at, "RESULT %d %d %d %d", &realtime, &policy, &priority, &nice),
		          4)
		    << out;
		EXPECT_EQ(realtime, limits.realtime ? 1 : 0) << out;
		EXPECT_EQ(policy, limits.realtime ? SCHED_FIFO : SCHED_OTHER) << out;
		EXPECT_EQ(priority, limits.priority) << out;
		const int niceExpected = limits.niceValue < niceBefore ? limits.niceValue : niceBefore;
		if (!limits.realtime)
		{
			EXPECT_EQ(nice, niceExpected) << out;
		}
		const std::string logged =
		    limits.logged ? limits.logged : "test thread runs at nice " + std::to_string(niceExpected);
		EXPECT_NE(out.find(logged), std::string::npos) << out;
		EXPECT_NE(out.find(limits.realtime ? "Real-time scheduling: " : "Real-time scheduling not allowed: "),
		          std::string::npos)
		    << out;
	}
	EXPECT_GE(run, 2) << "at least the privileged row and the row without any allowance";
}
