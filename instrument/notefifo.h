#pragma once

#include "framework/IPlugMidi.h"

#include <cstddef>
#include <vector>

// The pending-note FIFO: note and pedal events of the current control block, waiting for
// their sample. A ring that grows (rarely) when a control block brings more events than it
// holds. Audio thread only.
class NoteFifo
{
public:
    explicit NoteFifo(int capacity = 512) : mRing(static_cast<std::size_t>(capacity)) {}

    bool empty() const { return mCount == 0; }
    int size() const { return mCount; }
    const iplug::IMidiMsg& front() const { return mRing[mHead]; }

    void pop_front()
    {
        mHead = (mHead + 1) % mRing.size();
        --mCount;
    }

    void push_back(const iplug::IMidiMsg& msg)
    {
        if (static_cast<std::size_t>(mCount) == mRing.size()) grow();
        mRing[(mHead + static_cast<std::size_t>(mCount)) % mRing.size()] = msg;
        ++mCount;
    }

    void clear()
    {
        mHead = 0;
        mCount = 0;
    }

private:
    void grow()
    {
        std::vector<iplug::IMidiMsg> bigger(mRing.size() * 2);
        for (int i = 0; i < mCount; ++i)
            bigger[static_cast<std::size_t>(i)] =
                mRing[(mHead + static_cast<std::size_t>(i)) % mRing.size()];
        mRing.swap(bigger);
        mHead = 0;
    }

    std::vector<iplug::IMidiMsg> mRing;
    std::size_t mHead = 0;
    int mCount = 0;
};
