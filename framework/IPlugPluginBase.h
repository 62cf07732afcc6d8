#pragma once

#include "framework/IPlugConfig.h"
#include "framework/IPlugStructs.h"
#include "framework/ProgramStore.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"

#include <atomic>
#include <memory>
#include <vector>

namespace iplug
{

// What a program or bank file load came to: on success how many programs it gave, on failure
// why it was refused (the file then changed nothing). The editor words it for the user.
struct FileLoadReport
{
    enum Error
    {
        kNone,            // loaded; a bank may have held fewer than the 64 programs
        kCannotRead,      // no path, or the file cannot be opened or read, or it is far too large
        kWrongKind,       // not a file of the kind asked for (another format, a program for a
                          // bank or the other way round, an unknown program-file version)
        kOtherInstrument, // a program or bank file of another instrument
        kCutShort,        // the file ends inside its header or before its first whole program
        kDamaged,         // whole, but its program data cannot be read (or it holds no program)
    };
    Error error = kNone;
    int programsLoaded = 0; // 1 for a program file; for a bank, the slots it filled from 0 on
};

// Why a load was refused, as a user reads it after the file's name ("is cut short.").
const char* FileLoadReason(const FileLoadReport& report, bool bank);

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

    // Program list (ProgramStore.h, which says how the threads share the slots). The chain's
    // names forward to the store; a successful recall then redraws the editor and tells the
    // host (OnPresetsModified, OnRestoreState).
    ProgramStore& Programs() { return mPrograms; }
    const ProgramStore& Programs() const { return mPrograms; }
    int NPresets() const { return mPrograms.size(); }
    int GetCurrentPresetIdx() const { return mPrograms.current(); }
    IPreset* GetPreset(int idx) { return mPrograms.slot(idx); }
    const IPreset* GetPreset(int idx) const { return mPrograms.slot(idx); }
    bool RestorePreset(int idx);
    void ModifyCurrentPreset(const char* name = nullptr) { mPrograms.storeCurrent(name); }
    const char* GetPresetName(int idx) const { return mPrograms.name(idx); }
    int PresetIndexFromNormalized(double value) const
    {
        return mPrograms.indexFromNormalized(value);
    }
    bool SerializePresets(IByteChunk& chunk) const { return mPrograms.serialize(chunk); }
    // Audio thread, at the start of every control block.
    void RetryDeferredPresetRestore();
    // Off the audio thread (every program-store call and the idle timer).
    void AdoptPendingPreset() { mPrograms.adoptPending(); }

    // Program and bank files (off the audio thread). Paths are zero-terminated, in the file
    // system's encoding. Each returns true on success; see IPlugFXP.h for the layouts, the
    // checks and what a refused file leaves unchanged. A load fills `report` when given one.
    bool SavePresetAsFXP(const char* path);
    bool SaveBankAsFXB(const char* path);
    bool LoadPresetFromFXP(const char* path, FileLoadReport* report = nullptr);
    // Every whole program the bank holds is loaded into the slots from 0 on; the slots past
    // them keep what they had. A bank without one whole program is refused (kCutShort or
    // kDamaged).
    bool LoadBankFromFXB(const char* path, FileLoadReport* report = nullptr);
    // The same on in-memory images (used by the file operations, tools and tests).
    bool MakePresetFXP(IByteChunk& image);
    bool MakeBankFXB(IByteChunk& image);
    bool LoadPresetFromFXPImage(const IByteChunk& image, FileLoadReport* report = nullptr);
    bool LoadBankFromFXBImage(const IByteChunk& image, FileLoadReport* report = nullptr);

protected:
    // True when the calling thread is running this instance's audio processing; the
    // audio-facing layer answers it. The program store then neither waits nor writes a slot.
    virtual bool IsAudioThreadCall() const { return false; }

    bool StoreLiveStateInSlot(int idx) { return mPrograms.storeLiveState(idx); }

private:
    void SetPresetInitialized(int idx, bool initialized)
    {
        mPrograms.setInitialized(idx, initialized);
    }
    // Sets parameters 0.. from big-endian normalised floats at `pos`; a list that ends early
    // keeps the remaining parameters, a NaN keeps its parameter. No OnParamChange.
    void SetParamsFromBigEndianFloats(const IByteChunk& image, int pos);
    FileLoadReport LoadPresetImage(const IByteChunk& image);
    FileLoadReport LoadBankImage(const IByteChunk& image);
    FileLoadReport LoadOpaqueBank(const IByteChunk& image);
    FileLoadReport LoadParamListBank(const IByteChunk& image);

    // The program store reaches the live state through the chain's serialisation.
    class LiveStateAccess : public ProgramStore::LiveState
    {
    public:
        explicit LiveStateAccess(IPluginBase& base) : mBase(base) {}
        bool serializeLiveState(IByteChunk& chunk) const override;
        int unserializeLiveState(const IByteChunk& chunk, int startPos) override;
        bool isAudioThreadCall() const override;

    private:
        IPluginBase& mBase;
    };
    LiveStateAccess mLiveStateAccess{*this};
    ProgramStore mPrograms;
    std::atomic<bool> mRestoringHostState{false};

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
