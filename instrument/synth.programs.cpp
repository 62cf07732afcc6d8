// The instrument's side of the program store: editor program changes, the clipboard, the
// program list at construction and the editor hooks of a restore.
#include "instrument/synth.h"

using namespace iplug;

namespace
{

constexpr int kProgramChangeParamId = 65537; // the host's program-change parameter
constexpr const char* kInitBankPath = "TARN.vst3/Contents/Resources/init.fxb";

} // namespace

void Synth::initAllPrograms()
{
    if (LoadBankFromFXB(mSettings.startupBank().c_str())) return;
    mSettings.forgetStartupBank();
    const std::string initBank = pluginFolder() + kInitBankPath;
    LoadBankFromFXB(initBank.c_str());
}

void Synth::changePreset(int index)
{
    if (index < 0 || index >= NPresets()) return;
    ModifyCurrentPreset(nullptr);
    // The host reads the program parameter back (getParamNormalized) to show the program, so
    // its published value follows before the host hears of the change.
    const double value = index / static_cast<double>(NPresets() - 1);
    if (PublishedParam* programParam = FindParam(kProgramChangeParamId))
        programParam->value = value;
    // A whole edit, so that hosts record the change and show the program.
    BeginInformHostOfParamChange(kProgramChangeParamId);
    InformHostOfParamChange(kProgramChangeParamId, value);
    EndInformHostOfParamChange(kProgramChangeParamId);
    RestorePreset(index);
    InformHostOfPresetChange();
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void Synth::copyPreset()
{
    Programs().copyToClipboard();
}

void Synth::pastePreset()
{
    const char* sourceName = nullptr;
    if (!Programs().pasteFromClipboard(&sourceName)) return;
    ModifyCurrentPreset(sourceName);
    for (int i = 0; i < NParams(); ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
}

void Synth::OnPresetsModified()
{
    if (IsOnAudioThread())
    {
        mPresetsModifiedPending.store(true);
        return;
    }
    RedrawAllControls();
}

void Synth::OnIdle()
{
    AdoptPendingPreset();
    if (mPresetsModifiedPending.exchange(false)) OnPresetsModified();
    finishLearnOnUIThread();
    finishVersionCheck();
}
