#include "framework/IPlugMidi.h"

#include <cstdlib>
#include <cstring>

namespace iplug
{

IMidiQueue::IMidiQueue(int size)
{
    Resize(size);
}

IMidiQueue::~IMidiQueue()
{
    std::free(mBuf);
}

int IMidiQueue::PagesFor(int messages)
{
    if (messages < 1) messages = 1;
    return (messages + kMessagesPerPage - 1) / kMessagesPerPage * kMessagesPerPage;
}

bool IMidiQueue::Reallocate(int size)
{
    void* grown = std::realloc(mBuf, static_cast<size_t>(size) * sizeof(IMidiMsg));
    if (!grown) return false;
    mBuf = static_cast<IMidiMsg*>(grown);
    mSize = size;
    return true;
}

void IMidiQueue::Compact()
{
    if (mFront == 0) return;
    const int count = mBack - mFront;
    if (count > 0) std::memmove(mBuf, mBuf + mFront, static_cast<size_t>(count) * sizeof(IMidiMsg));
    mFront = 0;
    mBack = count;
}

void IMidiQueue::SubtractOffsets(int frames)
{
    for (int i = mFront; i < mBack; ++i)
        mBuf[i].mOffset -= frames;
}

void IMidiQueue::Resize(int blockSize)
{
    Compact();
    const int queued = mBack;
    const int size = PagesFor(queued > blockSize ? queued : blockSize);
    if (size != mSize) Reallocate(size); // on failure the old storage stays in use
}

bool IMidiQueue::Add(const IMidiMsg& msg)
{
    if (mBack >= mSize) Compact();
    if (mBack >= mSize)
    {
        // Growing here would allocate on the audio thread: the newest message goes instead.
        mDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }

    // Insert after the last message with an offset <= this one: equal offsets keep their
    // arrival order.
    int pos = mBack;
    while (pos > mFront && mBuf[pos - 1].mOffset > msg.mOffset)
        --pos;
    if (pos < mBack)
        std::memmove(mBuf + pos + 1, mBuf + pos,
                     static_cast<size_t>(mBack - pos) * sizeof(IMidiMsg));
    mBuf[pos] = msg;
    ++mBack;
    return true;
}

} // namespace iplug
