/*
 * Tests the settings file tarn.ini: it is created on construction, written whole or key by key by
 * saveConfig, and read by UserSettings::load, which clamps out-of-range values and passes over
 * unreadable ones. The tests also cover setters that write at once, several instances sharing one
 * file, and folders that cannot be written or do not exist. SettingsFolder gives each test its own
 * folder under testSettingsFolder, builds instruments that use it, and reads or writes the file
 * byte for byte. Its destructor restores the owner's permissions before removing the folder, so a
 * test that made it read-only still cleans up.
 */
#include "framework/swell_ini.h"
#include "instrument/filecommand.h"
#include "instrument/usersettings.h"
#include "tests/support/example_ini.h"
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// A settings folder of the test's own, removed afterwards.
struct SettingsFolder
{
    // Removing first means leftovers from an earlier run cannot change what the test reads.
    explicit SettingsFolder(const char* name) : path(fs::path(testSettingsFolder()) / name)
    {
        fs::remove_all(path);
    }
    ~SettingsFolder()
    {
        std::error_code ignored;
        // The read-only test strips write permission, and remove_all could not empty the folder
        // without it. The error_code overloads keep the destructor from throwing when the folder
        // is already gone.
        fs::permissions(path, fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }

    std::unique_ptr<TARN> instrument() const
    {
        iplug::InstanceInfo info = testInstanceInfo();
        // With settingsFolder set to this path, the instrument reads and writes this folder's
        // tarn.ini.
        info.settingsFolder = path.string();
        return std::make_unique<TARN>(info);
    }

    std::string ini() const { return (path / "tarn.ini").string(); }

    std::string read() const
    {
        // Binary mode keeps the comparison exact, with no line-ending translation.
        std::ifstream in(ini(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The temporary stream truncates the file and closes at the end of the statement, so the next
    // load sees the whole text.
    void write(const std::string& text) const { std::ofstream(ini(), std::ios::binary) << text; }

    fs::path path;
};

} // namespace

TEST(Settings, ConstructionCreatesTheFolderAndAnEmptyFile)
{
    SettingsFolder folder("fresh");
    auto plug = folder.instrument();
    EXPECT_TRUE(fs::is_directory(folder.path));
    EXPECT_TRUE(fs::exists(folder.ini()));
    EXPECT_EQ(folder.read(), "");
    // With no settings, the program folder falls back to HOME, or to an empty string when HOME is
    // unset.
    EXPECT_EQ(plug->programFolder(), std::getenv("HOME") ? std::getenv("HOME") : "");
    const auto mode = fs::status(folder.path).permissions();
    // 0774 less the umask: others may read, never write or enter.
    EXPECT_EQ(mode & (fs::perms::others_write | fs::perms::others_exec), fs::perms::none);
}

TEST(Settings, SaveConfigurationWritesTheExampleFile)
{
    SettingsFolder folder("example");
    auto plug = folder.instrument();
    // Each setter below fills a value that appears in the example file.
    plug->startInEditMode(false);
    WDL_String presets("/home/user/Presets");
    plug->storeProgramPath(&presets);
    plug->setMidiThru(true);
    plug->setMappedParam(74, 12);
    plug->setEditorScale(0.5f);
    plug->saveConfig(File::kSaveAll);
    // The example, and the expression settings at their defaults in the same section.
    std::string expected = kExampleSettingsFile;
    const std::string thru = "MIDI Thru=true\n";
    // The expected text is the example with the three expression keys, at their defaults, inserted
    // right after the MIDI Thru line.
    expected.insert(expected.find(thru) + thru.size(),
                    "Pitch Bend Range=2\nPressure to Brightness=50\nPressure to Level=0\n");
    EXPECT_EQ(folder.read(), expected);

    // Only the selected keys; the startup bank always.
    const struct
    {
        int command;
        const char* midiGlobal;
    } selected[] = {
        {File::kMidiThru, "MIDI Thru=false\n"},
        {File::kPitchBendRange, "Pitch Bend Range=2\n"},
        {File::kPressureToBrightness, "Pressure to Brightness=50\n"},
        {File::kPressureToLevel, "Pressure to Level=0\n"},
    };
    for (const auto& c : selected)
    {
        // The same folder name each round: the previous round's folder is removed when it goes out
        // of scope, so every save starts without a file.
        SettingsFolder other("selected");
        auto second = other.instrument();
        second->saveConfig(c.command);
        EXPECT_EQ(other.read(), std::string("[MIDI Global]\n") + c.midiGlobal +
                                    "\n[Startup Bank]\nFile=\n\n");
    }
}

// The values first make a round trip through a saved file. Then hand-written files check clamping:
// range 40 becomes 12; brightness -5 becomes 0 and level 250 becomes 1.0, so levels are read as
// percent. Unreadable values keep the defaults (range 2, brightness 0.5), and "33abc" reads its
// leading 33.
TEST(Settings, ExpressionSettingsSurviveARestartAndOddValuesAreKeptInRange)
{
    SettingsFolder folder("expression");
    {
        auto plug = folder.instrument();
        plug->setPitchBendRange(7);
        plug->setPressureToBrightness(0.25);
        plug->setPressureToLevel(1.0);
        plug->saveConfig(File::kSaveAll);
    }
    auto restarted = folder.instrument();
    EXPECT_EQ(restarted->pitchBendRange(), 7);
    EXPECT_DOUBLE_EQ(restarted->pressureToBrightness(), 0.25);
    EXPECT_DOUBLE_EQ(restarted->pressureToLevel(), 1.0);

    UserSettings settings;
    MidiLearn midi;
    settings.locate(folder.path.string());
    const struct
    {
        const char* file;
        int range;
        double brightness, level;
    } cases[] = {
        {"Pitch Bend Range=40\nPressure to Brightness=-5\nPressure to Level=250\n", 12, 0.0, 1.0},
        {"Pitch Bend Range=x\nPressure to Brightness=\nPressure to Level=33abc\n", 2, 0.5, 0.33},
        {"Pitch Bend Range=0\n", 0, 0.5, 0.0},
    };
    for (const auto& c : cases)
    {
        // A fresh MidiLearn for each case, so a key that is absent or unreadable shows its
        // default, not the previous case's value.
        MidiLearn fresh;
        folder.write(std::string("[MIDI Global]\n") + c.file);
        settings.load(fresh);
        EXPECT_EQ(fresh.pitchBendRange(), c.range) << c.file;
        EXPECT_DOUBLE_EQ(fresh.pressureToBrightness(), c.brightness) << c.file;
        EXPECT_DOUBLE_EQ(fresh.pressureToLevel(), c.level) << c.file;
    }
}

// The settings part alone, with the MIDI settings it fills.
TEST(Settings, LoadReadsEveryRule)
{
    SettingsFolder folder("rules");
    UserSettings settings;
    MidiLearn midi;
    // locate returns false when it had to create the file.
    EXPECT_FALSE(settings.locate(folder.path.string())); // creates an empty file
    EXPECT_EQ(folder.read(), "");
    midi.setMidiThru(true);
    folder.write("[Editor]\n"
                 "Scale=\"0.75\"\n"
                 "Start In Edit Mode=TRUE\n"
                 "[MIDI Global]\n"
                 "MIDI Thru =true\n" // a key with a trailing blank: not "MIDI Thru"
                 "Ignore Program Change=yes\n"
                 "[MIDI Control]\n"
                 "CC7=0\n"
                 "CC8=x\n"
                 "CC9=12abc\n"
                 "CC10=-3\n"
                 "CC12=4294967308\n" // 2^32 + 12: no int, so no parameter 12 either
                 "CC13=-2147483649\n"
                 "CC14=2147483647\n"
                 "[Global]\n"
                 "Path to Program Files=/music/programs\n"
                 "[Startup Bank]\n"
                 "File=/music/startup.fxb\n");
    // Load clears mappings that have no key in the file, so this mapping for controller 11 does
    // not survive.
    midi.setMappedParam(11, 4); // no key for 11: cleared
    UserSettings::Loaded loaded = settings.load(midi);
    EXPECT_TRUE(loaded.fileExisted);
    EXPECT_TRUE(loaded.scaleRead);
    EXPECT_FLOAT_EQ(settings.editorScale(), 0.75f);
    // "TRUE" does not count as true, and "yes" for Ignore Program Change reads as false; only the
    // lowercase "true" sets a flag.
    EXPECT_FALSE(settings.startInEditMode());
    EXPECT_TRUE(midi.midiThru()); // unchanged
    EXPECT_FALSE(midi.ignoreProgramChange());
    EXPECT_EQ(midi.mappedParam(7), 0);
    // "x" maps to nothing, "12abc" reads its leading 12, and a value below the int range (CC13) is
    // rejected like the one above it.
    EXPECT_EQ(midi.mappedParam(8), -1);
    EXPECT_EQ(midi.mappedParam(9), 12);
    EXPECT_EQ(midi.mappedParam(10), -3); // stored, though no parameter answers to it
    EXPECT_EQ(midi.mappedParam(11), -1);
    EXPECT_EQ(midi.mappedParam(12), -1);
    EXPECT_EQ(midi.mappedParam(13), -1);
    EXPECT_EQ(midi.mappedParam(14), 2147483647);
    EXPECT_EQ(settings.programFolder(), "/music/programs");
    EXPECT_EQ(settings.startupBank(), "/music/startup.fxb");

    // This file has no Startup Bank section, so the bank path loaded before is cleared.
    folder.write("[Editor]\nScale=abc\nStart In Edit Mode=true\n");
    loaded = settings.load(midi);
    EXPECT_FALSE(loaded.scaleRead);
    EXPECT_FLOAT_EQ(settings.editorScale(), 0.75f); // not a number: unchanged
    EXPECT_TRUE(settings.startInEditMode());
    EXPECT_EQ(settings.startupBank(), "");
    // A scale of 0 is rejected like text: scaleRead is false and the scale stays 0.75.
    folder.write("[Editor]\nScale=0\nStart In Edit Mode=\n");
    EXPECT_FALSE(settings.load(midi).scaleRead);
    EXPECT_FLOAT_EQ(settings.editorScale(), 0.75f);
    EXPECT_TRUE(settings.startInEditMode()); // empty: unchanged

    fs::remove(folder.ini());
    EXPECT_FALSE(settings.load(midi).fileExisted);
}

TEST(Settings, MembersWriteAtOnceAndTheSameValueLeavesTheFileAlone)
{
    SettingsFolder folder("members");
    auto plug = folder.instrument();
    plug->setStartupFxb("/banks/live.fxb");
    plug->startInEditMode(true);
    EXPECT_EQ(folder.read(), "[Editor]\nStart In Edit Mode=true\n\n"
                             "[Startup Bank]\nFile=/banks/live.fxb\n\n");

    // Moving the modification time back an hour makes any rewrite show as a changed time.
    const auto before = fs::last_write_time(folder.ini()) - std::chrono::hours(1);
    fs::last_write_time(folder.ini(), before);
    plug->startInEditMode(true);
    EXPECT_EQ(fs::last_write_time(folder.ini()), before);

    plug->unsetStartupFxb();
    // Unsetting leaves the section header but drops its File key.
    EXPECT_EQ(folder.read(), "[Editor]\nStart In Edit Mode=true\n\n[Startup Bank]\n\n");
    EXPECT_EQ(plug->startupBank(), "");
}

// A startup bank that could not be read at start (a drive not mounted yet) keeps its place in
// the file through later saves until the user chooses another; a program folder longer than
// the short keys' buffer is read back whole.
TEST(Settings, AnUnreadStartupBankAndALongProgramFolderAreKept)
{
    SettingsFolder folder("kept");
    // The path is longer than the buffer used for the short keys, so it must be read at full
    // length.
    const std::string programs = "/music/" + std::string(100, 'p') + "/programs";
    fs::create_directories(folder.path);
    folder.write("[Global]\nPath to Program Files=" + programs +
                 "\n[Startup Bank]\nFile=/mnt/usb/live.fxb\n");
    // Construction reads the file, but the bank at that path cannot be read, so this instance
    // starts without one.
    auto plug = folder.instrument();
    EXPECT_EQ(plug->programFolder(), programs);
    EXPECT_EQ(plug->startupBank(), ""); // this instance plays without it
    // Both a selected-key save and a full save must leave the unread bank's File line in place.
    for (int command : {File::kMidiThru, File::kSaveAll})
    {
        EXPECT_TRUE(plug->saveConfig(command));
        EXPECT_NE(folder.read().find("[Startup Bank]\nFile=/mnt/usb/live.fxb\n"), std::string::npos)
            << command << "\n"
            << folder.read();
    }
    // Choosing another bank replaces the kept path, and unsetting then saving writes an empty File
    // key.
    plug->setStartupFxb("/banks/other.fxb");
    plug->saveConfig(File::kSaveAll);
    EXPECT_NE(folder.read().find("File=/banks/other.fxb\n"), std::string::npos);
    plug->unsetStartupFxb();
    plug->saveConfig(File::kSaveAll);
    EXPECT_NE(folder.read().find("[Startup Bank]\nFile=\n"), std::string::npos);
}

TEST(Settings, TwoInstancesShareTheFileAndANewInstanceReadsIt)
{
    SettingsFolder folder("shared");
    auto first = folder.instrument();
    auto second = folder.instrument();
    first->setMappedParam(21, kChorusLevel);
    first->saveConfig(File::kSaveAll);
    // The second instance keeps its in-memory mappings until loadConfig reads the file; a new
    // instance reads it at construction.
    EXPECT_EQ(second->getMappedParam(21), -1); // until it reloads
    second->loadConfig();
    EXPECT_EQ(second->getMappedParam(21), kChorusLevel);
    auto third = folder.instrument();
    EXPECT_EQ(third->getMappedParam(21), kChorusLevel);
}

TEST(Settings, AReadOnlyFolderKeepsValuesInMemory)
{
    // The superuser can write regardless of permissions, so the test would not exercise a
    // read-only folder.
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    SettingsFolder folder("readonly");
    auto plug = folder.instrument();
    // Leaves the owner only read and enter rights on the folder.
    fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
    plug->startInEditMode(true);
    plug->setMidiThru(true);
    plug->saveConfig(File::kSaveAll);
    EXPECT_TRUE(plug->startsInEditMode());
    EXPECT_EQ(plug->loadConfig(), 0);
    EXPECT_TRUE(plug->startsInEditMode()); // served from the store's memory
}

TEST(Settings, AMissingHomeOrFolderNeverCrashes)
{
    iplug::InstanceInfo info = testInstanceInfo();
    // A folder under /proc that cannot be created; setters, saves and loads must still return,
    // with values kept in memory.
    info.settingsFolder = "/proc/no/such/folder";
    TARN plug(info);
    plug.startInEditMode(true);
    plug.saveConfig(File::kSaveAll);
    EXPECT_TRUE(plug.startsInEditMode());
    EXPECT_EQ(plug.loadConfig(), 11);
}
