#include "engine/prefilter.h"

#include <cmath>

namespace
{

// Formant frequencies of filters 0..5 at shift 0, Hz.
constexpr double kBaseFrequency[PreFilter::kNumFilters] = {560.0,  1040.0, 1200.0,
                                                           1460.0, 1760.0, 1940.0};

// The groups feeding one filter: a run of consecutive groups with their weights. The weights
// are deliberately the decimal constants 0.666666 and 0.333333, not 2/3 and 1/3.
struct GroupMix
{
    int first;        // first group, 0..11
    int count;        // number of groups, 3..4
    double weight[4]; // weight of group first + j
};

constexpr GroupMix kMix[PreFilter::kNumFilters] = {
    {0, 3, {1.0, 0.666666, 0.333333, 0.0}},
    {2, 4, {0.333333, 0.666666, 0.666666, 0.333333}},
    {4, 4, {0.333333, 0.666666, 0.666666, 0.333333}},
    {6, 4, {0.333333, 0.666666, 0.666666, 0.333333}},
    {8, 4, {0.333333, 0.666666, 0.666666, 0.333333}},
    {9, 3, {0.333333, 0.666666, 1.0, 0.0}},
};

} // namespace

PreFilter::PreFilter(bool sixDB) : sixDB(sixDB)
{
    for (auto& f : filters)
    {
        if (sixDB)
            f.reset(new LowPass6dB());
        else
            f.reset(new LowPass());
    }
}

void PreFilter::setSampleRate(double fs)
{
    sampleRate = fs;
    for (auto& f : filters)
        f->setSampleRate(fs);
    // The filters forgot their frequency, so this recomputes all six even when the shift
    // has been 1 all along.
    lastShift = 1.0;
    for (int k = 0; k < kNumFilters; ++k)
        filters[k]->setFrequency(kBaseFrequency[k] * 2.0);
}

void PreFilter::setFrequencyShift(double s)
{
    if (std::isnan(s)) return;
    s = s < -4.0 ? -4.0 : (s > 4.0 ? 4.0 : s);
    if (s == lastShift) return;
    lastShift = s;
    const double factor = s < 0.0 ? 1.0 / (1.0 - s) : 1.0 + s;
    for (int k = 0; k < kNumFilters; ++k)
        filters[k]->setFrequency(kBaseFrequency[k] * factor);
}

void PreFilter::setQ(double q)
{
    for (auto& f : filters)
        f->setQ(q);
}

void PreFilter::processAdd(const double groups[][2], double& outL, double& outR, double level)
{
    double acc[2] = {0.0, 0.0};
    for (int k = 0; k < kNumFilters; ++k)
    {
        const GroupMix& m = kMix[k];
        double in[2] = {0.0, 0.0};
        for (int j = 0; j < m.count; ++j)
        {
            in[0] += m.weight[j] * groups[m.first + j][0];
            in[1] += m.weight[j] * groups[m.first + j][1];
        }
        // The concrete (final) type spares a virtual call per filter and sample.
        double out[2];
        if (sixDB)
            static_cast<LowPass6dB&>(*filters[k]).LowPass6dB::process(in, out);
        else
            static_cast<LowPass&>(*filters[k]).LowPass::process(in, out);
        acc[0] += out[0];
        acc[1] += out[1];
    }
    outL += level * acc[0];
    outR += level * acc[1];
}

bool PreFilter::tailBelow(double level) const
{
    for (const auto& f : filters)
        if (!f->tailBelow(level)) return false;
    return true;
}
