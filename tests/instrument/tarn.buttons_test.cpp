/*
 * Tests for the preset buttons and MIDI learn of TARN. Each test builds its own instrument and
 * drives it through setPresetButtons, pull, doMidiLearn or controller messages, then reads
 * parameter values back. The button state is a bitmask in which bit b stands for button b + 1, and
 * 0 stands for tweak mode. A learn binding pairs one knob with one controller, in either order.
 * The knob's half of a binding reaches the engine only when a block is rendered, so settle must
 * run before bindings are checked.
 */
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace
{

// An instrument on the "Init" program (tweak mode), outside processing: every change
// reaches the engine at once.
std::unique_ptr<OfflineRenderer> idleInstrument()
{
    auto r = startedInstrument();
    r->stop();
    return r;
}

double value(TARN& plug, int index)
{
    return plug.GetParam(index)->Value();
}

// Collects the values from kFirstTweakParam up to kNumParams in index order, so two snapshots
// compare element by element.
std::vector<double> tweakables(TARN& plug)
{
    std::vector<double> values;
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        values.push_back(plug.GetParam(i)->Value());
    return values;
}

} // namespace

// Each button is pressed alone on a fresh instrument, so no earlier voicing leaks into the next
// column.
TEST(PresetButtons, EverySingleButtonSetsItsVoicing)
{
    // Columns B1..B8 of the voicing table.
    const std::map<int, std::vector<double>> expected = {
        {kBankATranspose, {12, 12, 0, 0, 0, 0, 0, 0}},
        {kBankBTranspose, {-12, -12, 0, 0, 0, 0, 0, 0}},
        {kVibratoADepth, {0, 0, 0.3, 0.3, 0.1, 0.1, 0.2, 0.2}},
        {kVibratoBDepth, {0, 0, 0.2, 0.2, 0.1, 0.1, 0.2, 0.2}},
        {kVibratoCDepth, {0, 0, 0.3, 0.3, 0.1, 0.1, 0.2, 0.2}},
        {kPreFilter1Level, {0, 0, 1, 1, 0, 0, 0, 0}},
        {kPreFilter1Shift, {-0.55, -0.55, -0.55, -1, -0.55, -0.55, -0.55, -0.55}},
        {kPreFilter2Level, {1, 1, 0, 0, 1, 1, 1, 1}},
        {kPreFilter2Shift, {0.5, 0.5, 0.5, 0.5, 0.5, -1, 0.5, 0.5}},
        {kVCFLevel, {0, 0, 0, 0, 0.5, 0.5, 0, 0}},
        {kOrganStringsFrequency, {9600, 780, 780, 780, 780, 780, 5200, 780}},
        {kOrganStringsLevel, {1, 1, 0, 0, 0, 0, 1, 1}},
        {kChorusLevel, {0, 0, 1, 1, 0, 0, 0, 0}},
        {kChorusFrequency, {570, 570, 1160, 570, 570, 570, 570, 570}},
        {kDirectLevel, {0, 0, 0, 0, 1, 1, 0, 0}},
        {kVCADecay, {0, 0, 0.38, 0.38, 0.38, 0.38, 0, 0}},
        {kVCASustain, {1, 1, 0.5, 0.5, 0.5, 0.5, 1, 1}},
        {kFilterArrangement, {0, 0, 0, 0, 1, 1, 0, 0}},
        {kRawSignalLevel, {0, 0, 0, 0, 0, 0, 0, 0}},
        {kVCARelease, {0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2, 0.2}},
    };
    // b indexes the mask bit: b = 2 gives mask 4, which is button 3 and column B3.
    for (int b = 0; b < 8; ++b)
    {
        auto r = idleInstrument();
        TARN& plug = r->plug();
        // Nonzero starting values for modulator depth and VCF peak show which buttons overwrite
        // them.
        setPlain(plug, kModulatorDepth, 0.7);
        setPlain(plug, kVCFPeak, 0.9);
        // A false second argument replaces the selection. A true one toggles a bit, as the
        // combinations test shows.
        plug.setPresetButtons(static_cast<uint8_t>(1 << b), false);
        EXPECT_EQ(value(plug, kButtonState), 1 << b);
        for (const auto& row : expected)
        {
            EXPECT_NEAR(value(plug, row.first), row.second[static_cast<size_t>(b)], 1e-6)
                << "button " << b + 1 << " " << plug.GetParam(row.first)->GetName();
        }
        EXPECT_EQ(value(plug, kModulatorDepth), 0.0);
        // b = 4 and 5 are buttons 5 and 6. These are the only columns with kFilterArrangement 1
        // and kVCFLevel 0.5.
        const bool c = b == 4 || b == 5;
        EXPECT_NEAR(value(plug, kVCFPeak), c ? 0.0 : 0.9, 1e-9); // the VCF voicing only with C
        if (c)
        {
            // The cutoff is checked on the normalized scale, while the others use plain values.
            EXPECT_NEAR(plug.GetParam(kVCFCutoff)->GetNormalized(), 0.35, 1e-9);
            EXPECT_NEAR(value(plug, kVCFEGRelease), 0.5, 1e-9);
        }
    }
}

