// The X11 layer's pieces that need no X server: the chooser command lines and the small run
// loop of programs without a host.

#include "framework/graphics/platform/HelperPrograms.h"
#include "framework/graphics/platform/PollRunLoop.h"
#include "framework/timer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{

using namespace iplug::igraphics;
using Command = std::vector<std::string>;

TEST(Choosers, CommandLines)
{
    struct Case
    {
        const char* what;
        std::string tool;
        bool directory;
        EFileAction action;
        std::string folder, name, ext;
        Command expected;
    };
    const Case cases[] = {
        {"zenity open",
         "/usr/bin/zenity",
         false,
         kFileOpen,
         "/home/u/banks",
         "",
         "fxb",
         {"/usr/bin/zenity", "--file-selection", "--filename=/home/u/banks/", "--file-filter=*.fxb",
          "--file-filter=*"}},
        {"zenity save",
         "/usr/bin/zenity",
         false,
         kFileSave,
         "/home/u/",
         "init.fxp",
         "fxp",
         {"/usr/bin/zenity", "--file-selection", "--save", "--confirm-overwrite",
          "--filename=/home/u/init.fxp", "--file-filter=*.fxp", "--file-filter=*"}},
        {"zenity folder",
         "/usr/bin/zenity",
         true,
         kFileOpen,
         "/home/u",
         "",
         "",
         {"/usr/bin/zenity", "--file-selection", "--directory", "--filename=/home/u/"}},
        {"kdialog open",
         "/usr/bin/kdialog",
         false,
         kFileOpen,
         "/home/u",
         "",
         "fxb",
         {"/usr/bin/kdialog", "--getopenfilename", "/home/u/", "*.fxb"}},
        {"kdialog save",
         "/usr/bin/kdialog",
         false,
         kFileSave,
         "",
         "a.fxp",
         "fxp",
         {"/usr/bin/kdialog", "--getsavefilename", "./a.fxp", "*.fxp"}},
        {"kdialog folder",
         "/usr/bin/kdialog",
         true,
         kFileOpen,
         "/home/u",
         "",
         "",
         {"/usr/bin/kdialog", "--getexistingdirectory", "/home/u/"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooserCommand(c.tool, c.directory, c.action, c.folder, c.name, c.ext),
                  c.expected)
            << c.what;
}

// A loop whose clock moves only while it waits, by the whole wait unless a descriptor is
// ready at once: its timers fire the same number of times on every run, however busy the
// machine is.
class SteppedClockLoop : public PollRunLoop
{
public:
    uint64_t now = 1000;

protected:
    uint64_t NowMs() const override { return now; }
    int Wait(pollfd* fds, nfds_t count, int timeoutMs) override
    {
        const int ready = poll(fds, count, 0);
        if (ready == 0) now += static_cast<uint64_t>(timeoutMs);
        return ready;
    }
};

TEST(PollRunLoop, RunsTimersAndReadyDescriptors)
{
    SteppedClockLoop loop;
    int fast = 0, slow = 0, reads = 0;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const int fastId = loop.AddTimer(5, [&] { ++fast; });
    loop.AddTimer(40,
                  [&]
                  {
                      ++slow;
                      loop.Quit();
                  });
    loop.AddFdHandler(fds[0],
                      [&](int fd)
                      {
                          char c;
                          ASSERT_EQ(read(fd, &c, 1), 1);
                          ++reads;
                      });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.Run();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(slow, 1);
    EXPECT_EQ(fast, 8); // at 5, 10, .. 40 ms; at 40 before the slow timer ends the loop
    EXPECT_EQ(loop.now, 1040u);

    // A timer that removes itself runs no more; nor does one removed from outside.
    loop.RemoveTimer(fastId);
    int once = 0;
    int selfId = 0;
    selfId = loop.AddTimer(1,
                           [&]
                           {
                               ++once;
                               loop.RemoveTimer(selfId);
                           });
    for (int i = 0; i < 5; ++i)
        loop.RunOnce(5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(fast, 8);
    EXPECT_EQ(slow, 1); // next due at 80 ms; the loop is at 61

    loop.RemoveFdHandler(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// The loop itself keeps to the monotonic clock: a timer never fires before its interval.
TEST(PollRunLoop, DefaultClockWaitsForTheInterval)
{
    PollRunLoop loop;
    int fired = 0;
    const uint64_t start = iplug::Timer::NowMs();
    loop.AddTimer(5,
                  [&]
                  {
                      ++fired;
                      loop.Quit();
                  });
    loop.Run();
    EXPECT_EQ(fired, 1);
    EXPECT_GE(iplug::Timer::NowMs() - start, 5u);
}

} // namespace
