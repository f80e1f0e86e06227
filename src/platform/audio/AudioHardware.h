// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_AUDIO_HARDWARE_H_INCLUDED
#define TOLVANIC_AUDIO_HARDWARE_H_INCLUDED

#include <cstdint>
#include <string>
#include <vector>

// The audio output device layer: a default output device, its stream format, a settable
// buffer size and an I/O procedure called on a thread of the device once per device buffer.
// The output driver talks to the device only through the operations below; behind them a
// backend does the work: the platform's own (see getBuiltinAudioOutputBackends) or one
// registered with registerAudioOutputBackend.

namespace tv_internal
{
namespace audio
{

typedef std::uint32_t UInt32;
typedef std::uint64_t UInt64;
typedef std::int32_t OSStatus;
typedef bool Boolean;

typedef UInt32 AudioDeviceID;
typedef UInt32 AudioHardwarePropertyID;
typedef UInt32 AudioDevicePropertyID;

/** A four-character code as one big-endian 32-bit value: 'a','b','c','d' -> 0x61626364. */
constexpr UInt32 fourCharCode(const char (&code)[5])
{
	return (UInt32(std::uint8_t(code[0])) << 24) | (UInt32(std::uint8_t(code[1])) << 16) |
	       (UInt32(std::uint8_t(code[2])) << 8) | UInt32(std::uint8_t(code[3]));
}

//! The default output device (an AudioDeviceID, 4 bytes).
constexpr AudioHardwarePropertyID kAudioHardwarePropertyDefaultOutputDevice = fourCharCode("dOut");
//! The stream format of one side of a device (an AudioStreamBasicDescription, 40 bytes).
constexpr AudioDevicePropertyID kAudioDevicePropertyStreamFormat = fourCharCode("sfmt");
//! The size in bytes of every buffer handed to the I/O procedure (a UInt32).
constexpr AudioDevicePropertyID kAudioDevicePropertyBufferSize = fourCharCode("bsiz");
//! Format identifier of linear PCM.
constexpr UInt32 kAudioFormatLinearPCM = fourCharCode("lpcm");

//! Format flags this layer reports: samples are floating point, packed without gaps.
constexpr UInt32 kAudioFormatFlagIsFloat = 1u << 0;
constexpr UInt32 kAudioFormatFlagIsPacked = 1u << 3;

//! Statuses of the layer; 0 is success.
constexpr OSStatus kAudioHardwareNoError = 0;
constexpr OSStatus kAudioHardwareUnspecifiedError = fourCharCode("what");
constexpr OSStatus kAudioHardwareUnknownPropertyError = fourCharCode("who?");
constexpr OSStatus kAudioHardwareBadPropertySizeError = fourCharCode("!siz");
constexpr OSStatus kAudioHardwareIllegalOperationError = fourCharCode("nope");
constexpr OSStatus kAudioHardwareBadDeviceError = fourCharCode("!dev");
constexpr OSStatus kAudioDeviceUnsupportedFormatError = fourCharCode("!dat");

/** The format of a stream: 40 bytes. The I/O procedure always sees interleaved 32-bit
 *  floats per buffer; the description tells the rate and the channel count. */
struct AudioStreamBasicDescription
{
	double mSampleRate;      //!< frames per second
	UInt32 mFormatID;        //!< kAudioFormatLinearPCM for PCM
	UInt32 mFormatFlags;     //!< kAudioFormatFlag... bits
	UInt32 mBytesPerPacket;  //!< bytes of one packet (one frame for PCM)
	UInt32 mFramesPerPacket; //!< 1 for PCM
	UInt32 mBytesPerFrame;   //!< bytes of one frame of all channels
	UInt32 mChannelsPerFrame;
	UInt32 mBitsPerChannel;
	UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40, "the stream description is 40 bytes");

/** One buffer of the I/O procedure: mNumberChannels interleaved float channels. */
struct AudioBuffer
{
	UInt32 mNumberChannels;
	UInt32 mDataByteSize; //!< bytes that mData holds
	void* mData;          //!< may be null
};

/** A list of buffers; mBuffers has mNumberBuffers entries (declared with one, allocated
 *  larger when there are more). */
struct AudioBufferList
{
	UInt32 mNumberBuffers;
	AudioBuffer mBuffers[1];
};

/** When a buffer is (or was) played. */
struct AudioTimeStamp
{
	double mSampleTime; //!< frames since the device started
	UInt64 mHostTime;   //!< monotonic clock, nanoseconds
	UInt32 mFlags;      //!< kAudioTimeStamp... bits telling which fields are valid
	UInt32 mReserved;
};
constexpr UInt32 kAudioTimeStampSampleTimeValid = 1u << 0;
constexpr UInt32 kAudioTimeStampHostTimeValid = 1u << 1;

/** The I/O procedure: called on the device's thread once per device buffer with the
 *  buffers to fill (outOutputData) and the client data given at registration. Returns 0. */
typedef OSStatus (*AudioDeviceIOProc)(AudioDeviceID inDevice, const AudioTimeStamp* inNow,
                                      const AudioBufferList* inInputData, const AudioTimeStamp* inInputTime,
                                      AudioBufferList* outOutputData, const AudioTimeStamp* inOutputTime,
                                      void* inClientData);

/** Reads a property of the audio hardware. kAudioHardwarePropertyDefaultOutputDevice
 *  (*ioPropertyDataSize at least 4) opens the default output device of the selected backend
 *  and stores its identifier (never 0) in *outPropertyData. A non-zero status on failure. */
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                  void* outPropertyData);

/** Reads a device property: kAudioDevicePropertyStreamFormat (40 bytes) or
 *  kAudioDevicePropertyBufferSize (4 bytes), for the output side (isInput false). */
OSStatus AudioDeviceGetProperty(AudioDeviceID inDevice, UInt32 inChannel, Boolean isInput,
                                AudioDevicePropertyID inPropertyID, UInt32* ioPropertyDataSize,
                                void* outPropertyData);

/** Sets a device property: kAudioDevicePropertyBufferSize (4 bytes, the byte size of every
 *  buffer the I/O procedure is handed), output side. inWhen is not used and may be null. */
OSStatus AudioDeviceSetProperty(AudioDeviceID inDevice, const AudioTimeStamp* inWhen, UInt32 inChannel,
                                Boolean isInput, AudioDevicePropertyID inPropertyID,
                                UInt32 inPropertyDataSize, const void* inPropertyData);

/** Registers an I/O procedure with its client data; a device runs one procedure. */
OSStatus AudioDeviceAddIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc, void* inClientData);