TEST(PresetButtons, LeavingAndReturningToTweakModeKeepsTheUsersSound)
{
    auto r = idleInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kBankAWaveMix, 0.37);
    setPlain(plug, kVCFCutoff, 0.42);
    setPlain(plug, kModulatorDepth, 0.25);
    setPlain(plug, kMasterVolume, 1.3);
    // The snapshot is taken before any button is pressed; returning to mask 0 must restore exactly
    // these values.
    const std::vector<double> mine = tweakables(plug);

    plug.setPresetButtons(4, false); // button 3
    EXPECT_EQ(value(plug, kButtonState), 4);
    EXPECT_EQ(plug.buttonState(), 4);
    EXPECT_EQ(value(plug, kBankAWaveMix), 0.0);
    plug.setPresetButtons(0, false); // the tweak switch
    EXPECT_EQ(value(plug, kButtonState), 0);
    EXPECT_EQ(tweakables(plug), mine);
    EXPECT_DOUBLE_EQ(value(plug, kMasterVolume), 1.3); // never touched by the buttons
    // isPresetState takes a mask, so 0 asks whether tweak mode is active.
    EXPECT_TRUE(plug.isPresetState(0));
}

TEST(PresetButtons, CombinationsAndRefusedReturnToTweakMode)
{
    auto r = idleInstrument();
    TARN& plug = r->plug();
    plug.setPresetButtons(1, false);
    plug.setPresetButtons(2, true);
    EXPECT_EQ(value(plug, kButtonState), 3);
    // B1 has 9600 and B2 has 780. With mask 3 the result is 9600, so button 1's value prevails.
    EXPECT_NEAR(value(plug, kOrganStringsFrequency), 9600.0, 1e-6);
    EXPECT_TRUE(plug.isPresetState(1));
    EXPECT_TRUE(plug.isPresetState(2));
    // Mask 4 is button 3, which was never pressed.
    EXPECT_FALSE(plug.isPresetState(4));

    plug.setPresetButtons(1, true);
    EXPECT_EQ(value(plug, kButtonState), 2);
    // Toggling off the last bit would give mask 0. Tweak mode is reached only through a plain
    // press of 0.
    plug.setPresetButtons(2, true); // would leave no button: refused
    EXPECT_EQ(value(plug, kButtonState), 2);

    auto both = idleInstrument();
    both->plug().setPresetButtons(1, false);
    // 64 is bit 6, which is button 7 (5200 in its column). Button 1's 9600 still prevails.
    both->plug().setPresetButtons(64, true); // 1 + 7
    EXPECT_NEAR(value(both->plug(), kOrganStringsFrequency), 9600.0, 1e-6);
}

TEST(PresetButtons, APlainPressOnTheActiveButtonReappliesIt)
{
    auto r = idleInstrument();
    TARN& plug = r->plug();
    plug.setPresetButtons(16, false); // button 5
    setPlain(plug, kDirectLevel, 0.3);
    // Pressing the same mask again reapplies B5's kDirectLevel of 1 over the user's 0.3.
    plug.setPresetButtons(16, false);
    EXPECT_EQ(value(plug, kDirectLevel), 1.0);
}

