// The noise player alone, on constant-level samples: every sample it adds is visible.
#include "instrument/noiseplayer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Player
{
    explicit Player(double rate)
    {
        auto waves = std::make_shared<NoiseWaves>();
        const double levels[NoiseWaves::kCount] = {0.25, 0.5, 0.75};
        for (int i = 0; i < NoiseWaves::kCount; ++i)
            waves->wave[i].assign(static_cast<size_t>(NoiseWaves::kLengths[i]), levels[i]);
        waves->complete = true;
        player.setWaves(waves);
        player.setSampleRate(rate);
        player.setOn(true);
    }

    // Renders `n` frames of silence through the player; the left channel.
    std::vector<double> render(int n)
    {
        std::vector<double> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
        double* out[2] = {left.data(), right.data()};
        player.process(out, n);
        EXPECT_EQ(left, right);
        return left;
    }

    NoisePlayer player;
};

int countNonZero(const std::vector<double>& x)
{
    int n = 0;
    for (double v : x)
        n += v != 0.0;
    return n;
}

} // namespace

TEST(NoisePlayerPart, ClicksAndScratchesPlayTheirLengthAtTheOutputRate)
{
    const struct
    {
        double rate;
        bool scratch;
        uint32_t random;
        int samples;  // frames with sound
        double level; // which table
    } cases[] = {
        {48000.0, false, 7, 3071, 0.5},  // odd: the second click, 2047 entries at 2/3 step
        {32000.0, false, 4, 2047, 0.25}, // even: the first click at the table's own rate
        {32000.0, true, 100, 99, 0.75},  // the scratch from position 100
        {32000.0, true, 8192, 0, 0.0},   // position 0: ends at once
        {64000.0, true, 8291, 196, 0.75}, // position 99 at half steps
    };
    for (const auto& c : cases)
    {
        Player p(c.rate);
        p.player.start(c.scratch, c.random);
        const std::vector<double> left = p.render(8000);
        EXPECT_EQ(countNonZero(left), c.samples) << c.rate << " " << c.random;
        if (c.samples > 0)
        {
            EXPECT_EQ(left[0], c.level);
        }
        EXPECT_FALSE(p.player.isPlaying());
    }
}

TEST(NoisePlayerPart, OneNoiseAtATimeAndSwitchingOffPausesIt)
{
    Player p(32000.0);
    p.player.start(true, 100);
    EXPECT_EQ(countNonZero(p.render(64)), 64);
    p.player.start(false, 1); // dropped: the scratch still plays
    EXPECT_EQ(countNonZero(p.render(512)), 99 - 64);

    p.player.start(false, 0);
    EXPECT_EQ(countNonZero(p.render(1000)), 1000);
    p.player.setOn(false);
    EXPECT_EQ(countNonZero(p.render(1000)), 0);
    EXPECT_TRUE(p.player.isPlaying());
    p.player.setOn(true);
    EXPECT_EQ(countNonZero(p.render(2000)), 2047 - 1000);

    NoisePlayer empty; // no samples yet: a request plays nothing
    empty.setOn(true);
    empty.start(false, 0);
    std::vector<double> left(64), right(64);
    double* out[2] = {left.data(), right.data()};
    empty.process(out, 64);
    EXPECT_FALSE(empty.isPlaying());
}
