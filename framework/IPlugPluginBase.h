#pragma once

#include "framework/IPlugConfig.h"
#include "framework/IPlugStructs.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"

#include <atomic>
#include <memory>
#include <vector>

namespace iplug
{

// Owns the plug-in's identity and its program list, and serialises parameters.
class IPluginBase : public igraphics::IGEditorDelegate
{
public:
    IPluginBase(int nParams, int nPresets, const Config& config);
    ~IPluginBase() override;

    // Identity from the build-time configuration.
    const char* GetPluginName() const { return mPluginName; }
    const char* GetProductName() const { return mProductName; }
    const char* GetMfrName() const { return mMfrName; }
    const char* GetBundleID() const { return mBundleID; }
    int GetPluginVersion(bool decimal) const;
    void GetPluginVersionStr(WDL_String& text) const;
    int GetUniqueID() const { return mUniqueID; }
    int GetMfrID() const { return mMfrID; }
    bool IsInstrument() const { return mIsInstrument; }
    bool DoesMIDIIn() const { return mDoesMIDIIn; }
    bool DoesMIDIOut() const { return mDoesMIDIOut; }
    bool DoesStateChunks() const { return mStateChunks; }
    bool HasUI() const { return mHasUI; }

    virtual void InformHostOfParameterDetailsChange() {}
    // Appends the plain value of every parameter; instruments with richer state override.
    virtual bool SerializeState(IByteChunk& chunk) const;
    // Reads what SerializeState wrote; returns the position after it or -1.
    virtual int UnserializeState(const IByteChunk& chunk, int startPos);
    // The host's project state (host's main thread): UnserializeState with the host-state flag
    // set, so that the chunk's program index and name are taken too.
    virtual int unserializeKettleToneState(const IByteChunk& chunk, int startPos);
    virtual bool SerializeVST3CtrlrState(IByteChunk& /*chunk*/) const { return true; }
    virtual int UnserializeVST3CtrlrState(const IByteChunk& /*chunk*/, int startPos)
    {
        return startPos;
    }
    virtual void InformHostOfPresetChange() {}
    // After a program restore: redraw the editor. Called on the thread of the restore.
    virtual void OnPresetsModified() {}
    // Reads the program-list block that SerializePresets wrote into the slots, then restores
    // the current program. Returns the position after the last complete record, or -1 when the
    // block ended early or held a faulty record; that record and the ones after it are left as
    // they were.
    virtual int UnserializePresets(const IByteChunk& chunk, int startPos);

    // True while unserializeKettleToneState runs (off the audio thread only).
    bool IsRestoringHostState() const { return mRestoringHostState.load(); }

    // Program list.
    //
    // Threads. Slots are written only off the audio thread (editor, host, file loads). A MIDI
    // program change reads them on the audio thread: each slot's flag and chunk are guarded by
    // its atomic mBusy flag, which the audio thread only ever tries to take. When it is taken
    // (another thread is writing that slot at this moment), the recall is deferred to the next
    // control block (RetryDeferredPresetRestore); other threads wait the few microseconds the
    // audio thread holds it for a copy. An uninitialised slot reached on the audio thread is
    // made current at once; its naming and filling (RestorePreset step 2) happen on the next
    // program-store call off the audio thread or at the next idle tick (AdoptPendingPreset).
    int NPresets() const { return static_cast<int>(mPresets.size()); }
    int GetCurrentPresetIdx() const { return mCurrentPresetIdx.load(); }
    IPreset* GetPreset(int idx)
    {
        return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
    }
    const IPreset* GetPreset(int idx) const
    {
        return const_cast<IPluginBase*>(this)->GetPreset(idx);
    }

