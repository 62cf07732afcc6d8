// The programs tests start in the background end with the test: on teardown with whatever
// they started, when the test process dies, and when their time limit passes.
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace
{

// Gone, or a zombie nobody has reaped yet.
bool ended(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool endsWithin(pid_t pid, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ended(pid))
    {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The pid a program wrote to `path`, once it is there.
pid_t readPid(const std::string& path)
{
    for (int i = 0; i < 500; ++i)
    {
        long pid = 0;
        if (std::FILE* f = std::fopen(path.c_str(), "r"))
        {
            const bool read = std::fscanf(f, "%ld", &pid) == 1;
            std::fclose(f);
            if (read && pid > 0) return static_cast<pid_t>(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

} // namespace

TEST(ChildProcess, EndsWithWhatItStartedWithTheTestAndAtItsTimeLimit)
{
    const std::string pidFile =
        std::string(testing::TempDir()) + "tarn_child_" + std::to_string(getpid());

    // Teardown ends the program and the program it started.
    std::remove(pidFile.c_str());
    const pid_t shell = childprocess::start(
        {"/bin/sh", "-c", "sleep 300 & echo $! > '" + pidFile + "'; wait"}, nullptr, {});
    ASSERT_GT(shell, 0);
    const pid_t grandchild = readPid(pidFile);
    ASSERT_GT(grandchild, 0);
    int status = 0;
    EXPECT_TRUE(childprocess::end(shell, 5000, status));
    EXPECT_TRUE(endsWithin(grandchild, 5000)) << "the program's own child outlived it";

    // A test process that dies (here a stand-in that exits at once) takes its program along.
    std::remove(pidFile.c_str());
    const pid_t test = fork();
    if (test == 0)
    {
        const pid_t sleeper = childprocess::start({"/bin/sleep", "300"}, nullptr, {});
        if (std::FILE* f = std::fopen(pidFile.c_str(), "w"))
        {
            std::fprintf(f, "%ld\n", static_cast<long>(sleeper));
            std::fclose(f);
        }
        _exit(0);
    }
    const pid_t orphan = readPid(pidFile);
    waitpid(test, &status, 0);
    ASSERT_GT(orphan, 0);
    EXPECT_TRUE(endsWithin(orphan, 5000)) << "the program outlived the test process";

    // A program that hangs ends at its time limit.
    childprocess::Options limited;
    limited.timeLimitSeconds = 1;
    const pid_t hanging = childprocess::start({"/bin/sleep", "300"}, nullptr, limited);
    ASSERT_GT(hanging, 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(waitpid(hanging, &status, 0), hanging);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    std::remove(pidFile.c_str());
}
