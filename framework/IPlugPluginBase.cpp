/*
 * Implements the plug-in base: version formatting, parameter state written as one double per
 * parameter in index order, and program recall through the ProgramStore. LiveStateAccess routes
 * the store's reads and writes of the live state through the virtual SerializeState and
 * UnserializeState, so a subclass's richer state goes into and out of the slots. A successful
 * recall is followed by OnPresetsModified and OnRestoreState, in that order.
 */
#include "framework/IPlugPluginBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace iplug
{

const char* FileLoadReason(const FileLoadReport& report, bool bank)
{
    switch (report.error)
    {
    case FileLoadReport::kWrongKind:
        return bank ? "is not a bank file." : "is not a program file.";
    case FileLoadReport::kOtherInstrument:
        return "is from another instrument.";
    case FileLoadReport::kCutShort:
        return "is cut short.";
    case FileLoadReport::kDamaged:
        return "holds no program that can be read.";
    default:
        // Covers kNone and kCannotRead, and any other value.
        return "cannot be read.";
    }
}

IPluginBase::IPluginBase(int nParams, int nPresets, const Config& config)
    : igraphics::IGEditorDelegate(nParams), mPrograms(nPresets, mLiveStateAccess),
      mPluginName(config.pluginName), mProductName(config.productName), mMfrName(config.mfrName),
      mBundleID(config.bundleID), mVersion(config.vendorVersion), mUniqueID(config.uniqueID),
      mMfrID(config.mfrID), mIsInstrument(config.plugIsInstrument),
      mDoesMIDIIn(config.plugDoesMidiIn), mDoesMIDIOut(config.plugDoesMidiOut),
      mStateChunks(config.plugDoesChunks), mHasUI(config.plugHasUI)
{
    // The editor's size and the limits its corner may drag it to.
    SetSizeConstraints(config.plugMinWidth, config.plugMaxWidth, config.plugMinHeight,
                       config.plugMaxHeight);
    SetEditorSize(config.plugWidth, config.plugHeight);
}

IPluginBase::~IPluginBase() = default;

// 0x00010002 reads 1.0.2; the decimal form is 10002.
int IPluginBase::GetPluginVersion(bool decimal) const
{
    if (!decimal) return mVersion;
    const int major = (mVersion >> 16) & 0xFFFF;
    const int minor = (mVersion >> 8) & 0xFF;
    const int bugFix = mVersion & 0xFF;
    return major * 10000 + minor * 100 + bugFix;
}

void IPluginBase::GetPluginVersionStr(WDL_String& text) const
{
    text.SetFormatted(32, "%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF,
                      mVersion & 0xFF);
}

bool IPluginBase::SerializeState(IByteChunk& chunk) const
{
    for (int i = 0; i < NParams(); ++i)
    {
        const double value = GetParam(i)->Value();
        // A failed Put stops the walk. The values already appended remain in the chunk.
        if (chunk.Put(&value) < 0) return false;
    }
    return true;
}

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos)
{
    int pos = startPos;
    // The first failed read ends the loop. Parameters from that one on keep their values, yet
    // OnParamReset still runs, and the -1 is returned.
    for (int i = 0; i < NParams() && pos >= 0; ++i)
    {
        double value = 0.0;
        pos = chunk.Get(&value, pos);
        if (pos >= 0) GetParam(i)->Set(value);
    }
    OnParamReset(kPresetRecall);
    return pos;
}

int IPluginBase::unserializeKettleToneState(const IByteChunk& chunk, int startPos)
{
    // Any pending program is taken over before the host's state overwrites the parameters.
    AdoptPendingPreset();
    // The flag is raised only for the length of the read, which is what IsRestoringHostState
    // reports.
    mRestoringHostState.store(true);
    const int pos = UnserializeState(chunk, startPos);
    mRestoringHostState.store(false);
    return pos;
}

bool IPluginBase::LiveStateAccess::serializeLiveState(IByteChunk& chunk) const
{
    // Calls through the virtual so that a subclass override decides what a slot holds.
    return mBase.SerializeState(chunk);
}

int IPluginBase::LiveStateAccess::unserializeLiveState(const IByteChunk& chunk, int startPos)
{
    return mBase.UnserializeState(chunk, startPos);
}

bool IPluginBase::LiveStateAccess::isAudioThreadCall() const
{
    return mBase.IsAudioThreadCall();
}

bool IPluginBase::RestorePreset(int idx)
{
    // A refused recall sends neither notification.
    if (!mPrograms.recall(idx)) return false;
    OnPresetsModified();
    OnRestoreState();
    return true;
}

void IPluginBase::RetryDeferredPresetRestore()
{
    // A negative index means no recall is waiting.
    const int idx = mPrograms.takeDeferredRecall();
    if (idx >= 0) RestorePreset(idx);
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
    const int pos = mPrograms.unserialize(chunk, startPos);
    // The current program is restored even when the block read returned -1, so the slots read
    // before the fault take effect.
    RestorePreset(GetCurrentPresetIdx());
    return pos;
}

} // namespace iplug