/** Starts calling the registered procedure on the device's thread. */
OSStatus AudioDeviceStart(AudioDeviceID inDevice, AudioDeviceIOProc inProc);

/** Stops the procedure; once this returns, the procedure is not running and is not called
 *  again. Must not be called from within the procedure. */
OSStatus AudioDeviceStop(AudioDeviceID inDevice, AudioDeviceIOProc inProc);

/** Unregisters the procedure. A stopped device without a procedure is closed, and its
 *  identifier becomes invalid. */
OSStatus AudioDeviceRemoveIOProc(AudioDeviceID inDevice, AudioDeviceIOProc inProc);

// Operations of this layer beyond the device interface above.

/** Opens the output device called name on the selected backend (a name its device list
 *  holds, or any other the backend understands); a null or empty name opens the default
 *  device, as AudioHardwareGetProperty does. Stores the identifier in *outDevice. */
OSStatus openNamedOutputDevice(const char* name, AudioDeviceID* outDevice);

struct SAudioOutputBackend;

/** Adds a backend under its name (see IAudioOutputDevice.h; the name must stay valid). Returns true when it
 * is registered, also when the same backend was registered before; false for a name taken by another backend
 * or a full table. Backends stay registered for the life of the process. */
bool registerAudioOutputBackend(const SAudioOutputBackend& backend);

/** Chooses the backend for every device opened from now on, by its name: the platform's
 *  default (the first built-in backend, selected at start), another built-in or a registered one. Returns
 * false for an unknown name, and the selection stays unchanged. Call while no engine is being created. */
bool selectAudioOutputBackend(const char* name);

/** The name of the selected backend. */
const char* getSelectedAudioOutputBackend();

/** The number of devices the layer holds open (for tests and diagnostics). */
int getOpenAudioDeviceCount();

/** An output device that can be opened by name. */
struct SOutputDeviceName
{
	std::string id;          //!< the name openNamedOutputDevice takes
	std::string description; //!< one line for people
};

/** The name of the device that a null or empty name opens on the selected backend, as the
 *  backend tells it ("default" when it tells none), for messages about it. */
const char* getDefaultOutputDeviceName();

/** Appends the output devices the selected backend lists to out, each once and none that
 *  out holds already. Any thread. */
void appendNamedOutputDevices(std::vector<SOutputDeviceName>& out);

} // namespace audio
} // namespace tv_internal

#endif
