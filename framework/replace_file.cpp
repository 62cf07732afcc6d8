/*
 * Replaces a file so that its path holds either the old contents or all of the new ones. Open
 * prepares a temporary sibling file, or, for an existing target that is not a regular file, opens
 * the target itself for direct writing. The caller writes through the descriptor; Commit then
 * flushes the temporary file and renames it over the target, while Abandon or the destructor
 * deletes it. mFd, mDirect, mTarget and mTemporary carry this state from Open to Commit or
 * Abandon. WriteAllBytes writes a whole buffer to such a descriptor.
 */
#include "framework/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace iplug
{

namespace
{

// Shared by every instance; together with the pid it keeps temporary names apart between threads
// and processes.
std::atomic<unsigned> sTempCounter{0};

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // For example, "/a" gives "/", "a" gives "." and "/x/a" gives "/x".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename inside `folder` survive a crash.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool WriteAllBytes(int fd, const void* data, size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size)
    {
        const ssize_t n = write(fd, bytes + done, size - done);
        // A write interrupted before it wrote any byte is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            // A write of zero bytes would otherwise loop forever, so it fails as a full disk.
            if (n == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

ReplacementFile::~ReplacementFile()
{
    Abandon();
}

bool ReplacementFile::Open(const char* path)
{
    Abandon();
    if (!path || path[0] == '\0')
    {
        errno = ENOENT;
        return false;
    }
    mTarget = path;
    struct stat st;
    // Resolving the link means the rename replaces the file it names and keeps the link; if
    // realpath fails, the link's own path is used.
    if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode))
    {
        char resolved[PATH_MAX];
        if (realpath(path, resolved)) mTarget = resolved;
    }
    const bool exists = stat(mTarget.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
    {
        errno = EISDIR;
        return false;
    }
    if (exists && !S_ISREG(st.st_mode))
    {
        mFd = open(mTarget.c_str(), O_WRONLY | O_CLOEXEC);
        mDirect = mFd >= 0;
        return mDirect;
    }

    for (int attempt = 0; attempt < 100 && mFd < 0; ++attempt)
    {
        mTemporary =
            mTarget + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sTempCounter++);
        mFd = open(mTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // O_EXCL refuses a taken name; only EEXIST moves on to the next name, for at most 100
        // tries.
        if (mFd < 0 && errno != EEXIST) break;
    }
    if (mFd < 0)
    {
        mTemporary.clear();
        return false;
    }
    if (exists) fchmod(mFd, st.st_mode & 07777); // the replacement keeps the old permissions
    return true;
}

bool ReplacementFile::Commit()
{
    if (mFd < 0) return false;
    if (mDirect)
    {
        const bool closed = close(mFd) == 0;
        mFd = -1;
        mDirect = false;
        return closed;
    }
    bool ok = fsync(mFd) == 0;
    // The first error is saved because close and unlink may change errno.
    int failure = ok ? 0 : errno;
    if (close(mFd) != 0 && ok)
    {
        ok = false;
        failure = errno;
    }
    mFd = -1;
    if (ok && rename(mTemporary.c_str(), mTarget.c_str()) != 0)
    {
        ok = false;
        failure = errno;
    }
    if (!ok)
    {
        unlink(mTemporary.c_str());
        mTemporary.clear();
        errno = failure;
        return false;
    }
    mTemporary.clear();
    SyncFolder(FolderOf(mTarget));
    return true;
}

void ReplacementFile::Abandon()
{
    // Abandon also runs at the start of Open and in the destructor, so it keeps the caller's
    // errno.
    const int saved = errno;
    if (mFd >= 0) close(mFd);
    mFd = -1;
    mDirect = false;
    if (!mTemporary.empty()) unlink(mTemporary.c_str());
    mTemporary.clear();
    errno = saved;
}

} // namespace iplug
