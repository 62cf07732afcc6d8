#include "engine/glide.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Glide, ReachesEachTargetInEqualStepsAndLandsOnIt)
{
    struct Case
    {
        double from, to;
    } cases[] = {{0.0, 1.0}, {1.0, -0.3}, {0.25, 0.2500001}, {-1536.0, 1536.0}};
    for (const Case& c : cases)
    {
        Glide g;
        g.jump(c.from);
        g.setTarget(c.to);
        const double step = (c.to - c.from) / Glide::kSteps;
        for (int i = 1; i < Glide::kSteps; ++i)
        {
            g.update();
            EXPECT_NEAR(g.value, c.from + i * step, 1e-12 * (1.0 + std::fabs(c.to))) << i;
            EXPECT_TRUE(g.moving());
        }
        g.update();
        EXPECT_EQ(g.value, c.to) << c.from << " -> " << c.to; // exactly, not nearly
        EXPECT_FALSE(g.moving());
        g.update();
        EXPECT_EQ(g.value, c.to);
    }
}

// Targets that arrive every few steps, as a controller sweep does: once the glide has caught
// up, the value moves by the same amount every step, with no plateau between targets.
TEST(Glide, ASweepOfCoarseTargetsMovesAtAnEvenRate)
{
    for (int every : {1, 5, 11, Glide::kSteps})
    {
        Glide g;
        const double slope = 0.001; // per step
        double lastValue = 0.0, smallest = 1.0, largest = 0.0;
        for (int step = 0; step < 600; ++step)
        {
            if (step % every == 0) g.setTarget(slope * step);
            g.update();
            if (step >= 300) // caught up
            {
                smallest = std::min(smallest, g.value - lastValue);
                largest = std::max(largest, g.value - lastValue);
            }
            lastValue = g.value;
        }
        EXPECT_NEAR(smallest, slope, slope * 1e-6) << "targets every " << every << " steps";
        EXPECT_NEAR(largest, slope, slope * 1e-6) << "targets every " << every << " steps";
    }
}

TEST(Glide, ARepeatedTargetKeepsTheLineAndNaNChangesNothing)
{
    Glide g;
    g.setTarget(1.0);
    g.update();
    g.setTarget(1.0); // the same target again must not re-aim (that would slow the glide)
    for (int i = 1; i < Glide::kSteps; ++i)
        g.update();
    EXPECT_EQ(g.value, 1.0);

    g.setTarget(std::numeric_limits<double>::quiet_NaN());
    g.jump(std::numeric_limits<double>::quiet_NaN());
    g.update();
    EXPECT_EQ(g.value, 1.0);
    EXPECT_EQ(g.target, 1.0);
}
