#pragma once

// Crash-safe replacement of a file: the new contents go to a temporary file in the target's
// folder, which is flushed to disk and then renamed over the target, so the path holds either
// the old file or the whole new one, never a part.

#include <string>

namespace iplug
{

class ReplacementFile
{
public:
    ReplacementFile() = default;
    // A replacement that was never committed is abandoned.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file for `path` (a symbolic link is followed, so the file it names
    // is replaced; an existing file's permissions are kept). A target that exists and is not a
    // regular file (a device such as /dev/null, a pipe) is written directly: there is nothing
    // on it to keep, and renaming over it would replace the device. False with errno set when
    // the folder cannot take a new file or the target is a folder.
    bool Open(const char* path);
    // The descriptor to write to (and, for a temporary file, read back from), -1 when not open.
    int Fd() const { return mFd; }
    // True when the target is written directly (see Open).
    bool Direct() const { return mDirect; }
    // Flushes and closes the file and renames it over the target; the rename is then made
    // durable. On failure the temporary file is removed, the target is untouched and the
    // result is false (errno tells why).
    bool Commit();
    // Closes and removes the temporary file; the target is untouched.
    void Abandon();

private:
    int mFd = -1;
    bool mDirect = false;
    std::string mTarget;
    std::string mTemporary;
};

// Writes `size` bytes to `fd`, retrying short writes; false on any error.
bool WriteAllBytes(int fd, const void* data, size_t size);

} // namespace iplug
