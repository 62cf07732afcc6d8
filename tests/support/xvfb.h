#pragma once

// A virtual X server for tests that open real windows: Xvfb on a display it picks itself.
// Tests skip when Xvfb is not installed. The server ends with the test, even one that crashes.

#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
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
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        childprocess::Options options;
        options.stdoutFd = devNull;
        options.stderrFd = devNull;
        options.closeFd = fds[0];
        mPid = childprocess::start({kPath, "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                    screen, "-nolisten", "tcp"},
                                   nullptr, options);
        if (devNull >= 0) close(devNull);
        close(fds[1]);
        if (mPid < 0)
        {
            close(fds[0]);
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
        int status = 0;
        childprocess::end(mPid, 5000, status);
        if (mPipe >= 0) close(mPipe);
    }

private:
    static constexpr const char* kPath = "/usr/bin/Xvfb";
    pid_t mPid = -1;
    int mPipe = -1;
    std::string mDisplay;
};
