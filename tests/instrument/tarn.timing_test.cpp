// When notes sound under the host block sizes real hosts use: constant, shrinking after a long
// block, and random. A note fires at its sample when host blocks are multiples of the control
// block, otherwise within one control block after it, never before it.
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int kL = 48;             // control block at 48 kHz
constexpr int kNoteSpacing = 1500; // a note and its release fit well inside it
constexpr int kNoteLength = 300;
constexpr int kNotes = 40;
// Departure from the straight line through the two samples before: the tail's is below 1e-8,
// a note's first sample gives far more.
constexpr double kBreak = 1e-7;

struct TimedNote
{
    int time; // host sample of the note on
    int note;
};

// Notes at irregular host times, each released before the next one starts.
std::vector<TimedNote> noteScript()
{
    std::vector<TimedNote> notes;
    std::minstd_rand random(1234);
    for (int k = 0; k < kNotes; ++k)
        notes.push_back({kNoteSpacing * k + static_cast<int>(random() % 500), 48 + k % 24});
    return notes;
}

// A patch whose output is a smooth curve while no voice sounds (the DC blocker's slow tail of
// the last note) and breaks from it at a note's first sample: the raw path straight to the
// output, instant attack and release.
void rawAndInstant(OfflineRenderer& r)
{
    TARN& plug = r.plug();
    r.stop();
    const struct
    {
        int index;
        double value;
    } patch[] = {{kRawSignalLevel, 1.0},   {kPreFilter1Level, 0.0}, {kPreFilter2Level, 0.0},
                 {kVCFLevel, 0.0},         {kOrganStringsLevel, 0.0}, {kChorusLevel, 0.0},
                 {kDirectLevel, 1.0},      {kBass, 0.0},            {kTreble, 0.0},
                 {kPhaserRate, 0.0},       {kVCAAttack, 0.0},       {kVCARelease, 0.0},
                 {kKV7700Sustain, 0.0},    {kVCASustain, 1.0}};
    for (const auto& p : patch)
        setPlain(plug, p.index, p.value);
}

struct Rendered
{
    std::vector<double> left;
    int largestFifo = 0;
};

// Renders the script in host blocks whose sizes `blockSize(b)` gives, messages placed in the
// block that contains their time.
Rendered renderScript(const std::function<int(int)>& blockSize)
{
    auto r = startedInstrument(kTestSampleRate, 4800);
    rawAndInstant(*r);
    r->start(kTestSampleRate, 4800);

    const std::vector<TimedNote> notes = noteScript();
    struct Event
    {
        int time;
        iplug::IMidiMsg msg;
    };
    std::vector<Event> events;
    for (const TimedNote& n : notes)
    {
        events.push_back({n.time, noteOn(0, n.note)});
        events.push_back({n.time + kNoteLength, noteOff(0, n.note)});
    }

    const int total = kNoteSpacing * (kNotes + 1);
    Rendered out;
    out.left.resize(static_cast<size_t>(total));
    std::vector<double> right(4800);
    size_t next = 0;
    for (int start = 0, b = 0; start < total; ++b)
    {
        const int n = std::min(blockSize(b), total - start);
        for (; next < events.size() && events[next].time < start + n; ++next)
        {
            iplug::IMidiMsg msg = events[next].msg;
            msg.mOffset = events[next].time - start;
            r->addMidi(msg);
        }
        double* channels[2] = {out.left.data() + start, right.data()};
        r->renderBlock(channels, n);
        out.largestFifo = std::max(out.largestFifo, r->plug().pendingNoteCount());
        start += n;
    }
    return out;
}

} // namespace

TEST(NoteTiming, NotesSoundWithinOneControlBlockOfTheirHostTime)
{
    std::minstd_rand random(99);
    std::vector<int> randomSizes(4000);
    for (int& size : randomSizes)
        size = 1 + static_cast<int>(random() % 4096);

    struct Case
    {
        const char* name;
        std::function<int(int)> blockSize;
        int latest; // largest lateness allowed, in samples
    } cases[] = {
        {"constant 48 (L)", [](int) { return 48; }, 0},
        {"constant 4800 (100 L)", [](int) { return 4800; }, 0},
        {"constant 16", [](int) { return 16; }, kL - 1},
        {"constant 37", [](int) { return 37; }, kL - 1},
        {"constant 512", [](int) { return 512; }, kL - 1},
        {"constant 4096", [](int) { return 4096; }, kL - 1},
        {"64 then 16s", [](int b) { return b == 0 ? 64 : 16; }, kL - 1},
        {"random 1 to 4096", [&](int b) { return randomSizes[static_cast<size_t>(b) % 4000]; },
         kL - 1},
    };

    const std::vector<TimedNote> notes = noteScript();
    std::vector<double> onTimeReference;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Rendered out = renderScript(c.blockSize);
        // Only the current control block's events wait in the FIFO: here never more than one.
        EXPECT_LE(out.largestFifo, 1);

        int silentFrom = 2;
        for (const TimedNote& n : notes)
        {
            auto bend = [&](int i) {
                const double* x = out.left.data() + i;
                return std::fabs(x[0] - 2.0 * x[-1] + x[-2]);
            };
            int onset = silentFrom;
            while (onset < static_cast<int>(out.left.size()) && bend(onset) < kBreak)
                ++onset;
            ASSERT_GE(onset, n.time) << "note at " << n.time << " sounds early";
            ASSERT_LE(onset, n.time + c.latest) << "note at " << n.time << " sounds late";
            // Released at most a control block late, then silent well before the next note.
            silentFrom = n.time + kNoteLength + kL + 400;
            ASSERT_LT(bend(silentFrom), kBreak) << "note at " << n.time;
        }

        // Host blocks that are multiples of L give the same samples as one control block per
        // host block.
        if (c.latest == 0)
        {
            if (onTimeReference.empty())
                onTimeReference = out.left;
            else
                EXPECT_EQ(out.left, onTimeReference);
        }
    }
}
