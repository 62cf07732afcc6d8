// The instrument's user settings: Synth's side of the INI file (usersettings.h).
#include "instrument/synth.h"

using namespace iplug;

int Synth::loadConfig()
{
    // A scale found in the file resizes the editor at once; the return tells whether the file
    // existed (0) or not (11).
    const UserSettings::Loaded loaded = mSettings.load(mMidiLearn);
    if (loaded.scaleRead) resizeUI(mSettings.editorScale());
    return loaded.fileExisted ? 0 : 11;
}

bool Synth::saveConfig(int command, std::string* failure)
{
    return mSettings.save(command, mMidiLearn, failure);
}

void Synth::storeProgramPath(const WDL_String* folder)
{
    if (!folder)
    {
        mSettings.storeProgramFolder(nullptr);
        return;
    }
    // path lives only for this call, so storeProgramFolder must take what it needs from the
    // pointer before returning.
    const std::string path = folder->Get();
    mSettings.storeProgramFolder(&path);
}

void Synth::startInEditMode(bool on)
{
    mSettings.setStartInEditMode(on);
}

void Synth::setStartupFxb(const char* path)
{
    mSettings.setStartupBank(path);
}

void Synth::unsetStartupFxb()
{
    mSettings.unsetStartupBank();
}
