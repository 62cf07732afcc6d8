/*
 * Runs the learn state machine. Arming clears both halves. Each half stores its value and calls
 * apply, which binds or releases controllers and disarms once enough has arrived. Unbinding a
 * parameter scans all 120 controller slots.
 */
#include "instrument/midilearn.h"

#include <algorithm>
#include <cmath>

MidiLearn::MidiLearn()
{
    // Every controller starts unbound.
    for (std::atomic<int>& param : mControllerMap)
        param.store(-1);
}

void MidiLearn::armLearn(bool on)
{
    mUnlearn = false;
    mController = -1;
    mParam = -1;
    mArmed = on;
}

void MidiLearn::armUnlearn(bool on)
{
    mUnlearn = true;
    mController = -1;
    mParam = -1;
    mArmed = on;
}

void MidiLearn::reset()
{
    mArmed = false;
    mUnlearn = false;
}

MidiLearn::Progress MidiLearn::receiveController(int controller)
{
    // The controller is stored even while disarmed; the next arm clears it, so a stale controller
    // never completes a learn.
    mController = controller;
    return apply();
}

MidiLearn::Progress MidiLearn::receiveParam(int param)
{
    if (!mArmed) return Progress::kNotArmed;
    mParam = param;
    return apply();
}

void MidiLearn::releaseParam(int param)
{
    for (int c = 0; c < kNumControllers; ++c)
    {
        if (mappedParam(c) == param) setMappedParam(c, -1);
    }
}

MidiLearn::Progress MidiLearn::apply()
{
    if (!mArmed) return Progress::kNotArmed;

    const int controller = mController;
    const int param = mParam;
    // Unlearn needs one half and prefers the controller: with controller 7 received, only slot 7
    // is cleared even if a parameter also arrived.
    if (mUnlearn)
    {
        if (controller >= 0)
            setMappedParam(controller, -1);
        else if (param >= 0)
            releaseParam(param);
        else
            return Progress::kWaiting;
        mUnlearn = false;
    }
    else
    {
        if (controller < 0 || param < 0) return Progress::kWaiting;
        // Releasing first keeps one controller per learned parameter: learning 7 for parameter 14
        // while 3 drives it leaves 3 at -1.
        releaseParam(param);
        setMappedParam(controller, param);
    }
    mArmed = false;
    return Progress::kCompleted;
}

void MidiLearn::setPitchBendRange(int semitones)
{
    mPitchBendRange.store(std::min(std::max(semitones, 0), kMaxPitchBendRange));
}

void MidiLearn::setPressureToBrightness(double amount)
{
    if (!std::isnan(amount)) mPressureToBrightness.store(std::min(std::max(amount, 0.0), 1.0));
}

void MidiLearn::setPressureToLevel(double amount)
{
    if (!std::isnan(amount)) mPressureToLevel.store(std::min(std::max(amount, 0.0), 1.0));
}
