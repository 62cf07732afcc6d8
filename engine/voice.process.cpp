#include "engine/voice.h"

void Voice::process(Properties::SignalBus* bus)
{
    if (!active) return;

    double s[2] = {0.0, 0.0};
    bankA->process(keys[0], s);
    bankB->process(keys[1], s);
    bankC->process(keys[2], s);

    ampEG.update();
    const double gain = ampScale * ampEG.level;
    s[0] *= gain;
    s[1] *= gain;

    bus->raw[0] += s[0];
    bus->raw[1] += s[1];

    // In Parallel arrangement the VCF only runs while its path is heard; in Serial it always
    // runs because its output feeds the note groups.
    if (vcfUsed || serialArrangement)
    {
        double f[2];
        vcf.process(s, f);
        bus->vcf[0] += f[0];
        bus->vcf[1] += f[1];
        if (serialArrangement)
        {
            s[0] = f[0];
            s[1] = f[1];
        }
    }

    double* group = bus->preFilterGroup[groupIndex];
    group[0] += s[0];
    group[1] += s[1];
}
