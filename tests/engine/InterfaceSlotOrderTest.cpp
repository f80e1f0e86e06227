// SPDX-License-Identifier: Zlib
// Compiled applications and plugins call every interface through fixed virtual-table slots,
// so a reordered or inserted declaration breaks them silently. This test reads the slot of
// every virtual operation and compares it with the published order.
//
// With the Itanium C++ ABI (g++ and clang on x86-64), a pointer to a virtual member function
// holds 1 + the byte offset of its entry in the class's virtual table, and a virtual
// destructor takes two entries (complete and deleting). Each table below lists the
// operations in their published order; the expected slot of a row is the table's first slot
// plus the row's index.
#include "tolvanic.h"

#include "platform/ICriticalSection.h"
#include "platform/IThread.h"
#include "platform/io/IFileList.h"
#include "platform/io/IFileSystem.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace tolvanic;

namespace
{

// What one member pointer tells about its function; operation() fills it in.
struct Operation
{
	// Only the pointer is kept, so the text must outlive the tables; the macros below pass string
	// literals.
	const char* name;
	long slot;     // -1 when the member function is not virtual
	long adjustor; // this-adjustment of the member pointer; 0 for the class's own table
};

// Copies the pointer's two words into a plain struct and decodes the first. An odd value marks a
// virtual function: 41 is 1 + 40, and 40 / 8 gives slot 5. An even value is the address of a
// non-virtual function; the slot then stays -1, which matches no row.
template <typename MemberFunction>
Operation operation(const char* name, MemberFunction member)
{
	// Stops the build where member pointers have another size, since the copy below would then
	// read the wrong bytes.
	static_assert(sizeof(MemberFunction) == 2 * sizeof(void*), "Itanium member pointer expected");
	struct
	{
		std::uintptr_t ptr;
		std::ptrdiff_t adj;
	} representation;
	// A member pointer cannot be cast to an integer; copying its bytes is the way to see them
	// without breaking the aliasing rules.
	std::memcpy(&representation, &member, sizeof(representation));
	Operation op = {name, -1, (long)representation.adj};
	if (representation.ptr & 1)
		op.slot = (long)((representation.ptr - 1) / sizeof(void*));
	return op;
}

// A virtual destructor declared before the operations occupies these two entries.
constexpr long kDestructorFirst = 2;

// A new virtual function of a class derived from I lands in the first entry after I's own:
// its slot is the length of I's virtual table, which shows that the table below lists every
// operation and where the destructor went.
template <class I>
struct Probe : I
{
	// The name must not occur as a virtual function in I, or this would override that entry
	// instead of adding one. Probe may stay abstract, because only the address of probe() is taken
	// and no object is made.
	virtual void probe() {}
};

// IFileFactory, for example, has two destructor entries and one operation in slots 0 to 2, so
// probe() lands in slot 3 and the length is 3.
template <class I>
long tableLength()
{
	return operation("probe", &Probe<I>::probe).slot;
}

// The container allocator's two operations are protected; a derived class may name them.
struct AllocatorProbe : tolAllocator<char>
{
	// The operations have to be named through AllocatorProbe: C++ refuses the address of a
	// protected member written with the base class's name, even inside a derived class.
	static std::vector<Operation> operations()
	{
		return {operation("internal_new", &AllocatorProbe::internal_new),
		        operation("internal_delete", &AllocatorProbe::internal_delete)};
	}
};

// One interface with its expected order and its measured length; each becomes one test instance.
struct InterfaceLayout
{
	const char* interfaceName;
	// 0 when no destructor precedes the operations, 2 after the class's own destructor, 4 when
	// grab and drop of IVirtualRefCounted come before them too.
	long firstSlot;
	// Does not move any row; it only adds the destructor's two entries to the expected length.
	bool destructorLast;
	// Measured from the compiled class, not expected: the check against the rows is made in the
	// test.
	long tableLength;
	// The position in this vector is the claim under test, so rows must not be sorted or
	// regrouped.
	std::vector<Operation> operations;
};

template <class I>
InterfaceLayout layout(const char* name, long firstSlot, std::vector<Operation> operations,
                       bool destructorLast = false)
{
	return {name, firstSlot, destructorLast, tableLength<I>(), operations};
}

// For names with a single declaration; the text in failure messages comes from the same token as
// the pointer, so the two cannot drift apart.
#define OP(Class, name) operation(#name, &Class::name)
// An overloaded name has no single address, so the cast to an exact signature selects one. Both
// rows then print the same name, and the expected slot tells them apart.
#define OP_AS(Class, name, Signature) operation(#name, static_cast<Signature>(&Class::name))

// Builds the tables anew from the interfaces as compiled. A declaration inserted early shifts all
// later rows: ISound's stop is row 3, so its slot is 4 + 3 = 7, and one more virtual function
// ahead of it would make that 8. tolAllocator's row starts at 0 with no destructor flag, so its
// table may hold its two operations and nothing more.
std::vector<InterfaceLayout> layouts()
{
	using tv_internal::ICriticalSection;
	using tv_internal::IThread;
	using tv_internal::io::IFileList;
	using tv_internal::io::IFileSystem;
	// Keeps the overload signatures short; the macros put only the operation's name into messages,
	// so the alias never shows there.
	typedef ISoundEngine E;

	return {
	    // The engine's destructor is its last slot (35), after every operation.
	    layout<E>(
	        "ISoundEngine", 0,
	        {
	            OP(E, getDriverName),
	            OP_AS(E, play2D, ISound * (E::*)(const char*, bool, bool, bool, E_STREAM_MODE, bool)),
	            OP_AS(E, play2D, ISound * (E::*)(ISoundSource*, bool, bool, bool, bool)),
	            OP_AS(E, play3D,
	                  ISound * (E::*)(const char*, vec3d<float>, bool, bool, bool, E_STREAM_MODE, bool)),
	            OP_AS(E, play3D, ISound * (E::*)(ISoundSource*, vec3d<float>, bool, bool, bool, bool)),
	            OP(E, stopAllSounds),
	            OP(E, setAllSoundsPaused),
	            OP_AS(E, getSoundSource, ISoundSource * (E::*)(const char*, bool)),
	            OP_AS(E, getSoundSource, ISoundSource * (E::*)(int)),
	            OP(E, getSoundSourceCount),
	            OP(E, addSoundSourceFromFile),
	            OP(E, addSoundSourceFromMemory),
	            OP(E, addSoundSourceFromPCMData),
	            OP(E, addSoundSourceAlias),
	            OP_AS(E, removeSoundSource, void(E::*)(ISoundSource*)),
	            OP_AS(E, removeSoundSource, void(E::*)(const char*)),
	            OP(E, removeAllSoundSources),
	            OP(E, setSoundVolume),
	            OP(E, getSoundVolume),
	            OP(E, setListenerPosition),
	            OP(E, update),
	            OP_AS(E, isCurrentlyPlaying, bool(E::*)(const char*)),
	            OP_AS(E, isCurrentlyPlaying, bool(E::*)(ISoundSource*)),
	            OP(E, registerAudioStreamLoader),
	            OP(E, isMultiThreaded),
	            OP(E, addFileFactory),
	            OP(E, setDefault3DSoundMinDistance),
	            OP(E, getDefault3DSoundMinDistance),
	            OP(E, setDefault3DSoundMaxDistance),
	            OP(E, getDefault3DSoundMaxDistance),
	            OP(E, setRolloffFactor),
	            OP(E, setDopplerEffectParameters),
	            OP(E, loadPlugins),
	            OP(E, getInternalAudioInterface),
	            OP(E, setMixedDataOutputReceiver),
	        },
	        true),
	    layout<IVirtualRefCounted>("IVirtualRefCounted", kDestructorFirst,
	                               {OP(IVirtualRefCounted, grab), OP(IVirtualRefCounted, drop)}),
	    // Sounds and sources: destructor, grab and drop of IVirtualRefCounted come first.
	    layout<ISound>("ISound", kDestructorFirst + 2,
	                   {
	                       OP(ISound, getSoundSource),
	                       OP(ISound, setIsPaused),
	                       OP(ISound, getIsPaused),
	                       OP(ISound, stop),
	                       OP(ISound, getVolume),
	                       OP(ISound, setVolume),
	                       OP(ISound, setPan),
	                       OP(ISound, getPan),
	                       OP(ISound, isLooped),
	                       OP(ISound, setIsLooped),
	                       OP(ISound, isFinished),
	                       OP(ISound, setMinDistance),
	                       OP(ISound, getMinDistance),
	                       OP(ISound, setMaxDistance),
	                       OP(ISound, getMaxDistance),
	                       OP(ISound, setPosition),
	                       OP(ISound, getPosition),
	                       OP(ISound, setVelocity),
	                       OP(ISound, getVelocity),
	                       OP(ISound, getPlayPosition),
	                       OP(ISound, setPlayPosition),
	                       OP(ISound, setPlaybackSpeed),
	                       OP(ISound, getPlaybackSpeed),
	                       OP(ISound, getPlayLength),
	                       OP(ISound, getSoundEffectControl),
	                       OP(ISound, setSoundStopEventReceiver),
	                   }),
	    layout<ISoundSource>("ISoundSource", kDestructorFirst + 2,
	                         {
	                             OP(ISoundSource, getName),
	                             OP(ISoundSource, setStreamMode),
	                             OP(ISoundSource, getStreamMode),
	                             OP(ISoundSource, getPlayLength),
	                             OP(ISoundSource, getAudioFormat),
	                             OP(ISoundSource, getIsSeekingSupported),
	                             OP(ISoundSource, setDefaultVolume),
	                             OP(ISoundSource, getDefaultVolume),
	                             OP(ISoundSource, setDefaultMinDistance),
	                             OP(ISoundSource, getDefaultMinDistance),
	                             OP(ISoundSource, setDefaultMaxDistance),
	                             OP(ISoundSource, getDefaultMaxDistance),
	                             OP(ISoundSource, forceReloadAtNextUse),
	                             OP(ISoundSource, setForcedStreamingThreshold),
	                             OP(ISoundSource, getForcedStreamingThreshold),
	                             OP(ISoundSource, getSampleData),
	                         }),
	    layout<IAudioStream>("IAudioStream", kDestructorFirst,
	                         {
	                             OP(IAudioStream, getFormat),
	                             OP(IAudioStream, setPosition),
	                             OP(IAudioStream, getIsSeekingSupported),
	                             OP(IAudioStream, readFrames),
	                         }),
	    layout<IAudioStreamLoader>(
	        "IAudioStreamLoader", kDestructorFirst,
	        {OP(IAudioStreamLoader, isALoadableFileExtension), OP(IAudioStreamLoader, createAudioStream)}),
	    layout<IFileReader>("IFileReader", kDestructorFirst,
	                        {
	                            OP(IFileReader, read),
	                            OP(IFileReader, seek),
	                            OP(IFileReader, getSize),
	                            OP(IFileReader, getPos),
	                            OP(IFileReader, getFileName),
	                        }),
	    layout<IFileFactory>("IFileFactory", kDestructorFirst, {OP(IFileFactory, createFileReader)}),
	    layout<ISoundStopEventReceiver>("ISoundStopEventReceiver", kDestructorFirst,
	                                    {OP(ISoundStopEventReceiver, soundStopped)}),
	    layout<ISoundMixedOutputReceiver>("ISoundMixedOutputReceiver", kDestructorFirst,
	                                      {OP(ISoundMixedOutputReceiver, mixedOutputReady)}),
	    layout<ISoundDeviceList>("ISoundDeviceList", kDestructorFirst,
	                             {
	                                 OP(ISoundDeviceList, getDeviceCount),
	                                 OP(ISoundDeviceList, getDeviceID),
	                                 OP(ISoundDeviceList, getDeviceDescription),
	                             }),
	    layout<ILogger>("ILogger", kDestructorFirst,
	                    {
	                        OP(ILogger, getLogLevel),
	                        OP(ILogger, setLogLevel),
	                        OP_AS(ILogger, log, void(ILogger::*)(const char*, ELOG_LEVEL, bool)),
	                        OP_AS(ILogger, log, void(ILogger::*)(const char*, const char*, ELOG_LEVEL, bool)),
	                    }),
	    layout<IThread>("IThread", kDestructorFirst, {OP(IThread, run)}),
	    layout<ICriticalSection>("ICriticalSection", kDestructorFirst,
	                             {OP(ICriticalSection, enter), OP(ICriticalSection, leave)}),
	    layout<IFileSystem>("IFileSystem", kDestructorFirst,
	                        {
	                            OP(IFileSystem, createFileReader),
	                            OP(IFileSystem, getPathName),
	                            OP(IFileSystem, getFileNameWithoutPath),
	                            OP(IFileSystem, getWorkingDirectory),
	                            OP(IFileSystem, changeWorkingDirectoryTo),
	                            OP(IFileSystem, createDirectory),
	                            OP(IFileSystem, existFile),
	                            OP(IFileSystem, addFileFactory),
	                            OP(IFileSystem, createFileList),
	                        }),
	    layout<IFileList>("IFileList", kDestructorFirst,
	                      {
	                          OP(IFileList, getFileCount),
	                          OP(IFileList, getFileName),
	                          OP(IFileList, getFullFileName),
	                          OP(IFileList, isDirectory),
	                      }),
	    layout<tolAllocator<char>>("tolAllocator", 0, AllocatorProbe::operations()),
	};
}

#undef OP
#undef OP_AS

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InterfaceLayout. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const InterfaceLayout& layout, std::ostream* os)
{
	*os << layout.interfaceName;
}

