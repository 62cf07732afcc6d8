#pragma once

#include "engine/dcblocker.h"
#include "engine/filter.h"
#include "engine/lfo.h"
#include "engine/oscbank.h"
#include "engine/phaser.h"
#include "engine/prefilter.h"
#include "engine/shelfeq.h"
#include "engine/signalbus.h"
#include "engine/vcf.h"
#include "engine/voice.h"
#include "engine/voicelanes.h"
#include "instrument/editorview.h"
#include "instrument/noiseplayer.h"
#include "instrument/notefifo.h"
#include "instrument/params.h"
#include "instrument/synth.h"
#include "instrument/tweakmode.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The instrument instance: owns every sound-producing module and renders stereo audio in
// control blocks of L = (int)rate / 1000 samples.
//
// Threads. ProcessBlock, ProcessMidiMsg and the note functions run on the audio thread.
// OnParamChange runs on the audio thread while processing is active (changes from other
// threads are handed over by the framework) and directly on the caller's thread otherwise.
class TARN : public Synth
{
public:
    static constexpr int kNumVoices = 64;

    explicit TARN(const iplug::InstanceInfo& info);
    ~TARN() override;

    void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
    void OnReset() override;
    void OnParamChange(int index) override;
    using Synth::OnParamChange;
    // After any program recall or state restore: bend and pressure return to rest at the next
    // control block, as they do at once for a MIDI program change.
    void OnRestoreState() override;
    void ProcessMidiMsg(const iplug::IMidiMsg& msg) override;
    void allNotesOff() override;
    void initParameters() override;
    void initProgram() override;

    // The state chunk: the current program's index and name, all 71 parameter values, the
    // tweak snapshot and a trailer (tarn.state.cpp). Any thread that asks for it.
    bool SerializeState(iplug::IByteChunk& chunk) const override;
    int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;

    // Note handling (audio thread, from the block loop).
    void setNoteOn(int note, int velocity);
    void setNoteOff(int note);
    void setSustain(bool on);

    // Expressive playing (tarn.expression.cpp): pitch bend bends the three banks, channel and
    // key pressure open the VCF and raise the level, by the global MIDI settings of Synth.

    // Vintage vibe noise player. The switch and startWave belong to the editor's thread; the
    // request reaches the audio thread at its next chunk. `random` picks the click or the
    // scratch position (startWave(bool) draws it).
    void loadWaves();
    void startWave(bool scratch);
    void startWave(bool scratch, uint32_t random);
    void setNoisePlayerOn(bool on) { mNoisePlayer.setOn(on); }
    bool isNoisePlayerOn() const { return mNoisePlayer.isOn(); }
    bool isWavePlaying() const { return mNoisePlayer.isPlaying(); }

    // Tweak mode and the preset buttons (UI thread). Bit k of the button state is preset
    // button k + 1; 0 is tweak mode. Every change goes through setParamValue.
    void setPresetButtons(uint8_t bit, bool combine) { mTweak.setPresetButtons(bit, combine); }
    void applyPresetState(uint8_t state) { mTweak.applyPresetState(state); }
    bool isPresetState(uint8_t bit) const { return mTweak.isPresetState(bit); }
    void writeTweakParams() { mTweak.writeTweakParams(); }
    void pull(bool which, bool on) { mTweak.pull(which, on); }

    // Editor-side state (any thread).
    uint8_t buttonState() const { return mButtonState.load(); }
    bool isEditMode() const { return mEditMode.load() != 0; }

