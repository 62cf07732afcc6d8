#pragma once

// The basic layer of the VST 3 binary interface for Linux x86_64: scalar types, result codes,
// 16-byte identifiers, FUnknown, IPluginBase and IBStream. Written from the interface facts
// the team collected; every declaration here must match the binary layout that hosts expect,
// so interfaces have no data members and no virtual destructor, and their methods are declared
// in vtable slot order.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Steinberg
{

using int8 = char;
using uint8 = unsigned char;
using int16 = short;
using uint16 = unsigned short;
using int32 = int;
using uint32 = unsigned int;
using int64 = long long;
using uint64 = unsigned long long;
using TSize = int64;
using tresult = int32;
using TBool = uint8;
using char8 = char;
using char16 = char16_t;
using tchar = char16;
using FIDString = const char8*;
using UCoord = int32;

// Result codes of the non-COM platforms. kResultTrue and kResultOk are the same value.
enum : int32
{
    kNoInterface = -1,
    kResultOk = 0,
    kResultTrue = 0,
    kResultFalse = 1,
    kInvalidArgument = 2,
    kNotImplemented = 3,
    kInternalError = 4,
    kNotInitialized = 5,
    kOutOfMemory = 6,
};

// A 16-byte interface or class identifier in its Linux byte order: the four 32-bit words of
// its textual form, each stored most significant byte first.
struct InterfaceId
{
    uint8 bytes[16];

    const char* data() const { return reinterpret_cast<const char*>(bytes); }
    bool matches(const void* raw) const { return raw && std::memcmp(raw, bytes, 16) == 0; }
};

constexpr InterfaceId MakeInterfaceId(uint32 l1, uint32 l2, uint32 l3, uint32 l4)
{
    return InterfaceId{
        {static_cast<uint8>(l1 >> 24), static_cast<uint8>(l1 >> 16), static_cast<uint8>(l1 >> 8),
         static_cast<uint8>(l1), static_cast<uint8>(l2 >> 24), static_cast<uint8>(l2 >> 16),
         static_cast<uint8>(l2 >> 8), static_cast<uint8>(l2), static_cast<uint8>(l3 >> 24),
         static_cast<uint8>(l3 >> 16), static_cast<uint8>(l3 >> 8), static_cast<uint8>(l3),
         static_cast<uint8>(l4 >> 24), static_cast<uint8>(l4 >> 16), static_cast<uint8>(l4 >> 8),
         static_cast<uint8>(l4)}};
}

// Identifiers travel as pointers to their 16 raw bytes (never NUL-terminated strings).
using TUID = char[16];

// The root of every interface. An object starts with a reference count of 1; queryInterface
// adds a reference on success and clears *obj (kNoInterface) on failure.
class FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

    virtual tresult queryInterface(const TUID iid, void** obj) = 0;
    virtual uint32 addRef() = 0;
    virtual uint32 release() = 0;

protected:
    ~FUnknown() = default;
};

// Initialisation of a plug-in object with the host's context (an IHostApplication).
class IPluginBase : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

// A byte stream of the host (state) with one position shared by reads and writes.
class IBStream : public FUnknown
{
public:
    static constexpr InterfaceId iid =
        MakeInterfaceId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);

    enum IStreamSeekMode
    {
        kIBSeekSet = 0,
        kIBSeekCur = 1,
        kIBSeekEnd = 2,
    };

    virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
    virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
    virtual tresult tell(int64* pos) = 0;

protected:
    ~IBStream() = default;
};

// Asks `object` for the interface I; a counted reference or nullptr.
template <typename I> I* QueryInterface(FUnknown* object)
{
    void* result = nullptr;
    if (!object || object->queryInterface(I::iid.data(), &result) != kResultOk) return nullptr;
    return static_cast<I*>(result);
}

namespace Vst
{

using TChar = char16;
using String128 = TChar[128];
using CString = const char8*;
using MediaType = int32;
using BusDirection = int32;
using BusType = int32;
using IoMode = int32;
using UnitID = int32;
using ProgramListID = int32;
using ParamID = uint32;
using ParamValue = double;
using CtrlNumber = int16;
using TQuarterNotes = double;
using TSamples = int64;
using ColorSpec = uint32;
using Sample32 = float;
using Sample64 = double;
using SampleRate = double;
using SpeakerArrangement = uint64;
using Speaker = uint64;
using KnobMode = int32;

constexpr ParamID kNoParamId = 0xFFFFFFFF;

} // namespace Vst

} // namespace Steinberg
