/*
 * Drives one instance's API base and processor in the order the adapters need. Identification
 * comes before the parameter replay, and a set-up is checked before the engine is sized.
 * Activation marks processing active only after the processor is active, and deactivation reverses
 * that order.
 */
#include "framework/IPlugDriver.h"

#include <cmath>

namespace iplug
{

void IPlugDriver::Initialize(const char* hostName)
{
    // Only a non-empty name, and only when no host is set yet, so an earlier SetHost stands.
    // OnHostIdentified runs either way.
    if (hostName && *hostName && mApi.GetHost() == kHostUninit) mApi.SetHost(hostName, 0);
    mApi.OnHostIdentified();
    mApi.OnParamReset(kReset);
}

bool IPlugDriver::UsableSetup(double sampleRate, int maxBlockSize)
{
    // A NaN or infinite rate fails the isfinite check. The bounds are 1 kHz to 10 MHz and at least
    // one sample per block.
    return std::isfinite(sampleRate) && sampleRate >= 1000.0 && sampleRate <= 1.0e7 &&
           maxBlockSize >= 1;
}

bool IPlugDriver::SetupProcessing(double sampleRate, int maxBlockSize)
{
    // A rate or block size the engine cannot run with is refused rather than half applied.
    if (!UsableSetup(sampleRate, maxBlockSize)) return false;
    mProcessor.SetSampleRate(sampleRate);
    mProcessor.SetBlockSize(maxBlockSize);
    mProcessor.OnReset();
    return true;
}

void IPlugDriver::GrowBlockSize(int maxBlockSize)
{
    if (maxBlockSize > mProcessor.GetBlockSize()) mProcessor.SetBlockSize(maxBlockSize);
}

void IPlugDriver::SetActive(bool active)
{
    if (active)
    {
        mProcessor.OnActivate(true);
        mApi.SetProcessingActive(true);
    }
    else
    {
        // Marked inactive before OnActivate(false), so parameter changes from here on dispatch
        // directly instead of being queued.
        mApi.SetProcessingActive(false);
        mProcessor.OnActivate(false);
    }
}

void IPlugDriver::SetProcessing(bool processing)
{
    mApi.SetProcessingActive(processing);
    if (!processing) mProcessor.OnReset();
}

void IPlugDriver::ReceiveMidi(const IMidiMsg& msg)
{
    mProcessor.ProcessMidiMsg(msg);
    mApi.TransmitMidiMsgFromProcessor(msg);
}

void IPlugDriver::ReceiveEditorMidi()
{
    mApi.ProcessEditorMidi([this](const IMidiMsg& msg) { mProcessor.ProcessMidiMsg(msg); });
}

bool IPlugDriver::SaveState(IByteChunk& chunk)
{
    mApi.AdoptPendingPreset();
    return mApi.SerializeState(chunk);
}

int IPlugDriver::RestoreState(const IByteChunk& chunk, int startPos)
{
    return mApi.unserializeKettleToneState(chunk, startPos);
}

} // namespace iplug
