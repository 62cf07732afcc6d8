// Helper programs: file and folder choosers (zenity, else kdialog) and the web browser
// (xdg-open). They run as child processes; a chooser's answer is read while the nested loop
// keeps the editor alive.

#include "framework/graphics/platform/HelperPrograms.h"

#include "framework/graphics/platform/X11Platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace iplug
{
namespace igraphics
{

bool FindTool(const char* name, std::string& path)
{
    // The standard program folders, so that finding a tool reads no environment variable.
    for (const char* folder : {"/usr/local/bin/", "/usr/bin/", "/bin/"})
    {
        const std::string candidate = std::string(folder) + name;
        struct stat info;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
        {
            path = candidate;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ChooserCommand(const std::string& tool, bool directory, EFileAction action,
                                        const std::string& folder, const std::string& fileName,
                                        const std::string& ext)
{
    std::string start = folder;
    if (!start.empty() && start.back() != '/') start += '/';
    const bool kdialog = tool.size() >= 7 && tool.compare(tool.size() - 7, 7, "kdialog") == 0;
    std::vector<std::string> command{tool};
    if (kdialog)
    {
        if (directory)
        {
            command.insert(command.end(), {"--getexistingdirectory", start.empty() ? "." : start});
        }
        else
        {
            command.push_back(action == kFileSave ? "--getsavefilename" : "--getopenfilename");
            command.push_back((start.empty() ? std::string("./") : start) + fileName);
            if (!ext.empty()) command.push_back("*." + ext);
        }
        return command;
    }
    command.push_back("--file-selection");
    if (directory)
    {
        command.push_back("--directory");
        if (!start.empty()) command.push_back("--filename=" + start);
        return command;
    }
    if (action == kFileSave)
    {
        command.push_back("--save");
        command.push_back("--confirm-overwrite");
    }
    if (!start.empty() || !fileName.empty()) command.push_back("--filename=" + start + fileName);
    if (!ext.empty())
    {
        command.push_back("--file-filter=*." + ext);
        command.push_back("--file-filter=*");
    }
    return command;
}

namespace
{

// Starts `command` with its standard output on a pipe (read end in `out`) and its standard
// error discarded. Returns the child's id, or -1.
pid_t Spawn(const std::vector<std::string>& command, int* out)
{
    int pipeFds[2] = {-1, -1};
    if (out && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out)
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (out)
    {
        close(pipeFds[1]);
        if (failed)
            close(pipeFds[0]);
        else
            *out = pipeFds[0];
    }
    return failed ? -1 : pid;
}

} // namespace

bool RunChooser(X11Platform& platform, const std::vector<std::string>& command, std::string& output)
{
    output.clear();
    int out = -1;
    const pid_t pid = Spawn(command, &out);
    if (pid < 0) return false;
    fcntl(out, F_SETFL, fcntl(out, F_GETFL) | O_NONBLOCK);
    std::string received;
    int status = 0;
    bool exited = false;
    auto poll = [&]
    {
        char buffer[4096];
        for (;;)
        {
            const ssize_t n = read(out, buffer, sizeof(buffer));
            if (n > 0)
                received.append(buffer, static_cast<size_t>(n));
            else
                break;
        }
        if (!exited && waitpid(pid, &status, WNOHANG) == pid) exited = true;
        return exited;
    };
    platform.RunModalLoop(poll, [](XEvent&) { return false; });
    if (!exited)
    {
        // The editor went away while the chooser was open.
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        close(out);
        return false;
    }
    poll();
    close(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    const size_t end = received.find('\n');
    output = received.substr(0, end);
    return !output.empty();
}

bool LaunchURL(const char* url)
{
    std::string tool;
    if (!url || !*url || !FindTool("xdg-open", tool)) return false;
    // A shell starts the opener in the background and exits at once, so no child is left
    // behind to reap.
    std::string shell;
    if (!FindTool("sh", shell)) return false;
    const pid_t pid = Spawn({shell, "-c", "\"$0\" \"$1\" >/dev/null 2>&1 &", tool, url}, nullptr);
    if (pid < 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace igraphics
} // namespace iplug
