#include "engine/oscbank.h"

#include "engine/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <vector>

namespace
{

// Harmonics per wave set: round(2048 / sqrt(2)^k), the band limit falling half an octave per set.
constexpr int kHarmonics[OscBank::kNumWaveSets] = {
    2048, 1448, 1024, 724, 512, 362, 256, 181, 128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1};

struct WaveTables
{
    std::vector<double> saw;
    std::vector<double> rect;
};

// Sums the windowed harmonic series of every set; the rectangle is the ramp minus the ramp
// half a period later, which keeps the odd harmonics only.
WaveTables buildWaveTables()
{
    constexpr int kLen = OscBank::kWaveLength;
    constexpr double kTwoPi = 6.283185307179586;
    constexpr double kHalfPi = 1.5707963267948966;

    // sin(m * 2pi / 4096) depends only on m mod 4096; one period serves every harmonic.
    std::vector<double> sine(kLen);
    for (int m = 0; m < kLen; ++m)
        sine[m] = std::sin(m * kTwoPi * 0.000244140625);

    WaveTables t;
    t.saw.assign(static_cast<size_t>(OscBank::kNumWaveSets) * kLen, 0.0);
    t.rect.assign(t.saw.size(), 0.0);
    for (int k = 0; k < OscBank::kNumWaveSets; ++k)
    {
        double* saw = &t.saw[static_cast<size_t>(k) * kLen];
        const int n = kHarmonics[k];
        for (int i = 1; i <= n; ++i)
        {
            const double w =
                i == 1 ? 0.5 : (0.54 + 0.46 * std::cos((i - 1) * kHalfPi / (n - 1))) * 0.5 / i;
            for (int j = 0; j < kLen; ++j)
                saw[j] +=
                    w * sine[(static_cast<unsigned>(j) * static_cast<unsigned>(i)) & (kLen - 1)];
        }
        double* rect = &t.rect[static_cast<size_t>(k) * kLen];
        for (int j = 0; j < kLen; ++j)
            rect[j] = 0.5 * (saw[j] - saw[(j + kLen / 2) % kLen]);
    }
    return t;
}

const WaveTables& waveTables()
{
    static const WaveTables tables = buildWaveTables(); // thread-safe one-time initialisation
    return tables;
}

int32_t roundToInt(double x)
{
    return static_cast<int32_t>(std::lround(x)); // halves away from zero
}

} // namespace

const double* OscBank::sawTable(int set)
{
    return &waveTables().saw[static_cast<size_t>(set) * kWaveLength];
}

const double* OscBank::rectTable(int set)
{
    return &waveTables().rect[static_cast<size_t>(set) * kWaveLength];
}

void OscBank::RateTables::setSampleRate(double fs)
{
    if (fs == sampleRate) return;
    sampleRate = fs;
    for (int i = 0; i <= Pitch::kMaxIndex; ++i)
        freq2PhInc[i] = static_cast<int32_t>(Pitch::convert2Hz(i) * 268435456.0 / fs);

    // Fewer than two table entries per sample read the full set; every halving of the
    // distance between reads drops the band limit by half an octave.
    for (int n = 0; n < 128; ++n)
    {
        const int32_t b = freq2PhInc[128 * n];
        int set = 0;
        if (b >= 131072)
        {
            double d = std::floor(b / 65536.0);
            do
            {
                d *= 0.7071067811865476;
                ++set;
            } while (d > 1.0);
            set = set < kNumWaveSets - 1 ? set : kNumWaveSets - 1;
        }
        midiNote2WaveSet[n] = set;
    }
}

OscBank::OscBank(RateTables& tables)
    : rates(&tables), sawBase(waveTables().saw.data()), rectBase(waveTables().rect.data())
{
}

void OscBank::setSampleRate(double fs)
{
    rates->setSampleRate(fs);
    for (int k = 0; k < 12; ++k)
        phase[k] = 0, phaseInc[k] = 0;
    dirty = true;
    clock = 0;
    fadeLength = static_cast<uint64_t>(std::max(1L, std::lround(fs * kWaveSetFadeSeconds)));
    fadeStep = 1.0 / static_cast<double>(fadeLength);
    std::fill(std::begin(fadeEnd), std::end(fadeEnd), uint64_t{0});
    chooseWaveSets(false);
}

void OscBank::setMasterTune(double v)
{
    masterTune = roundToInt(v * 64.0);
    dirty = true;
    setsDirty = true;
}

void OscBank::setTuning(double v)
{
    tuning = roundToInt(v * 64.0);
    dirty = true;
    setsDirty = true;
}