    // The editor (tarn.editor.cpp). The instance keeps the editor's state (scale, mode,
    // vintage vibe flag, button state); the controls belong to the view the layout function
    // hands over. Any thread may call refreshUI, setEditMode and resizeUI: on the thread that
    // opened the window they act at once, elsewhere they only leave a request that the idle
    // timer carries out, so no control is touched off the UI thread.
    //
    // The editor library is above the instrument. The plug-in's registration (and any tool
    // that shows the editor) sets a process-wide installer once; createGraphics runs it, and
    // it installs the graphics context's factory and the layout function. Without one the
    // instance has no editor.
    using EditorInstaller = void (*)(TARN& plug);
    static void setEditorInstaller(EditorInstaller installer);
    void createGraphics() override;
    // UI thread, from the layout function: the open window's panel, kept until it closes.
    void attachEditorView(std::unique_ptr<EditorView> view);
    EditorView* editorView() const { return mEditorView.get(); } // UI thread
    void refreshUI();
    void setEditMode(bool on);
    void resizeUI(float scale) override;
    // A size of the size menus; a value outside the table changes nothing.
    void resizeUI(GUI::GUISize size);
    void OnUIClose() override;
    void OnIdle() override;

    // Read access for tests, tools and the editor.
    const OscBank& bank(int i) const { return *mBanks[i]; }
    const Voice& voice(int i) const { return mVoices[i]; }
    const Filter& organStringsFilter() const { return mOrganStringsFilter; }
    const Filter& chorusFilter() const { return mChorusFilter; }
    const LFO& modulatorLFO() const { return mModulator; }
    double vcfModulation() const { return mVcfMod; }
    double channelPressure() const { return mChannelPressure.value; } // smoothed, 0..1
    double masterGain() const { return mMasterGain; }
    double tweakSnapshot(int index) const { return mTweak.snapshot(index); }
    // Tools: sets a tweak snapshot entry (normalised, clamped to 0..1).
    void setTweakSnapshot(int index, double normalized) { mTweak.setSnapshot(index, normalized); }
    double sampleRate() const { return mSampleRate; }
    int owedSamples() const { return mOwed; }
    // Tests' reference: false runs every unit of the block loop also while nothing sounds,
    // where the loop otherwise writes zeros and leaves the silent units alone. Both must sound
    // the same. Audio thread, or before processing starts.
    void setSkipSilence(bool skip) { mSkipSilence = skip; }
    // Tests' reference: false renders the voices one at a time, sample by sample, where they
    // otherwise run several at a time in SIMD lanes. Both must sound the same to rounding.
    // Audio thread, or before processing starts.
    void setVoiceLanes(bool on) { mVoiceLanesOn = on; }
    int pendingNoteCount() const { return mPendingNotes.size(); }
    int droppedPendingNotes() const { return mPendingNotes.dropped(); }

private:
    void handleMidiEvents();
    void glideModWheel();
    // Audio thread: a pitch wheel, channel pressure or key pressure message; the bend and the
    // channel pressure each control block; bend and pressure back to rest.
    void takeExpression(const iplug::IMidiMsg& msg);
    void applyExpression();
    void resetExpression();
    void startControlBlock();
    void renderSamples(int n, int position);
    void fireDueNotes(int at);
    void mixBus(const Properties::SignalBus& bus, double& mixL, double& mixR);
    void renderVoicesOneByOne(int from, int to, double* mixL, double* mixR);
    void runOutputChain(double** outputs, int n);
    bool nothingToSound() const;
    void skipSilentChunk(double** outputs, int n);
    void forwardToVoices(int index, double value);
    EditorView* viewOnThisThread() const;
    EditorView* viewOrRequest(std::atomic<bool>& request);
    int chooseVoice(int note) const;

    // Modules, in construction order.
    OscBank::RateTables mRateTables; // this instance's sample-rate tables
    VCF::TanTable mTanTable;
    OscBank mBankA{mRateTables};
    OscBank mBankB{mRateTables};
    OscBank mBankC{mRateTables};
    OscBank* mBanks[3] = {&mBankA, &mBankB, &mBankC};
    NoteFifo mPendingNotes;
    Voice mVoices[kNumVoices];
    uint64_t mActiveVoices = 0; // bit v: voice v sounds; refreshed every control block
    LFO mVibratoA, mVibratoB, mVibratoC, mModulator;
    PreFilter mPreFilter1{false};
    PreFilter mPreFilter2{true};
    BandPass mChorusFilter;
    LowPass6dB mOrganStringsFilter;
    ShelfEQ mBass, mTreble;
    Phaser mPhaser;
    DCBlocker mDCBlocker;     // after the phaser, before the noise player and the master gain
    bool mSkipSilence = true; // false only for the tests' reference
    Properties::SignalBus mBus;
    VoiceLanes mVoiceLanes;
    bool mVoiceLanesOn = true;                 // false only for the tests' reference
    std::vector<Properties::SignalBus> mBuses; // one per sample of a control block

