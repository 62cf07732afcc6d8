/*
 * Drives the instrument's preset buttons and its tweak mode, keeping the button state as the plain
 * value of the kButtonState parameter: 0 is tweak mode, and each set bit is a pressed button. A
 * press goes from setPresetButtons to applyPresetState. On the way into or out of state 0,
 * applyPresetState saves or restores a snapshot of the normalised tweak parameters. It then stores
 * the new state and writes the fixed registration its bits select. pull changes the octave spread
 * of buttons 1 and 2, and only while one of them is set.
 */
#include "instrument/tweakmode.h"

#include <initializer_list>

namespace
{

constexpr double kInvSqrt2 = 0.7071067811865476;

} // namespace

uint8_t TweakMode::buttonState() const
{
    // The engine's copy follows when it takes the change.
    return static_cast<uint8_t>(mInstrument.paramValue(kButtonState));
}

bool TweakMode::isPresetState(uint8_t bit) const
{
    const uint8_t state = buttonState();
    // Bit 0 asks for tweak mode, which holds only when no button is set.
    return bit != 0 ? (state & bit) != 0 : state == 0;
}

void TweakMode::setPresetButtons(uint8_t bit, bool combine)
{
    uint8_t state = buttonState();
    // Combining toggles the button; a plain press of a button already set keeps the state and only
    // applies it again.
    if (combine)
        state ^= bit;
    else if ((state & bit) == 0) // also the tweak switch (bit 0): it always clicks
    {
        mInstrument.clickSwitch();
        state = bit;
    }

    if (bit != 0 && state == 0)
    {
        // A combine press took the last button away: tweak mode is not entered this way.
        mInstrument.refreshButtons();
        return;
    }
    applyPresetState(state);
}

void TweakMode::writeTweakParams()
{
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        mSnapshot[i] = mInstrument.paramNormalized(i);
}

void TweakMode::setSnapshot(int index, double normalized)
{
    // Indices outside the tweak range are ignored, and values are clamped to 0..1 before the
    // relaxed store.
    if (validIndex(index))
        mSnapshot[index].store(normalized < 0.0 ? 0.0 : (normalized > 1.0 ? 1.0 : normalized),
                               std::memory_order_relaxed);
}

void TweakMode::applyPresetState(uint8_t state)
{
    const uint8_t current = buttonState();
    if (state != 0 && current == 0)
        writeTweakParams(); // leaving tweak mode: keep the user's own sound
    if (state == 0 && current != 0)
    {
        // Back in tweak mode, each tweak parameter takes its saved normalised value again.
        for (int i = kFirstTweakParam; i < kNumParams; ++i)
            mInstrument.setParam(i, mSnapshot[i], true);
    }
    mInstrument.setParam(kButtonState, state, false);
    if (state != 0) applyRegistration(state);
}

// The fixed registration of a button state: the banks' octaves and vibrato, the pre-filters,
// the fixed filters and levels, the envelope, and for buttons 5 and 6 the VCF.
void TweakMode::applyRegistration(uint8_t state)
{
    // Button k is bit k-1: a covers buttons 1-2, b covers 3-4, c covers 5-6, and h is set by bit 6
    // or 7.
    auto button = [state](int k) { return (state & (1 << (k - 1))) != 0; };
    const bool a = (state & 0x03) != 0;
    const bool b = (state & 0x0C) != 0;
    const bool c = (state & 0x30) != 0;
    const bool h = state >= 64;
    auto plain = [this](int index, double value) { mInstrument.setParam(index, value, false); };
    auto normalized = [this](int index, double value) { mInstrument.setParam(index, value, true); };

    // State 0x01 (button 1) sets only a, so vibrato A and C get 0.0, and B gets 0.0 too because b
    // is false and a is set; with only h, all three get 0.2.
    const double vibratoAC = c ? 0.1 : (b ? 0.3 : (a ? 0.0 : 0.2));
    plain(kBankATranspose, a ? 12 : 0);
    plain(kBankBTranspose, a ? -12 : 0);
    plain(kVibratoADepth, vibratoAC);
    plain(kVibratoBDepth, c ? 0.1 : ((b || !a) ? 0.2 : 0.0));
    plain(kVibratoCDepth, vibratoAC);
    plain(kPreFilter1Level, b ? 1 : 0);
    plain(kPreFilter1Shift, button(4) ? -1.0 : -0.55);
    plain(kPreFilter1Q, 4.2);
    plain(kPreFilter2Level, (a || c || h) ? 1 : 0);
    plain(kPreFilter2Shift, button(6) ? -1.0 : 0.5);
    plain(kVCFLevel, c ? 0.5 : 0.0);
    normalized(kRawSignalLevel, 0.0);
    double organStrings = button(1) ? 9600.0 : 780.0;
    // Button 7 raises the frequency to at least 5200, so 780 becomes 5200, while 9600 with button
    // 1 stays.
    if (button(7) && organStrings < 5200.0) organStrings = 5200.0;
    plain(kOrganStringsFrequency, organStrings);
    plain(kOrganStringsLevel, (a || h) ? 1 : 0);
    plain(kChorusLevel, b ? 1 : 0);
    plain(kChorusFrequency, button(3) ? 1160.0 : 570.0);
    plain(kChorusQ, kInvSqrt2);
    plain(kDirectLevel, c ? 1 : 0);
    plain(kVCADecay, (b || c) ? 0.38 : 0.0);
    plain(kVCASustain, (b || c) ? 0.5 : 1.0);
    normalized(kFilterArrangement, c ? 1.0 : 0.0);
    if (c)
    {
        normalized(kVCFType, 0.0);
        normalized(kVCFCutoff, 0.35);
        plain(kVCFPeak, 0.0);
        plain(kVCFEGIntensity, 0.2);
        plain(kVCFKeyTrack, 0.5);
        plain(kVCFEGAttack, 0.2);
        plain(kVCFEGDecay, 0.5);
        plain(kVCFEGSustain, 0.0);
        plain(kVCFEGRelease, 0.5);
    }
    plain(kBankCTranspose, 0);
    plain(kBankCTuning, 0);
    for (int index : {kBankALevel, kBankBLevel, kBankCLevel})
        plain(index, 1);
    for (int index : {kBankAWaveMix, kBankBWaveMix, kBankCWaveMix})
        plain(index, 0);
    for (int index : {kVibratoARate, kVibratoBRate, kVibratoCRate})
        plain(index, mInstrument.paramDefault(index));
    plain(kVCARelease, 0.2);
    plain(kModulatorDepth, 0);
}

void TweakMode::pull(bool which, bool on)
{
    if ((buttonState() & 0x03) == 0)
        return; // only the octave spread of buttons 1 and 2 can be pulled
    // With which false, bank B is silenced and bank A drops its octave up; with which true, bank A
    // is silenced and bank B drops its octave down; releasing restores the registration's values
    // for buttons 1 and 2.
    if (!which)
    {
        mInstrument.setParam(kBankBLevel, on ? 0 : 1, false);
        mInstrument.setParam(kBankATranspose, on ? 0 : 12, false);
    }
    else
    {
        mInstrument.setParam(kBankALevel, on ? 0 : 1, false);
        mInstrument.setParam(kBankBTranspose, on ? 0 : -12, false);
    }
}
