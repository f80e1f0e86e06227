// SPDX-License-Identifier: Zlib
#include "platform/audio/wasapi/CWasapiOutputDevice.h"

#include "platform/Printer.h"
#include "platform/ThreadScheduling.h"
#include "platform/audio/wasapi/CMixFormatWriter.h"
#include "platform/audio/wasapi/WasapiSupport.h"
#include "platform/windows/WideNames.h"

#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tv_internal
{
namespace audio
{

namespace
{

const UInt32 defaultBufferFrames = 256;
// The endpoint buffer asked for: at least this long, and at least three procedure buffers,
// so that one buffer event always finds room for a whole procedure buffer.
const REFERENCE_TIME minimumBufferDuration = 300000; // 100-ns units: 30 ms
const REFERENCE_TIME unitsPerSecond = 10000000;
// How long the device thread waits for a buffer event before it asks the endpoint whether it
// is still there, and after how long without any event it counts as gone.
const DWORD eventWaitMilliseconds = 200;
const std::chrono::milliseconds silentEndpointLimit(2000);
// After a stop, how much longer than the endpoint buffer its playing out may take.
const int playOutGraceMilliseconds = 50;

OSStatus statusOf(HRESULT hr)
{
	if (hr == AUDCLNT_E_UNSUPPORTED_FORMAT)
		return kAudioDeviceUnsupportedFormatError;
	return kAudioHardwareBadDeviceError;
}

template <class T>
void releaseCom(T*& object)
{
	if (object)
		object->Release();
	object = nullptr;
}

} // namespace

// The COM side of the device, owned by the device thread.
struct CWasapiOutputDevice::SEndpoint
{
	IMMDevice* device = nullptr;
	IAudioClient* client = nullptr;       // while playing
	IAudioRenderClient* render = nullptr; // while playing
	HANDLE bufferEvent = nullptr;
	UINT32 endpointFrames = 0;
	CMixFormatWriter writer; // the mix format, and how stereo floats become it
	unsigned int rate = 0;
	UInt64 framesDone = 0;
	std::vector<float> floats;       // the procedure's stereo buffer
	std::vector<unsigned char> list; // the AudioBufferList handed to the procedure
};

CWasapiOutputDevice::CWasapiOutputDevice(const char* name)
    : endpointID(name ? name : ""), deviceID(0), rate(0), bufferFrames(defaultBufferFrames), proc(0),
      clientData(0), lossListener(0), lossContext(0), pending(COMMAND_NONE), answer(0), answered(false),
      running(false), wakeEvent(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
}

CWasapiOutputDevice::~CWasapiOutputDevice()
{
	if (thread.joinable())
	{
		command(COMMAND_QUIT);
		thread.join();
	}
	if (wakeEvent)
		CloseHandle(static_cast<HANDLE>(wakeEvent));
}

std::shared_ptr<IAudioOutputDevice> CWasapiOutputDevice::open(const char* name, OSStatus* status)
{
	std::shared_ptr<CWasapiOutputDevice> device(new CWasapiOutputDevice(name));
	if (!device->wakeEvent)
	{
		*status = kAudioHardwareUnspecifiedError;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	// The device thread opens the endpoint and answers with the outcome.
	device->thread = std::thread(&CWasapiOutputDevice::serve, device.get());
	OSStatus opened;
	{
		std::unique_lock<std::mutex> guard(device->lock);
		device->changed.wait(guard, [&] { return device->answered; });
		opened = device->answer;
		device->answered = false;
	}
	if (opened)
	{
		device->thread.join(); // it ended after a failed open
		*status = opened;
		return std::shared_ptr<IAudioOutputDevice>();
	}
	*status = kAudioHardwareNoError;
	return device;
}

// Hands a command to the device thread and waits for its answer.
OSStatus CWasapiOutputDevice::command(ECommand what)
{
	std::unique_lock<std::mutex> guard(lock);
	pending = what;
	answered = false;
	SetEvent(static_cast<HANDLE>(wakeEvent));
	changed.notify_all();
	changed.wait(guard, [this] { return answered; });
	answered = false;
	return answer;
}

OSStatus CWasapiOutputDevice::getStreamFormat(AudioStreamBasicDescription* format)
{
	describeFloatStream(format, double(rate), 2);
	return kAudioHardwareNoError;
}

OSStatus CWasapiOutputDevice::getBufferSize(UInt32* bytes)
{
	*bytes = bufferFrames * 2 * UInt32(sizeof(float));
	return kAudioHardwareNoError;
}

OSStatus CWasapiOutputDevice::setBufferSize(UInt32 bytes)
{
	const UInt32 frameBytes = 2 * UInt32(sizeof(float));
	{
		std::lock_guard<std::mutex> guard(lock);
		if (running)
			return kAudioHardwareIllegalOperationError;
	}
	if (bytes == 0 || bytes % frameBytes != 0 || bytes / frameBytes > 65536)
		return kAudioHardwareBadPropertySizeError;
	bufferFrames = bytes / frameBytes;
	return kAudioHardwareNoError;
}

OSStatus CWasapiOutputDevice::addIOProc(AudioDeviceIOProc ioProc, void* client)
{
	std::lock_guard<std::mutex> guard(lock);
	if (proc || running)
		return kAudioHardwareIllegalOperationError;
	proc = ioProc;
	clientData = client;
	return kAudioHardwareNoError;
}

OSStatus CWasapiOutputDevice::start(AudioDeviceIOProc ioProc)
{
	{
		std::lock_guard<std::mutex> guard(lock);
		if (!proc || proc != ioProc)
			return kAudioHardwareIllegalOperationError;
		if (running)
			return kAudioHardwareNoError;
	}
	return command(COMMAND_START);
}

OSStatus CWasapiOutputDevice::stop(AudioDeviceIOProc /*ioProc*/)
{
	if (thread.get_id() == std::this_thread::get_id())
		return kAudioHardwareIllegalOperationError; // from within the procedure
	return command(COMMAND_STOP);
}

OSStatus CWasapiOutputDevice::removeIOProc(AudioDeviceIOProc ioProc)
{
	std::lock_guard<std::mutex> guard(lock);
	if (running || proc != ioProc)
		return kAudioHardwareIllegalOperationError;
	proc = 0;
	clientData = 0;
	return kAudioHardwareNoError;
}

bool CWasapiOutputDevice::isInUse()
{
	std::lock_guard<std::mutex> guard(lock);
	return proc != 0 || running;
}

void CWasapiOutputDevice::setLossListener(AudioDeviceLossListener listener, void* context)
{
	lossListener = listener;
	lossContext = context;
}

// The device thread: opens the endpoint, then carries out commands until told to quit.
void CWasapiOutputDevice::serve() noexcept
{
	// A buffer missed is heard as a gap: this thread goes first where the system allows it.
	os::ThreadScheduling::nameCurrentThread("tolvanic-wasapi");
	os::ThreadScheduling::raiseCurrentThread("WASAPI device thread", os::ThreadScheduling::devicePriority);
	const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
	SEndpoint endpoint;
	const OSStatus opened = SUCCEEDED(com) ? openEndpoint(endpoint) : kAudioHardwareUnspecifiedError;
	{
		std::lock_guard<std::mutex> guard(lock);
		rate = endpoint.rate;
		answer = opened;
		answered = true;
		changed.notify_all();
	}

	bool quit = opened != kAudioHardwareNoError;
	while (!quit)
	{
		ECommand what;
		{
			std::unique_lock<std::mutex> guard(lock);
			changed.wait(guard, [this] { return pending != COMMAND_NONE; });
			what = pending;
			pending = COMMAND_NONE;
		}
		OSStatus result = kAudioHardwareNoError;
		bool lost = false;
		if (what == COMMAND_START)
		{
			result = startPlaying(endpoint);
			if (result == kAudioHardwareNoError)
			{
				{
					std::lock_guard<std::mutex> guard(lock);
					running = true;
					answer = result;
					answered = true;
					changed.notify_all();
				}
				lost = !play(endpoint);
				finishPlaying(endpoint, !lost);
				std::lock_guard<std::mutex> guard(lock);
				running = false;
				// The stop or quit that ended the playing is answered below.
				if (!lost)
					continue;
			}
		}
		else if (what == COMMAND_QUIT)
			quit = true;

		if (lost)
		{
			os::Printer::log("WASAPI endpoint failed", endpointID.empty() ? "default" : endpointID.c_str(),
			                 tolvanic::LOG_DEBUG);
			if (lossListener)
				lossListener(lossContext);
			continue;
		}
		std::lock_guard<std::mutex> guard(lock);
		answer = result;
		answered = true;
		changed.notify_all();
	}

	releaseCom(endpoint.render);
	releaseCom(endpoint.client);
	releaseCom(endpoint.device);
	if (endpoint.bufferEvent)
		CloseHandle(endpoint.bufferEvent);
	if (SUCCEEDED(com))
		CoUninitialize();
}

OSStatus CWasapiOutputDevice::openEndpoint(SEndpoint& endpoint) noexcept
{
	IMMDeviceEnumerator* enumerator = nullptr;
	HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
	                              __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator));
	if (FAILED(hr))
		return kAudioHardwareBadDeviceError;
	if (endpointID.empty())
		hr = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &endpoint.device);
	else
		hr = enumerator->GetDevice(widenUtf8(endpointID.c_str()).c_str(), &endpoint.device);
	enumerator->Release();
	if (FAILED(hr) || !isActiveRenderEndpoint(endpoint.device))
		return kAudioHardwareBadDeviceError;

	// The mix format tells the rate and layout; the client that reads it is not kept, as
	// each start needs a fresh one.
	IAudioClient* client = nullptr;
	hr = endpoint.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
	                               reinterpret_cast<void**>(&client));
	if (FAILED(hr))
		return statusOf(hr);
	WAVEFORMATEX* mix = nullptr;
	hr = client->GetMixFormat(&mix);
	client->Release();
	if (FAILED(hr) || !mix)
		return statusOf(hr);
	const bool usable = endpoint.writer.describe(mix);
	endpoint.rate = usable ? mix->nSamplesPerSec : 0;
	char granted[96];
	std::snprintf(granted, sizeof(granted), "%lu Hz, %u channels, %u bits%s",
	              (unsigned long)mix->nSamplesPerSec, unsigned(mix->nChannels), unsigned(mix->wBitsPerSample),
	              usable ? "" : " (not usable)");
	CoTaskMemFree(mix);
	os::Printer::log("WASAPI mix format", granted, tolvanic::LOG_DEBUG);
	if (!usable)
		return kAudioDeviceUnsupportedFormatError;
	endpoint.bufferEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
	return endpoint.bufferEvent ? kAudioHardwareNoError : kAudioHardwareUnspecifiedError;
}

