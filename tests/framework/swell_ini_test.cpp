#include "framework/swell_ini.h"
#include "tests/support/example_ini.h"

#include <fcntl.h>
#include <ftw.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using iplug::ini::GetPrivateProfileString;
using iplug::ini::LastWriteError;
using iplug::ini::WritePrivateProfileSection;
using iplug::ini::WritePrivateProfileString;

namespace
{

const char* const kMissing = "<missing>";

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's content behind the store's back.
void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

time_t MTime(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

void SetMTime(const std::string& path, time_t seconds)
{
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::string Get(const std::string& path, const char* section, const char* key,
                size_t bufferSize = 4096)
{
    std::vector<char> buffer(bufferSize);
    const int n = GetPrivateProfileString(section, key, kMissing, buffer.data(),
                                          static_cast<int>(buffer.size()), path.c_str());
    EXPECT_EQ(static_cast<size_t>(n), std::strlen(buffer.data()));
    return buffer.data();
}

int Put(const std::string& path, const char* section, const char* key, const char* value)
{
    return WritePrivateProfileString(section, key, value, path.c_str());
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    chmod(path, 0700);
    return remove(path);
}

// Runs `body` in a child process, as the unprivileged user "nobody" when the tests run as root
// (root ignores access modes). Returns the child's exit status: 0 when `body` returned true,
// 77 when privileges could not be dropped.
int RunUnprivileged(const std::function<bool()>& body)
{
    const pid_t child = fork();
    if (child == 0)
    {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(77);
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A fresh folder under /tmp per test; the store's cache is process-wide, so every test uses
// paths of its own.
class IniStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tarn-ini-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ini = dir + "/tarn.ini";
    }

    void TearDown() override { nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const char* name : {"tarn.ini", ".tarn.ini.new"})
            if (Exists(dir + "/" + name)) names.push_back(name);
        return names;
    }

    std::string dir;
    std::string ini;
};

TEST_F(IniStore, WritesSortedSectionsAndKeysByteForByte)
{
    // Written in an order unlike the file's, with a startup bank set and then cleared.
    EXPECT_NE(Put(ini, "Startup Bank", "File", "/home/user/old.fxb"), 0);
    EXPECT_NE(Put(ini, "MIDI Global", "MIDI Thru", "true"), 0);
    EXPECT_NE(Put(ini, "Global", "Path to Program Files", "/home/user/Presets"), 0);
    EXPECT_NE(Put(ini, "MIDI Control", "CC74", "12"), 0);
    EXPECT_NE(Put(ini, "Editor", "Start In Edit Mode", "false"), 0);
    EXPECT_NE(Put(ini, "MIDI Global", "Ignore Program Change", "false"), 0);
    EXPECT_NE(Put(ini, "Editor", "Scale", "0.500000"), 0);
    EXPECT_NE(WritePrivateProfileSection("Startup Bank", "", ini.c_str()), 0);
    EXPECT_NE(Put(ini, "Startup Bank", "File", ""), 0);

    EXPECT_EQ(ReadFile(ini), kExampleSettingsFile);
    EXPECT_EQ(Listing(), std::vector<std::string>{"tarn.ini"}); // no temporary file left
}

TEST_F(IniStore, OrdersAndMatchesNamesWithoutRegardToLetterCase)
{
    Put(ini, "midi", "gamma", "3");
    Put(ini, "midi", "Beta", "2");
    Put(ini, "midi", "alpha", "1");
    Put(ini, "Editor", "Scale", "1");
    Put(ini, "EDITOR", "SCALE", "2"); // the same key: one line
    EXPECT_EQ(ReadFile(ini), "[Editor]\nScale=2\n\n[midi]\nalpha=1\nBeta=2\ngamma=3\n\n");
    EXPECT_EQ(Get(ini, "MIDI", "BETA"), "2");
    EXPECT_EQ(Get(ini, "editor", "scale"), "2");
}

// Only the 26 letters fold: the letters at both ends of the alphabet match their other case,
// the characters just outside it (which also lie 32 apart) stay distinct.
TEST_F(IniStore, FoldsLetterCaseAtTheEndsOfTheAlphabetOnly)
{
    struct Case
    {
        const char* written;
        const char* asked;
        bool same;
    };
    const Case cases[] = {
        {"A", "a", true},    {"a", "A", true},    {"Z", "z", true},    {"z", "Z", true},
        {"Az", "aZ", true},  {"k@", "k`", false}, {"k`", "k@", false}, {"k[", "k{", false},
        {"k{", "k[", false}, {"k^", "k~", false}, {"@A", "`a", false},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "'" << c.written << "' asked as '" << c.asked << "'");
        const std::string path = dir + "/fold" + std::to_string(n++) + ".ini";
        ASSERT_NE(Put(path, "S", c.written, "key"), 0);
        ASSERT_NE(Put(path, c.written, "k", "section"), 0);
        EXPECT_EQ(Get(path, "S", c.asked), c.same ? "key" : kMissing);
        EXPECT_EQ(Get(path, c.asked, "k"), c.same ? "section" : kMissing);
    }

    // The same folding orders what is written.
    Put(ini, "S", "zB", "1");
    Put(ini, "S", "Za", "2");
    Put(ini, "S", "Az", "3");
    Put(ini, "S", "a", "4");
    EXPECT_EQ(ReadFile(ini), "[S]\na=4\nAz=3\nZa=2\nzB=1\n\n");
}

TEST_F(IniStore, ParsesHandWrittenFiles)
{
    struct Case
    {
        const char* what;
        const char* file;
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"blanks before = are part of the key", "[MIDI Global]\nMIDI Thru = true\n", "MIDI Global",
         "MIDI Thru", kMissing},
        {"... and make another key", "[MIDI Global]\nMIDI Thru = true\n", "MIDI Global",
         "MIDI Thru ", "true"},
        {"repeated section restarts: old key gone", "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=4\n", "A", "y",
         kMissing},
        {"repeated section restarts: new key read", "[A]\nx=1\ny=2\n[B]\nz=3\n[a]\nx=4\n", "A", "x",
         "4"},
        {"repeated section leaves others", "[A]\nx=1\n[B]\nz=3\n[a]\nx=4\n", "B", "z", "3"},
        {"empty section name ends the section", "[A]\nx=1\n[]\ny=2\n[B]\n", "A", "y", kMissing},
        {"keys before [] stay", "[A]\nx=1\n[]\ny=2\n[B]\n", "A", "x", "1"},
        {"header without ] is ignored", "[A]\nx=1\n[B\ny=2\n", "A", "y", "2"},
        {"... and opens no section", "[A]\nx=1\n[B\ny=2\n", "B", "y", kMissing},
        {"... even with an =", "[A]\n[k=2\n", "A", "[k", kMissing},
        {"double quotes removed", "[Editor]\nScale=\"0.75\"\n", "Editor", "Scale", "0.75"},
        {"apostrophes removed", "[Editor]\nScale='0.75'\n", "Editor", "Scale", "0.75"},
        {"unlike quotes kept", "[E]\nk=\"0.75'\n", "E", "k", "\"0.75'"},
        {"a lone quote kept", "[E]\nk=\"\n", "E", "k", "\""},
        {"quotes inside blanks", "[E]\nk= \t\" a \"\t \n", "E", "k", " a "},
        {"blanks, tabs and CR trimmed", " \t[A]  \r\n\t key=v \t\r\n", "A", "key", "v"},
        {"text after ] ignored", "[A] more\nk=v\n", "A", "k", "v"},
        {"value holds further =", "[A]\nk=a=b\n", "A", "k", "a=b"},
        {"empty key ignored", "[A]\n=v\n", "A", "", kMissing},
        {"empty value", "[A]\nk=\n", "A", "k", ""},
        {"no comment syntax: # key", "[A]\n#k=1\n", "A", "#k", "1"},
        {"no comment syntax: ; key", "[A]\n; k=1\n", "A", "; k", "1"},
        {"key lines before the first header ignored", "k=1\n[A]\n", "A", "k", kMissing},
        {"last line without line feed", "[A]\nk=v", "A", "k", "v"},
        {"names match in any case", "[eDiToR]\nsCaLe=2\n", "EDITOR", "scale", "2"},
        {"CRLF file", "[A]\r\nk=v\r\n", "A", "k", "v"},
        {"missing section", "[A]\nk=v\n", "B", "k", kMissing},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string path = dir + "/case" + std::to_string(n++) + ".ini";
        WriteFile(path, c.file);
        EXPECT_EQ(Get(path, c.section, c.key), c.expected) << c.what;
    }
}

