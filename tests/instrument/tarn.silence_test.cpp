// Silence that costs nothing: while no voice sounds and the output chain has rung out, the block
// loop writes zeros and tells the host so. What follows must sound as after continuous
// processing.
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

struct SilenceCase
{
    const char* name;
    int program;     // factory program; -1 for the init program
    bool everyPath;  // Serial VCF, both pre-filters and fixed filters, equalisers, phaser
    bool clickWhile; // the noise player on, a click asked for in the silence
    int blockSize;   // host block
    int rate = 48000;
    double eqDb = 0.0; // when not 0: bass boost and treble cut by this much, dB
};

struct PlainSetting
{
    int index;
    double value;
};

constexpr PlainSetting kEveryPathSilence[] = {
    {kFilterArrangement, 1},   {kVCFLevel, 1.0},        {kVCFPeak, 0.8},
    {kPreFilter1Level, 1.0},   {kPreFilter2Level, 1.0}, {kRawSignalLevel, 0.5},
    {kOrganStringsLevel, 1.0}, {kChorusLevel, 1.0},     {kBass, 6.0},
    {kTreble, -3.0},           {kPhaserRate, 2.0},      {kModulatorDepth, 0.5},
};

// The song's moments, in samples at `rate`.
struct SilenceSong
{
    explicit SilenceSong(int rate)
        : releaseAt(rate / 2), clickAt(3 * rate), nextNoteAt(4 * rate + 37), length(5 * rate)
    {
    }
    int releaseAt;  // the chord is let go after 0.5 s
    int clickAt;    // in the silence
    int nextNoteAt; // the first note after it
    int length;
};

struct SilenceRender
{
    std::vector<double> left, right;
    int silentBlocks = 0; // blocks the instrument reported silent
};

SilenceRender renderAcrossSilence(const SilenceCase& c, bool skipSilence)
{
    OfflineRenderer r(testInstanceInfo());
    TARN& plug = r.plug();
    if (c.program >= 0)
        plug.RestorePreset(c.program);
    else
        plug.initProgram();
    if (c.everyPath)
        for (const PlainSetting& s : kEveryPathSilence)
            setPlain(plug, s.index, s.value);
    if (c.eqDb != 0.0)
    {
        setPlain(plug, kBass, c.eqDb);
        setPlain(plug, kTreble, -c.eqDb);
    }
    plug.setNoisePlayerOn(c.clickWhile);
    plug.setSkipSilence(skipSilence);
    r.start(c.rate, c.blockSize);
    const SilenceSong at(c.rate);

    std::vector<iplug::IMidiMsg> song = {noteOn(0, 48),
                                         noteOn(0, 52),
                                         noteOn(0, 55),
                                         noteOff(at.releaseAt, 48),
                                         noteOff(at.releaseAt, 52),
                                         noteOff(at.releaseAt, 55),
                                         noteOn(at.nextNoteAt, 60)};
    SilenceRender out;
    out.left.resize(at.length);
    out.right.resize(at.length);
    for (int done = 0; done < at.length; done += c.blockSize)
    {
        const int n = std::min(c.blockSize, at.length - done);
        for (const iplug::IMidiMsg& msg : song)
            if (msg.mOffset >= done && msg.mOffset < done + n)
                r.addMidi(iplug::IMidiMsg(msg.mOffset - done, msg.mStatus, msg.mData1, msg.mData2));
        if (c.clickWhile && done <= at.clickAt && at.clickAt < done + n) plug.startWave(false, 0);
        double* outputs[2] = {out.left.data() + done, out.right.data() + done};
        r.renderBlock(outputs, n);
        if (plug.IsOutputSilent()) ++out.silentBlocks;
    }
    return out;
}

double largestDifference(const std::vector<double>& a, const std::vector<double>& b, int from,
                         int to)
{
    double largest = 0.0;
    for (int i = from; i < to; ++i)
        largest =
            std::max(largest, std::fabs(a[static_cast<size_t>(i)] - b[static_cast<size_t>(i)]));
    return largest;
}

} // namespace

// A chord, its release, seconds of silence (a click of the noise player in it where the case
// says so), then a note: the same within -100 dBFS as when every unit ran through the silence,
// and the silence was really skipped.
TEST(SilentBlocks, NoteAfterSilenceSoundsAsAfterContinuousProcessing)
{
    const SilenceCase cases[] = {
        {"init", -1, false, false, 512},
        {"init, blocks of 17", -1, false, false, 17},
        {"every path", -1, true, false, 512},
        {"every path, blocks of 17", -1, true, false, 17},
        {"every path, a click in the silence", -1, true, true, 512},
        {"Phaser Pad", 42, false, false, 512},
        {"Resonant VCF Bass", 53, false, false, 100},
        {"Pizzicato Strings", 23, false, false, 64},
        // The equalisers' rest under their denormal offsets grows with the rate.
        {"every path, full bass boost and treble cut, 192 kHz", -1, true, false, 512, 192000, 20.0},
    };
    const double limit = std::pow(10.0, -100.0 / 20.0);
    for (const SilenceCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SilenceSong at(c.rate);
        const SilenceRender continuous = renderAcrossSilence(c, false);
        const SilenceRender skipping = renderAcrossSilence(c, true);
        EXPECT_EQ(continuous.silentBlocks, 0);
        EXPECT_GT(skipping.silentBlocks, 0) << "nothing fell silent";
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto& a = channel == 0 ? continuous.left : continuous.right;
            const auto& b = channel == 0 ? skipping.left : skipping.right;
            EXPECT_LT(largestDifference(a, b, 0, at.nextNoteAt), limit) << "channel " << channel;
            EXPECT_LT(largestDifference(a, b, at.nextNoteAt, at.length), limit)
                << "channel " << channel << ", after the silence";
        }
        if (c.clickWhile)
        {
            double clickPeak = 0.0;
            for (int i = at.clickAt; i < at.clickAt + c.rate / 10; ++i)
                clickPeak = std::max(clickPeak, std::fabs(skipping.left[static_cast<size_t>(i)]));
            EXPECT_GT(clickPeak, 1e-3) << "the click in the silence was not played";
        }
    }
}

// An instrument that has played nothing is silent from its first block; a block with a note is
// not, even when the note starts on its last sample.
TEST(SilentBlocks, SilenceEndsWithTheBlockANoteStartsIn)
{
    auto r = startedInstrument(48000.0, 512);
    TARN& plug = r->plug();
    std::vector<double> left(512), right(512);
    double* out[2] = {left.data(), right.data()};
    r->renderBlock(out, 512);
    EXPECT_TRUE(plug.IsOutputSilent());
    r->addMidi(noteOn(511, 69));
    r->renderBlock(out, 512);
    EXPECT_FALSE(plug.IsOutputSilent());
}
