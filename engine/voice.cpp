#include "engine/voice.h"

#include <algorithm>
#include <cmath>

namespace
{

// Truncates toward zero; out-of-range or NaN values saturate instead of overflowing the int.
int32_t truncateToInt(double v)
{
    constexpr double kLimit = 1 << 30;
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

} // namespace

const int32_t Voice::midiNote2PreFilter[128] = {
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 0..15
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 16..31
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  1,  1,  1,  1,  2,  // 32..47
    2,  2,  2,  3,  3,  3,  3,  4,  4,  4,  4,  5,  5,  5,  5,  6,  // 48..63
    6,  6,  6,  7,  7,  7,  7,  8,  8,  8,  8,  9,  9,  9,  9,  10, // 64..79
    10, 10, 10, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, // 80..95
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, // 96..111
    11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, 11, // 112..127
};

void Voice::setTARN(const double* mod, OscBank* a, OscBank* b, OscBank* c, VCF::TanTable* table)
{
    vcfMod = mod ? mod : &kNoModulation;
    bankA = a;
    bankB = b;
    bankC = c;
    tanTable = table;
    vcf.setTanTable(table);
}

void Voice::setSampleRate(double fs)
{
    active = false;
    gate = false;
    sustain = false;
    noteSerial = 0;
    filterEGStepsOwed = 0;
    tanTable->setSampleRate(fs);
    // The table may have changed under an unchanged index: force the next update to recompute.
    vcf.setTanTable(tanTable);
    filterEG.setSampleRate(1000.0);
    ampEG.setSampleRate(fs);
}

void Voice::setNoteOn(int n, int velocity, int serial)
{
    // A free voice is taken again. Its own key carries on with the filter envelope where its
    // release has got to, as if the voice had never been freed; another key starts it from 0,
    // like the voice whose envelopes had both ended that it would have had otherwise.
    if (!active)
    {
        if (n == note)
            catchUpFilterEG();
        else
            filterEG.reset();
        filterEGStepsOwed = 0;
    }
    gate = true;
    note = n;
    noteSerial = serial;
    groupIndex = midiNote2PreFilter[n < 0 ? 0 : (n > 127 ? 127 : n)];

    const double v = velocity * 0.007874015748031496 - 1.0; // velocity/127 - 1
    velFactorFilter = v * velToFilterEG + 1.0;
    velFactorAmp = v * velToAmpEG + 1.0;

    keyTrackOffset = truncateToInt((n - 60) * keyTrack); // key 60 is the tracking centre
    polyPressure.jump(0.0); // a new note starts without the last one's key pressure

    refreshKeys();
    filterEG.start();
    ampEG.start();
    update(true);
}

void Voice::refreshKeys()
{
    if (!bankA) return;
    keys[0] = bankA->keyRef(transpose[0] + note);
    keys[1] = bankB->keyRef(transpose[1] + note);
    keys[2] = bankC->keyRef(transpose[2] + note);
}

void Voice::catchUpFilterEG()
{
    if (active || filterEGStepsOwed == 0) return;
    filterEG.advance(filterEGStepsOwed);
    filterEGStepsOwed = 0;
}

void Voice::setNoteOff(bool force)
{
    gate = false;
    polyPressure.setTarget(0.0);
    if (force || !sustain)
    {
        catchUpFilterEG();
        filterEG.stop();
        ampEG.stop();
    }
}

void Voice::setSustain(bool on)
{
    sustain = on;
    if (!gate && !on)
    {
        catchUpFilterEG();
        filterEG.stop();
        ampEG.stop();
    }
}

void Voice::stopKV7700Sustain()
{
    ampEG.stopKV7700Sustain();
}

void Voice::setPolyPressure(double pressure)
{
    polyPressure.setTarget(std::min(std::max(pressure, 0.0), 1.0));
}

void Voice::setParam(int id, double value)
{
    switch (id)
    {
    case kVcaAttack:
        ampEG.setAttack(value);
        break;
    case kKV7700Sustain:
        ampEG.setKV7700Sustain(value);
        break;
    case kVelocityToVcfEG:
        velToFilterEG = value;
        break;
    case kVelocityToVcaEG:
        velToAmpEG = value;
        break;
    case kBankATranspose:
        transpose[0] = truncateToInt(value);
        refreshKeys();
        break;
    case kBankBTranspose:
        transpose[1] = truncateToInt(value);
        refreshKeys();
        break;
    case kBankCTranspose:
        transpose[2] = truncateToInt(value);
        refreshKeys();
        break;
    case kFilterArrangement:
        serialArrangement = truncateToInt(value) == 1;
        break;
    case kVcfLevel:
        vcfUsed = value > 0.0;
        break;
    case kVcfType:
        vcf.setHighpass(value >= 0.5);
        break;
    case kVcfCutoff:
        cutoff = truncateToInt(value);
        break;
    case kVcfPeak:
        vcf.setPeak(value);
        break;
    case kVcfKeyTrack:
        keyTrack = value;
        break;
    case kVcfEGIntensity:
        egIntensity = value;
        break;
    case kVcfEGAttack:
        catchUpFilterEG();
        filterEG.setAttack(value);
        break;
    case kVcfEGDecay:
        catchUpFilterEG();
        filterEG.setDecay(value);
        break;
    case kVcfEGSustain:
        catchUpFilterEG();
        filterEG.setSustain(value);
        break;
    case kVcfEGRelease:
        catchUpFilterEG();
        filterEG.setRelease(value);
        break;
    case kVcaDecay:
        ampEG.setDecay(value);
        break;
    case kVcaSustain:
        ampEG.setSustain(value);
        break;
    case kVcaRelease:
        ampEG.setRelease(value);
        break;
    default:
        break;
    }
}

void Voice::update(bool force)
{
    if (!active && !force)
    {
        if (stepFilterEGWhileFree)
            filterEG.update();
        else if (filterEG.isOn())
            ++filterEGStepsOwed;
        return;
    }
    filterEG.update();
    polyPressure.update();
    // The harder of the channel's and the key's pressure acts; with none both terms below are
    // exactly neutral, so an unpressed voice sounds as if pressure did not exist.
    const double pressure =
        std::max(polyPressure.value, expression ? expression->channelPressure : 0.0);
    const double toBrightness = expression ? expression->toBrightness : 0.0;
    const double toLevel = expression ? expression->toLevel : 0.0;
    ampScale = velFactorAmp * (1.0 + pressure * toLevel * kPressureLevelSpan);
    // Envelope, modulator and pressure offsets are rounded together, halves away from zero.
    const double m = velFactorFilter * egIntensity * filterEG.level + *vcfMod +
                     pressure * toBrightness * kPressureCutoffSpan;
    vcf.update(keyTrackOffset + cutoff + static_cast<int32_t>(std::lround(m)));
    // The amplitude envelope alone decides whether the voice sounds: once it has ended the
    // voice is silent and free, whatever its filter envelope is doing. That envelope is not
    // stepped while nobody hears it, only counted (see setNoteOn).
    active = ampEG.isOn();
}
