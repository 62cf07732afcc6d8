#include "tests/support/instrument.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace
{

// A plug-in folder of its own whose resource folder holds the given noise files, each a
// constant level so that every sample the player adds is visible.
struct NoiseFolder
{
    explicit NoiseFolder(const char* name)
        : root(fs::temp_directory_path() / (std::string("tarn-noise-") + name))
    {
        fs::remove_all(root);
        fs::create_directories(resources());
    }
    ~NoiseFolder() { fs::remove_all(root); }

    fs::path resources() const { return root / "TARN.vst3/Contents/Resources"; }

    void write(const char* file, int length, signed char value) const
    {
        std::ofstream out(resources() / file, std::ios::binary);
        for (int i = 0; i < length; ++i)
            out.put(static_cast<char>(value));
    }

    // All three files at full length, each one constant level.
    void writeAll(signed char click1, signed char click2, signed char scratch) const
    {
        write("click1.bin", 2048, click1);
        write("click2.bin", 2048, click2);
        write("scratch.bin", 16384, scratch);
    }

    std::unique_ptr<OfflineRenderer> instrument(double rate = 48000.0) const
    {
        iplug::InstanceInfo info = testInstanceInfo();
        info.pluginFolder = root.string();
        auto r = std::make_unique<OfflineRenderer>(info);
        r->start(rate, 512);
        r->plug().setNoisePlayerOn(true);
        return r;
    }

    fs::path root;
};

int countNonZero(const std::vector<double>& x)
{
    int n = 0;
    for (double v : x)
        n += v != 0.0;
    return n;
}

std::vector<double> renderSilence(OfflineRenderer& r, int frames)
{
    std::vector<double> left, right;
    r.render(frames, 512, {}, left, right);
    return left;
}

// With every engine path closed, whatever reaches the output is the noise player.
void closeAllPaths(OfflineRenderer& r)
{
    r.stop();
    setPlain(r.plug(), kDirectLevel, 0.0);
    r.start(r.plug().sampleRate(), 512);
}

} // namespace

TEST(NoisePlayer, AClickAt48kHzCovers3071Samples)
{
    NoiseFolder folder("click");
    folder.writeAll(64, 64, 64);
    auto r = folder.instrument(48000.0);
    closeAllPaths(*r);
    r->plug().startWave(false, 7);
    const std::vector<double> left = renderSilence(*r, 8000);
    EXPECT_EQ(countNonZero(left), 3071);
    EXPECT_DOUBLE_EQ(left[0], 0.25 * 64 / 128.0); // full level times the master gain
    EXPECT_FALSE(r->plug().isWavePlaying());
}

TEST(NoisePlayer, StartsWhilePlayingAreIgnoredAndScratchPositionZeroPlaysNothing)
{
    NoiseFolder folder("scratch");
    folder.writeAll(10, 20, 30);
    auto r = folder.instrument(32000.0);
    closeAllPaths(*r);

    r->plug().startWave(true, 8192); // position 0 - 1: ends at once, adds nothing
    EXPECT_EQ(countNonZero(renderSilence(*r, 512)), 0);
    EXPECT_FALSE(r->plug().isWavePlaying());

    r->plug().startWave(true, 100); // plays the last 100 samples at the table's own rate
    EXPECT_EQ(countNonZero(renderSilence(*r, 64)), 64);
    r->plug().startWave(false, 1); // ignored: the scratch is still playing
    const std::vector<double> rest = renderSilence(*r, 512);
    EXPECT_EQ(countNonZero(rest), 99 - 64);
    EXPECT_DOUBLE_EQ(rest[0], 0.25 * 30 / 128.0);
}

TEST(NoisePlayer, SwitchingOffPausesAStartedSample)
{
    NoiseFolder folder("pause");
    folder.writeAll(50, 50, 50);
    auto r = folder.instrument(32000.0);
    closeAllPaths(*r);
    r->plug().startWave(false, 0);
    EXPECT_EQ(countNonZero(renderSilence(*r, 1000)), 1000);
    r->plug().setNoisePlayerOn(false);
    EXPECT_EQ(countNonZero(renderSilence(*r, 1000)), 0);
    EXPECT_TRUE(r->plug().isWavePlaying());
    r->plug().setNoisePlayerOn(true);
    EXPECT_EQ(countNonZero(renderSilence(*r, 2000)), 2047 - 1000);
}

TEST(NoisePlayer, MissingAndShortFilesPlaySilenceAndTheInstanceStillStarts)
{
    NoiseFolder folder("missing");
    folder.write("click1.bin", 100, 40); // short: the rest of the click is silent
    auto r = folder.instrument(32000.0);
    closeAllPaths(*r);
    r->plug().startWave(false, 0); // click 1
    EXPECT_EQ(countNonZero(renderSilence(*r, 4096)), 100);
    r->plug().startWave(false, 1); // click 2: its file is missing
    EXPECT_EQ(countNonZero(renderSilence(*r, 4096)), 0);
    r->plug().startWave(true, 5000); // the scratch after it was not read either
    EXPECT_EQ(countNonZero(renderSilence(*r, 8192)), 0);

    // A later instance reads the files again and finds them now.
    folder.write("click2.bin", 2048, 40);
    folder.write("scratch.bin", 16384, 40);
    auto later = folder.instrument(32000.0);
    closeAllPaths(*later);
    later->plug().startWave(false, 1);
    EXPECT_EQ(countNonZero(renderSilence(*later, 4096)), 2047);
}

TEST(NoisePlayer, BuiltSamplesSoundLikeClicksAndAScratch)
{
    auto r = startedInstrument(32000.0);
    closeAllPaths(*r);
    r->plug().setNoisePlayerOn(true);
    for (uint32_t click : {0u, 1u})
    {
        r->plug().startWave(false, click);
        const std::vector<double> left = renderSilence(*r, 2048);
        // A sharp start that decays: most energy in the first quarter.
        const std::vector<double> head(left.begin(), left.begin() + 512);
        const std::vector<double> tail(left.begin() + 1536, left.end());
        EXPECT_GT(Signal::peak(head), 0.15) << click;
        EXPECT_GT(Signal::rms(head), 4.0 * Signal::rms(tail)) << click;
    }
    r->plug().startWave(true, 8000);
    const std::vector<double> scratch = renderSilence(*r, 8000);
    EXPECT_GT(Signal::peak(scratch), 0.05);
    EXPECT_GT(countNonZero(scratch), 4000);
}
