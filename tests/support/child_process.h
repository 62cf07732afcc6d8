#pragma once

// Programs a test starts in the background (Xvfb, tarn-view) end with the test, whether it
// passes, fails or crashes: each runs in a process group of its own, which the test ends on
// teardown; the kernel kills it when the test process dies; and an optional time limit ends it
// should the test hang.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace childprocess
{

struct Options
{
    int stdoutFd = -1; // -1: inherited
    int stderrFd = -1;
    int closeFd = -1;          // a descriptor the child must not hold (a pipe's other end)
    unsigned timeLimitSeconds = 0; // 0: none; else SIGALRM ends the program after this time
};

// Starts `argv[0]` with `argv` and the environment `envp` (nullptr: the test's own).
// Returns its pid (also its process group), or -1.
inline pid_t start(const std::vector<std::string>& argv, const std::vector<std::string>* envp,
                   const Options& options)
{
    // Everything the child uses is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> args = argv, env = envp ? *envp : std::vector<std::string>();
    std::vector<char*> argp, envpp;
    for (std::string& a : args)
        argp.push_back(a.data());
    argp.push_back(nullptr);
    for (std::string& e : env)
        envpp.push_back(e.data());
    envpp.push_back(nullptr);
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // the test died before the line above
    if (options.closeFd >= 0) close(options.closeFd);
    if (options.stdoutFd >= 0) dup2(options.stdoutFd, STDOUT_FILENO);
    if (options.stderrFd >= 0) dup2(options.stderrFd, STDERR_FILENO);
    // A pending alarm survives exec: the program ends with SIGALRM when the limit passes.
    if (options.timeLimitSeconds > 0) alarm(options.timeLimitSeconds);
    if (envp)
        execve(argp[0], argp.data(), envpp.data());
    else
        execv(argp[0], argp.data());
    _exit(127);
}

// Asks the program and everything it started to end (SIGTERM to its group), kills the group
// after `graceMs`, and reaps the program. True when it ended by itself; `status` is waitpid's.
inline bool end(pid_t pid, int graceMs, int& status)
{
    status = 0;
    if (pid <= 0) return false;
    kill(-pid, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    bool ended = true;
    // Waited for without reaping, so that the group's id is not free for reuse before the
    // group is killed.
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
           info.si_pid != pid)
    {
        if (std::chrono::steady_clock::now() >= until)
        {
            ended = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid, SIGKILL); // whatever it started and left behind, and itself if it hung
    waitpid(pid, &status, 0);
    return ended;
}

} // namespace childprocess