    // Scalar engine state, written by OnParamChange or the MIDI path.
    double mMasterGain = 0.0;
    double mPreFilter1Level = 0.0, mPreFilter2Level = 0.0; // 0..2
    double mVCFLevel = 0.0, mRawLevel = 0.0;               // 0..2
    double mOrganStringsLevel = 0.0, mChorusLevel = 0.0;   // 0..2
    double mDirectLevel = 0.0;                             // 0..2
    double mPreFilter1Shift = 0.0, mPreFilter2Shift = 0.0; // -4..4
    double mOrganStringsFreq = 0.0, mChorusFreq = 0.0;     // Hz
    double mVibratoDepth[3] = {0.0, 0.0, 0.0};             // semitones at full LFO swing
    double mModDepth = 0.0;                                // 0..1
    ModDestination mModDestination = ModDestination::VCF;
    bool mModSourceIsWheel = false;
    // The modulation wheel (controller 1, 0..1) glides to each new value over
    // kWheelGlideBlocks control blocks, so a sweep moves the cutoff without audible steps.
    static constexpr int kWheelGlideBlocks = 8;
    double mModWheel = 0.0;       // the value the modulator reads, gliding
    double mModWheelTarget = 0.0; // the controller's last value
    double mModWheelStep = 0.0;   // change per control block while gliding
    double mVcfMod = 0.0;         // modulator's cutoff offset, pitch index units, per control block
    // Expression: the wheel's last position, the channel pressure gliding to its last value,
    // and what the voices read of them at every update.
    double mBendPosition = 0.0; // -1 (full down) .. 0 (centre) .. 1 (full up)
    Glide mChannelPressure;     // 0..1
    Voice::Expression mExpression;
    std::atomic<bool> mExpressionResetRequested{false}; // a recall off the audio thread
    bool mBassOn = false, mTrebleOn = false, mPhaserOn = false;
    NoisePlayer mNoisePlayer; // the vintage vibe's clicks and scratches
    bool mSustainPedal = false;
    int mNoteCounter = 0;
    std::atomic<uint8_t> mButtonState{0};
    std::atomic<uint8_t> mEditMode{0};
    std::atomic<bool> mRefreshUIRequested{false}; // refreshUI asked off the UI thread
    std::atomic<bool> mRelayoutRequested{false};  // setEditMode or resizeUI off the UI thread
    std::unique_ptr<EditorView> mEditorView;      // UI thread; only while the window is open
    std::atomic<std::thread::id> mEditorThread{}; // the thread that opened the window
    // Tweak mode acts on the instrument through its own parameter changes.
    class TweakAccess : public TweakMode::Instrument
    {
    public:
        explicit TweakAccess(TARN& tarn) : mTarn(tarn) {}
        double paramValue(int index) const override;
        double paramNormalized(int index) const override;
        double paramDefault(int index) const override;
        void setParam(int index, double value, bool normalized) override;
        void clickSwitch() override;
        void refreshButtons() override;

    private:
        TARN& mTarn;
    };
    TweakAccess mTweakAccess{*this};
    TweakMode mTweak{mTweakAccess}; // preset buttons, tweak snapshot
    double mSampleRate = -1.0; // the rate the engine is configured for; -1 before the first reset

    // Work buffers of L samples, sized at every sample-rate change.
    std::vector<double> mMixL, mMixR, mOutL, mOutR;
};
