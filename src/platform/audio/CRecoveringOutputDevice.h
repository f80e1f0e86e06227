// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_C_RECOVERING_OUTPUT_DEVICE_H_INCLUDED
#define TOLVANIC_C_RECOVERING_OUTPUT_DEVICE_H_INCLUDED

#include "platform/audio/IAudioOutputDevice.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv_internal
{
namespace audio
{

/** An opened output device that outlives the loss of the backend device behind it (an
 *  unplugged headset, a sound server gone, a capture file that cannot be written). The
 *  device layer hands every opened device out through one of these.
 *
 *  While the backend device runs, every operation is passed on to it. When it fails for
 *  good, the device logs "Audio device lost: <name>" once, and a keeper thread of its own
 *  goes on calling the I/O procedure on the wall clock, one buffer per buffer's length, so
 *  that whoever mixes for it carries on (sounds advance and end); the buffers go nowhere.
 *  About every second it opens the same device anew; when that succeeds with the same rate
 *  and channel count, the procedure moves to it and output resumes ("Audio device back:
 *  <name>" once it has run a second). Stopping returns promptly in every state. */
class CRecoveringOutputDevice : public IAudioOutputDevice
{
public:
	/** name is what the backend was asked to open (null or empty for its default device);
	 *  shown is how the log lines name the device. */
	CRecoveringOutputDevice(const SAudioOutputBackend& backend, const char* name, const char* shown,
	                        std::shared_ptr<IAudioOutputDevice> device);
	~CRecoveringOutputDevice() override;

	// IAudioOutputDevice
	OSStatus getStreamFormat(AudioStreamBasicDescription* format) override;
	OSStatus getBufferSize(UInt32* bytes) override;
	OSStatus setBufferSize(UInt32 bytes) override;
	OSStatus addIOProc(AudioDeviceIOProc proc, void* clientData) override;
	OSStatus start(AudioDeviceIOProc proc) override;
	OSStatus stop(AudioDeviceIOProc proc) override;
	OSStatus removeIOProc(AudioDeviceIOProc proc) override;
	bool isInUse() override;
	void setDeviceID(AudioDeviceID id) override;
	void setLossListener(AudioDeviceLossListener listener, void* context) override;

	CRecoveringOutputDevice(const CRecoveringOutputDevice&) = delete;
	CRecoveringOutputDevice& operator=(const CRecoveringOutputDevice&) = delete;

private:
	typedef std::chrono::steady_clock Clock;

	// How the client set the device up, as a reopened one must be set up again.
	struct SSetUp
	{
		AudioDeviceIOProc proc;
		void* clientData;
		AudioDeviceID deviceID;
		UInt32 bufferBytes;
		double rate;
		UInt32 channels;
	};

	// One reopen on its thread: shared by that thread and the keeper, so that either may
	// finish last.
	struct SReopen
	{
		std::mutex lock;
		bool done = false;      // the open returned
		bool abandoned = false; // nobody waits for it any more: the thread lets its device go
		std::shared_ptr<IAudioOutputDevice> device; // the reopened device, set up; null if it failed
	};

	static void onLoss(void* self);
	SSetUp currentSetUp();
	std::shared_ptr<IAudioOutputDevice> currentDevice();
	template <typename Call, typename Record>
	OSStatus forward(Call call, Record record);
	void keep() noexcept;
	bool standIn() noexcept;
	std::shared_ptr<SReopen> startReopen() noexcept;
	static void reopen(std::shared_ptr<SReopen> attempt, SAudioOutputBackend backend, std::string name,
	                   SSetUp setUp) noexcept;
	static void release(std::shared_ptr<IAudioOutputDevice>& device, AudioDeviceIOProc proc) noexcept;
	void release(std::shared_ptr<IAudioOutputDevice>& device) noexcept;

	const SAudioOutputBackend backend;
	const std::string requestedName; // empty: the backend's default device
	const std::string shownName;     // in log lines

	std::mutex lock; // guards everything below
	std::condition_variable changed;
	std::shared_ptr<IAudioOutputDevice> device; // the backend device; null while lost
	AudioDeviceID deviceID;
	AudioDeviceIOProc proc;
	void* clientData; // not owned: the procedure's client
	UInt32 bufferBytes;
	double rate;       // of the stream format first reported, 0 before
	UInt32 channels;   // likewise
	bool started;      // between a successful start and stop
	bool ranBefore;    // started successfully once: a later start survives a lost device
	bool lost;         // the backend device failed and is not replaced yet
	bool stopAsked;    // the keeper ends
	bool lossReported; // "lost" logged and no "back" since
	Clock::time_point backSince;
	std::thread keeper;
	std::vector<float> standInBuffer; // the keeper's buffer for the procedure
	std::vector<unsigned char> standInList;
};

} // namespace audio
} // namespace tv_internal

#endif