TEST(PresetButtons, PullSwitchesWorkOnlyWithButtons1Or2)
{
    auto r = idleInstrument();
    TARN& plug = r->plug();
    // The first argument selects bank A's switch and the second bank B's. With mask 0 nothing
    // changes, so bank B stays at level 1.
    plug.pull(false, true); // tweak mode: nothing
    EXPECT_EQ(value(plug, kBankBLevel), 1.0);

    plug.setPresetButtons(1, false);
    plug.pull(false, true);
    // With button 1 active, pulling bank B's switch mutes bank B and clears bank A's +12
    // transpose. Releasing it restores both.
    EXPECT_EQ(value(plug, kBankBLevel), 0.0);
    EXPECT_EQ(value(plug, kBankATranspose), 0.0);
    plug.pull(false, false);
    EXPECT_EQ(value(plug, kBankBLevel), 1.0);
    EXPECT_EQ(value(plug, kBankATranspose), 12.0);
    plug.pull(true, true);
    EXPECT_EQ(value(plug, kBankALevel), 0.0);
    EXPECT_EQ(value(plug, kBankBTranspose), 0.0);
    plug.pull(true, false);
    EXPECT_EQ(value(plug, kBankBTranspose), -12.0);

    // Button 3 is not button 1 or 2, so the pull that follows leaves bank A's level alone.
    plug.setPresetButtons(4, false);
    plug.pull(true, true);
    EXPECT_EQ(value(plug, kBankALevel), 1.0);
}

TEST(PresetButtons, OverwriteWithPresetDataKeepsThePresetSound)
{
    auto r = idleInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kBankAWaveMix, 0.8);
    plug.setPresetButtons(2, false);
    const std::vector<double> preset = tweakables(plug);
    // Copies the preset's values into the tweak store, so mask 0 afterwards yields the preset
    // sound instead of the user's 0.8 wave mix.
    plug.writeTweakParams();
    plug.setPresetButtons(0, false);
    EXPECT_EQ(tweakables(plug), preset);
    EXPECT_EQ(value(plug, kBankAWaveMix), 0.0);
}

TEST(PresetButtons, ButtonsClickWhenTheVintageVibeIsOn)
{
    auto r = startedInstrument(48000.0);
    TARN& plug = r->plug();
    // Only with the noise player on does a button press start the click wave. The quiet instrument
    // below leaves it off.
    plug.setNoisePlayerOn(true);
    plug.setPresetButtons(8, false);
    settle(*r);
    EXPECT_TRUE(plug.isWavePlaying());

    auto quiet = startedInstrument(48000.0);
    quiet->plug().setPresetButtons(8, false);
    settle(*quiet);
    EXPECT_FALSE(quiet->plug().isWavePlaying());
}

TEST(MidiLearn, ControllerThenKnobBindsAndReleasesTheOldBinding)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    // This existing binding of controller 20 must be released when controller 74 learns the same
    // parameter.
    plug.setMappedParam(20, kMasterVolume);
    int switchedOff = 0;
    plug.registerLearnSwitch([&] { ++switchedOff; });

    plug.doMidiLearn(true);
    // While armed, the controller is only recorded and its value is not applied.
    r->addMidi(controller(0, 74, 5)); // consumed: no sound change
    settle(*r);
    EXPECT_TRUE(plug.isMidiLearnArmed());
    plug.SetParameterValue(kMasterVolume, 0.3); // the knob, on the editor thread
    settle(*r);                                 // the parameter half arrives with the block
    EXPECT_FALSE(plug.isMidiLearnArmed());
    EXPECT_EQ(plug.getMappedParam(74), kMasterVolume);
    EXPECT_EQ(plug.getMappedParam(20), -1);
    EXPECT_EQ(switchedOff, 0);
    plug.GetIdleTimer().Fire(); // the switch turns off on the editor thread
    EXPECT_EQ(switchedOff, 1);

    // Afterwards the controller drives its parameter.
    r->addMidi(controller(0, 74, 127));
    settle(*r);
    // Controller value 127 maps to the top of master volume's range, 2.0.
    EXPECT_EQ(value(plug, kMasterVolume), 2.0);
}

