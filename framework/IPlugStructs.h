#pragma once

#include "framework/IPlugConstants.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace iplug
{

// A growable byte buffer in native little-endian order. Storage grows in 4096-byte steps, so
// a chunk that reserved its capacity never allocates while a state of that size is written.
class IByteChunk
{
public:
    static constexpr int kGrowth = 4096;

    IByteChunk() = default;

    // Makes room for `bytes` without changing the size.
    void Reserve(int bytes)
    {
        if (bytes > 0) mBytes.reserve(RoundUp(static_cast<size_t>(bytes)));
    }

    // Appends `size` bytes; returns the new size, or -1 (nothing appended) when the chunk
    // would outgrow an int.
    int PutBytes(const void* data, int size)
    {
        if (size <= 0) return Size();
        const size_t oldSize = mBytes.size();
        const size_t newSize = oldSize + static_cast<size_t>(size);
        if (newSize > static_cast<size_t>(INT32_MAX)) return -1;
        if (newSize > mBytes.capacity()) mBytes.reserve(RoundUp(newSize));
        mBytes.resize(newSize);
        std::memcpy(mBytes.data() + oldSize, data, static_cast<size_t>(size));
        return Size();
    }

    template <typename T> int Put(const T* value)
    {
        return PutBytes(value, static_cast<int>(sizeof(T)));
    }

    // An int32 length followed by the bytes, no terminator. A null text is written as "".
    int PutStr(const char* text)
    {
        if (!text) text = "";
        const int32_t length = static_cast<int32_t>(std::strlen(text));
        if (Put(&length) < 0) return -1;
        return PutBytes(text, length);
    }

    // Reads `size` bytes at `pos`; returns the position after them, or -1 (destination
    // untouched) when they do not lie inside the chunk. A read from -1 fails too.
    int GetBytes(void* data, int size, int pos) const
    {
        if (pos < 0 || size < 0 || static_cast<int64_t>(pos) + size > Size()) return -1;
        if (size > 0) std::memcpy(data, mBytes.data() + pos, static_cast<size_t>(size));
        return pos + size;
    }

    template <typename T> int Get(T* value, int pos) const
    {
        return GetBytes(value, static_cast<int>(sizeof(T)), pos);
    }

    int Size() const { return static_cast<int>(mBytes.size()); }
    void Clear() { mBytes.clear(); }
    void Resize(int size)
    {
        if (size < 0) size = 0;
        if (static_cast<size_t>(size) > mBytes.capacity())
            mBytes.reserve(RoundUp(static_cast<size_t>(size)));
        mBytes.resize(static_cast<size_t>(size), 0);
    }
    uint8_t* GetData() { return mBytes.data(); }
    const uint8_t* GetData() const { return mBytes.data(); }
    int Capacity() const { return static_cast<int>(mBytes.capacity()); }

    // Copies another chunk's bytes without giving up this chunk's storage.
    void CopyFrom(const IByteChunk& other)
    {
        mBytes.clear();
        PutBytes(other.GetData(), other.Size());
    }

private:
    static size_t RoundUp(size_t n) { return (n + kGrowth - 1) / kGrowth * kGrowth; }

    std::vector<uint8_t> mBytes;
};

// One program slot.
//
// Threads: the flag and the chunk are shared with the audio thread (a MIDI program change reads
// them), so every access to them holds mBusy (see IPluginBase's program store). The name is
// read and written only off the audio thread.
struct IPreset
{
    static constexpr int kMaxNameLength = 256; // bytes including the terminator
    static constexpr int kReservedChunkBytes = 4096;

    bool mInitialized = false;
    char mName[kMaxNameLength] = "empty";
    IByteChunk mChunk;
    // Set while one thread reads or writes mInitialized and mChunk.
    mutable std::atomic<bool> mBusy{false};

    // A slot reserves room for one state up front so that recalling a program on the audio
    // thread never grows a buffer.
    IPreset() { mChunk.Reserve(kReservedChunkBytes); }
    IPreset(const IPreset&) = delete;
    IPreset& operator=(const IPreset&) = delete;
};

// A system-exclusive message of up to 512 bytes with its time.
struct SysExData
{
    static constexpr int kMaxBytes = 512;

    int32_t mOffset = 0;
    int32_t mSize = 0;
    uint8_t mData[kMaxBytes] = {};
};

// A parameter value handed from the processor to the editor.
struct ParamTuple
{
    int idx = -1;
    double value = 0.0;
};

} // namespace iplug
