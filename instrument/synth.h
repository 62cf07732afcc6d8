#pragma once

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugMidi.h"
#include "framework/IPlugProcessor.h"
#include "framework/vst3/IPlugVST3.h"
#include "instrument/midilearn.h"
#include "instrument/usersettings.h"
#include "instrument/versioncheck.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

// The instrument-independent layer: MIDI input queue, controller map, the control-block
// length, and the operations every instrument of the maker shares.
class Synth : public iplug::IPlugVST3
{
public:
    static constexpr int kNumControllers = MidiLearn::kNumControllers;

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
    // Fills the program list from the startup bank, else from the init bank in the bundle
    // (<plug-in folder>TARN.vst3/Contents/Resources/init.fxb). Off the audio thread.
    virtual void initAllPrograms();
    void OnActivate(bool active) override;
    virtual void initProgram() {}
    void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;

    // Idle timer (UI thread): finishes program-store work that a MIDI program change left
    // for this thread (naming a newly visited slot, redrawing the editor), and shows the answer
    // of a version check that has arrived.
    void OnIdle() override;

    // Program store (synth.programs.cpp). UI thread.
    // Program change from the editor: keeps the edits of the program being left.
    void changePreset(int index);
    // The live state (with unsaved edits) into the clipboard.
    void copyPreset();
    // The clipboard into the current program, named as the copied slot is named now.
    void pastePreset();
    // Redraws the editor; on the audio thread the redraw is left to the idle timer.
    void OnPresetsModified() override;
    bool hasClipboard() const { return Programs().hasClipboard(); }

    // Startup bank: the bank file loaded at construction ("" for none).
    const std::string& startupBank() const { return mSettings.startupBank(); }
    // "Ignore Program Change": MIDI program changes are ignored (any thread), and so are the
    // host's program parameter changes, which is how a keyboard's program change reaches a
    // VST 3 instrument; the editor's program selector still works.
    void setIgnoreProgramChange(bool on) { mMidiLearn.setIgnoreProgramChange(on); }
    bool ignoreProgramChange() const { return mMidiLearn.ignoreProgramChange(); }
    bool TakesHostProgramChanges() const override { return !ignoreProgramChange(); }

    // Changes a parameter on the instrument's own initiative (mapped controllers, preset
    // buttons): the editor is told first, then the parameter takes the value, the host is
    // told and the engine follows. Any thread; on the audio thread the editor update travels
    // through the idle timer.
    void setParamValue(int index, double value, bool normalized);

    // The controller map: parameter index for controllers 0..119, or -1. Entries outside
    // 0..70 are kept but drive nothing. Any thread.
    int getMappedParam(int controller) const { return mMidiLearn.mappedParam(controller); }
    void setMappedParam(int controller, int param) { mMidiLearn.setMappedParam(controller, param); }

    // MIDI learn (midilearn.h). Arming belongs to the UI thread; the controller half arrives
    // with MIDI (audio thread), the parameter half with every parameter change.
    void doMidiLearn(bool on);
    void doMidiUnlearn(bool on);
    void setMidiLearnCC(int cc);
    void OnParamChange(int index) override; // the parameter half of learn
    using iplug::IPlugAPIBase::OnParamChange;
    int applyMidiLearn(); // 0 when done or not armed, 1 while waiting
    bool isMidiLearnArmed() const { return mMidiLearn.isArmed(); }
    bool isMidiUnlearnMode() const { return mMidiLearn.isUnlearnMode(); }
    // The editor's learn switch: `switchOff` turns it off and redraws it (UI thread). A learn
    // that completes on the audio thread leaves that to the idle timer.
    void registerLearnSwitch(std::function<void()> switchOff);
    void unregisterLearnSwitch();

    // User settings in the INI file (UI thread or construction; synth.config.cpp).
    // Reads every key; returns 11 when the INI file does not exist, else 0.
    int loadConfig();
    // Writes the keys a File::Command selects (20 scale, 23 MIDI Thru, 24 Ignore Program
    // Change, 28 to 30 the expression settings; the startup bank always), or every key for -1.
    // True when the file holds them; otherwise `failure` (when given) says why not.
    bool saveConfig(int command, std::string* failure = nullptr);
    void storeProgramPath(const WDL_String* folder);
    void startInEditMode(bool on);
    void setStartupFxb(const char* path);
    void unsetStartupFxb();
    const std::string& iniPath() const { return mSettings.iniPath(); }
    const std::string& programFolder() const { return mSettings.programFolder(); }
    const std::string& homeFolder() const { return mSettings.homeFolder(); } // "" without HOME
    bool startsInEditMode() const { return mSettings.startInEditMode(); }
    float editorScale() const { return mSettings.editorScale(); }
    // The editor keeps its draw scale here, so saveConfig writes what the user sees.
    void setEditorScale(float scale) { mSettings.setEditorScale(scale); }

    // MIDI Thru (any thread).
    void setMidiThru(bool on) { mMidiLearn.setMidiThru(on); }
    bool midiThru() const { return mMidiLearn.midiThru(); }
    // How far pitch bend and pressure reach (any thread; midilearn.h).
    void setPitchBendRange(int semitones) { mMidiLearn.setPitchBendRange(semitones); }
    int pitchBendRange() const { return mMidiLearn.pitchBendRange(); }
    void setPressureToBrightness(double amount) { mMidiLearn.setPressureToBrightness(amount); }
    double pressureToBrightness() const { return mMidiLearn.pressureToBrightness(); }
    void setPressureToLevel(double amount) { mMidiLearn.setPressureToLevel(amount); }
    double pressureToLevel() const { return mMidiLearn.pressureToLevel(); }

    // Online version check (synth.version.cpp), UI thread: asks the maker's web server for the
    // latest release on a worker thread and returns VersionCheck::kPending at once (also while
    // an earlier check still runs, which then goes on alone). The idle timer shows the answer
    // in the editor's message boxes when it arrives (finishVersionCheck); an editor closed
    // meanwhile shows nothing.
    int checkVersionAgainstWeb();
    void finishVersionCheck();
    // Tests point the check at a local server and shorten its time-outs.
    VersionCheck& versionCheck() { return mVersionCheck; }

    const std::string& pluginFolder() const { return mPluginFolder; }
    int controlBlockLength() const { return mControlBlockLength; }

protected:
    MidiLearn mMidiLearn; // the controller map, learn in progress, global MIDI settings
    std::function<void()> mLearnSwitchOff; // UI thread only
    std::atomic<bool> mLearnSwitchOffPending{false};
    void learnSwitchOffWhenDone(MidiLearn::Progress progress);
    // Idle timer (UI thread): switches the learn switch off after a learn completed.
    void finishLearnOnUIThread();
    int mControlBlockLength = 0; // L: samples per control block, (int)rate / 1000
    UserSettings mSettings;      // the INI file's keys
    std::unique_ptr<VersionCheckDialogs> mVersionDialogs; // the editor's boxes, UI thread
    int mOwed = 0; // samples still owed to the current control block

    bool IsAudioThreadCall() const override { return IsOnAudioThread(); }

private:
    std::string mPluginFolder;  // folder holding the bundle, ending in '/'
    std::atomic<bool> mPresetsModifiedPending{false}; // a redraw asked on the audio thread
    VersionCheck mVersionCheck; // UI thread
};
