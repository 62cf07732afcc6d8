#pragma once

#include "framework/IPlugConfig.h"
#include "framework/IPlugStructs.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"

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
    virtual bool SerializeVST3CtrlrState(IByteChunk& /*chunk*/) const { return true; }
    virtual int UnserializeVST3CtrlrState(const IByteChunk& /*chunk*/, int startPos)
    {
        return startPos;
    }
    virtual void InformHostOfPresetChange() {}
    virtual void OnPresetsModified() {}

    // Program list.
    int NPresets() const { return static_cast<int>(mPresets.size()); }
    int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
    IPreset* GetPreset(int idx)
    {
        return idx >= 0 && idx < NPresets() ? mPresets[static_cast<size_t>(idx)].get() : nullptr;
    }

protected:
    std::vector<std::unique_ptr<IPreset>> mPresets;
    int mCurrentPresetIdx = 0;

private:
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
