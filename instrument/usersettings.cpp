/*
 * Keeps the user's INI settings file in step with this object and a MidiLearn through the INI
 * store's read and write calls. locate must run first: it fixes mIniPath, which every later read
 * and write uses. load fills the fields and the MIDI settings, using each current value as the
 * default for a missing key; save writes the keys a command selects, and each setter writes its
 * own key at once. The startup bank lives twice, mStartupBank for this instance and
 * mStartupBankInFile for what save writes back, so forgetting it in memory leaves the file's path
 * in place.
 */
#include "instrument/usersettings.h"

#include "framework/swell_ini.h"
#include "instrument/filecommand.h"

#include <sys/stat.h>

#include <algorithm>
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

// load reads the "Path to Program Files" key into this size too.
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
    // strtol sets errno only on a range error, so it is cleared first to avoid a stale value.
    errno = 0;
    const long parsed = std::strtol(value, nullptr, 10);
    // With a 64-bit long, "3000000000" raises no ERANGE but is above INT_MAX, so it is caught
    // here.
    if (errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX) return -1;
    // strtol gives 0 both for "0" and for text with no digits; "abc" gives -1 while "07" gives 7.
    if (parsed == 0 && value[0] != '0') return -1;
    return static_cast<int>(parsed);
}

// A pressure amount (0..1) as the whole percent the file holds.
int percent(double amount)
{
    // Rounds rather than truncates, so 0.333 is stored as 33.
    return static_cast<int>(std::lround(amount * 100.0));
}

// Collects the results of a run of writes: the first failure's reason is kept.
class WriteOutcome
{
public:
    // A write returns non-zero on success; only the first zero result records the store's last
    // error, so later failures cannot replace the first reason.
    void take(int result)
    {
        if (result != 0 || !mFailure.empty()) return;
        mFailure = ini::LastWriteError();
        if (mFailure.empty()) mFailure = "the file could not be written";
    }
    bool ok() const { return mFailure.empty(); }
    const std::string& failure() const { return mFailure; }

private:
    std::string mFailure;
};

int writeNumber(const char* section, const char* key, int number, const char* path)
{
    char text[16];
    // Any int's decimal text, sign included, fits 16 bytes.
    std::snprintf(text, sizeof(text), "%i", number);
    return ini::WritePrivateProfileString(section, key, text, path);
}

} // namespace

bool UserSettings::locate(const std::string& settingsFolder)
{
    const char* home = std::getenv("HOME");
    // A missing HOME becomes ""; the unchanged pointer still goes to SettingsFolderForHome.
    mHomeFolder = home ? home : "";
    const std::string folder =
        settingsFolder.empty() ? ini::SettingsFolderForHome(home) : settingsFolder;
    ini::CreateSettingsFolder(folder);
    mIniPath = folder + "/tarn.ini";
    // The program folder starts as the home folder until load finds a stored path.
    mProgramFolder = mHomeFolder;

    if (fileExists(mIniPath)) return true;
    // A first run leaves an empty file and returns false; if the file cannot be opened, nothing is
    // created and the result is still false.
    if (std::FILE* file = std::fopen(mIniPath.c_str(), "wb")) std::fclose(file);
    return false;
}

bool UserSettings::readFlag(const char* section, const char* key, bool current) const
{
    char value[kShortBuffer];
    // The default is the current value's own text, so a missing key compares back to `current`.
    ini::GetPrivateProfileString(section, key, text(current), value, kShortBuffer,
                                 mIniPath.c_str());
    // A key present but empty keeps the current value as well.
    if (value[0] == '\0') return current;
    return std::strcmp(value, "true") == 0; // only the lower-case word counts
}

int UserSettings::readNumber(const char* section, const char* key, int current, int min,
                             int max) const
{
    char value[kShortBuffer];
    // With "" as default, a missing key leaves end == value and returns `current`.
    ini::GetPrivateProfileString(section, key, "", value, kShortBuffer, mIniPath.c_str());
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(value, &end, 10);
    if (end == value || errno == ERANGE) return current;
    // Clamps in long before narrowing: "-5" with min 0 gives 0, and "12abc" gives 12.
    return static_cast<int>(std::min<long>(std::max<long>(number, min), max));
}