    // Makes slot `idx` current and applies its state. A never-initialised slot instead adopts
    // the live state under the name "user preset N". False for an index outside the list, a
    // failed serialisation or a stored chunk that cannot be read (position < 1; the current
    // index then stays); on the audio thread also when the recall had to be deferred.
    bool RestorePreset(int idx);
    // Stores the live state into the current slot; a non-empty `name` renames it (cut to 255
    // bytes). The slot's initialised flag is not changed. Off the audio thread.
    void ModifyCurrentPreset(const char* name = nullptr);
    // The slot's name; "" for an index outside the list. Off the audio thread.
    const char* GetPresetName(int idx) const;
    // The program index a host's normalised program-change value selects: round(value x
    // (NPresets - 1)), halves away from zero, clamped to the list.
    int PresetIndexFromNormalized(double value) const;
    // Appends the program-list block: per slot an int32 name length, the name, a flag byte and,
    // when the flag is 1, the stored state chunk. True when every append succeeded.
    bool SerializePresets(IByteChunk& chunk) const;

    // Audio thread, at the start of every control block: retries a recall deferred because
    // its slot was being written.
    void RetryDeferredPresetRestore();
    // Off the audio thread (every program-store call and the idle timer): names and fills the
    // uninitialised slot that a MIDI program change made current.
    void AdoptPendingPreset();

    // Program and bank files (off the audio thread). Paths are zero-terminated, in the file
    // system's encoding. Each returns true on success; see IPlugFXP.h for the layouts, the
    // checks and what a refused file leaves unchanged.
    bool SavePresetAsFXP(const char* path);
    bool SaveBankAsFXB(const char* path);
    bool LoadPresetFromFXP(const char* path);
    bool LoadBankFromFXB(const char* path);
    // The same on in-memory images (used by the file operations, tools and tests).
    bool MakePresetFXP(IByteChunk& image);
    bool MakeBankFXB(IByteChunk& image);
    bool LoadPresetFromFXPImage(const IByteChunk& image);
    bool LoadBankFromFXBImage(const IByteChunk& image);

protected:
    // True when the calling thread is running this instance's audio processing; the
    // audio-facing layer answers it. The program store then neither waits nor writes a slot.
    virtual bool IsAudioThreadCall() const { return false; }

    std::vector<std::unique_ptr<IPreset>> mPresets;
    std::atomic<int> mCurrentPresetIdx{0};

    // Clears slot `idx`'s chunk and stores the live state in it (SerializeState); the flag
    // and the name are left as they are. False when serialisation failed. Off the audio thread.
    bool StoreLiveStateInSlot(int idx);

private:
    enum class AudioRecall
    {
        kApplied,
        kFailed,
        kBusy,
        kUninitialized,
    };
    // Applies slot `idx` on the audio thread: copies its chunk out under the slot's flag, then
    // unserialises the copy.
    AudioRecall RestorePresetOnAudioThread(int idx);
    // Step 2 of RestorePreset: name the slot "user preset N" and store the live state in it.
    bool AdoptPreset(int idx);
    int UnserializePresetRecord(const IByteChunk& chunk, int pos, int idx, IByteChunk& state);
    void SetPresetInitialized(int idx, bool initialized);
    // Sets parameters 0.. from big-endian normalised floats at `pos`; a list that ends early
    // keeps the remaining parameters, a NaN keeps its parameter. No OnParamChange.
    void SetParamsFromBigEndianFloats(const IByteChunk& image, int pos);

    std::atomic<bool> mRestoringHostState{false};
    std::atomic<int> mPendingAdoption{-1}; // slot made current on the audio thread, or -1
    int mDeferredRestore = -1;             // audio thread only: a recall to retry, or -1
    IByteChunk mAudioRecallChunk;          // audio thread only: copy of the slot being recalled

    const char* mPluginName;
    const char* mProductName;
    const char* mMfrName;
    const char* mBundleID;
    int mVersion;
    int mUniqueID;
    int mMfrID;
    bool mIsInstrument;
    bool mDoesMIDIIn;
    bool mDoesMIDIOut;
    bool mStateChunks;
    bool mHasUI;
};

} // namespace iplug