TEST_F(IniStore, StopsReadingAfterTooManyHeaderlessBytes)
{
    // Lines before the first header, `bytes` long in total (line feeds included), some of
    // them with an '=' (ignored there anyway).
    auto filler = [](size_t bytes)
    {
        std::string text;
        while (text.size() < bytes)
        {
            std::string line = "k=" + std::string(1000, 'x');
            line.resize(std::min<size_t>(1000, bytes - text.size()) - 1);
            text += line + "\n";
        }
        return text;
    };
    const size_t limit = iplug::ini::kHeaderlessByteLimit;
    const std::string tail = "[S]\nk=v\n";
    struct Case
    {
        const char* what;
        std::string file;
        const char* expected;
    };
    ASSERT_EQ(filler(limit).size(), limit);
    const Case cases[] = {
        {"exactly at the limit: read", filler(limit) + tail, "v"},
        {"one byte over: ignored", filler(limit + 1) + tail, kMissing},
        {"one long line over the limit", std::string(limit + 1, 'x') + "\n" + tail, kMissing},
        {"blank lines count too", std::string(limit + 1, '\n') + tail, kMissing},
        {"far over the limit", filler(4 * limit) + tail + "[T]\nk=w\n", kMissing},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        const std::string path = dir + "/guard" + std::to_string(n++) + ".ini";
        WriteFile(path, c.file);
        EXPECT_EQ(Get(path, "S", "k"), c.expected) << c.what;
    }

    // After the first header, lines of any length are read whole.
    const std::string big(3 * limit, 'v');
    WriteFile(ini, "[S]\nk=" + big + "\n");
    EXPECT_EQ(Get(ini, "S", "k", big.size() + 1), big);
}