// Needs no set-up of its own: it only carries the table that GetParam() returns.
class InterfaceSlotOrder : public ::testing::TestWithParam<InterfaceLayout>
{
};

} // namespace

TEST_P(InterfaceSlotOrder, EveryOperationSitsInItsPublishedSlot)
{
#if !defined(__x86_64__)
	// Leaves the test body before anything is compared. The tables have been built by then, as
	// they are the test's parameters, so on other processors their slots are computed but not
	// judged.
	GTEST_SKIP() << "the member-pointer encoding read here is that of x86-64";
#endif
	const InterfaceLayout& layout = GetParam();
	for (std::size_t row = 0; row < layout.operations.size(); ++row)
	{
		const Operation& op = layout.operations[row];
		// Names the operation in any failure of this iteration; the comparisons themselves would
		// show bare numbers.
		SCOPED_TRACE(std::string(layout.interfaceName) + "::" + op.name);
		// EXPECT rather than ASSERT, so the loop goes on and reports every displaced row, which
		// shows where the shift begins.
		EXPECT_EQ(layout.firstSlot + (long)row, op.slot);
		// A non-zero adjustment would mean that the function sits in the table of a further base,
		// and its slot would then count from another start.
		EXPECT_EQ(0, op.adjustor);
	}
	// Nothing else is virtual; the destructor's two entries come last where it is declared last.
	long destructorEntries = layout.destructorLast ? 2 : 0;
	// Catches what the rows cannot: a virtual function appended after the last listed one leaves
	// every row right but lengthens the table. ISoundEngine must come to 0 + 35 + 2 = 37 and
	// ISound to 4 + 26 + 0 = 30.
	EXPECT_EQ(layout.firstSlot + (long)layout.operations.size() + destructorEntries, layout.tableLength)
	    << layout.interfaceName;
}

// The interface name becomes part of the test name, where GoogleTest accepts only letters, digits
// and underscores and wants no duplicates. That is why the allocator's table is called plain
// tolAllocator, without its template argument.
INSTANTIATE_TEST_SUITE_P(PublishedInterfaces, InterfaceSlotOrder, ::testing::ValuesIn(layouts()),
                         [](const ::testing::TestParamInfo<InterfaceLayout>& info)
                         { return std::string(info.param.interfaceName); });