OSStatus CWasapiOutputDevice::startPlaying(SEndpoint& endpoint) noexcept
{
	releaseCom(endpoint.render);
	releaseCom(endpoint.client);
	HRESULT hr = endpoint.device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr,
	                                       reinterpret_cast<void**>(&endpoint.client));
	if (FAILED(hr))
		return statusOf(hr);
	WAVEFORMATEX* mix = nullptr;
	hr = endpoint.client->GetMixFormat(&mix);
	if (FAILED(hr) || !mix)
		return statusOf(hr);
	// Sounds are mixed for the rate and layout first reported; another would play wrong.
	CMixFormatWriter now;
	if (!now.describe(mix) || !now.sameLayout(endpoint.writer))
	{
		CoTaskMemFree(mix);
		return kAudioDeviceUnsupportedFormatError;
	}
	REFERENCE_TIME duration =
	    REFERENCE_TIME(bufferFrames) * 3 * unitsPerSecond / REFERENCE_TIME(endpoint.rate);
	if (duration < minimumBufferDuration)
		duration = minimumBufferDuration;
	hr = endpoint.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, duration, 0,
	                                 mix, nullptr);
	CoTaskMemFree(mix);
	if (FAILED(hr))
		return statusOf(hr);
	if (FAILED(hr = endpoint.client->SetEventHandle(endpoint.bufferEvent)) ||
	    FAILED(hr = endpoint.client->GetBufferSize(&endpoint.endpointFrames)) ||
	    FAILED(hr = endpoint.client->GetService(__uuidof(IAudioRenderClient),
	                                            reinterpret_cast<void**>(&endpoint.render))))
		return statusOf(hr);
	if (endpoint.endpointFrames < bufferFrames)
		return kAudioHardwareBadPropertySizeError;

	endpoint.floats.assign(std::size_t(bufferFrames) * 2, 0.0f);
	endpoint.list.assign(sizeof(AudioBufferList), 0);
	endpoint.framesDone = 0;
	// The first buffers go in before the endpoint starts, so that it starts with sound.
	if (!fill(endpoint))
		return kAudioHardwareBadDeviceError;
	if (FAILED(hr = endpoint.client->Start()))
		return statusOf(hr);
	// The endpoint's buffers are due on time; a late procedure call is heard.
	SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
	return kAudioHardwareNoError;
}