UserSettings::Loaded UserSettings::load(MidiLearn& midi)
{
    Loaded loaded;
    loaded.fileExisted = fileExists(mIniPath);
    const char* path = mIniPath.c_str();
    char value[kPathBuffer];

    mStartupBank.clear();
    ini::GetPrivateProfileString(kStartupBank, "File", "", value, kPathBuffer, path);
    if (value[0] != '\0') mStartupBank = value;
    // Mirrors the file so a later save writes the same path even after forgetStartupBank.
    mStartupBankInFile = mStartupBank;

    ini::GetPrivateProfileString(kEditor, "Scale", "", value, kPathBuffer, path);
    if (value[0] != '\0')
    {
        char* end = nullptr;
        const double scale = std::strtod(value, &end);
        // "0", "-1", "inf" and "nan" are refused, leaving the scale unchanged and scaleRead false;
        // "1.5x" reads as 1.5.
        if (end != value && std::isfinite(scale) && scale > 0.0)
        {
            mEditorScale = static_cast<float>(scale);
            loaded.scaleRead = true;
        }
    }

    mStartInEditMode = readFlag(kEditor, "Start In Edit Mode", mStartInEditMode);

    // A folder path is read whole, like the startup bank's.
    ini::GetPrivateProfileString(kGlobal, "Path to Program Files", "", value, kPathBuffer, path);
    if (value[0] != '\0') mProgramFolder = value;

    midi.setMidiThru(readFlag(kMidiGlobal, "MIDI Thru", midi.midiThru()));
    midi.setIgnoreProgramChange(
        readFlag(kMidiGlobal, "Ignore Program Change", midi.ignoreProgramChange()));
    midi.setPitchBendRange(readNumber(kMidiGlobal, "Pitch Bend Range", midi.pitchBendRange(), 0,
                                      MidiLearn::kMaxPitchBendRange));
    // The file holds whole percents: a current 0.25 becomes default 25, and a stored "150" clamps
    // to 100, giving 1.0.
    midi.setPressureToBrightness(
        readNumber(kMidiGlobal, "Pressure to Brightness", percent(midi.pressureToBrightness()),
                   0, 100) / 100.0);
    midi.setPressureToLevel(
        readNumber(kMidiGlobal, "Pressure to Level", percent(midi.pressureToLevel()), 0, 100) /
        100.0);

    // A missing key clears the assignment; text that is no number gives -1, except "0...".
    for (int c = 0; c < MidiLearn::kNumControllers; ++c)
    {
        char key[16];
        std::snprintf(key, sizeof(key), "CC%i", c);
        // The "-1" default makes a missing key parse to -1, clearing that controller.
        ini::GetPrivateProfileString(kMidiControl, key, "-1", value, kShortBuffer, path);
        // An empty value leaves the controller's assignment as it was.
        if (value[0] == '\0') continue;
        midi.setMappedParam(c, parseMappedParam(value));
    }
    return loaded;
}

bool UserSettings::save(int command, const MidiLearn& midi, std::string* failure) const
{
    const char* path = mIniPath.c_str();
    WriteOutcome outcome;
    // The section is emptied first, so only the "File" key remains in it.
    outcome.take(ini::WritePrivateProfileSection(kStartupBank, "", path));
    outcome.take(
        ini::WritePrivateProfileString(kStartupBank, "File", mStartupBankInFile.c_str(), path));

    if (command == File::kSaveAll || command == File::kSaveWindowSize)
    {
        char scale[64];
        // "%f" gives six decimals, so 0.5 is written as "0.500000", which load's strtod reads
        // back.
        std::snprintf(scale, sizeof(scale), "%f", static_cast<double>(mEditorScale));
        outcome.take(ini::WritePrivateProfileString(kEditor, "Scale", scale, path));
    }
    if (command == File::kSaveAll || command == File::kMidiThru)
        outcome.take(
            ini::WritePrivateProfileString(kMidiGlobal, "MIDI Thru", text(midi.midiThru()), path));
    if (command == File::kSaveAll || command == File::kIgnoreProgramChange)
        outcome.take(ini::WritePrivateProfileString(kMidiGlobal, "Ignore Program Change",
                                                    text(midi.ignoreProgramChange()), path));
    if (command == File::kSaveAll || command == File::kPitchBendRange)
        outcome.take(writeNumber(kMidiGlobal, "Pitch Bend Range", midi.pitchBendRange(), path));
    if (command == File::kSaveAll || command == File::kPressureToBrightness)
        outcome.take(writeNumber(kMidiGlobal, "Pressure to Brightness",
                                 percent(midi.pressureToBrightness()), path));
    if (command == File::kSaveAll || command == File::kPressureToLevel)
        outcome.take(
            writeNumber(kMidiGlobal, "Pressure to Level", percent(midi.pressureToLevel()), path));
    if (command == File::kSaveAll)
    {
        // Emptying the section drops stale controllers; unassigned ones are left out and read back
        // as -1 through load's default.
        outcome.take(ini::WritePrivateProfileSection(kMidiControl, "", path));
        for (int c = 0; c < MidiLearn::kNumControllers; ++c)
        {
            const int param = midi.mappedParam(c);
            if (param < 0) continue;
            char key[16];
            char number[16];
            std::snprintf(key, sizeof(key), "CC%i", c);
            std::snprintf(number, sizeof(number), "%i", param);
            outcome.take(ini::WritePrivateProfileString(kMidiControl, key, number, path));
        }
    }
    // The reason is "" when every write succeeded.
    if (failure) *failure = outcome.failure();
    return outcome.ok();
}

void UserSettings::storeProgramFolder(const std::string* folder)
{
    // A null folder keeps the current one but still writes the key.
    if (folder) mProgramFolder = *folder;
    ini::WritePrivateProfileString(kGlobal, "Path to Program Files", mProgramFolder.c_str(),
                                   mIniPath.c_str());
}

void UserSettings::setStartInEditMode(bool on)
{
    mStartInEditMode = on;
    ini::WritePrivateProfileString(kEditor, "Start In Edit Mode", text(on), mIniPath.c_str());
}

void UserSettings::setStartupBank(const char* path)
{
    // A null path becomes "", which load treats as no startup bank.
    mStartupBank = path ? path : "";
    mStartupBankInFile = mStartupBank;
    ini::WritePrivateProfileSection(kStartupBank, "", mIniPath.c_str());
    ini::WritePrivateProfileString(kStartupBank, "File", mStartupBank.c_str(), mIniPath.c_str());
}

void UserSettings::unsetStartupBank()
{
    mStartupBank.clear();
    mStartupBankInFile.clear();
    // With the section empty, load finds no "File" key and leaves the startup bank empty.
    ini::WritePrivateProfileSection(kStartupBank, "", mIniPath.c_str());
}
