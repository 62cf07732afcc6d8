#include "framework/IPlugMidi.h"
#include "framework/IPlugQueue.h"
#include "tests/support/alloc_counter.h"

#include <gtest/gtest.h>

using iplug::IMidiMsg;
using iplug::IMidiQueue;
using iplug::IPlugQueue;

TEST(IPlugQueue, HoldsCapacityElementsThenDropsAndWrapsAround)
{
    IPlugQueue<int> queue(3);
    for (int round = 0; round < 4; ++round) // several passes over the ring's end
    {
        EXPECT_TRUE(queue.Push(1));
        EXPECT_TRUE(queue.Push(2));
        EXPECT_TRUE(queue.Push(3));
        EXPECT_FALSE(queue.Push(4)); // full: dropped
        EXPECT_EQ(queue.ElementsAvailable(), 3u);
        int v = 0;
        for (int expected = 1; expected <= 3; ++expected)
        {
            ASSERT_TRUE(queue.Pop(v));
            EXPECT_EQ(v, expected);
        }
        EXPECT_FALSE(queue.Pop(v));
        EXPECT_EQ(queue.ElementsAvailable(), 0u);
    }
}

namespace
{

std::vector<int> drain(IMidiQueue& q)
{
    std::vector<int> order;
    while (!q.Empty())
    {
        order.push_back(q.Peek().mData1);
        q.Remove();
    }
    return order;
}

} // namespace

TEST(IMidiQueue, KeepsOffsetOrderAndArrivalOrderForEqualOffsets)
{
    IMidiQueue q;
    q.Add(IMidiMsg(10, 0x90, 1, 100));
    q.Add(IMidiMsg(5, 0x90, 2, 100));
    q.Add(IMidiMsg(10, 0x80, 3, 0));
    q.Add(IMidiMsg(0, 0xB0, 4, 0));
    q.Add(IMidiMsg(5, 0x80, 5, 0));
    EXPECT_EQ(drain(q), (std::vector<int>{4, 2, 5, 1, 3}));
}

// Filing runs on the audio thread: a full queue reuses the space already read, and beyond that
// drops the newest messages and counts them, without ever allocating.
TEST(IMidiQueue, FullQueueDropsTheNewestAndCountsThemWithoutAllocating)
{
    IMidiQueue q(1);
    EXPECT_EQ(q.GetSize(), 512); // a 4096-byte page
    size_t allocations = 0;
    {
        AllocationCounter counter;
        for (int i = 0; i < 600; ++i)
            q.Add(IMidiMsg(i, 0x90, static_cast<uint8_t>(i % 128), 1));
        allocations += counter.count();
    }
    EXPECT_EQ(q.GetSize(), 512);
    EXPECT_EQ(q.ToDo(), 512);
    EXPECT_EQ(q.Dropped(), 88u);
    EXPECT_EQ(q.Peek().mOffset, 0); // the oldest stay, the newest went

    // Read most of it, then fill again: the space at the front is reused first.
    for (int i = 0; i < 500; ++i)
        q.Remove();
    {
        AllocationCounter counter;
        for (int i = 0; i < 900; ++i)
            q.Add(IMidiMsg(1000 + i, 0x90, 0, 1));
        allocations += counter.count();
    }
    EXPECT_EQ(q.GetSize(), 512);
    EXPECT_EQ(q.ToDo(), 512);
    EXPECT_EQ(q.Dropped(), 88u + 400u);
    EXPECT_EQ(allocations, 0u);

    std::vector<int> offsets;
    while (!q.Empty())
    {
        offsets.push_back(q.Peek().mOffset);
        q.Remove();
    }
    EXPECT_EQ(offsets.front(), 500);       // what was left of the first flood
    EXPECT_EQ(offsets.back(), 1000 + 499); // the first 500 of the second
}

TEST(IMidiQueue, ResizeForABlockKeepsQueuedMessages)
{
    IMidiQueue q;
    q.Resize(1000);
    EXPECT_EQ(q.GetSize(), 1024);
    for (int i = 0; i < 700; ++i)
        q.Add(IMidiMsg(i, 0x90, 0, 1));
    q.Resize(100); // the queued messages need two pages
    EXPECT_EQ(q.GetSize(), 1024);
    EXPECT_EQ(q.ToDo(), 700);
    for (int i = 0; i < 700; ++i)
        q.Remove();
    q.Resize(1500);
    EXPECT_EQ(q.GetSize(), 1536);
}

TEST(IMidiQueue, RebasesOffsetsOfTheRemainingMessages)
{
    IMidiQueue q;
    q.Add(IMidiMsg(3, 0x90, 1, 1));
    q.Add(IMidiMsg(60, 0x90, 2, 1));
    q.Remove();
    q.Compact();
    q.SubtractOffsets(48);
    ASSERT_EQ(q.ToDo(), 1);
    EXPECT_EQ(q.Peek().mOffset, 12);
}

TEST(IMidiMsg, KindOfAStatusByte)
{
    struct Case
    {
        uint8_t status;
        IMidiMsg::EStatusMsg kind;
    } cases[] = {{0x80, IMidiMsg::kNoteOff},
                 {0x9F, IMidiMsg::kNoteOn},
                 {0xA0, IMidiMsg::kPolyAftertouch},
                 {0xB3, IMidiMsg::kControlChange},
                 {0xC0, IMidiMsg::kProgramChange},
                 {0xD0, IMidiMsg::kChannelAftertouch},
                 {0xE0, IMidiMsg::kPitchWheel},
                 {0xF0, IMidiMsg::kNone},
                 {0x7F, IMidiMsg::kNone}};
    for (const Case& c : cases)
        EXPECT_EQ(IMidiMsg(0, c.status, 0, 0).StatusMsg(), c.kind) << int(c.status);
}
