// Helper programs: finding and starting them (the choosers zenity and kdialog) and the web
// browser (xdg-open).

#include "framework/graphics/platform/HelperPrograms.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace iplug
{
namespace igraphics
{

bool FindTool(const char* name, std::string& path)
{
    // The user's search path, as a shell would use it; the standard folders without one.
    const char* searchPath = std::getenv("PATH");
    std::string folders = searchPath && *searchPath ? searchPath : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue; // never the working folder
        const std::string candidate = folder + "/" + name;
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
