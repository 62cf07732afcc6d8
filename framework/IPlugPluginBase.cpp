#include "framework/IPlugPluginBase.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

namespace iplug
{

namespace
{

// Holds a slot's busy flag off the audio thread. The audio thread keeps it only for the copy
// of one chunk (about a kilobyte), so the wait is a few microseconds at most.
class SlotHold
{
public:
    explicit SlotHold(const IPreset& preset) : mPreset(preset)
    {
        for (int spins = 0; mPreset.mBusy.exchange(true, std::memory_order_acquire); ++spins)
        {
            if (spins > 64) std::this_thread::yield();
        }
    }
    ~SlotHold() { mPreset.mBusy.store(false, std::memory_order_release); }
    SlotHold(const SlotHold&) = delete;
    SlotHold& operator=(const SlotHold&) = delete;

private:
    const IPreset& mPreset;
};

constexpr const char* kUserPresetName = "user preset";

} // namespace

IPluginBase::IPluginBase(int nParams, int nPresets, const Config& config)
    : igraphics::IGEditorDelegate(nParams), mPluginName(config.pluginName),
      mProductName(config.productName), mMfrName(config.mfrName), mBundleID(config.bundleID),
      mVersion(config.vendorVersion), mUniqueID(config.uniqueID), mMfrID(config.mfrID),
      mIsInstrument(config.plugIsInstrument), mDoesMIDIIn(config.plugDoesMidiIn),
      mDoesMIDIOut(config.plugDoesMidiOut), mStateChunks(config.plugDoesChunks),
      mHasUI(config.plugHasUI)
{
    mPresets.reserve(static_cast<size_t>(nPresets > 0 ? nPresets : 0));
    for (int i = 0; i < nPresets; ++i)
        mPresets.emplace_back(new IPreset);
    mAudioRecallChunk.Reserve(IPreset::kReservedChunkBytes);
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
        if (chunk.Put(&value) < 0) return false;
    }
    return true;
}

int IPluginBase::UnserializeState(const IByteChunk& chunk, int startPos)
{
    int pos = startPos;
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
    AdoptPendingPreset();
    mRestoringHostState.store(true);
    const int pos = UnserializeState(chunk, startPos);
    mRestoringHostState.store(false);
    return pos;
}

const char* IPluginBase::GetPresetName(int idx) const
{
    const IPreset* preset = GetPreset(idx);
    return preset ? preset->mName : "";
}

int IPluginBase::PresetIndexFromNormalized(double value) const
{
    if (NPresets() < 1) return 0;
    if (std::isnan(value) || value < 0.0) value = 0.0;
    if (value > 1.0) value = 1.0;
    return static_cast<int>(std::lround(value * (NPresets() - 1)));
}

bool IPluginBase::StoreLiveStateInSlot(int idx)
{
    IPreset* preset = GetPreset(idx);
    if (!preset) return false;
    // Serialise outside the hold so that the audio thread is kept waiting only for the copy.
    IByteChunk state;
    state.Reserve(IPreset::kReservedChunkBytes);
    const bool ok = SerializeState(state) && state.Size() > 0;
    SlotHold hold(*preset);
    preset->mChunk.CopyFrom(state);
    return ok;
}

bool IPluginBase::AdoptPreset(int idx)
{
    IPreset* preset = GetPreset(idx);
    if (!preset) return false;
    int count = 0;
    for (const auto& slot : mPresets)
    {
        if (std::strstr(slot->mName, kUserPresetName)) ++count;
    }
    std::snprintf(preset->mName, sizeof(preset->mName), "%s %d", kUserPresetName, count + 1);
    const bool ok = StoreLiveStateInSlot(idx);
    SetPresetInitialized(idx, true);
    return ok;
}

void IPluginBase::SetPresetInitialized(int idx, bool initialized)
{
    if (IPreset* preset = GetPreset(idx))
    {
        SlotHold hold(*preset);
        preset->mInitialized = initialized;
    }
}

void IPluginBase::AdoptPendingPreset()
{
    if (IsAudioThreadCall()) return;
    const int idx = mPendingAdoption.exchange(-1);
    const IPreset* preset = GetPreset(idx);
    // A slot that is no longer current would take another program's sound: it stays
    // uninitialised until it is visited again.
    if (!preset || idx != GetCurrentPresetIdx()) return;
    bool initialized;
    {
        SlotHold hold(*preset);
        initialized = preset->mInitialized;
    }
    if (!initialized) AdoptPreset(idx);
}

IPluginBase::AudioRecall IPluginBase::RestorePresetOnAudioThread(int idx)
{
    const IPreset* preset = GetPreset(idx);
    if (preset->mBusy.exchange(true, std::memory_order_acquire)) return AudioRecall::kBusy;
    const bool initialized = preset->mInitialized;
    // Every state this store writes fits the reserved copy; a larger one would need memory.
    const bool fits = preset->mChunk.Size() <= mAudioRecallChunk.Capacity();
    if (initialized && fits) mAudioRecallChunk.CopyFrom(preset->mChunk);
    preset->mBusy.store(false, std::memory_order_release);

    if (!initialized) return AudioRecall::kUninitialized;
    if (!fits) return AudioRecall::kFailed;
    return UnserializeState(mAudioRecallChunk, 0) >= 1 ? AudioRecall::kApplied
                                                       : AudioRecall::kFailed;
}

