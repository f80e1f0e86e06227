// SPDX-License-Identifier: Zlib
#include "platform/audio/wasapi/WasapiSupport.h"

#include "platform/windows/WideNames.h"

#include <mmdeviceapi.h>
#include <propsys.h>
#include <windows.h>

#include <thread>

namespace tv_internal
{
namespace audio
{

namespace
{

// PKEY_Device_FriendlyName, spelt out so that no GUID library is needed.
const PROPERTYKEY deviceFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// Returns an empty string on any failure, which enumerate answers by showing the endpoint's ID
// instead.
std::string friendlyNameOf(IMMDevice* device)
{
	std::string name;
	IPropertyStore* properties = nullptr;
	if (FAILED(device->OpenPropertyStore(STGM_READ, &properties)))
		return name;
	PROPVARIANT value;
	PropVariantInit(&value);
	// The variant is a union, so pwszVal may be read only once vt says that it holds a wide
	// string.
	if (SUCCEEDED(properties->GetValue(deviceFriendlyName, &value)) && value.vt == VT_LPWSTR && value.pwszVal)
		name = narrowToUtf8(value.pwszVal);
	// Frees the string inside the variant, so it has to follow the conversion to UTF-8.
	PropVariantClear(&value);
	properties->Release();
	return name;
}

// Needs COM initialised on the calling thread. Every interface is released before returning, so
// the caller can uninitialise COM straight afterwards.
void enumerate(std::vector<SOutputDeviceName>& found)
{
	IMMDeviceEnumerator* enumerator = nullptr;
	if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
	                            __uuidof(IMMDeviceEnumerator), reinterpret_cast<void**>(&enumerator))))
		return;
	IMMDeviceCollection* endpoints = nullptr;
	if (SUCCEEDED(enumerator->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &endpoints)))
	{
		// Stays 0 if GetCount fails, and the loop is then skipped.
		UINT count = 0;
		endpoints->GetCount(&count);
		for (UINT i = 0; i < count; ++i)
		{
			IMMDevice* device = nullptr;
			if (FAILED(endpoints->Item(i, &device)))
				continue;
			LPWSTR id = nullptr;
			if (SUCCEEDED(device->GetId(&id)) && id)
			{
				SOutputDeviceName entry;
				entry.id = narrowToUtf8(id);
				entry.description = friendlyNameOf(device);
				if (entry.description.empty())
					entry.description = entry.id;
				if (!entry.id.empty())
					found.push_back(entry);
				// GetId allocates the string for its caller, so it is freed here after its last
				// use.
				CoTaskMemFree(id);
			}
			device->Release();
		}
		endpoints->Release();
	}
	enumerator->Release();
}

} // namespace

bool isActiveRenderEndpoint(IMMDevice* device)
{
	if (!device)
		return false;
	DWORD state = 0;
	if (FAILED(device->GetState(&state)) || state != DEVICE_STATE_ACTIVE)
		return false;
	IMMEndpoint* endpoint = nullptr;
	if (FAILED(device->QueryInterface(__uuidof(IMMEndpoint), reinterpret_cast<void**>(&endpoint))))
		return false;
	// The direction is asked of IMMEndpoint, as IMMDevice does not offer it.
	EDataFlow flow = eCapture;
	const bool render = SUCCEEDED(endpoint->GetDataFlow(&flow)) && flow == eRender;
	endpoint->Release();
	return render;
}

void appendRenderEndpoints(std::vector<SOutputDeviceName>& out)
{
	// The caller's thread may have COM set up in any way, or not at all.
	std::vector<SOutputDeviceName> found;
	std::thread worker(
	    [&found]
	    {
		    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
		    if (SUCCEEDED(com))
		    {
			    enumerate(found);
			    CoUninitialize();
		    }
	    });
	// The worker writes to found by reference, so the list may be read only after the join. It
	// stays empty if COM could not be initialised.
	worker.join();
	for (const SOutputDeviceName& entry : found)
	{
		bool known = false;
		// Compares IDs, not descriptions, since two endpoints can share a friendly name. As out
		// grows during the walk, repeats within found are dropped too: with A in out, finding A,
		// B, B adds one B.
		for (const SOutputDeviceName& have : out)
			known = known || have.id == entry.id;
		if (!known)
			out.push_back(entry);
	}
}

} // namespace audio
} // namespace tv_internal
