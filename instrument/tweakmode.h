#pragma once

#include "instrument/params.h"

#include <atomic>
#include <cstdint>

// Tweak mode and the eight preset buttons. A pressed button (or a combination) recalls the
// fixed registration of the instrument's classic sounds into parameters 13 to 70; tweak mode
// (no button lit) brings back the user's own values, kept in the tweak snapshot when the
// buttons took over. Parameter 0 "Button State" holds bit k for preset button k + 1.
//
// Threads: the buttons and the pull switches belong to the UI thread; the snapshot is atomic
// because a MIDI program change writes it on the audio thread.
class TweakMode
{
public:
    // What tweak mode reads and changes of the instrument.
    class Instrument
    {
    public:
        virtual double paramValue(int index) const = 0;      // plain value
        virtual double paramNormalized(int index) const = 0;
        virtual double paramDefault(int index) const = 0;    // plain default
        // A change on the instrument's own initiative: editor, host and engine follow.
        virtual void setParam(int index, double value, bool normalized) = 0;
        // A button press that changes the registration clicks when the vintage vibe is on.
        virtual void clickSwitch() = 0;
        // The lamps must show the button state again (a refused press toggled one).
        virtual void refreshButtons() = 0;

    protected:
        ~Instrument() = default;
    };

    explicit TweakMode(Instrument& instrument) : mInstrument(instrument) {}

    // The button state: the parameter is the truth at once.
    uint8_t buttonState() const;
    // `bit` != 0: that button is lit; 0: tweak mode.
    bool isPresetState(uint8_t bit) const;
    // A press of the button of `bit` (0: the tweak switch); `combine` toggles it into the lit
    // set (a modifier click), else it replaces the set.
    void setPresetButtons(uint8_t bit, bool combine);
    void applyPresetState(uint8_t state);
    // Keeps the current values of parameters 13 to 70 as the user's own.
    void writeTweakParams();
    // The pull switches take bank B (left) or bank A (right) out of the octave spread that
    // buttons 1 and 2 set up.
    void pull(bool which, bool on);

    double snapshot(int index) const
    {
        return validIndex(index) ? mSnapshot[index].load(std::memory_order_relaxed) : 0.0;
    }
    // Normalised; clamped to 0..1.
    void setSnapshot(int index, double normalized);

private:
    static bool validIndex(int index) { return index >= 0 && index < kNumParams; }
    void applyRegistration(uint8_t state);

    Instrument& mInstrument;
    // The user's own normalised values of parameters 13..70, indexed by parameter (the entries
    // below 13 are unused).
    std::atomic<double> mSnapshot[kNumParams] = {};
};
