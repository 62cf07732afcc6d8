#include "engine/eg.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kLn10 = 2.302585092994046;
constexpr double kAttackTarget = 1.1111111111111112;   // 10/9: reaches 1 in finite time
constexpr double kReleaseTarget = -0.1111111111111111; // -1/9: crosses 0 in finite time

} // namespace

double EG::rateFor(double x) const
{
    return (std::pow(5.0, 3.3 - 7.5 * x) + 0.05) * scale;
}

double EG::releaseTime() const
{
    return kvHold && kvSustain > release ? kvSustain : release;
}

void EG::enterDecay()
{
    level = 1.0;
    stage = kDecay;
    rate = rateFor(decay);
    target = sustain;
    endLevel = decayEndLevel();
}

void EG::setSampleRate(double rate)
{
    scale = kLn10 / rate;
    reset();
}

void EG::start()
{
    kvHold = true;
    stage = kAttack;
    target = kAttackTarget;
    // A zero attack at note on uses its own slightly slower law (about 5.01 ms instead of the
    // 4.94 ms of the power-of-five law); setAttack during an attack always uses the latter.
    rate = attack > 0.0 ? rateFor(attack) : scale * std::pow(10.0, 2.3 - 4.5 * attack);
}

void EG::stop()
{
    if (level > 0.0)
    {
        stage = kRelease;
        target = kReleaseTarget;
        endLevel = 0.0;
        rate = rateFor(releaseTime());
    }
    else
        stage = kIdle;
}

void EG::reset()
{
    stage = kIdle;
    level = 0.0;
}

// After n steps of level += (target - level) * rate the distance to the target has shrunk by
// (1 - rate)^n.
void EG::advance(int64_t steps)
{
    if (steps <= 0 || stage == kIdle) return;
    const double keep = 1.0 - rate; // share of the distance left after one step
    auto shrink = [keep](double n) { return keep <= 0.0 ? 0.0 : std::pow(keep, n); };
    if (stage == kAttack)
    {
        // Steps until the level reaches 1, where the decay takes over (at least one).
        const double distance = target - level;
        const double needed =
            keep <= 0.0
                ? 1.0
                : std::max(1.0, std::ceil(std::log((target - 1.0) / distance) / std::log(keep)));
        if (static_cast<double>(steps) < needed)
        {
            level = target - distance * shrink(static_cast<double>(steps));
            return;
        }
        enterDecay();
        return advance(steps - static_cast<int64_t>(needed));
    }
    level = target + (level - target) * shrink(static_cast<double>(steps));
    if (level <= endLevel)
    {
        level = 0.0;
        stage = kIdle;
    }
}

void EG::setAttack(double a)
{
    attack = a;
    if (stage == kAttack) rate = rateFor(a);
}

void EG::setDecay(double d)
{
    decay = d;
    if (stage == kDecay) rate = rateFor(d);
}

void EG::setSustain(double s)
{
    sustain = s;
    if (stage != kDecay) return;
    target = s;
    endLevel = decayEndLevel();
}

void EG::setRelease(double r)
{
    release = r;
    if (stage == kRelease) rate = rateFor(releaseTime());
}

void EG::setKV7700Sustain(double k)
{
    kvSustain = k;
    if (stage == kRelease) rate = rateFor(releaseTime());
}

void EG::stopKV7700Sustain()
{
    // Envelopes still in attack or decay keep the hold: their own note off brings the long
    // release.
    if (stage != kRelease) return;
    kvHold = false;
    rate = rateFor(release);
}