TEST_F(IniStore, CutsValuesAndDefaultsToTheBuffer)
{
    WriteFile(ini, "[S]\nk=abcdef\n");
    struct Case
    {
        const char* key;
        const char* defaultValue;
        int size;
        const char* expected;
        int returned;
    };
    const Case cases[] = {
        {"k", "x", 7, "abcdef", 6},
        {"k", "x", 6, "abcde", 5},
        {"k", "x", 1, "", 0},
        {"none", "defgh", 3, "de", 2},
        {"none", "defgh", 9, "defgh", 5},
        {"none", nullptr, 9, "", 0},
    };
    for (const Case& c : cases)
    {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(GetPrivateProfileString("S", c.key, c.defaultValue, buffer, c.size, ini.c_str()),
                  c.returned)
            << c.key << " " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.key << " " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    char untouched[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(GetPrivateProfileString("S", "k", "x", untouched, 0, ini.c_str()), 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(IniStore, LeavesTheFileUntouchedWhenNothingChanges)
{
    ASSERT_NE(Put(ini, "MIDI Global", "MIDI Thru", "true"), 0);
    ASSERT_NE(Put(ini, "Startup Bank", "File", ""), 0);
    const std::string before = ReadFile(ini);
    const time_t past = time(nullptr) - 1000;
    SetMTime(ini, past);

    EXPECT_NE(Put(ini, "MIDI Global", "MIDI Thru", "true"), 0);
    EXPECT_NE(Put(ini, "midi global", "midi thru", "true"), 0);
    EXPECT_NE(Put(ini, "MIDI Global", "Absent", nullptr), 0); // deleting what is not there
    EXPECT_NE(WritePrivateProfileSection("Not There", "", ini.c_str()), 0);
    EXPECT_EQ(MTime(ini), past);
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(Get(ini, "Not There", "k"), kMissing);

    // A value differing only in letter case is another value.
    EXPECT_NE(Put(ini, "MIDI Global", "MIDI Thru", "True"), 0);
    EXPECT_NE(MTime(ini), past);
    EXPECT_EQ(Get(ini, "MIDI Global", "MIDI Thru"), "True");

    // An existing section emptied by an empty list is rewritten even when already empty.
    ASSERT_NE(WritePrivateProfileSection("Startup Bank", "", ini.c_str()), 0);
    SetMTime(ini, past);
    EXPECT_NE(WritePrivateProfileSection("Startup Bank", "", ini.c_str()), 0);
    EXPECT_NE(MTime(ini), past);
}

TEST_F(IniStore, DeletesKeysAndReplacesSections)
{
    Put(ini, "A", "x", "1");
    Put(ini, "A", "y", "2");
    Put(ini, "B", "z", "3");
    EXPECT_NE(Put(ini, "A", "x", nullptr), 0);
    EXPECT_NE(Put(ini, "a", "Y", nullptr), 0);
    EXPECT_EQ(ReadFile(ini), "[A]\n\n[B]\nz=3\n\n"); // an emptied section keeps its header

    EXPECT_NE(WritePrivateProfileSection("C", "k=1\0J=2\0\0", ini.c_str()), 0);
    EXPECT_NE(WritePrivateProfileSection("B", "no equals\0=x\0q=1\0q=2\0\0", ini.c_str()), 0);
    EXPECT_EQ(ReadFile(ini), "[A]\n\n[B]\nq=2\n\n[C]\nJ=2\nk=1\n\n");

    // The store re-reads what it wrote exactly like a hand-written file.
    WriteFile(ini, ReadFile(ini) + " "); // different size: parsed again
    EXPECT_EQ(Get(ini, "b", "Q"), "2");
    EXPECT_EQ(Get(ini, "B", "z"), kMissing);
}

TEST_F(IniStore, RefusesNamesAndValuesThatWouldNotReadBack)
{
    ASSERT_NE(Put(ini, "S", "k", "v"), 0);
    const std::string before = ReadFile(ini);
    struct Case
    {
        const char* section;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {nullptr, "k", "v"}, {"", "k", "v"},   {"S]x", "k", "v"},  {"S\n[T", "k", "v"},
        {"S", nullptr, "v"}, {"S", "", "v"},   {"S", "k=j", "v"},  {"S", " k", "v"},
        {"S", "\tk", "v"},   {"S", "[k", "v"}, {"S", "k\nj", "v"}, {"S", "k", "v\n[T]\nj=w"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Put(ini, c.section, c.key, c.value), 0)
            << (c.section ? c.section : "null") << " / " << (c.key ? c.key : "null");
    }
    EXPECT_EQ(WritePrivateProfileSection("S", "a=1\0k\nj=2\0\0", ini.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileSection("S", "a=1\0j=2\n\0\0", ini.c_str()), 0);
    EXPECT_EQ(WritePrivateProfileSection("S]", "", ini.c_str()), 0);
    EXPECT_EQ(Put("", "S", "k", "v"), 0);
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(Get(ini, "S", "k"), "v");
    EXPECT_EQ(Get(ini, "S", "a"), kMissing);
}

TEST_F(IniStore, SharesParsedFilesAndReadsAgainWhatChangedBehindItsBack)
{
    // One instance writes, another one reads.
    ASSERT_NE(Put(ini, "S", "k", "one"), 0);
    EXPECT_EQ(Get(ini, "S", "k"), "one");
    const time_t written = MTime(ini);

    // Same size and time: served from the cache, the file is not parsed again.
    WriteFile(ini, "[S]\nk=two\n\n");
    SetMTime(ini, written);
    EXPECT_EQ(Get(ini, "S", "k"), "one");

    // Another size: read again.
    WriteFile(ini, "[S]\nk=three\n\n");
    SetMTime(ini, written);
    EXPECT_EQ(Get(ini, "S", "k"), "three");

    // Same size, another time: read again.
    WriteFile(ini, "[S]\nk=four!\n\n");
    SetMTime(ini, written - 100);
    EXPECT_EQ(Get(ini, "S", "k"), "four!");

    // A write builds on the file as it is now.
    ASSERT_NE(Put(ini, "S", "j", "x"), 0);
    EXPECT_EQ(ReadFile(ini), "[S]\nj=x\nk=four!\n\n");

    // Another process's write replaces the file (a new one renamed in): within the same second
    // and at the same size it is still read again, so its change is neither missed nor
    // overwritten by this process's next write.
    const time_t now = MTime(ini);
    const std::string replacement = ini + ".other";
    WriteFile(replacement, "[S]\nj=y\nk=four!\n\n");
    SetMTime(replacement, now);
    ASSERT_EQ(std::rename(replacement.c_str(), ini.c_str()), 0);
    EXPECT_EQ(Get(ini, "S", "j"), "y");
}

TEST_F(IniStore, ReplacesTheLeastRecentlyUsedOfItsFiles)
{
    const int files = iplug::ini::kMaxCachedFiles + 1;
    auto path = [&](int i) { return dir + "/f" + std::to_string(i) + ".ini"; };
    for (int i = 0; i < files; ++i)
        WriteFile(path(i), "[S]\nk=old\n");
    for (int i = 0; i < files - 1; ++i)
        ASSERT_EQ(Get(path(i), "S", "k"), "old");
    ASSERT_EQ(Get(path(0), "S", "k"), "old"); // f1 is now the least recently used

    // Change f0, f1 and f2 unnoticeably (same size and time): only a re-read sees it.
    for (int i = 0; i < 3; ++i)
    {
        const time_t t = MTime(path(i));
        WriteFile(path(i), "[S]\nk=new\n");
        SetMTime(path(i), t);
    }
    EXPECT_EQ(Get(path(files - 1), "S", "k"), "old"); // the 33rd file takes f1's place
    EXPECT_EQ(Get(path(0), "S", "k"), "old");
    EXPECT_EQ(Get(path(2), "S", "k"), "old");
    EXPECT_EQ(Get(path(1), "S", "k"), "new");
}

TEST_F(IniStore, KeepsFilesWhosePathsDifferOnlyInLetterCaseApart)
{
    const std::string lower = dir + "/settings.ini";
    const std::string upper = dir + "/SETTINGS.ini";
    WriteFile(lower, "[S]\na=1\n");
    WriteFile(upper, "[S]\nb=2\n"); // same size
    SetMTime(lower, 1000000000);
    SetMTime(upper, 1000000000);

    EXPECT_EQ(Get(lower, "S", "a"), "1");
    EXPECT_EQ(Get(upper, "S", "b"), "2");
    EXPECT_EQ(Get(upper, "S", "a"), kMissing);
    ASSERT_NE(Put(upper, "S", "c", "3"), 0);
    EXPECT_EQ(ReadFile(upper), "[S]\nb=2\nc=3\n\n");
    EXPECT_EQ(ReadFile(lower), "[S]\na=1\n");
    EXPECT_EQ(Get(lower, "S", "a"), "1");
}

TEST_F(IniStore, KeepsValuesInMemoryWhenTheFolderIsMissing)
{
    WriteFile(dir + "/plain", "not a folder");
    for (const std::string& path : {dir + "/missing/tarn.ini", dir + "/plain/tarn.ini"})
    {
        EXPECT_EQ(Put(path, "S", "k", "1"), 0) << path;
        EXPECT_EQ(WritePrivateProfileSection("T", "j=2\0\0", path.c_str()), 0) << path;
        EXPECT_EQ(Get(path, "S", "k"), "1") << path;
        EXPECT_EQ(Get(path, "T", "j"), "2") << path;
        EXPECT_EQ(Put(path, "S", "k", "1"), 0) << "still not on disk";
        EXPECT_FALSE(LastWriteError().empty());
    }
    EXPECT_FALSE(Exists(dir + "/missing"));
    EXPECT_EQ(ReadFile(dir + "/plain"), "not a folder");
}

TEST_F(IniStore, KeepsValuesInMemoryWhenTheFileCannotBeWritten)
{
    // A read-only folder, and a file the user cannot read in a writable folder: neither is
    // replaced, and the new value stays available.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    const std::string readOnly = dir + "/ro";
    const std::string open = dir + "/open";
    ASSERT_EQ(mkdir(readOnly.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(open.c_str(), 0777), 0);
    ASSERT_EQ(chmod(open.c_str(), 0777), 0);
    const std::string inReadOnly = readOnly + "/tarn.ini";
    const std::string unreadable = open + "/tarn.ini";
    WriteFile(inReadOnly, "[S]\nk=old\n");
    WriteFile(unreadable, "[S]\nk=secret\nother=keep\n");
    ASSERT_EQ(chmod(inReadOnly.c_str(), 0644), 0);
    ASSERT_EQ(chmod(readOnly.c_str(), 0555), 0);
    ASSERT_EQ(chmod(unreadable.c_str(), 0600), 0);
    if (geteuid() != 0)
    {
        ASSERT_EQ(chmod(unreadable.c_str(), 0), 0);
    }

    const int status = RunUnprivileged(
        [&]
        {
            return Get(inReadOnly, "S", "k") == "old" && Put(inReadOnly, "S", "k", "new") == 0 &&
                   Get(inReadOnly, "S", "k") == "new" && ReadFile(inReadOnly) == "[S]\nk=old\n" &&
                   Get(unreadable, "S", "k") == kMissing && Put(unreadable, "S", "k", "new") == 0 &&
                   Get(unreadable, "S", "k") == "new";
        });
    if (status == 77) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(inReadOnly), "[S]\nk=old\n");
    chmod(unreadable.c_str(), 0600);
    EXPECT_EQ(ReadFile(unreadable), "[S]\nk=secret\nother=keep\n");
}

TEST_F(IniStore, DoesNotReplaceTheFileWhenWritingFails)
{
    ASSERT_NE(Put(ini, "S", "k", "short"), 0);
    const std::string before = ReadFile(ini);
    const std::string longValue(4096, 'v');
    const pid_t child = fork();
    if (child == 0)
    {
        // Files may not grow past 64 bytes: the temporary file cannot be written whole.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = Put(ini, "S", "k", longValue.c_str()) == 0 &&
                        Get(ini, "S", "k", longValue.size() + 1) == longValue;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(ini), before);
    EXPECT_EQ(Listing(), std::vector<std::string>{"tarn.ini"});
}

TEST_F(IniStore, ReplacesAStaleTemporaryFileAndGivesUpWhenItCannotBeMade)
{
    const std::string temporary = dir + "/.tarn.ini.new";
    WriteFile(temporary, std::string(10000, 'x')); // left by a crash
    ASSERT_NE(Put(ini, "S", "k", "v"), 0);
    EXPECT_EQ(ReadFile(ini), "[S]\nk=v\n\n");
    EXPECT_FALSE(Exists(temporary));

    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0);
    EXPECT_EQ(Put(ini, "S", "k", "w"), 0);
    EXPECT_EQ(ReadFile(ini), "[S]\nk=v\n\n");
    EXPECT_EQ(Get(ini, "S", "k"), "w");
}

// A value kept in memory after a failed write is not on disk: writing it again writes it, with
// every other change that failed meanwhile.
TEST_F(IniStore, WritesAgainWhatCouldNotBeWritten)
{
    ASSERT_NE(Put(ini, "S", "k", "old"), 0);
    const std::string temporary = dir + "/.tarn.ini.new";
    ASSERT_EQ(mkdir(temporary.c_str(), 0755), 0); // the temporary file cannot be made
    EXPECT_EQ(Put(ini, "S", "k", "new"), 0);
    EXPECT_NE(LastWriteError().find("temporary settings file"), std::string::npos)
        << LastWriteError();
    EXPECT_EQ(Put(ini, "T", "j", "1"), 0);
    EXPECT_EQ(Put(ini, "S", "k", "new"), 0) << "the file still holds the old value";
    EXPECT_EQ(ReadFile(ini), "[S]\nk=old\n\n");

    ASSERT_EQ(rmdir(temporary.c_str()), 0);
    EXPECT_NE(Put(ini, "S", "k", "new"), 0);
    EXPECT_EQ(LastWriteError(), "");
    EXPECT_EQ(ReadFile(ini), "[S]\nk=new\n\n[T]\nj=1\n\n");
    // Once on disk, the same value leaves the file alone again.
    SetMTime(ini, 1000000000);
    EXPECT_NE(Put(ini, "S", "k", "new"), 0);
    EXPECT_EQ(MTime(ini), 1000000000);
}

// Writers take turns on a lock file of their own, opened for writing (a folder opened for
// reading cannot be locked exclusively on network file systems); where no lock can be had,
// nothing is written and the write says why.
TEST_F(IniStore, WritersTakeTurnsOnALockFileAndSayWhenThereIsNone)
{
    ASSERT_NE(Put(ini, "S", "k", "1"), 0);
    const std::string lockFile = dir + "/.tarn.ini.lock";
    const int held = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0); // another writer at work
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) _exit(Put(ini, "S", "k", "2") != 0 ? 0 : 1);
    usleep(300000);
    EXPECT_EQ(waitpid(writer, nullptr, WNOHANG), 0) << "the writer did not wait for its turn";
    EXPECT_EQ(ReadFile(ini), "[S]\nk=1\n\n");
    ASSERT_EQ(flock(held, LOCK_UN), 0);
    close(held);
    int status = -1;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Get(ini, "S", "k"), "2");

    // A lock file that cannot be opened for writing: no lock, no write, and the reason.
    ASSERT_EQ(unlink(lockFile.c_str()), 0);
    ASSERT_EQ(mkdir(lockFile.c_str(), 0755), 0);
    EXPECT_EQ(Put(ini, "S", "k", "3"), 0);
    EXPECT_NE(LastWriteError().find("lock file"), std::string::npos) << LastWriteError();
    EXPECT_EQ(ReadFile(ini), "[S]\nk=2\n\n");
    EXPECT_EQ(Get(ini, "S", "k"), "3"); // kept in memory
}

TEST_F(IniStore, SurvivesGarbageVanishingFilesAndPathsThatAreNoFiles)
{
    // Binary garbage, with every byte value and plenty of brackets and equals signs.
    std::string garbage;
    unsigned state = 12345;
    for (int i = 0; i < 200000; ++i)
    {
        state = state * 1103515245u + 12345u;
        const char pick[] = {'[', ']', '=', '\n', '\r', '\0', ' '};
        garbage += (state >> 16) % 4 == 0 ? pick[(state >> 8) % 7] : static_cast<char>(state >> 24);
    }
    WriteFile(ini, "[S]\n" + garbage);
    EXPECT_EQ(Get(ini, "S", "missing key"), kMissing);
    ASSERT_NE(Put(ini, "S", "k", "v"), 0);
    EXPECT_EQ(Get(ini, "S", "k"), "v");
    WriteFile(ini, ReadFile(ini) + "\n"); // parse what the store wrote from the garbage
    EXPECT_EQ(Get(ini, "S", "k"), "v");

    // The file vanishes between calls: its values go with it.
    ASSERT_EQ(unlink(ini.c_str()), 0);
    EXPECT_EQ(Get(ini, "S", "k"), kMissing);
    ASSERT_NE(Put(ini, "S", "j", "2"), 0);
    EXPECT_EQ(ReadFile(ini), "[S]\nj=2\n\n");

    // A folder where the file should be is neither read nor replaced.
    const std::string folder = dir + "/folder.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    EXPECT_EQ(Get(folder, "S", "k"), kMissing);
    EXPECT_EQ(Put(folder, "S", "k", "v"), 0);
    EXPECT_EQ(Get(folder, "S", "k"), "v");
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
}

// Values of many lengths, each recognisable as whole from its own content.
std::string LongValue(int writer, int i)
{
    const std::string tag = std::to_string(writer) + ":" + std::to_string(i);
    return tag + "|" + std::string(1000 + (i * 997) % 7000, static_cast<char>('a' + i % 26)) + "|" +
           tag;
}

bool IsWholeValue(int writer, const std::string& value)
{
    const size_t colon = value.find(':');
    if (colon == std::string::npos || value.substr(0, colon) != std::to_string(writer))
        return false;
    const int i = std::atoi(value.c_str() + colon + 1);
    return value == LongValue(writer, i);
}

TEST_F(IniStore, ProcessesWritingWhileAnotherReadsNeverShowATornFile)
{
    constexpr int kWriters = 3;
    constexpr int kWrites = 150;
    const char* keys[kWriters] = {"Long0", "Long1", "Long2"};
    ASSERT_NE(Put(ini, "Other", "Kept", "yes"), 0);

    pid_t writers[kWriters];
    for (int w = 0; w < kWriters; ++w)
    {
        writers[w] = fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] == 0)
        {
            const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            bool ok = true;
            for (int i = 0; i < kWrites && std::chrono::steady_clock::now() < stop; ++i)
                ok = Put(ini, "Data", keys[w], LongValue(w, i).c_str()) != 0 && ok;
            _exit(ok ? 0 : 1);
        }
    }

    int reads = 0;
    std::set<std::string> seen[kWriters];
    int running = kWriters;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running > 0 && std::chrono::steady_clock::now() < deadline)
    {
        for (int w = 0; w < kWriters; ++w)
        {
            const std::string value = Get(ini, "Data", keys[w], 16384);
            if (value == kMissing)
            {
                EXPECT_TRUE(seen[w].empty()) << "a key vanished after read " << reads;
                continue;
            }
            EXPECT_TRUE(IsWholeValue(w, value)) << "torn value of " << value.size() << " bytes";
            seen[w].insert(value);
        }
        EXPECT_EQ(Get(ini, "Other", "Kept"), "yes");
        ++reads;
        for (pid_t& pid : writers)
        {
            int status = 0;
            if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid)
            {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                pid = 0;
                --running;
            }
        }
        if (::testing::Test::HasFailure()) break;
    }
    for (pid_t pid : writers)
    {
        if (pid > 0)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    EXPECT_EQ(running, 0) << "writers did not finish in time";
    EXPECT_GT(reads, 10);
    EXPECT_GT(seen[0].size() + seen[1].size(), 2u) << "the reads never overlapped the writes";
    // Every writer got its turn each time and built on the others' writes: nothing was lost.
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(Get(ini, "Data", keys[w], 16384), LongValue(w, kWrites - 1)) << keys[w];
    EXPECT_EQ(Listing(), std::vector<std::string>{"tarn.ini"});
}

