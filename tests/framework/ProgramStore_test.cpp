// The program store alone: a live state of a few numbers stands in for the instrument.
#include "framework/ProgramStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace iplug;

namespace
{

class FakeLiveState : public ProgramStore::LiveState
{
public:
    std::vector<double> values = {0.0, 0.0, 0.0};
    bool audioThread = false;
    bool refuse = false; // unserialisation reads nothing

    bool serializeLiveState(IByteChunk& chunk) const override
    {
        for (double v : values)
            if (chunk.Put(&v) < 0) return false;
        return true;
    }
    int unserializeLiveState(const IByteChunk& chunk, int pos) override
    {
        if (refuse) return -1;
        std::vector<double> read(values.size());
        for (double& v : read)
        {
            pos = chunk.Get(&v, pos);
            if (pos < 0) return -1;
        }
        values = read;
        return pos;
    }
    bool isAudioThreadCall() const override { return audioThread; }
};

struct Store
{
    FakeLiveState live;
    ProgramStore programs{8, live};

    // Slot `idx` holds a sound whose numbers all equal `v`.
    void fill(int idx, double v)
    {
        live.values = {v, v, v};
        programs.setCurrent(idx);
        programs.storeLiveState(idx);
        programs.setInitialized(idx, true);
    }
};

} // namespace

TEST(ProgramStorePart, AHostValueSelectsTheNearestSlot)
{
    FakeLiveState live;
    ProgramStore programs(64, live);
    const struct
    {
        double value;
        int index;
    } cases[] = {
        {0.0, 0},         {1.0, 63},  {0.5, 32}, // 31.5 rounds up
        {0.49, 31},       {1.0 / 63.0, 1},
        {0.5 / 63.0, 1},  {0.49 / 63.0, 0},      // a half step rounds away from zero
        {-1.0, 0},        {2.0, 63},  {std::nan(""), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programs.indexFromNormalized(c.value), c.index) << c.value;
}

TEST(ProgramStorePart, RecallAppliesAStoredSlotAndAFirstVisitAdoptsTheLiveSound)
{
    Store s;
    s.fill(2, 0.25);
    std::strcpy(s.programs.slot(5)->mName, "user preset 1"); // counts as one already
    s.live.values = {0.5, 0.5, 0.5};
    ASSERT_TRUE(s.programs.recall(2));
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.25));
    EXPECT_EQ(s.programs.current(), 2);

    s.live.values = {0.75, 0.75, 0.75};
    ASSERT_TRUE(s.programs.recall(4)); // never visited: takes the sound as it is
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.75));
    EXPECT_STREQ(s.programs.name(4), "user preset 2");
    EXPECT_TRUE(s.programs.slot(4)->mInitialized);

    s.live.refuse = true; // an unreadable stored state keeps the current program
    EXPECT_FALSE(s.programs.recall(2));
    EXPECT_EQ(s.programs.current(), 4);
    EXPECT_FALSE(s.programs.recall(8));
    EXPECT_FALSE(s.programs.recall(-1));
    EXPECT_STREQ(s.programs.name(8), "");
}

TEST(ProgramStorePart, OnTheAudioThreadAnUnvisitedSlotIsNamedLaterAndABusySlotWaits)
{
    Store s;
    s.fill(1, 0.5);
    s.live.audioThread = true;
    s.live.values = {0.1, 0.1, 0.1};
    ASSERT_TRUE(s.programs.recall(3));
    EXPECT_EQ(s.programs.current(), 3);
    EXPECT_FALSE(s.programs.slot(3)->mInitialized); // no naming or storing on this thread
    s.programs.adoptPending();                       // still the audio thread: nothing
    EXPECT_STREQ(s.programs.name(3), "empty");
    s.live.audioThread = false;
    s.programs.adoptPending();
    EXPECT_STREQ(s.programs.name(3), "user preset 1");
    EXPECT_TRUE(s.programs.slot(3)->mInitialized);

    s.live.audioThread = true;
    s.programs.slot(1)->mBusy.store(true); // another thread writes slot 1 right now
    EXPECT_FALSE(s.programs.recall(1));
    EXPECT_EQ(s.programs.current(), 3);
    s.programs.slot(1)->mBusy.store(false);
    EXPECT_EQ(s.programs.takeDeferredRecall(), 1);
    EXPECT_EQ(s.programs.takeDeferredRecall(), -1);
}

