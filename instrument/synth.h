#pragma once

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugMidi.h"
#include "framework/IPlugProcessor.h"

#include <atomic>
#include <string>

// The instrument-independent layer: MIDI input queue, controller map, the control-block
// length, and the operations every instrument of the maker shares.
class Synth : public iplug::IPlugAPIBase, public iplug::IPlugProcessor
{
public:
    static constexpr int kNumControllers = 120; // the controller map covers controllers 0..119
    static constexpr int kMidiQueueMessages = 512;

    Synth(const iplug::Config& config, const iplug::InstanceInfo& info);
    ~Synth() override;

    // Pitch index (1/128 semitone, 0 = MIDI note 0) to Hz.
    static double convert2Hz(int index);

    // Virtual operations of the instrument, in this order.
    virtual void createGraphics() {}
    virtual void resizeUI(float /*scale*/) {}
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    void OnReset() override;
    virtual void allNotesOff() {}
    virtual void initParameters() {}
    virtual void initAllPrograms() {}
    void OnActivate(bool active) override;
    virtual void initProgram() {}
    void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;

    void OnIdle() override {}

    // Changes a parameter on the instrument's own initiative (mapped controllers, preset
    // buttons): the editor is told first, then the parameter takes the value, the host is
    // told and the engine follows. Any thread; on the audio thread the editor update travels
    // through the idle timer.
    void setParamValue(int index, double value, bool normalized);

    // The controller map: parameter index for controllers 0..119, or -1.
    int getMappedParam(int controller) const
    {
        return controller >= 0 && controller < kNumControllers ? mControllerMap[controller] : -1;
    }

    // MIDI Thru (any thread).
    void setMidiThru(bool on) { mMidiThru.store(on); }
    bool midiThru() const { return mMidiThru.load(); }

    const std::string& pluginFolder() const { return mPluginFolder; }
    int controlBlockLength() const { return mControlBlockLength; }

protected:
    iplug::IMidiQueue mMidiQueue{kMidiQueueMessages}; // audio thread only
    int mControllerMap[kNumControllers];
    std::atomic<bool> mMidiLearnArmed{false}; // a learn or unlearn is in progress (UI writes)
    std::atomic<bool> mMidiThru{false};       // echo every incoming message to the MIDI output
    int mControlBlockLength = 0; // L: samples per control block, (int)rate / 1000
    int mOwed = 0;               // samples still owed to the current control block

private:
    std::string mPluginFolder; // folder holding the bundle, ending in '/'
};