bool IPluginBase::RestorePreset(int idx)
{
    if (idx < 0 || idx >= NPresets()) return false;

    if (IsAudioThreadCall())
    {
        mDeferredRestore = -1; // a newer program change replaces a deferred one
        switch (RestorePresetOnAudioThread(idx))
        {
        case AudioRecall::kBusy:
            mDeferredRestore = idx;
            return false;
        case AudioRecall::kFailed:
            return false;
        case AudioRecall::kUninitialized:
            mPendingAdoption.store(idx);
            break;
        case AudioRecall::kApplied:
            break;
        }
    }
    else
    {
        AdoptPendingPreset();
        const IPreset* preset = GetPreset(idx);
        bool initialized;
        IByteChunk state;
        {
            SlotHold hold(*preset);
            initialized = preset->mInitialized;
            if (initialized) state.CopyFrom(preset->mChunk);
        }
        if (!initialized)
        {
            if (!AdoptPreset(idx)) return false;
        }
        else if (UnserializeState(state, 0) < 1)
            return false;
    }

    mCurrentPresetIdx.store(idx);
    OnPresetsModified();
    OnRestoreState();
    return true;
}

void IPluginBase::RetryDeferredPresetRestore()
{
    if (mDeferredRestore < 0) return;
    const int idx = mDeferredRestore;
    mDeferredRestore = -1;
    RestorePreset(idx);
}

void IPluginBase::ModifyCurrentPreset(const char* name)
{
    AdoptPendingPreset();
    const int idx = GetCurrentPresetIdx();
    IPreset* preset = GetPreset(idx);
    if (!preset) return;
    StoreLiveStateInSlot(idx);
    if (name && name[0] != '\0')
    {
        // The name may be this slot's own (a paste from the same program).
        char copy[IPreset::kMaxNameLength];
        CopyTextField(copy, IPreset::kMaxNameLength, name);
        std::memcpy(preset->mName, copy, sizeof(copy));
    }
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const
{
    bool ok = true;
    for (const auto& preset : mPresets)
    {
        ok = chunk.PutStr(preset->mName) > 0 && ok;
        SlotHold hold(*preset);
        // A flagged slot without a state would make the next record unreadable.
        const uint8_t flag = preset->mInitialized && preset->mChunk.Size() > 0 ? 1 : 0;
        ok = chunk.Put(&flag) > 0 && ok;
        if (flag) ok = chunk.PutBytes(preset->mChunk.GetData(), preset->mChunk.Size()) > 0 && ok;
    }
    return ok;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos)
{
    AdoptPendingPreset();
    int pos = startPos;
    IByteChunk state;
    state.Reserve(IPreset::kReservedChunkBytes);
    for (int i = 0; i < NPresets() && pos >= 0; ++i)
        pos = UnserializePresetRecord(chunk, pos, i, state);
    RestorePreset(GetCurrentPresetIdx());
    return pos;
}

// One record of the program-list block into slot `idx`. The record is parsed whole before the
// slot changes, so a faulty one (cut short, negative name length, unreadable state) leaves the
// slot as it was. Returns the position after the record or -1.
int IPluginBase::UnserializePresetRecord(const IByteChunk& chunk, int pos, int idx,
                                         IByteChunk& state)
{
    int32_t length = 0;
    pos = chunk.Get(&length, pos);
    if (pos < 0 || length < 0) return -1;
    char name[1024] = {};
    if (length > 0)
    {
        if (static_cast<int64_t>(pos) + length > chunk.Size()) return -1;
        const int n = length < static_cast<int32_t>(sizeof(name))
                          ? length
                          : static_cast<int>(sizeof(name)) - 1;
        chunk.GetBytes(name, n, pos); // the name ends at its first NUL
        name[sizeof(name) - 1] = '\0';
        pos += length;
    }
    uint8_t flag = 0;
    pos = chunk.Get(&flag, pos);
    if (pos < 0) return -1;

    IPreset* preset = GetPreset(idx);
    if (flag)
    {
        // The program is rewritten in this version's layout, which also converts old banks.
        pos = UnserializeState(chunk, pos);
        if (pos <= 0) return -1;
        state.Clear();
        if (!SerializeState(state)) return -1;
        SlotHold hold(*preset);
        preset->mChunk.CopyFrom(state);
        preset->mInitialized = true;
    }
    else
    {
        SlotHold hold(*preset);
        preset->mInitialized = false; // the slot keeps the chunk it had
    }
    CopyTextField(preset->mName, IPreset::kMaxNameLength, name);
    return pos;
}

} // namespace iplug