TEST(MidiLearn, KnobThenKnobThenControllerTakesTheLastKnob)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    plug.doMidiLearn(true);
    plug.SetParameterValue(kChorusLevel, 0.5);
    settle(*r);
    // The second knob replaces the first as the learn target before any controller arrives.
    plug.SetParameterValue(kDirectLevel, 0.25);
    settle(*r);
    r->addMidi(controller(0, 20, 127));
    settle(*r);
    EXPECT_EQ(plug.getMappedParam(20), kDirectLevel);
    // The knob's normalized 0.25 reads as plain 0.5. The learning controller's 127 left it there.
    EXPECT_EQ(value(plug, kDirectLevel), 0.5); // the learning message changed nothing
}

TEST(MidiLearn, FixedControllersAndAllNotesOffWhileArmed)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kRawSignalLevel, 1.0);
    settle(*r);

    // Controllers 1 and 64 can be learnt, but keep their fixed meanings.
    plug.doMidiLearn(true);
    // Supplies the controller number directly, without a MIDI message.
    plug.setMidiLearnCC(64);
    plug.SetParameterValue(kTreble, 0.75);
    settle(*r);
    EXPECT_EQ(plug.getMappedParam(64), kTreble);
    r->addMidi(noteOn(0, 60));
    // Controller 64 at 127 holds the note through the note-off at offset 2, so voice 0 stays
    // active.
    r->addMidi(controller(1, 64, 127));
    r->addMidi(noteOff(2, 60));
    settle(*r);
    EXPECT_NEAR(plug.GetParam(kTreble)->GetNormalized(), 0.75, 1e-9); // the pedal, not treble
    EXPECT_TRUE(plug.voice(0).active);

    // While armed, 123 still silences the instrument.
    plug.doMidiLearn(true);
    r->addMidi(controller(0, 123, 0));
    settle(*r);
    // Controller 123 moves voice 0's amplitude envelope to stage 3, and learn stays armed.
    EXPECT_EQ(plug.voice(0).ampEG.stage, 3);
    EXPECT_TRUE(plug.isMidiLearnArmed());

    // A reset disarms learn.
    r->stop();
    // Stopping and restarting the renderer resets the instrument, which clears the armed state.
    r->start(48000.0, 512);
    EXPECT_FALSE(plug.isMidiLearnArmed());
}

namespace
{

// Counts what the host is told, as a host's own parameter object would see it.
struct CountingTARN : public TARN
{
    using TARN::TARN;
    // Counts each notification before passing it on, so the host still sees every change.
    void InformHostOfParamChange(int paramIdx, double normalizedValue) override
    {
        ++hostTold;
        TARN::InformHostOfParamChange(paramIdx, normalizedValue);
    }
    int hostTold = 0;
};

} // namespace

TEST(MidiLearn, AMappedControllerAtTheCurrentValueChangesNothing)
{
    // The instance is set up by hand, without a renderer, so every host notification during a
    // block is counted.
    CountingTARN plug(testInstanceInfo());
    plug.initProgram();
    plug.SetHost("test", 0);
    plug.OnParamReset(iplug::kReset);
    plug.SetSampleRate(48000.0);
    plug.SetBlockSize(256);
    plug.OnReset();
    plug.OnActivate(true);
    plug.SetProcessingActive(true);
    plug.setMappedParam(7, kMasterVolume);
    // Initialization may already have notified the host; only changes from controller messages are
    // counted.
    plug.hostTold = 0; // what initialising told the host does not count

    std::vector<double> left(256), right(256);
    double* out[2] = {left.data(), right.data()};
    // Each block handles one controller message inside an audio-thread scope, then renders 256
    // frames.
    auto block = [&](int value)
    {
        iplug::IPlugAPIBase::AudioThreadScope audio(plug);
        plug.ProcessMidiMsg(controller(0, 7, value));
        plug.ProcessBuffers(out, 2, 256);
    };

    // 64 / 127 is about 0.504, which differs from the default 0.5, so the host is told once.
    block(64); // 64/127 differs from the default 0.5: a change the host hears of
    EXPECT_EQ(plug.hostTold, 1);
    EXPECT_NEAR(plug.GetParam(kMasterVolume)->GetNormalized(), 64.0 / 127.0, 1e-12);
    // The same controller value again leaves the count at 1, because the normalized value did not
    // change.
    block(64); // the same value again: nothing
    EXPECT_EQ(plug.hostTold, 1);
    block(127);
    EXPECT_EQ(plug.hostTold, 2);
    EXPECT_EQ(plug.GetParam(kMasterVolume)->Value(), 2.0);
}
