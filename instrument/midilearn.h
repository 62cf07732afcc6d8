#pragma once

#include <atomic>

// MIDI learn and the global MIDI settings: which parameter each controller drives, the learn
// and unlearn in progress, MIDI Thru, Ignore Program Change, and how far pitch bend and pressure
// reach.
//
// Learning binds a controller to a parameter from two halves that may arrive in either order:
// the controller (with MIDI, audio thread) and the parameter (with any parameter change). A
// completed learn binds the controller and releases every other controller bound to that
// parameter; an unlearn releases the controller, or every controller bound to the parameter.
//
// Threads: every member is atomic. Arming belongs to the editor (UI thread); the halves and
// the controller map are read and written from any thread.
class MidiLearn
{
public:
    static constexpr int kNumControllers = 120; // the map covers controllers 0..119

    enum class Progress
    {
        kNotArmed,
        kWaiting,   // armed, a half is still missing
        kCompleted, // this call bound or released controllers and disarmed
    };

    MidiLearn();

    // The controller map: parameter index for controllers 0..119, or -1. Entries outside the
    // parameter list are kept but drive nothing.
    int mappedParam(int controller) const
    {
        return controller >= 0 && controller < kNumControllers
                   ? mControllerMap[controller].load(std::memory_order_relaxed)
                   : -1;
    }
    void setMappedParam(int controller, int param)
    {
        if (controller >= 0 && controller < kNumControllers)
            mControllerMap[controller].store(param, std::memory_order_relaxed);
    }

    // Arming forgets any half received before.
    void armLearn(bool on);
    void armUnlearn(bool on);
    void disarm() { mArmed = false; }
    bool isArmed() const { return mArmed.load(); }
    bool isUnlearnMode() const { return mUnlearn.load(); }
    // An editor that opens starts idle and in learn mode.
    void reset();

    // The two halves; each tries to complete the learn.
    Progress receiveController(int controller);
    Progress receiveParam(int param);
    Progress apply();

    // Global MIDI settings.
    void setMidiThru(bool on) { mMidiThru.store(on); }
    bool midiThru() const { return mMidiThru.load(std::memory_order_relaxed); }
    void setIgnoreProgramChange(bool on) { mIgnoreProgramChange.store(on); }
    bool ignoreProgramChange() const { return mIgnoreProgramChange.load(std::memory_order_relaxed); }
    // Expression: neither part of a program nor of the state chunk. Out-of-range values are
    // clamped, NaN is ignored.
    static constexpr int kMaxPitchBendRange = 12;
    void setPitchBendRange(int semitones); // 0..12, default 2; 0 turns bending off
    int pitchBendRange() const { return mPitchBendRange.load(std::memory_order_relaxed); }
    void setPressureToBrightness(double amount); // 0..1 (0 to 100%), default 0.5
    double pressureToBrightness() const { return mPressureToBrightness.load(std::memory_order_relaxed); }
    void setPressureToLevel(double amount); // 0..1 (0 to 100%), default 0
    double pressureToLevel() const { return mPressureToLevel.load(std::memory_order_relaxed); }

private:
    void releaseParam(int param);

    std::atomic<int> mControllerMap[kNumControllers];
    std::atomic<bool> mArmed{false};   // a learn or unlearn is in progress (UI writes)
    std::atomic<bool> mUnlearn{false}; // the armed operation removes bindings
    std::atomic<int> mController{-1};  // controller received while armed, or -1
    std::atomic<int> mParam{-1};       // parameter touched while armed, or -1
    std::atomic<bool> mMidiThru{false};
    std::atomic<bool> mIgnoreProgramChange{false};
    std::atomic<int> mPitchBendRange{2};            // semitones at full bend
    std::atomic<double> mPressureToBrightness{0.5}; // 0..1
    std::atomic<double> mPressureToLevel{0.0};      // 0..1
};
