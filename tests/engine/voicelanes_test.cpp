// The voice lanes against Voice::process, voice by voice and sample by sample, on every
// instruction set this machine runs: attacks that end inside a pass, releases that end, notes
// off the keyboard for a transpose, wave-set fades after a retune, both filter types and
// arrangements, and more voices than one vector holds.
#include "engine/voicelanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr double kLanesRate = 48000.0;
constexpr int kLanesBlock = 48;
constexpr int kLanesVoices = 19; // not a multiple of any vector width

struct LanesCase
{
    const char* name;
    bool highpass;
    bool serial;
    bool vcfUsed;
};

// Three banks (sawtooth only, half and half, rectangle only) and voices on them, driven as the
// instance drives them.
struct LanesRig
{
    std::unique_ptr<OscBank::RateTables> rates = std::make_unique<OscBank::RateTables>();
    std::unique_ptr<VCF::TanTable> tan = std::make_unique<VCF::TanTable>();
    OscBank banks[3] = {OscBank(*rates), OscBank(*rates), OscBank(*rates)};
    OscBank* bankPointers[3] = {&banks[0], &banks[1], &banks[2]};
    Voice voices[kLanesVoices];
    double vcfMod = 0.0;

    explicit LanesRig(const LanesCase& c)
    {
        const double sawShare[3] = {1.0, 0.5, 0.0};
        for (int b = 0; b < 3; ++b)
        {
            banks[b].setSampleRate(kLanesRate);
            banks[b].level = 0.8;
            banks[b].pan = 0.3 * b;
            banks[b].sawLevel = sawShare[b];
            banks[b].rectLevel = 1.0 - sawShare[b];
            banks[b].calculateLevels();
            banks[b].update(0.0);
        }
        for (int v = 0; v < kLanesVoices; ++v)
        {
            Voice& voice = voices[v];
            voice.setTARN(&vcfMod, &banks[0], &banks[1], &banks[2], tan.get());
            voice.setSampleRate(kLanesRate);
            voice.setParam(Voice::kVcaAttack, 0.6 + 0.02 * v); // attacks end at different samples
            voice.setParam(Voice::kVcaDecay, 0.4);
            voice.setParam(Voice::kVcaSustain, v % 3 == 0 ? 0.0 : 0.6);
            voice.setParam(Voice::kVcaRelease, 0.7);
            voice.setParam(Voice::kVcfCutoff, 4000.0 + 500.0 * v);
            voice.setParam(Voice::kVcfPeak, 0.8);
            voice.setParam(Voice::kVcfEGIntensity, 3000.0);
            voice.setParam(Voice::kVcfType, c.highpass ? 1.0 : 0.0);
            voice.setParam(Voice::kFilterArrangement, c.serial ? 1.0 : 0.0);
            voice.setParam(Voice::kVcfLevel, c.vcfUsed ? 1.0 : 0.0);
            voice.setParam(Voice::kBankBTranspose, 12.0);
            voice.setParam(Voice::kBankCTranspose, -12.0); // note 24 falls off the keyboard
            voice.setNoteOn(24 + 5 * v, 30 + 5 * v, v);
        }
    }

    uint64_t sounding() const
    {
        uint64_t mask = 0;
        for (int v = 0; v < kLanesVoices; ++v)
            if (voices[v].active) mask |= uint64_t{1} << v;
        return mask;
    }

    // Control block `block`: what happens between blocks, then the voices' update.
    void startBlock(int block)
    {
        if (block == 40)
            for (int v = 0; v < kLanesVoices; v += 2)
                voices[v].setNoteOff(false);
        if (block == 60)
            for (OscBank& bank : banks)
                bank.setTuning(0.9); // new wave sets for some notes: they fade over
        for (OscBank& bank : banks)
            bank.update(0.0);
        for (Voice& voice : voices)
            voice.update(false);
    }
};

} // namespace

TEST(VoiceLanes, MatchVoicesOneAtATimeOnEveryTarget)
{
    const LanesCase cases[] = {
        {"lowpass, parallel", false, false, true},
        {"highpass, serial", true, true, true},
        {"VCF unused", false, false, false},
    };
    for (int64_t target : VoiceLanes::availableTargets())
    {
        VoiceLanes::useTarget(target);
        const std::string targetName = VoiceLanes::targetName();
        for (const LanesCase& c : cases)
        {
            SCOPED_TRACE(targetName + ", " + c.name);
            LanesRig one(c), lanes(c);
            VoiceLanes renderer;
            std::vector<Properties::SignalBus> buses(kLanesBlock);
            double largest = 0.0;
            for (int block = 0; block < 200; ++block)
            {
                one.startBlock(block);
                lanes.startBlock(block);
                for (auto& bus : buses)
                    bus.clear();
                ASSERT_TRUE(renderer.render(lanes.voices, lanes.sounding(), lanes.bankPointers,
                                            buses.data(), kLanesBlock));
                for (OscBank& bank : lanes.banks)
                    bank.advance(kLanesBlock);
                const uint64_t sounding = one.sounding();
                for (int i = 0; i < kLanesBlock; ++i)
                {
                    Properties::SignalBus bus;
                    bus.clear();
                    for (int v = 0; v < kLanesVoices; ++v)
                        if (sounding >> v & 1) one.voices[v].process(&bus);
                    for (OscBank& bank : one.banks)
                        bank.advance();
                    const double* a = &bus.preFilterGroup[0][0];
                    const double* b = &buses[static_cast<size_t>(i)].preFilterGroup[0][0];
                    for (int k = 0; k < 28; ++k) // the groups, vcf and raw pairs in a row
                        largest = std::max(largest, std::fabs(a[k] - b[k]));
                }
            }
            EXPECT_LT(largest, 1e-9);
            for (int v = 0; v < kLanesVoices; ++v)
            {
                EXPECT_EQ(lanes.voices[v].ampEG.stage, one.voices[v].ampEG.stage) << v;
                EXPECT_NEAR(lanes.voices[v].ampEG.level, one.voices[v].ampEG.level, 1e-12) << v;
            }
        }
    }
    VoiceLanes::useTarget(0);
}
