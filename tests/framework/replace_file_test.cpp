// Crash-safe replacement of files: the target holds the old file or the whole new one.
#include "framework/replace_file.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using iplug::ReplacementFile;
using iplug::WriteAllBytes;

namespace
{

// A temporary folder per test, removed with its contents afterwards. Its entry count shows whether
// a replacement left a stray file behind.
struct Folder
{
    Folder()
    {
        char pattern[] = "/tmp/tarn-replace-XXXXXX";
        path = mkdtemp(pattern) ? pattern : "";
    }
    ~Folder() { fs::remove_all(path); }
    std::string file(const char* name) const { return path + "/" + name; }
    size_t entries() const
    {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator(path), fs::directory_iterator()));
    }
    std::string path;
};

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// A ReplacementFile destroyed without Commit must leave the old content and no temporary file. A
// committed one must keep the target's mode.
TEST(ReplacementFile, OnlyACommittedFileTakesThePlaceOfTheOld)
{
    Folder folder;
    const std::string path = folder.file("take.wav");
    std::ofstream(path) << "old";
    // An unusual mode (0640) is set so that the later check shows the commit carried the
    // permissions over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);

    {
        ReplacementFile dropped;
        ASSERT_TRUE(dropped.Open(path.c_str()));
        ASSERT_TRUE(WriteAllBytes(dropped.Fd(), "half", 4));
    } // never committed
    EXPECT_EQ(readText(path), "old");
    EXPECT_EQ(folder.entries(), 1u);

    ReplacementFile file;
    ASSERT_TRUE(file.Open(path.c_str()));
    EXPECT_EQ(readText(path), "old"); // untouched until the commit
    ASSERT_TRUE(WriteAllBytes(file.Fd(), "new take", 8));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(readText(path), "new take");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.entries(), 1u);
}

// A pipe (like a device) is written into, never renamed over: a temporary file must not take
// the place of /dev/null.
TEST(ReplacementFile, ATargetThatIsNoRegularFileIsWrittenDirectly)
{
    Folder folder;
    const std::string pipe = folder.file("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // Opening a FIFO for writing waits for a reader, so a non-blocking reader is opened first,
    // before Open.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);

    ReplacementFile file;
    ASSERT_TRUE(file.Open(pipe.c_str()));
    EXPECT_TRUE(file.Direct());
    ASSERT_TRUE(WriteAllBytes(file.Fd(), "sound", 5));
    ASSERT_TRUE(file.Commit());

    char received[8] = {};
    EXPECT_EQ(read(reader, received, sizeof(received)), 5);
    EXPECT_STREQ(received, "sound");
    close(reader);
    struct stat st;
    // lstat shows the path is still the FIFO and was not renamed over by a regular file.
    ASSERT_EQ(lstat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(folder.entries(), 1u);

    // A folder, and a path whose parent is missing, both fail to Open and leave no stray entry
    // behind.
    EXPECT_FALSE(file.Open(folder.path.c_str())); // a folder is refused
    EXPECT_FALSE(file.Open((folder.path + "/missing/x").c_str()));
    EXPECT_EQ(folder.entries(), 1u);
}