TEST(IniSettingsFolder, FollowsTheHomeFolder)
{
    const struct
    {
        const char* home;
        const char* folder;
    } cases[] = {
        {"/home/user", "/home/user/.config/KettleToneMusic"},
        {"/home/user//", "/home/user/.config/KettleToneMusic"},
        {"/", "/.config/KettleToneMusic"},
        {"", "/.config/KettleToneMusic"},
        {nullptr, "/.config/KettleToneMusic"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(iplug::ini::SettingsFolderForHome(c.home), c.folder)
            << (c.home ? c.home : "null");
}

TEST_F(IniStore, CreatesTheSettingsFolderAndItsParentOnly)
{
    const mode_t savedMask = umask(0);
    const std::string folder = iplug::ini::SettingsFolderForHome(dir.c_str());
    EXPECT_TRUE(iplug::ini::CreateSettingsFolder(folder));
    EXPECT_TRUE(iplug::ini::CreateSettingsFolder(folder)); // already there
    struct stat st;
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0774u);
    ASSERT_EQ(stat((dir + "/.config").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // The home folder itself is never made.
    const std::string missingHome = dir + "/nobody-home";
    EXPECT_FALSE(
        iplug::ini::CreateSettingsFolder(iplug::ini::SettingsFolderForHome(missingHome.c_str())));
    EXPECT_FALSE(Exists(missingHome));
    umask(savedMask);
}

} // namespace
