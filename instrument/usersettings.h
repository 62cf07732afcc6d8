#pragma once

#include "instrument/midilearn.h"

#include <string>

// The user's settings in the INI file "tarn.ini": the startup bank, the editor's scale and
// start mode, the program folder, and the global MIDI settings and controller map that
// MidiLearn holds. Reads and writes go straight to the file (the INI store caches and locks).
//
// Threads: UI thread or construction.
class UserSettings
{
public:
    // What load found.
    struct Loaded
    {
        bool fileExisted = false;
        bool scaleRead = false; // "Editor" / "Scale" held a number above 0
    };

    // Home folder, settings folder (`settingsFolder`, or the user's own when empty; created
    // when missing), INI path and program folder. Creates an empty INI file when there is none.
    // True when a file existed before.
    bool locate(const std::string& settingsFolder);

    // Reads every key into this object and `midi`; a missing controller key clears it.
    Loaded load(MidiLearn& midi);
    // Writes the keys a File::Command selects (20 scale, 23 MIDI Thru, 24 Ignore Program
    // Change, 28 Pitch Bend Range, 29 and 30 the pressure amounts; the startup bank always), or
    // every key for -1. True when the file holds them all; otherwise `failure` (when given)
    // says why the first one could not be written, and the values live in memory only.
    bool save(int command, const MidiLearn& midi, std::string* failure = nullptr) const;
    // Each writes its own key at once.
    void storeProgramFolder(const std::string* folder);
    void setStartInEditMode(bool on);
    void setStartupBank(const char* path);
    void unsetStartupBank();
    // The startup bank could not be read: forgotten for this instance. The file keeps its
    // path through later saves (a drive not mounted yet finds it at the next start) until the
    // user selects or unselects a startup bank, or the file is read again.
    void forgetStartupBank() { mStartupBank.clear(); }

    const std::string& iniPath() const { return mIniPath; }
    const std::string& homeFolder() const { return mHomeFolder; }
    const std::string& programFolder() const { return mProgramFolder; }
    const std::string& startupBank() const { return mStartupBank; }
    bool startInEditMode() const { return mStartInEditMode; }
    float editorScale() const { return mEditorScale; }
    void setEditorScale(float scale) { mEditorScale = scale; }

private:
    bool readFlag(const char* section, const char* key, bool current) const;
    // A whole number in `min`..`max`; `current` when the key is missing or holds no number.
    int readNumber(const char* section, const char* key, int current, int min, int max) const;

    std::string mHomeFolder;    // $HOME, "" when unset
    std::string mIniPath;       // <settings folder>/tarn.ini
    std::string mProgramFolder; // start folder of the program file choosers
    std::string mStartupBank;   // path of the startup bank, "" for none
    std::string mStartupBankInFile; // what the file's "Startup Bank" / "File" keeps
    float mEditorScale = 0.5f;  // editor window scale
    bool mStartInEditMode = false;
};
