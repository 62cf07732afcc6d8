#include "tests/support/alloc_counter.h"
#include "tests/support/instrument.h"
#include "tests/support/lock_counter.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

namespace
{

// A patch whose voices reach the output without the formant filters: raw path only.
void rawPathOnly(TARN& plug)
{
    setPlain(plug, kRawSignalLevel, 1.0);
    setPlain(plug, kPreFilter2Level, 0.0);
}

std::vector<double> renderLeft(OfflineRenderer& r, int frames, int blockSize,
                               const std::vector<iplug::IMidiMsg>& midi = {})
{
    std::vector<double> left, right;
    r.render(frames, blockSize, midi, left, right);
    return left;
}

} // namespace

TEST(BlockLoop, ControlBlockLengthFollowsTheSampleRate)
{
    struct Case
    {
        double rate;
        int length;
    } cases[] = {{44100, 44}, {48000, 48}, {96000, 96}, {22050.7, 22}, {1000, 1}};
    for (const Case& c : cases)
    {
        auto r = startedInstrument(c.rate);
        EXPECT_EQ(r->plug().controlBlockLength(), c.length) << c.rate;
    }
}

TEST(BlockLoop, ControlBlocksStraddleHostBlocks)
{
    auto r = startedInstrument(48000.0);
    TARN& plug = r->plug();
    struct Step
    {
        int frames, owedAfter;
    } steps[] = {
        {20, 28},  // shorter than L: the block is owed 28 more samples
        {20, 8},   // still inside the same control block
        {8, 0},    // exactly finishes it
        {48, 0},   // exactly L
        {100, 44}, // two whole blocks and 4 samples of a third
        {44, 0},
    };
    for (const Step& s : steps)
    {
        renderLeft(*r, s.frames, s.frames);
        EXPECT_EQ(plug.owedSamples(), s.owedAfter) << s.frames;
    }
}

TEST(BlockLoop, EmptyOrNegativeBlocksWriteNothing)
{
    auto r = startedInstrument(48000.0);
    std::vector<double> left(8, 7.0), right(8, 7.0);
    double* out[2] = {left.data(), right.data()};
    r->plug().ProcessBlock(nullptr, out, 0);
    r->plug().ProcessBlock(nullptr, out, -5);
    EXPECT_EQ(left[0], 7.0);
    EXPECT_EQ(right[7], 7.0);
    EXPECT_EQ(r->plug().owedSamples(), 0);
}

TEST(BlockLoop, OutputIsTheSameForEveryHostBlockSize)
{
    // Notes at the very start: later events would be quantised to control-block starts
    // differently by host blocks shorter than L (see NotesInShortHostBlocksWaitForTheNextBlock).
    const std::vector<iplug::IMidiMsg> midi = {noteOn(0, 60), noteOn(0, 67), noteOn(0, 72, 64),
                                               controller(0, 1, 90)};
    std::vector<double> reference;
    for (int blockSize : {4096, 1, 17, 31, 64, 100})
    {
        auto r = startedInstrument(44100.0, 4096);
        TARN& plug = r->plug();
        r->stop(); // set the patch while not processing: the engine takes it at once
        rawPathOnly(plug);
        setPlain(plug, kModulatorDepth, 0.7);
        setPlain(plug, kModulatorSource, 1);
        setPlain(plug, kFilterArrangement, 1);
        r->start(44100.0, 4096);
        const std::vector<double> left = renderLeft(*r, 6000, blockSize, midi);
        if (reference.empty())
        {
            reference = left;
            ASSERT_GT(Signal::peak(reference), 0.01);
            continue;
        }
        ASSERT_EQ(left.size(), reference.size());
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ(left[i], reference[i]) << "block size " << blockSize << " sample " << i;
    }
}

TEST(BlockLoop, NotesInShortHostBlocksWaitForTheNextControlBlock)
{
    // L = 48, host blocks of 16. A note arriving while a control block is under way is filed
    // and taken when the next control block starts, then fires at its offset in that block.
    auto r = startedInstrument(48000.0, 16);
    rawPathOnly(r->plug());
    settle(*r); // 256 samples: five control blocks and 16 samples of a sixth
    ASSERT_EQ(r->plug().owedSamples(), 32);
    std::vector<double> left(16), right(16);
    double* out[2] = {left.data(), right.data()};
    r->addMidi(noteOn(3, 60));
    r->renderBlock(out, 16);
    EXPECT_FALSE(r->plug().voice(0).active);
    r->renderBlock(out, 16);
    EXPECT_FALSE(r->plug().voice(0).active);
    r->renderBlock(out, 16); // the next control block starts: the note fires at its sample 3
    EXPECT_TRUE(r->plug().voice(0).active);
    EXPECT_EQ(left[2], 0.0);
    EXPECT_NE(left[4], 0.0);
}

