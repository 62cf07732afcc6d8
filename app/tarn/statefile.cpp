#include "app/tarn/statefile.h"

#include "framework/replace_file.h"
#include "framework/swell_ini.h"
#include "instrument/tarn.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

using iplug::IByteChunk;

namespace standalone
{

namespace
{

// A state file larger than this is not one of ours.
constexpr off_t kMaxFileBytes = 64 * 1024 * 1024;
// The version marker and the program index at the start of a state chunk.
constexpr int kMarkerBytes = 10;

bool ReadWholeFile(const std::string& path, IByteChunk& image, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxFileBytes)
    {
        error = "not a state file";
        close(fd);
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
        {
            error = n < 0 ? std::strerror(errno) : "the file ended early";
            close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    close(fd);
    image.Clear();
    if (!bytes.empty()) image.PutBytes(bytes.data(), static_cast<int>(bytes.size()));
    return true;
}

std::string TimeStamp()
{
    char text[32] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

// The settings folder is made when the state file lives in it (the default); another
// folder is the user's to make.
void CreateFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && path.compare(0, slash, iplug::ini::SettingsFolder()) == 0)
        iplug::ini::CreateSettingsFolder(iplug::ini::SettingsFolder());
}

} // namespace

std::string DefaultStatePath()
{
    return iplug::ini::SettingsFolder() + "/tarn-standalone.state";
}

StateFile::StateFile(TARN& plug, iplug::IPlugDriver& driver, std::string path)
    : mPlug(plug), mDriver(driver), mPath(std::move(path))
{
}

StateFile::~StateFile()
{
    if (mClaimFd >= 0) close(mClaimFd); // the lock ends with it, as it does when a program dies
}

bool StateFile::Claim(std::string& message)
{
    CreateFolderOf(mPath);
    // A lock file of its own, beside the state file: the state file itself is replaced by a
    // rename at every save, which would leave a lock on it behind.
    const size_t slash = mPath.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string lockPath =
        mPath.substr(0, nameStart) + "." + mPath.substr(nameStart) + ".lock";
    mClaimFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (mClaimFd < 0) return true; // a folder that takes no lock file takes no state file either
    int locked;
    do
        locked = flock(mClaimFd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0) return true;
    close(mClaimFd);
    mClaimFd = -1;
    if (errno != EWOULDBLOCK) return true; // no locks on this file system: nothing to guard with
    mSavingAllowed = false;
    message = "Another TARN is playing from the state file " + mPath +
              ". This one starts from it but saves nothing; give each TARN a file of its own with "
              "--state FILE.";
    return false;
}

bool StateFile::Image(IByteChunk& image)
{
    image.Clear();
    return mDriver.SaveState(image) && mPlug.SerializePresets(image);
}

bool StateFile::Apply(const IByteChunk& image)
{
    // The programs follow the state: a first read finds where they start.
    const int programsAt = mDriver.RestoreState(image, 0);
    if (programsAt < 0 || mPlug.UnserializePresets(image, programsAt) < 0) return false;
    int32_t current = -1;
    image.Get(&current, kMarkerBytes);
    // With the program the state names current again, the second read gives the live values
    // (edits not stored in the program included) without touching the stored program.
    if (current >= 0 && current < mPlug.NPresets()) mPlug.RestorePreset(current);
    if (mDriver.RestoreState(image, 0) < 0) return false;
    mPlug.OnRestoreState();
    return true;
}

StateFile::Loaded StateFile::Load(std::string& message)
{
    if (access(mPath.c_str(), F_OK) != 0 && errno == ENOENT) return Loaded::kNoFile;

    IByteChunk before;
    Image(before);
    IByteChunk image;
    std::string reason;
    bool readable = ReadWholeFile(mPath, image, reason);
    if (readable && !Apply(image))
    {
        readable = false;
        reason = "it is damaged or not a TARN state file";
        Apply(before); // whatever the damaged file changed is undone
    }
    if (readable)
    {
        Image(mLastImage);
        return Loaded::kRestored;
    }

    if (!mSavingAllowed) // another program holds the file: it is that one's to set aside
    {
        message = "The state file " + mPath + " cannot be read (" + reason +
                  "). TARN starts from the factory bank.";
        return Loaded::kSetAside;
    }
    mAsidePath = mPath + ".unreadable-" + TimeStamp();
    if (std::rename(mPath.c_str(), mAsidePath.c_str()) == 0)
    {
        message = "The state file " + mPath + " cannot be read (" + reason + "). It was kept as " +
                  mAsidePath + ", and TARN starts from the factory bank.";
    }
    else
    {
        message = "The state file " + mPath + " cannot be read (" + reason +
                  ") and cannot be set aside (" + std::strerror(errno) +
                  "). TARN starts from the factory bank and leaves the file as it is: nothing "
                  "will be saved this time.";
        mAsidePath.clear();
        mSavingAllowed = false;
    }
    return Loaded::kSetAside;
}

bool StateFile::SaveIfChanged(std::string& error)
{
    if (!mSavingAllowed)
    {
        error = "the unreadable state file is kept as it is";
        return false;
    }
    IByteChunk image;
    if (!Image(image))
    {
        error = "the instance's state could not be serialised";
        return false;
    }
    if (image.Size() == mLastImage.Size() &&
        std::memcmp(image.GetData(), mLastImage.GetData(), static_cast<size_t>(image.Size())) == 0)
        return true;

    CreateFolderOf(mPath);
    iplug::ReplacementFile file;
    if (!file.Open(mPath.c_str()) ||
        !iplug::WriteAllBytes(file.Fd(), image.GetData(), static_cast<size_t>(image.Size())) ||
        !file.Commit())
    {
        error = std::string("cannot write ") + mPath + ": " + std::strerror(errno);
        return false;
    }
    mLastImage.Clear();
    mLastImage.PutBytes(image.GetData(), image.Size());
    return true;
}

} // namespace standalone
