// The instrument's user settings: the sections and keys of the INI file.
#include "instrument/synth.h"

#include "framework/swell_ini.h"
#include "instrument/filecommand.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace iplug;

namespace
{

constexpr const char* kStartupBank = "Startup Bank";
constexpr const char* kEditor = "Editor";
constexpr const char* kGlobal = "Global";
constexpr const char* kMidiGlobal = "MIDI Global";
constexpr const char* kMidiControl = "MIDI Control";

constexpr int kPathBuffer = 1023; // "File" and "Scale" read buffers
constexpr int kShortBuffer = 64;  // every other key

const char* text(bool on)
{
    return on ? "true" : "false";
}

bool fileExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A controller's parameter index as the file holds it. Text that is no number gives -1, except
// text starting with "0"; a number that does not fit an int gives -1 too, rather than wrapping
// onto some parameter. Other numbers outside 0..70 are kept: they drive no parameter.
int parseMappedParam(const char* value)
{
    errno = 0;
    const long parsed = std::strtol(value, nullptr, 10);
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return -1;
    if (parsed == 0 && value[0] != '0') return -1;
    return static_cast<int>(parsed);
}

} // namespace

// Home folder, settings folder (created with mode 0774 when missing), INI path, program
// folder; an empty INI file when there is none, else its settings.
void Synth::locateConfig(const InstanceInfo& info)
{
    const char* home = std::getenv("HOME");
    mHomeFolder = home ? home : "";
    const std::string folder =
        info.settingsFolder.empty() ? ini::SettingsFolderForHome(home) : info.settingsFolder;
    ini::CreateSettingsFolder(folder);
    mIniPath = folder + "/tarn.ini";
    mProgramFolder = mHomeFolder;

    if (!fileExists(mIniPath))
    {
        if (std::FILE* file = std::fopen(mIniPath.c_str(), "wb")) std::fclose(file);
        return;
    }
    loadConfig();
}

bool Synth::readFlag(const char* section, const char* key, bool current) const
{
    char value[kShortBuffer];
    ini::GetPrivateProfileString(section, key, text(current), value, kShortBuffer,
                                 mIniPath.c_str());
    if (value[0] == '\0') return current;
    return std::strcmp(value, "true") == 0; // only the lower-case word counts
}

int Synth::loadConfig()
{
    const bool existed = fileExists(mIniPath);
    const char* path = mIniPath.c_str();
    char value[kPathBuffer];

    mStartupBank.clear();
    ini::GetPrivateProfileString(kStartupBank, "File", "", value, kPathBuffer, path);
    if (value[0] != '\0') mStartupBank = value;

    ini::GetPrivateProfileString(kEditor, "Scale", "", value, kPathBuffer, path);
    if (value[0] != '\0')
    {
        char* end = nullptr;
        const double scale = std::strtod(value, &end);
        if (end != value && std::isfinite(scale) && scale > 0.0)
        {
            mEditorScale = static_cast<float>(scale);
            resizeUI(mEditorScale);
        }
    }

    mStartInEditMode = readFlag(kEditor, "Start In Edit Mode", mStartInEditMode);

    ini::GetPrivateProfileString(kGlobal, "Path to Program Files", "", value, kShortBuffer, path);
    if (value[0] != '\0') mProgramFolder = value;

    mMidiThru = readFlag(kMidiGlobal, "MIDI Thru", mMidiThru);
    setIgnoreProgramChange(readFlag(kMidiGlobal, "Ignore Program Change", ignoreProgramChange()));

    // A missing key clears the assignment; text that is no number gives -1, except "0...".
    for (int c = 0; c < kNumControllers; ++c)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "CC%i", c);
        ini::GetPrivateProfileString(kMidiControl, key, "-1", value, kShortBuffer, path);
        if (value[0] == '\0') continue;
        setMappedParam(c, parseMappedParam(value));
    }
    return existed ? 0 : 11;
}

void Synth::saveConfig(int command)
{
    const char* path = mIniPath.c_str();
    ini::WritePrivateProfileSection(kStartupBank, "", path);
    ini::WritePrivateProfileString(kStartupBank, "File", mStartupBank.c_str(), path);

    if (command == File::kSaveAll || command == File::kSaveWindowSize)
    {
        char scale[64];
        std::snprintf(scale, sizeof(scale), "%f", static_cast<double>(mEditorScale));
        ini::WritePrivateProfileString(kEditor, "Scale", scale, path);
    }
    if (command == File::kSaveAll || command == File::kMidiThru)
        ini::WritePrivateProfileString(kMidiGlobal, "MIDI Thru", text(midiThru()), path);
    if (command == File::kSaveAll || command == File::kIgnoreProgramChange)
        ini::WritePrivateProfileString(kMidiGlobal, "Ignore Program Change",
                                       text(ignoreProgramChange()), path);
    if (command == File::kSaveAll)
    {
        ini::WritePrivateProfileSection(kMidiControl, "", path);
        for (int c = 0; c < kNumControllers; ++c)
        {
            const int param = getMappedParam(c);
            if (param < 0) continue;
            char key[16];
            char number[16];
            std::snprintf(key, sizeof(key), "CC%i", c);
            std::snprintf(number, sizeof(number), "%i", param);
            ini::WritePrivateProfileString(kMidiControl, key, number, path);
        }
    }
}

void Synth::storeProgramPath(const WDL_String* folder)
{
    if (folder) mProgramFolder = folder->Get();
    ini::WritePrivateProfileString(kGlobal, "Path to Program Files", mProgramFolder.c_str(),
                                   mIniPath.c_str());
}

void Synth::startInEditMode(bool on)
{
    mStartInEditMode = on;
    ini::WritePrivateProfileString(kEditor, "Start In Edit Mode", text(on), mIniPath.c_str());
}

void Synth::setStartupFxb(const char* path)
{
    mStartupBank = path ? path : "";
    ini::WritePrivateProfileSection(kStartupBank, "", mIniPath.c_str());
    ini::WritePrivateProfileString(kStartupBank, "File", mStartupBank.c_str(), mIniPath.c_str());
}

void Synth::unsetStartupFxb()
{
    mStartupBank.clear();
    ini::WritePrivateProfileSection(kStartupBank, "", mIniPath.c_str());
}