TEST(BlockLoop, MasterVolumeSetsTheGain)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    EXPECT_DOUBLE_EQ(plug.masterGain(), 0.25);
    setPlain(plug, kMasterVolume, 2.0);
    settle(*r);
    EXPECT_DOUBLE_EQ(plug.masterGain(), 0.5);
    setPlain(plug, kMasterVolume, 0.0);
    settle(*r);
    EXPECT_DOUBLE_EQ(plug.masterGain(), 0.0);
}

TEST(BlockLoop, SilentWhenEveryPathIsClosed)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    for (int index : {kPreFilter1Level, kPreFilter2Level, kVCFLevel, kRawSignalLevel,
                      kOrganStringsLevel, kChorusLevel, kDirectLevel})
        setPlain(plug, index, 0.0);
    EXPECT_EQ(Signal::peak(renderLeft(*r, 4800, 256, {noteOn(0, 60), noteOn(0, 64)})), 0.0);
}

TEST(BlockLoop, ResetAtTheSameRateKeepsNotesANewRateSilencesThem)
{
    auto r = startedInstrument(48000.0);
    rawPathOnly(r->plug());
    renderLeft(*r, 4800, 256, {noteOn(0, 60)});
    ASSERT_TRUE(r->plug().voice(0).active);

    r->stop();
    r->start(48000.0, 256);
    EXPECT_TRUE(r->plug().voice(0).active);
    EXPECT_GT(Signal::peak(renderLeft(*r, 480, 256)), 0.01);

    r->stop();
    r->start(44100.0, 256);
    EXPECT_FALSE(r->plug().voice(0).active);
    EXPECT_EQ(r->plug().controlBlockLength(), 44);
    EXPECT_EQ(Signal::peak(renderLeft(*r, 441, 256)), 0.0);
}

TEST(BlockLoop, RatesBelow1000HzAreRefused)
{
    OfflineRenderer fresh(testInstanceInfo());
    fresh.start(800.0, 64); // never configured: renders silence and does not crash
    EXPECT_EQ(fresh.plug().controlBlockLength(), 0);
    std::vector<double> left, right;
    fresh.render(256, 64, {noteOn(0, 60)}, left, right);
    EXPECT_EQ(Signal::peak(left), 0.0);

    auto r = startedInstrument(48000.0);
    r->stop();
    r->start(500.0, 64); // a configured engine keeps its rate
    EXPECT_EQ(r->plug().controlBlockLength(), 48);
    EXPECT_EQ(r->plug().sampleRate(), 48000.0);
}

TEST(BlockLoop, AHeldA4OnBankAlonePlays440Hz)
{
    auto r = startedInstrument(48000.0);
    TARN& plug = r->plug();
    rawPathOnly(plug);
    setPlain(plug, kBankBLevel, 0.0);
    setPlain(plug, kBankCLevel, 0.0);
    setPlain(plug, kVibratoADepth, 0.0);
    const std::vector<double> left = renderLeft(*r, 48000, 512, {noteOn(0, 69, 127)});
    EXPECT_NEAR(Signal::dominantFrequency(left, 300, 600, 48000, 0.05, 4800), 440.0, 0.5);
}

TEST(BlockLoop, RenderingAllocatesAndLocksNothing)
{
    auto r = startedInstrument(48000.0, 512);
    TARN& plug = r->plug();
    rawPathOnly(plug);
    setPlain(plug, kFilterArrangement, 1);
    setPlain(plug, kModulatorDepth, 0.5);
    std::vector<double> left(512), right(512);
    double* out[2] = {left.data(), right.data()};
    r->renderBlock(out, 512); // first block outside the count

    AllocationCounter counter;
    LockCounter locks;
    for (int block = 0; block < 40; ++block)
    {
        for (int k = 0; k < 20; ++k)
            r->addMidi(noteOn((k * 25) % 512, 36 + (block * 20 + k) % 80, 90));
        r->addMidi(controller(100, 1, block % 128));
        r->addMidi(controller(200, 64, block % 2 ? 127 : 0));
        r->addMidi(iplug::IMidiMsg(150, 0xE0, 0, static_cast<uint8_t>((block * 9) % 128)));
        r->addMidi(iplug::IMidiMsg(250, 0xD0, static_cast<uint8_t>((block * 5) % 128), 0));
        r->addMidi(iplug::IMidiMsg(260, 0xA0, static_cast<uint8_t>(36 + block % 80), 100));
        if (block % 10 == 9) r->addMidi(controller(300, 123, 0));
        if (block % 10 == 4) r->addMidi(iplug::IMidiMsg(310, 0xC0, 2, 0)); // program change
        r->renderBlock(out, 512);
    }
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(locks.count(), 0u);
}

