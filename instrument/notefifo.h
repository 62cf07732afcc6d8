#pragma once

#include "framework/IPlugMidi.h"

#include <cstddef>
#include <vector>

// The pending-note FIFO: note and pedal events of the current control block, waiting for
// their sample. A ring of fixed size, allocated with the instance: a control block that brings
// more events than it holds drops the newest and counts them. Audio thread only.
class NoteFifo
{
public:
    static constexpr int kCapacity = 4096; // events waiting within one control block

    NoteFifo() : mRing(static_cast<std::size_t>(kCapacity)) {}

    bool empty() const { return mCount == 0; }
    int size() const { return mCount; }
    const iplug::IMidiMsg& front() const { return mRing[mHead]; }
    // Events dropped because the ring was full, since construction (diagnostics).
    int dropped() const { return mDropped; }

    void pop_front()
    {
        mHead = (mHead + 1) % mRing.size();
        --mCount;
    }

    // Returns false, keeping what waits, when the ring is full.
    bool push_back(const iplug::IMidiMsg& msg)
    {
        if (static_cast<std::size_t>(mCount) == mRing.size())
        {
            ++mDropped;
            return false;
        }
        mRing[(mHead + static_cast<std::size_t>(mCount)) % mRing.size()] = msg;
        ++mCount;
        return true;
    }

    void clear()
    {
        mHead = 0;
        mCount = 0;
    }

private:
    std::vector<iplug::IMidiMsg> mRing;
    std::size_t mHead = 0;
    int mCount = 0;
    int mDropped = 0;
};
