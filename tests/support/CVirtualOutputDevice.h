// SPDX-License-Identifier: Zlib
#ifndef TOLVANIC_TESTS_C_VIRTUAL_OUTPUT_DEVICE_H_INCLUDED
#define TOLVANIC_TESTS_C_VIRTUAL_OUTPUT_DEVICE_H_INCLUDED

#include "platform/audio/IAudioOutputDevice.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tv_internal
{
namespace audio
{

//! The operations of a virtual device, for scripted failures and the call history.
enum EVirtualOperation
{
	VOP_OPEN = 0,
	VOP_GET_STREAM_FORMAT,
	VOP_SET_BUFFER_SIZE,
	VOP_ADD_IO_PROC,
	VOP_START,
	VOP_STOP,
	VOP_REMOVE_IO_PROC,
	VOP_COUNT
};

/** An output device without hardware, scripted by a test: which operation fails with which
 *  status, the rate, format identifier and channel count it reports, and the buffer layout
 *  it hands to the I/O procedure. Buffers are rendered on demand with render(), or once per
 *  period by a thread of the device after start when paced.
 *
 *  A test configures the device, hands it to setNextDevice, registers and selects the
 *  "virtual" backend (VirtualOutputSelection does both) and lets the driver open it; the test keeps its own
 * reference to inspect it afterwards. Script the device before it is opened; read its buffers on the
 * rendering thread (in the render observer) or once rendering has stopped. */
class CVirtualOutputDevice : public IAudioOutputDevice
{
public:
	CVirtualOutputDevice();
	~CVirtualOutputDevice() override;

	/** Registers the backend "virtual" with the device layer (once; later calls do nothing). */
	static void registerBackend();

	/** The device the next open of the virtual backend hands out; null makes it fail. */
	static void setNextDevice(const std::shared_ptr<CVirtualOutputDevice>& device);

	/** The backend's open: takes the device set by setNextDevice (once). */
	static std::shared_ptr<IAudioOutputDevice> open(const char* deviceName, OSStatus* status);

	/** What the backend tells of its devices: the name of its default one (null: none, and
	 *  the device layer says "default") and the devices it lists (none by default). */
	static void setDeviceNames(const char* defaultName, const std::vector<SOutputDeviceName>& listed);

	// Script.

	/** Makes operation op return status (0 restores success). */
	void failOperation(EVirtualOperation op, OSStatus status);

	/** The stream format reported: rate, format identifier and channels per frame. */
	void setStreamFormat(double sampleRate, UInt32 formatID, UInt32 channels);

	/** The buffers handed to the procedure, one channel count per buffer. bytesPerBuffer 0
	 *  means the size set through the buffer-size property. By default: one buffer with the
	 *  reported channel count. */
	void setBufferLayout(const std::vector<UInt32>& channelsPerBuffer, UInt32 bytesPerBuffer = 0);

	/** Makes buffer index of the layout one with a null data pointer. */
	void setNullBuffer(int index);

	/** Whether start runs a thread that renders once per period (until stop). */
	void setPaced(bool paced, std::chrono::microseconds period = std::chrono::microseconds(5805));

	/** Whether stop renders one last time before it stops: a callback still in flight when
	 *  the device is stopped. */
	void setRenderOnStop(bool renderOnStop);

	/** Makes the device fail for good after renders renderings (counted from the first):
	 *  it renders no more and tells its loss listener, on the rendering thread. */
	void failAfterRenders(int renders);

	/** Called on the rendering thread after every rendering, with the buffers just filled. */
	void setRenderObserver(std::function<void(const AudioBufferList&)> observer);

	// Driving and inspection.

	/** Calls the procedure once when the device runs; returns whether it was called. */
	bool render();

	/** The floats of buffer index as the last rendering left them (mDataByteSize bytes,
	 *  rounded up to whole floats, followed by guardFloats() that nobody may write). */
	const std::vector<float>& getBuffer(int index) const;
	static int guardFloats() { return 64; }
	//! Every buffer float is set to this before each rendering.
	static constexpr float unwritten = 1234.5f;

	UInt32 getBufferByteSize(int index) const;
	bool isStarted() const { return started.load(); }
	bool isLost() const { return lost.load(); }
	int getRenderCount() const { return renderCount.load(); }
	UInt32 getBufferSizeProperty() const { return bufferSize.load(); }
	AudioDeviceID getDeviceID() const { return deviceID.load(); }

	/** The operations called so far, in order (failed ones included). */
	std::vector<EVirtualOperation> getHistory() const;

	// IAudioOutputDevice
	OSStatus getStreamFormat(AudioStreamBasicDescription* format) override;
	OSStatus getBufferSize(UInt32* bytes) override;
	OSStatus setBufferSize(UInt32 bytes) override;
	OSStatus addIOProc(AudioDeviceIOProc proc, void* clientData) override;
	OSStatus start(AudioDeviceIOProc proc) override;
	OSStatus stop(AudioDeviceIOProc proc) override;
	OSStatus removeIOProc(AudioDeviceIOProc proc) override;
	bool isInUse() override;
	void setDeviceID(AudioDeviceID id) override { deviceID.store(id); }
	void setLossListener(AudioDeviceLossListener listener, void* context) override;

private:
	OSStatus record(EVirtualOperation op);
	void renderLocked();
	void pacedLoop();

	mutable std::mutex lock; // guards the script, the procedure and the history
	std::mutex renderLock;   // held during each rendering; stop takes it to wait for one
	OSStatus failures[VOP_COUNT];
	std::vector<EVirtualOperation> history;
	double sampleRate;
	UInt32 formatID;
	UInt32 channels;
	std::vector<UInt32> layout;
	std::vector<int> nullBuffers;
	UInt32 layoutBytes;
	bool paced;
	std::chrono::microseconds period;
	bool renderOnStop;
	std::function<void(const AudioBufferList&)> observer;

	AudioDeviceIOProc proc;
	void* clientData; // not owned: the procedure's client
	AudioDeviceLossListener lossListener;
	void* lossContext;          // not owned
	std::atomic<int> failAfter; // renderings before the loss, or -1
	std::atomic<bool> lost;
	std::atomic<bool> started;
	std::atomic<bool> stopping;
	std::atomic<int> renderCount;
	std::atomic<UInt32> bufferSize;
	std::atomic<AudioDeviceID> deviceID;
	double sampleTime;
	std::thread thread;

	std::vector<std::vector<float>> buffers;
	std::vector<UInt32> byteSizes;
	std::vector<unsigned char> listStorage; // the AudioBufferList handed to the procedure
};

} // namespace audio
} // namespace tv_internal

#endif