// More messages in one block than the input queue holds: the first ones play, the newest are
// dropped and counted, and nothing is allocated for them.
TEST(BlockLoop, MidiFloodDropsTheNewestMessagesAndCountsThem)
{
    auto r = startedInstrument(48000.0, 512); // room for 512 messages
    TARN& plug = r->plug();
    std::vector<double> left(512), right(512);
    double* out[2] = {left.data(), right.data()};
    r->renderBlock(out, 512);
    ASSERT_EQ(plug.GetDroppedMidiMessages(), 0u);

    plug.setMappedParam(7, -1);
    for (int i = 0; i < 511; ++i)
        r->addMidi(controller(400, 7, 0)); // unmapped: changes nothing
    r->addMidi(noteOn(400, 60));           // the 512th fits
    r->addMidi(noteOn(400, 64));           // the newest are dropped
    r->addMidi(noteOn(400, 67));
    AllocationCounter counter;
    r->renderBlock(out, 512);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(plug.GetDroppedMidiMessages(), 2u);
    EXPECT_GT(Signal::peak(renderLeft(*r, 4800, 512, {})), 0.0); // the note that fitted plays
}

// A host block of 8192 samples may bring more note events for one control block than the
// pending-note ring holds: the newest are dropped and counted, and nothing is allocated.
TEST(BlockLoop, MoreNotesInOneControlBlockThanTheRingHoldsAllocateNothing)
{
    auto r = startedInstrument(48000.0, 8192);
    TARN& plug = r->plug();
    std::vector<double> left(8192), right(8192);
    double* out[2] = {left.data(), right.data()};
    r->renderBlock(out, 8192);
    for (int i = 0; i < 6000; ++i)
        r->addMidi(noteOn(0, 36 + i % 48));
    AllocationCounter counter;
    r->renderBlock(out, 8192);
    EXPECT_EQ(counter.count(), 0u);
    EXPECT_EQ(plug.droppedPendingNotes(), 6000 - NoteFifo::kCapacity);
    EXPECT_GT(Signal::peak(left), 0.0);
}

TEST(TestSupport, CountersSeeAllocationsAndLocks)
{
    std::mutex mutex;
    AllocationCounter allocations;
    LockCounter locks;
    auto p = std::make_unique<int>(3);
    mutex.lock();
    mutex.unlock();
    EXPECT_EQ(allocations.count(), 1u);
    EXPECT_EQ(locks.count(), LockCounter::available() ? 1u : 0u);
}

TEST(BlockLoop, TransposesAndTuningsMoveThePitch)
{
    struct Case
    {
        int param;
        double value;
        double hz;
    } cases[] = {
        {kBankATranspose, 12, 880.0},
        {kBankATranspose, -5, 440.0 * std::pow(2.0, -5.0 / 12.0)},
        {kBankATuning, 1.0, 440.0 * std::pow(2.0, 0.5 / 12.0)},
        {kMasterTune, -1.0, 440.0 * std::pow(2.0, -0.5 / 12.0)},
    };
    for (const Case& c : cases)
    {
        auto r = startedInstrument(48000.0);
        TARN& plug = r->plug();
        r->stop();
        rawPathOnly(plug);
        setPlain(plug, kBankBLevel, 0.0);
        setPlain(plug, kBankCLevel, 0.0);
        setPlain(plug, kVibratoADepth, 0.0);
        setPlain(plug, c.param, c.value);
        r->start(48000.0, 512);
        const std::vector<double> left = renderLeft(*r, 48000, 512, {noteOn(0, 69, 127)});
        // Interpolated pitch steps are 1/128 semitone: allow one step.
        EXPECT_NEAR(Signal::dominantFrequency(left, c.hz * 0.8, c.hz * 1.25, 48000, 0.05, 4800),
                    c.hz, c.hz * 0.0005)
            << plug.GetParam(c.param)->GetName() << " " << c.value;
    }
}

TEST(BlockLoop, ANoteTransposedOffTheKeyboardSilencesOnlyThatBank)
{
    auto render = [](double bankBLevel)
    {
        auto r = startedInstrument(48000.0);
        TARN& plug = r->plug();
        r->stop();
        rawPathOnly(plug);
        setPlain(plug, kBankATranspose, 3); // note 126 + 3 is off the keyboard for bank A
        setPlain(plug, kBankBLevel, bankBLevel);
        setPlain(plug, kBankCLevel, 0.0);
        r->start(48000.0, 512);
        return renderLeft(*r, 9600, 512, {noteOn(0, 126, 127)});
    };
    EXPECT_LT(Signal::peak(render(0.0)), 1e-9);
    EXPECT_GT(Signal::peak(render(1.0)), 0.01);
}
