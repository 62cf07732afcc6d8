#include "framework/IPlugPluginBase.h"

namespace iplug
{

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
}

IPluginBase::~IPluginBase() = default;

// 0x00010002 reads 1.0.2; the decimal form is 10002.
int IPluginBase::GetPluginVersion(bool decimal) const
{
    if (!decimal)
        return mVersion;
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
        chunk.Put(&value);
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
        if (pos >= 0)
            GetParam(i)->Set(value);
    }
    OnParamReset(kPresetRecall);
    return pos;
}

} // namespace iplug
