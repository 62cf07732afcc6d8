#include "instrument/synth.h"

#include "engine/pitch.h"
#include "framework/IPlugPaths.h"

using namespace iplug;

Synth::Synth(const Config& config, const InstanceInfo& info) : IPlugVST3(config)
{
    for (std::atomic<int>& param : mControllerMap)
        param.store(-1);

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
    locateConfig(info);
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
    mMidiQueue.Resize(GetBlockSize());
    mMidiLearnArmed = false;
    // Below 1000 Hz a control block would hold no sample: such a rate is refused and the
    // engine keeps its previous configuration.
    const int length = static_cast<int>(GetSampleRate()) / 1000;
    if (length < 1) return;
    mControlBlockLength = length;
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
    SendParameterValueFromDelegate(index, value, normalized);
    const double normalizedValue = normalized ? value : param->ToNormalized(value);
    SetParameterValue(index, normalizedValue);
}

void Synth::doMidiLearn(bool on)
{
    mMidiUnlearn = false;
    mLearnController = -1;
    mLearnParam = -1;
    mMidiLearnArmed = on;
}

void Synth::doMidiUnlearn(bool on)
{
    mMidiUnlearn = true;
    mLearnController = -1;
    mLearnParam = -1;
    mMidiLearnArmed = on;
}

void Synth::setMidiLearnCC(int cc)
{
    mLearnController = cc;
    applyMidiLearn();
}

void Synth::OnParamChange(int index)
{
    if (!mMidiLearnArmed) return;
    mLearnParam = index;
    applyMidiLearn();
}

int Synth::applyMidiLearn()
{
    if (!mMidiLearnArmed) return 0;

    const int controller = mLearnController;
    const int param = mLearnParam;
    if (mMidiUnlearn)
    {
        if (controller >= 0)
            setMappedParam(controller, -1);
        else if (param >= 0)
        {
            for (int c = 0; c < kNumControllers; ++c)
            {
                if (getMappedParam(c) == param) setMappedParam(c, -1);
            }
        }
        else
            return 1;
        mMidiUnlearn = false;
    }
    else
    {
        if (controller < 0 || param < 0) return 1;
        for (int c = 0; c < kNumControllers; ++c)
        {
            if (getMappedParam(c) == param) setMappedParam(c, -1);
        }
        setMappedParam(controller, param);
    }
    mMidiLearnArmed = false;

    // The switch is an editor control: the audio thread leaves it to the idle timer.
    if (IsOnAudioThread())
        mLearnSwitchOffPending = true;
    else if (mLearnSwitchOff)
        mLearnSwitchOff();
    return 0;
}

void Synth::registerLearnSwitch(std::function<void()> switchOff)
{
    mLearnSwitchOff = std::move(switchOff);
    mMidiLearnArmed = false; // every newly opened editor starts idle
    mMidiUnlearn = false;
}

void Synth::unregisterLearnSwitch()
{
    mLearnSwitchOff = nullptr;
}

void Synth::finishLearnOnUIThread()
{
    if (mLearnSwitchOffPending.exchange(false) && mLearnSwitchOff) mLearnSwitchOff();
}
