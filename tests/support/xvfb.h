#pragma once

// A virtual X server for tests that open real windows: Xvfb on a display it picks itself.
// Tests skip when Xvfb is not installed.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class Xvfb
{
public:
    static bool installed() { return access(kPath, X_OK) == 0; }

    // Starts the server; false when it did not come up within ten seconds.
    bool start(const char* screen = "2400x1200x24")
    {
        if (!installed()) return false;
        int fds[2];
        if (pipe(fds) != 0) return false;
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {kPath,  "-displayfd", fd.c_str(), "-screen", "0",
                              screen, "-nolisten",  "tcp",      nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int failed =
            posix_spawn(&mPid, kPath, &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (failed != 0)
        {
            close(fds[0]);
            mPid = -1;
            return false;
        }
        pollfd p{fds[0], POLLIN, 0};
        char number[16] = {};
        if (poll(&p, 1, 10000) > 0 && read(fds[0], number, sizeof(number) - 1) > 0)
            mDisplay = std::string(":") + std::to_string(std::atoi(number));
        // Kept open: the server may still write the line's end, and a closed pipe would kill it.
        mPipe = fds[0];
        return !mDisplay.empty();
    }

    // ":N", empty until started.
    const std::string& display() const { return mDisplay; }

    ~Xvfb()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
        if (mPipe >= 0) close(mPipe);
    }

private:
    static constexpr const char* kPath = "/usr/bin/Xvfb";
    pid_t mPid = -1;
    int mPipe = -1;
    std::string mDisplay;
};
