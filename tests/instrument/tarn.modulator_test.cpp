#include "tests/support/instrument.h"

#include <gtest/gtest.h>

namespace
{

// Sets the patch while processing is off, so the engine takes it at once, then starts.
std::unique_ptr<OfflineRenderer> modulated(int destination, double depth, int source,
                                           double organStringsFreq = 9600.0)
{
    auto r = startedInstrument(48000.0, 48);
    r->stop();
    TARN& plug = r->plug();
    setPlain(plug, kModulatorDestination, destination);
    setPlain(plug, kModulatorDepth, depth);
    setPlain(plug, kModulatorSource, source);
    setPlain(plug, kOrganStringsFrequency, organStringsFreq);
    r->start(48000.0, 48);
    return r;
}

// Control blocks the modulation wheel takes to reach a new value.
constexpr int kWheelGlide = 8;

void renderControlBlocks(OfflineRenderer& r, int blocks)
{
    std::vector<double> left(48), right(48);
    double* out[2] = {left.data(), right.data()};
    for (int i = 0; i < blocks; ++i)
        r.renderBlock(out, 48);
}

} // namespace

TEST(Modulator, DepthZeroLeavesTheLFOStillAndValuesUnmodulated)
{
    auto r = modulated(3, 0.0, 0);
    renderControlBlocks(*r, 50);
    EXPECT_EQ(r->plug().modulatorLFO().phase, 0.0);
    EXPECT_EQ(r->plug().modulatorLFO().value, 0.0);
    EXPECT_NEAR(r->plug().organStringsFilter().frequency, 9600.0, 1e-6);
}

TEST(Modulator, FixedFilterFrequencyClampsAtItsRange)
{
    // The LFO starts at -1 and rises; at 0.03 Hz it stays near -1 for a while.
    auto low = modulated(3, 1.0, 0, 780.0);
    renderControlBlocks(*low, 1);
    EXPECT_EQ(low->plug().modulatorLFO().value, -1.0);
    EXPECT_EQ(low->plug().organStringsFilter().frequency, 500.0);

    // The modulation wheel at full gives a source of +1 once it has glided there.
    auto high = modulated(3, 1.0, 1);
    high->addMidi(controller(0, 1, 127));
    renderControlBlocks(*high, kWheelGlide);
    EXPECT_EQ(high->plug().organStringsFilter().frequency, 12000.0);
}

TEST(Modulator, WheelBeforeAnyControllerIsZero)
{
    auto r = modulated(0, 1.0, 1);
    renderControlBlocks(*r, 3);
    EXPECT_EQ(r->plug().vcfModulation(), 0.0);
    r->addMidi(controller(0, 1, 127));
    renderControlBlocks(*r, kWheelGlide);
    EXPECT_DOUBLE_EQ(r->plug().vcfModulation(), 8640.0);
}

TEST(Modulator, DestinationsScaleTheSource)
{
    struct Case
    {
        int destination;
        double depth;
        double expectedVcfMod;
        double expectedChorus;
    } cases[] = {
        {0, 0.5, 0.5 * 8640.0, 1160.0},
        {4, 0.5, 0.0, 1160.0 + 5750.0 * 0.5},
        {2, 1.0, 0.0, 1160.0},
    };
    for (const Case& c : cases)
    {
        auto r = modulated(c.destination, c.depth, 1);
        r->addMidi(controller(0, 1, 127));
        renderControlBlocks(*r, kWheelGlide);
        EXPECT_DOUBLE_EQ(r->plug().vcfModulation(), c.expectedVcfMod) << c.destination;
        EXPECT_DOUBLE_EQ(r->plug().chorusFilter().frequency, c.expectedChorus) << c.destination;
    }
}
