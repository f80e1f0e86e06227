// SPDX-License-Identifier: Zlib
#include "mixer/CTolvanicCoreAudioSoundEngine.h"
#include "platform/io/IFileSystem.h"
#include "support/StdoutCapture.h"
#include "support/VirtualOutputSelection.h"

#include <gtest/gtest.h>

using namespace tolvanic;
using namespace tv_internal::audio;

// Renders through a virtual output device whose buffer layout is two buffers of one channel each,
// and compares everything printed with a single warning line. Neither a repeated render nor a
// change to one three-channel buffer may add a second line.
TEST(CoreAudioSoundEngine, UnusualLayoutIsReportedOnceWithItsBufferAndChannelCounts)
{
	tolvanic_test::VirtualOutputSelection selection;
	selection.device->setBufferLayout({1, 1});
	tv_internal::io::IFileSystem* fileSystem = tv_internal::io::createFileSystem();
	CTolvanicCoreAudioSoundEngine* engine = new CTolvanicCoreAudioSoundEngine(fileSystem, 0);
	fileSystem->drop();
	ASSERT_TRUE(engine->isOK());

	// Capture starts after the engine is built, so start-up output stays out of the exact
	// comparison.
	tolvanic_test::StdoutCapture capture;
	ASSERT_TRUE(selection.device->render());
	ASSERT_TRUE(selection.device->render());
	selection.device->setBufferLayout({3}); // another unusual layout: still no second report
	ASSERT_TRUE(selection.device->render());
	EXPECT_EQ(capture.finish(), "Warning: unusual outputdata (buffers:2, channels:1)\n");
	engine->drop();
}
