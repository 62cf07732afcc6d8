#pragma once

namespace Properties
{

// What every voice adds into per sample; the instance clears it before each sample.
struct SignalBus
{
    static constexpr int kNumPreFilterGroups = 12;

    double preFilterGroup[kNumPreFilterGroups][2]; // note groups feeding the formant pre-filters
    double vcf[2];                                 // sum of the voices' VCF outputs
    double raw[2]; // sum after the amplitude envelopes, before the VCF

    void clear()
    {
        for (auto& pair : preFilterGroup)
            pair[0] = pair[1] = 0.0;
        vcf[0] = vcf[1] = 0.0;
        raw[0] = raw[1] = 0.0;
    }
};

} // namespace Properties