// Feeds the endpoint on its buffer events until a stop or quit command (true) or a failure
// of the endpoint (false).
bool CWasapiOutputDevice::play(SEndpoint& endpoint) noexcept
{
	HANDLE handles[2] = {endpoint.bufferEvent, static_cast<HANDLE>(wakeEvent)};
	auto lastEvent = std::chrono::steady_clock::now();
	for (;;)
	{
		const DWORD woken = WaitForMultipleObjects(2, handles, FALSE, eventWaitMilliseconds);
		{
			std::lock_guard<std::mutex> guard(lock);
			if (pending == COMMAND_STOP || pending == COMMAND_QUIT)
				return true;
		}
		if (woken == WAIT_OBJECT_0)
		{
			lastEvent = std::chrono::steady_clock::now();
			if (!fill(endpoint))
				return false;
		}
		else if (woken == WAIT_TIMEOUT)
		{
			// No event: a removed endpoint answers with an error, a stuck one stays silent.
			if (!fill(endpoint) || std::chrono::steady_clock::now() - lastEvent > silentEndpointLimit)
				return false;
		}
		else if (woken != WAIT_OBJECT_0 + 1)
			return false;
	}
}

// Hands the endpoint as many whole procedure buffers as fit; false when the endpoint failed.
bool CWasapiOutputDevice::fill(SEndpoint& endpoint) noexcept
{
	UINT32 padding = 0;
	if (FAILED(endpoint.client->GetCurrentPadding(&padding)) || padding > endpoint.endpointFrames)
		return false;
	UINT32 room = endpoint.endpointFrames - padding;
	AudioBufferList* output = reinterpret_cast<AudioBufferList*>(endpoint.list.data());
	while (room >= bufferFrames)
	{
		output->mNumberBuffers = 1;
		output->mBuffers[0].mNumberChannels = 2;
		output->mBuffers[0].mDataByteSize = UInt32(endpoint.floats.size() * sizeof(float));
		output->mBuffers[0].mData = endpoint.floats.data();
		AudioTimeStamp now;
		describeTimeStamp(&now, double(endpoint.framesDone));
		proc(deviceID, &now, 0, 0, output, &now, clientData);

		BYTE* data = nullptr;
		if (FAILED(endpoint.render->GetBuffer(bufferFrames, &data)) || !data)
			return false;
		endpoint.writer.write(endpoint.floats.data(), bufferFrames, data);
		if (FAILED(endpoint.render->ReleaseBuffer(bufferFrames, 0)))
			return false;
		room -= bufferFrames;
		endpoint.framesDone += bufferFrames;
	}
	return true;
}

// Ends the playing; after a stop the buffered frames are heard first, for at most the
// endpoint buffer's length and a little.
void CWasapiOutputDevice::finishPlaying(SEndpoint& endpoint, bool playOut) noexcept
{
	if (playOut && endpoint.client && endpoint.rate)
	{
		const auto end = std::chrono::steady_clock::now() +
		                 std::chrono::milliseconds(endpoint.endpointFrames * 1000u / endpoint.rate +
		                                           playOutGraceMilliseconds);
		UINT32 padding = 0;
		while (std::chrono::steady_clock::now() < end &&
		       SUCCEEDED(endpoint.client->GetCurrentPadding(&padding)) && padding > 0)
			Sleep(1);
	}
	if (endpoint.client)
		endpoint.client->Stop();
	releaseCom(endpoint.render);
	releaseCom(endpoint.client);
	SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
}

} // namespace audio
} // namespace tv_internal