// First visits on the audio thread before the UI thread runs: each keeps the sound of its own
// visit, a change back recalls it, and the names count up in the order of the visits.
TEST(ProgramStorePart, SeveralFirstVisitsOnTheAudioThreadEachKeepTheirOwnSound)
{
    Store s;
    s.fill(0, 0.5);
    s.live.audioThread = true;
    s.live.values = {0.1, 0.1, 0.1};
    ASSERT_TRUE(s.programs.recall(6));
    s.live.values = {0.2, 0.2, 0.2}; // an edit
    ASSERT_TRUE(s.programs.recall(3));
    s.live.values = {0.3, 0.3, 0.3};
    ASSERT_TRUE(s.programs.recall(6));
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.1));
    EXPECT_EQ(s.programs.current(), 6);

    s.live.audioThread = false;
    s.programs.adoptPending();
    EXPECT_STREQ(s.programs.name(6), "user preset 1");
    EXPECT_STREQ(s.programs.name(3), "user preset 2");
    s.live.values = {0.9, 0.9, 0.9};
    ASSERT_TRUE(s.programs.recall(3));
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.2));
    ASSERT_TRUE(s.programs.recall(6));
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.1));

    // A slot filled off the audio thread before its naming keeps what it was given.
    s.live.audioThread = true;
    ASSERT_TRUE(s.programs.recall(5));
    s.live.audioThread = false;
    s.programs.slot(5)->mInitialized = true; // as a bank load would, without naming
    std::strcpy(s.programs.slot(5)->mName, "Loaded");
    s.programs.adoptPending();
    EXPECT_STREQ(s.programs.name(5), "Loaded");
}

TEST(ProgramStorePart, TheProgramListRoundTripsAndAFaultyRecordStopsTheLoadThere)
{
    Store s;
    s.fill(0, 0.25);
    s.fill(2, 0.5);
    std::strcpy(s.programs.slot(2)->mName, "Strings");
    IByteChunk block;
    ASSERT_TRUE(s.programs.serialize(block));

    Store copy;
    ASSERT_EQ(copy.programs.unserialize(block, 0), block.Size());
    IByteChunk again;
    ASSERT_TRUE(copy.programs.serialize(again));
    ASSERT_EQ(again.Size(), block.Size());
    EXPECT_EQ(std::memcmp(again.GetData(), block.GetData(), static_cast<size_t>(block.Size())), 0);
    EXPECT_STREQ(copy.programs.name(2), "Strings");
    EXPECT_FALSE(copy.programs.slot(1)->mInitialized);

    // Cut inside the third record: the first two are read, the rest keep what they had.
    Store partial;
    std::strcpy(partial.programs.slot(2)->mName, "Mine");
    IByteChunk cut;
    cut.PutBytes(block.GetData(), block.Size() / 3);
    EXPECT_EQ(partial.programs.unserialize(cut, 0), -1);
    EXPECT_STREQ(partial.programs.name(2), "Mine");
}

TEST(ProgramStorePart, StoringRenamesOnlyWithANameAndTheClipboardNamesItsSourceAtPasteTime)
{
    Store s;
    const char* source = nullptr;
    EXPECT_FALSE(s.programs.pasteFromClipboard(&source)); // empty clipboard
    EXPECT_FALSE(s.programs.hasClipboard());

    s.fill(1, 0.25);
    std::strcpy(s.programs.slot(1)->mName, "Pad");
    s.programs.copyToClipboard();
    std::strcpy(s.programs.slot(1)->mName, "Pad II"); // renamed after the copy
    s.programs.setCurrent(6);
    s.live.values = {0.9, 0.9, 0.9};
    ASSERT_TRUE(s.programs.pasteFromClipboard(&source));
    EXPECT_EQ(s.live.values, std::vector<double>(3, 0.25));
    EXPECT_STREQ(source, "Pad II");

    s.programs.storeCurrent(nullptr);
    EXPECT_STREQ(s.programs.name(6), "empty");
    s.programs.storeCurrent(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(s.programs.name(6)), 255u);
}
