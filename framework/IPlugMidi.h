#pragma once

#include <atomic>
#include <cstdint>

namespace iplug
{

// One MIDI message with its time.
struct IMidiMsg
{
    enum EStatusMsg
    {
        kNone = 0,
        kNoteOff = 8,
        kNoteOn = 9,
        kPolyAftertouch = 10,
        kControlChange = 11,
        kProgramChange = 12,
        kChannelAftertouch = 13,
        kPitchWheel = 14,
    };

    int32_t mOffset = 0; // sample offset from the start of the host block it arrived in
    uint8_t mStatus = 0; // kind in the high nibble, channel in the low nibble
    uint8_t mData1 = 0;  // note, controller or program number
    uint8_t mData2 = 0;  // velocity or controller value; 0 for one-data-byte messages

    IMidiMsg() = default;
    IMidiMsg(int offset, uint8_t status, uint8_t data1, uint8_t data2)
        : mOffset(offset), mStatus(status), mData1(data1), mData2(data2)
    {
    }

    // The kind of a channel message; kNone for system messages and stray data bytes.
    EStatusMsg StatusMsg() const
    {
        const unsigned kind = mStatus >> 4;
        return kind >= kNoteOff && kind <= kPitchWheel ? static_cast<EStatusMsg>(kind) : kNone;
    }
    int Channel() const { return mStatus & 0x0F; }
};

// Messages kept in ascending offset order, in storage of whole 4096-byte pages (512
// messages). The storage is sized outside the audio thread, once for the largest block the
// host announces; filing a message never allocates. When the queue is full the newest message
// is dropped and counted.
//
// Threads: one owner thread (the audio thread for the instance's input queue) files and reads;
// Resize only while that thread does not (the host's processing set-up); Dropped from any.
class IMidiQueue
{
public:
    static constexpr int kMessagesPerPage = 512; // 4096 bytes of 8-byte messages

    explicit IMidiQueue(int size = kMessagesPerPage);
    ~IMidiQueue();
    IMidiQueue(const IMidiQueue&) = delete;
    IMidiQueue& operator=(const IMidiQueue&) = delete;

    // Files a message after every queued message whose offset is <= its own. Returns false
    // when the queue is full: the message is dropped and counted.
    bool Add(const IMidiMsg& msg);

    // Sizes the queue for a host block of `blockSize` messages, keeping what is queued. Allocates
    // only when the capacity changes; never on the audio thread.
    void Resize(int blockSize);

    bool Empty() const { return mFront == mBack; }
    int ToDo() const { return mBack - mFront; }
    const IMidiMsg& Peek() const { return mBuf[mFront]; }
    void Remove() { ++mFront; }
    void Clear() { mFront = mBack = 0; }

    // Moves the queued messages to the start of the storage.
    void Compact();
    // Rebases the queued messages after `frames` samples have been consumed.
    void SubtractOffsets(int frames);

    int GetSize() const { return mSize; }
    // Messages dropped because the queue was full, since construction (diagnostics).
    uint32_t Dropped() const { return mDropped.load(std::memory_order_relaxed); }

private:
    static int PagesFor(int messages);
    bool Reallocate(int size);

    IMidiMsg* mBuf = nullptr;
    int mSize = 0;  // capacity in messages
    int mFront = 0; // read position
    int mBack = 0;  // write position
    std::atomic<uint32_t> mDropped{0};
};

} // namespace iplug