void OscBank::setPitchBend(double semitones)
{
    // Beyond the table's span every entry saturates; the clamp keeps the index arithmetic whole.
    const double units = semitones * Pitch::kStepsPerSemitone;
    bend.setTarget(std::min(std::max(units, -double{Pitch::kMaxIndex}), double{Pitch::kMaxIndex}));
}

void OscBank::setVibratoDepth(double semitones)
{
    const int32_t range = std::abs(roundToInt(semitones * 128.0));
    if (range == vibratoRange) return;
    vibratoRange = range;
    setsDirty = true;
}

// The untuned note's set, unless the note's highest pitch (tuning, the upward bend and vibrato
// at the top of its swing) would put a partial of that set at or above half the rate: then the fullest set
// whose partials all stay below.
void OscBank::chooseWaveSets(bool fade)
{
    constexpr uint64_t kHalfCycle = uint64_t{1} << 27; // half a cycle per sample, 2^-28 units
    const int32_t highest = masterTune + tuning + vibratoRange + bendHeadroom + 2688; // 2688: A0
    bool pending = false;
    for (int n = kLowestNote; n <= kHighestNote; ++n)
    {
        int32_t i = highest + 128 * kMidiNote2Key[static_cast<size_t>(n)];
        i = i < 0 ? 0 : (i > Pitch::kMaxIndex ? Pitch::kMaxIndex : i);
        const uint64_t top = static_cast<uint64_t>(std::max(rates->freq2PhInc[i], 0))
                             << kMidiNote2Octave[static_cast<size_t>(n)];
        int set = rates->midiNote2WaveSet[n];
        while (set < kNumWaveSets - 1 && static_cast<uint64_t>(kHarmonics[set]) * top >= kHalfCycle)
            ++set;
        const int32_t offset = set * kWaveLength;
        if (offset == waveOffset[n]) continue;
        if (!fade)
            fadeEnd[n] = 0; // at once, ending any fade under way
        else if (clock < fadeEnd[n])
        {
            pending = true; // a note fades over from one set at a time: this change waits
            continue;
        }
        else
        {
            fadeFrom[n] = waveOffset[n];
            fadeEnd[n] = clock + fadeLength;
        }
        waveOffset[n] = offset;
    }
    setsDirty = pending;
    bendMovedSets = false;
}

void OscBank::calculateLevels()
{
    gainL = level * (1.0 - pan);
    gainR = level * pan;
}

// One glide step of the bend. The wave sets follow an upward bend in steps of 1/8 semitone, so
// partials that the bend would push past half the rate are dropped before they fold back.
void OscBank::followBend()
{
    if (!bend.moving()) return;
    bend.update();
    dirty = true;
    constexpr double kHeadroomStep = 16.0; // pitch index units
    const int32_t headroom =
        bend.value > 0.0 ? static_cast<int32_t>(std::ceil(bend.value / kHeadroomStep) * kHeadroomStep)
                         : 0;
    if (headroom == bendHeadroom) return;
    bendHeadroom = headroom;
    setsDirty = true;
    bendMovedSets = true;
}

void OscBank::update(double x)
{
    followBend();
    if (x != lastPitch || std::isnan(x) || std::isnan(lastPitch))
    {
        lastPitch = x;
        pitchOffset = roundToInt(x * 128.0);
        dirty = true;
    }
    else if (!dirty)
    {
        if (setsDirty) chooseWaveSets(!bendMovedSets);
        return;
    }

    fillIncrements(masterTune + tuning + pitchOffset + 2688); // 2688: A0
    dirty = false;
    if (setsDirty) chooseWaveSets(!bendMovedSets);
}

// The twelve increments from the pitch of accumulator 0 plus the bend. A bend between two
// table entries interpolates between their increments, so the pitch moves in steps far below
// the table's 1/128 semitone; an unbent bank reads the entries alone.
void OscBank::fillIncrements(int32_t base)
{
    auto entry = [this](int32_t i)
    { return rates->freq2PhInc[i < 0 ? 0 : (i > Pitch::kMaxIndex ? Pitch::kMaxIndex : i)]; };

    if (bend.value == 0.0)
    {
        for (int k = 0; k < 12; ++k)
            phaseInc[k] = static_cast<uint32_t>(entry(base + 128 * k));
        return;
    }
    const double whole = std::floor(bend.value);
    const double fraction = bend.value - whole;
    const int32_t bent = base + static_cast<int32_t>(whole);
    for (int k = 0; k < 12; ++k)
    {
        const double low = entry(bent + 128 * k);
        const double high = entry(bent + 128 * k + 1);
        phaseInc[k] = static_cast<uint32_t>(low + (high - low) * fraction);
    }
}
