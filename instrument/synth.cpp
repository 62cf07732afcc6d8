#include "instrument/synth.h"

#include "engine/pitch.h"
#include "framework/IPlugPaths.h"

using namespace iplug;

Synth::Synth(const Config& config, const InstanceInfo& info)
    : IPlugAPIBase(config), IPlugProcessor(config)
{
    for (int& param : mControllerMap)
        param = -1;

    if (!info.pluginFolder.empty())
    {
        mPluginFolder = info.pluginFolder;
        if (mPluginFolder.back() != '/')
            mPluginFolder += '/';
    }
    else
    {
        WDL_String folder;
        PluginPath(folder, GetBundleID());
        mPluginFolder = folder.Get();
    }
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
    if (length < 1)
        return;
    mControlBlockLength = length;
    mOwed = 0;
}

void Synth::OnActivate(bool active)
{
    if (active)
        OnParamReset(kHost);
}

void Synth::setParamValue(int index, double value, bool normalized)
{
    const IParam* param = GetParam(index);
    if (!param)
        return;
    SendParameterValueFromDelegate(index, value, normalized);
    const double normalizedValue = normalized ? value : param->ToNormalized(value);
    SetParameterValue(index, normalizedValue);
}
