// SPDX-License-Identifier: Zlib
#include "platform/audio/AudioHardware.h"
#include "support/StdoutCapture.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <atomic>

namespace
{

// Opens a PCM that does not exist while the application has its own ALSA error handler installed,
// to show that the messages still reach that handler and none are printed to stdout.
std::atomic<int> applicationLines(0);

void applicationHandler(const char*, int, const char*, int, const char*, ...)
{
	applicationLines.fetch_add(1);
}

} // namespace

TEST(AlsaOutputDevice, AnApplicationsOwnAlsaErrorHandlerIsKept)
{
	ASSERT_EQ(snd_lib_error_set_handler(&applicationHandler), 0);
	tolvanic_test::StdoutCapture lines;
	tv_internal::audio::AudioDeviceID id = 0;
	EXPECT_NE(tv_internal::audio::openNamedOutputDevice("tolvanic_no_such_pcm", &id), 0);
	EXPECT_EQ(lines.finish(), "");
	EXPECT_GT(applicationLines.load(), 0);
	EXPECT_EQ(snd_lib_error, &applicationHandler);
	// Null puts ALSA's default handler back for later tests in this process.
	snd_lib_error_set_handler(0);
}
