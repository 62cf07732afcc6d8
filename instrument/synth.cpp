/*
 * Sets up the shared layer and routes MIDI learn. The editor arms it, and setMidiLearnCC and
 * OnParamChange feed its two halves. Each completed learn turns the editor's switch off, at once
 * on the UI thread or through finishLearnOnUIThread from the audio thread. OnReset derives the
 * control-block length from the sample rate.
 */
#include "instrument/synth.h"

#include "engine/pitch.h"
#include "framework/IPlugPaths.h"

using namespace iplug;

Synth::Synth(const Config& config, const InstanceInfo& info) : IPlugVST3(config)
{
    if (!info.pluginFolder.empty())
    {
        mPluginFolder = info.pluginFolder;
        if (mPluginFolder.back() != '/') mPluginFolder += '/';
    }
    else
    {
        WDL_String folder;
        PluginPath(folder, GetBundleID());
        mPluginFolder = folder.Get();
    }
    // Without a located settings folder no INI file is read.
    if (mSettings.locate(info.settingsFolder)) loadConfig();
}

Synth::~Synth() = default;

double Synth::convert2Hz(int index)
{
    return Pitch::convert2Hz(index);
}

void Synth::ProcessBlock(double** inputs, double** outputs, int nFrames)
{
    IPlugProcessor::ProcessBlock(inputs, outputs, nFrames);
}

void Synth::ProcessMidiMsg(const IMidiMsg& /*msg*/) {}

void Synth::OnReset()
{
    // A reset cancels any learn in progress.
    mMidiLearn.disarm();
    // Below 1000 Hz a control block would hold no sample: such a rate is refused and the
    // engine keeps its previous configuration.
    const int length = static_cast<int>(GetSampleRate()) / 1000;
    // 44100 Hz gives 44 samples and 48000 gives 48; 999 gives 0 and returns before anything
    // changes.
    if (length < 1) return;
    mControlBlockLength = length;
    // A new length starts a fresh block, so no samples are owed.
    mOwed = 0;
}

void Synth::OnActivate(bool active)
{
    if (active) OnParamReset(kHost);
}

void Synth::setParamValue(int index, double value, bool normalized)
{
    const IParam* param = GetParam(index);
    if (!param) return;
    // The editor is told before the value is set, in the units the caller gave; SetParameterValue
    // then takes the normalized form.
    SendParameterValueFromDelegate(index, value, normalized);
    const double normalizedValue = normalized ? value : param->ToNormalized(value);
    SetParameterValue(index, normalizedValue);
}

void Synth::doMidiLearn(bool on)
{
    mMidiLearn.armLearn(on);
}

void Synth::doMidiUnlearn(bool on)
{
    mMidiLearn.armUnlearn(on);
}

void Synth::setMidiLearnCC(int cc)
{
    learnSwitchOffWhenDone(mMidiLearn.receiveController(cc));
}

void Synth::OnParamChange(int index)
{
    learnSwitchOffWhenDone(mMidiLearn.receiveParam(index));
}

int Synth::applyMidiLearn()
{
    const MidiLearn::Progress progress = mMidiLearn.apply();
    learnSwitchOffWhenDone(progress);
    // Only an armed learn still missing a half answers 1.
    return progress == MidiLearn::Progress::kWaiting ? 1 : 0;
}

void Synth::learnSwitchOffWhenDone(MidiLearn::Progress progress)
{
    if (progress != MidiLearn::Progress::kCompleted) return;
    // The switch is an editor control: the audio thread leaves it to the idle timer.
    if (IsOnAudioThread())
        mLearnSwitchOffPending = true;
    else if (mLearnSwitchOff)
        mLearnSwitchOff();
}

void Synth::registerLearnSwitch(std::function<void()> switchOff)
{
    mLearnSwitchOff = std::move(switchOff);
    mMidiLearn.reset(); // every newly opened editor starts idle
}

void Synth::unregisterLearnSwitch()
{
    mLearnSwitchOff = nullptr;
}

void Synth::finishLearnOnUIThread()
{
    // The exchange clears the flag, so one completion switches the editor off once, however many
    // idle ticks follow.
    if (mLearnSwitchOffPending.exchange(false) && mLearnSwitchOff) mLearnSwitchOff();
}
