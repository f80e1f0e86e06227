// SPDX-License-Identifier: Zlib
// The engine's built-in loaders pick the Ogg Vorbis and module decoders by name and, when
// the name misleads, by content.
#include "tolvanic.h"

#include "engine/CTolvanicSoundEngine.h"
#include "formats/modules/CTolvanicAudioStreamMOD.h"
#include "formats/ogg/CTolvanicAudioStreamOGG.h"
#include "formats/wav/CTolvanicAudioStreamWAV.h"
#include "platform/io/IFileSystem.h"
#include "support/ModuleWriter.h"
#include "support/OggWriter.h"
#include "support/StdoutCapture.h"
#include "support/WavWriter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tolvanic;
using namespace tolvanic_test;

namespace
{

enum Decoder
{
	WAV,
	OGG,
	MOD
};

bool isDecoder(IAudioStream* stream, Decoder decoder)
{
	switch (decoder)
	{
	case WAV:
		return dynamic_cast<CTolvanicAudioStreamWAV*>(stream) != 0;
	case OGG:
		return dynamic_cast<CTolvanicAudioStreamOGG*>(stream) != 0;
	case MOD:
		return dynamic_cast<CTolvanicAudioStreamMOD*>(stream) != 0;
	}
	return false;
}

struct Case
{
	std::string what;
	std::vector<unsigned char> bytes;
	std::string name;
	Decoder decoder;
	// Whether no decoder may log: the file is served without the WAV decoder refusing it.
	bool silent;
};

} // namespace

TEST(EngineDecoderSelection, EachTypeLoadsByExtensionAndByContentUnderAnotherName)
{
	const std::vector<unsigned char> ogg = encodeOggVorbis({2, 44100, 20000});
	const std::vector<unsigned char> wav = makePcmWav(1000, 1, 16, 22050);
	std::vector<Case> cases = {
	    {"ogg", ogg, "song.ogg", OGG, true},
	    // The usual extension of Ogg audio: no other decoder is asked first.
	    {"ogg", ogg, "Theme.OGA", OGG, true},
	    {"ogg", ogg, "intro", OGG, false},
	    {"ogg", ogg, "song.mod", OGG, false},
	    // The Ogg and module decoders refuse a WAV silently before the WAV decoder takes it.
	    {"wav", wav, "music.ogg", WAV, true},
	    {"wav", wav, "music.xm", WAV, true},
	};
	for (ModuleType type : {MODULE_MOD, MODULE_XM, MODULE_S3M, MODULE_IT})
	{
		const std::vector<unsigned char> module = makeModule(type);
		const std::string ext = moduleExtension(type);
		cases.push_back({ext, module, "song" + ext, MOD, true});
		cases.push_back({ext, module, "intro", MOD, false});
		cases.push_back({ext, module, "music.ogg", MOD, false});
		// Another module extension: the module decoder tries its readers by content.
		cases.push_back({ext, module, type == MODULE_IT ? "song.xm" : "song.it", MOD, true});
	}

	ISoundEngine* device = createTolvanicDevice(DRIVER_NULL, OPTION_PRINT_TO_STDOUT, 0, TOLVANIC_SDK_VERSION);
	ASSERT_NE(device, nullptr);
	CTolvanicSoundEngine* engine = static_cast<CTolvanicSoundEngine*>(device);
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what + " named " + c.name);
		IFileReader* file = tv_internal::io::createMemoryReadFile(const_cast<unsigned char*>(c.bytes.data()),
		                                                          (int)c.bytes.size(), c.name.c_str(), false);
		StdoutCapture capture;
		IAudioStream* stream = engine->createAudioStream(file);
		const std::string output = capture.finish();
		file->drop();
		ASSERT_NE(stream, nullptr);
		EXPECT_TRUE(isDecoder(stream, c.decoder));
		EXPECT_GT(stream->getFormat().frameCount, 0);
		if (c.silent)
		{
			EXPECT_EQ(output, "");
		}
		stream->drop();
	}
	device->drop();
}
