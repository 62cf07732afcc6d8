#include "framework/swell_ini.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace iplug
{
namespace ini
{
namespace
{

constexpr size_t kReadChunkBytes = 65536;

char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Case-insensitive (ASCII) byte order: the matching rule for names and the order of writing.
struct NoCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = std::min(a.size(), b.size());
        for (size_t i = 0; i < n; ++i)
        {
            const unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
            const unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
            if (ca != cb) return ca < cb;
        }
        return a.size() < b.size();
    }
};

using KeyMap = std::map<std::string, std::string, NoCaseLess>;
using SectionMap = std::map<std::string, KeyMap, NoCaseLess>;

struct CachedFile
{
    std::string path;          // exact spelling of the path last parsed into this entry
    bool exists = false;       // the file existed when parsed (or was written since)
    bool readable = true;      // false: it exists but could not be read whole; never overwritten
    time_t mtime = 0;          // modification time, whole seconds, when parsed or written
    off_t size = 0;            // bytes, when parsed or written
    ino_t inode = 0;           // every write renames a new file in: a changed inode is a
                               // change even within the same second at the same size
    SectionMap sections;       // as parsed, plus changes made since
    bool unsaved = false;      // holds changes that could not be written: the file lacks them
    unsigned long useMark = 0; // larger: used more recently
};

struct Store
{
    Store() { files.reserve(kMaxCachedFiles); } // entries never move once handed out
    std::mutex mutex;
    std::vector<CachedFile> files;
    unsigned long useClock = 0;
};

Store& TheStore()
{
    static Store store; // lives as long as the process
    return store;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}
bool IsTrailingJunk(char c)
{
    return IsBlank(c) || c == '\r' || c == '\n';
}

// Turns a stream of bytes into sections, line by line.
class Parser
{
public:
    explicit Parser(SectionMap& sections) : mSections(sections) {}

    // Returns false once the rest of the file is to be ignored.
    bool Feed(const char* data, size_t size)
    {
        while (size > 0)
        {
            const char* lf = static_cast<const char*>(std::memchr(data, '\n', size));
            const size_t n = lf ? static_cast<size_t>(lf - data) : size;
            mLine.append(data, n);
            // Before the first header a line past the limit can only matter as a header, so a
            // long header-less line is not buffered to its end.
            if (!mSeenHeader && mHeaderlessBytes + mLine.size() > kHeaderlessByteLimit &&
                !MayBeHeader())
                return false;
            if (!lf) return true;
            if (!TakeLine(mLine.size() + 1)) return false;
            mLine.clear();
            data += n + 1;
            size -= n + 1;
        }
        return true;
    }

    // The last line when the file does not end with a line feed.
    void Finish()
    {
        if (!mLine.empty()) TakeLine(mLine.size());
        mLine.clear();
    }

private:
    bool MayBeHeader() const
    {
        for (char c : mLine)
            if (!IsBlank(c)) return c == '[';
        return false;
    }

    // `rawBytes`: the line's length in the file, line feed included.
    bool TakeLine(size_t rawBytes)
    {
        size_t end = mLine.size();
        while (end > 0 && IsTrailingJunk(mLine[end - 1]))
            --end;
        size_t begin = 0;
        while (begin < end && IsBlank(mLine[begin]))
            ++begin;

        if (begin < end && mLine[begin] == '[')
        {
            const size_t close = mLine.find(']', begin + 1);
            if (close != std::string::npos && close < end)
            {
                mSeenHeader = true;
                std::string name = mLine.substr(begin + 1, close - begin - 1);
                if (name.empty())
                {
                    mCurrent = nullptr;
                    return true;
                }
                mSections.erase(name); // a repeated header collects the section anew
                mCurrent = &mSections.emplace(std::move(name), KeyMap()).first->second;
                return true;
            }
            return CountHeaderless(rawBytes); // no ']': ignored, the section stays in force
        }
        if (!mSeenHeader) return CountHeaderless(rawBytes);
        if (!mCurrent) return true;
        const size_t equals = mLine.find('=', begin);
        if (equals == std::string::npos || equals >= end || equals == begin) return true;
        std::string key = mLine.substr(begin, equals - begin);
        std::string value = mLine.substr(equals + 1, end - equals - 1);
        const auto found = mCurrent->find(key);
        if (found != mCurrent->end())
            found->second = std::move(value);
        else
            mCurrent->emplace(std::move(key), std::move(value));
        return true;
    }

    bool CountHeaderless(size_t rawBytes)
    {
        if (mSeenHeader) return true;
        mHeaderlessBytes += rawBytes;
        return mHeaderlessBytes <= kHeaderlessByteLimit;
    }

    SectionMap& mSections;
    KeyMap* mCurrent = nullptr; // null: key lines are ignored
    bool mSeenHeader = false;
    size_t mHeaderlessBytes = 0;
    std::string mLine;
};

// Reads the file into `entry`. `st`: the path's status, or null when it could not be taken.
void ParseFile(CachedFile& entry, const std::string& path, const struct stat* st)
{
    entry.path = path;
    entry.sections.clear();
    entry.exists = false;
    entry.readable = true;
    entry.mtime = 0;
    entry.size = 0;
    entry.inode = 0;
    entry.unsaved = false;
    if (st)
    {
        entry.exists = true;
        entry.mtime = st->st_mtime;
        entry.size = st->st_size;
        entry.inode = st->st_ino;
        if (!S_ISREG(st->st_mode))
        {
            entry.readable = false;
            return;
        }
    }

    int fd = -1;
    do
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        if (errno != ENOENT && errno != ENOTDIR)
        {
            entry.exists = true;
            entry.readable = false;
        }
        else
        {
            entry.exists = false;
        }
        return;
    }
    while (flock(fd, LOCK_SH) != 0 && errno == EINTR)
    {
    }
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
    {
        entry.exists = true;
        entry.readable = false;
        close(fd);
        return;
    }
    entry.exists = true;
    entry.mtime = held.st_mtime;
    entry.size = held.st_size;
    entry.inode = held.st_ino;

    Parser parser(entry.sections);
    std::vector<char> buffer(kReadChunkBytes);
    for (;;)
    {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0)
        {
            if (errno == EINTR) continue;
            entry.readable = false; // keep what was read, but never overwrite the rest
            break;
        }
        if (n == 0)
        {
            parser.Finish();
            break;
        }
        if (!parser.Feed(buffer.data(), static_cast<size_t>(n))) break;
    }
    close(fd); // releases the shared lock
}

// The cache entry for `path`, parsed again unless the cached content is still valid.
CachedFile& Refresh(Store& store, const std::string& path)
{
    struct stat st;
    const bool present = stat(path.c_str(), &st) == 0;

    CachedFile* entry = nullptr;
    for (CachedFile& file : store.files)
        if (EqualNoCase(file.path, path)) entry = &file;

    // An entry found under another letter case describes another file on this system: it is
    // reused for this path, but never served without reading.
    if (entry && entry->path == path)
    {
        const bool unchanged = present ? (entry->exists && entry->mtime == st.st_mtime &&
                                          entry->size == st.st_size && entry->inode == st.st_ino)
                                       : !entry->exists;
        if (unchanged)
        {
            entry->useMark = ++store.useClock;
            return *entry;
        }
    }
    if (!entry)
    {
        if (store.files.size() < static_cast<size_t>(kMaxCachedFiles))
        {
            store.files.emplace_back();
            entry = &store.files.back();
        }
        else
        {
            entry = &*std::min_element(store.files.begin(), store.files.end(),
                                       [](const CachedFile& a, const CachedFile& b)
                                       { return a.useMark < b.useMark; });
        }
    }
    ParseFile(*entry, path, present ? &st : nullptr);
    entry->useMark = ++store.useClock;
    return *entry;
}

thread_local std::string tLastWriteError; // why this thread's last write failed

// Records why a write failed (with errno's text when `withErrno`); returns 0 for the caller.
int Failed(const char* what, bool withErrno = true)
{
    tLastWriteError = what;
    if (withErrno)
    {
        tLastWriteError += ": ";
        tLastWriteError += std::strerror(errno);
    }
    return 0;
}

// A file next to `path`: its name with a '.' before it and `suffix` after it.
std::string HiddenSibling(const std::string& path, const char* suffix)
{
    const std::string source = path.substr(0, std::min(path.size(), kTemporaryPathSourceChars));
    const size_t slash = source.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return source.substr(0, nameStart) + "." + source.substr(nameStart) + suffix;
}

std::string TemporaryPath(const std::string& path)
{
    return HiddenSibling(path, ".new");
}

// Writers take turns on an exclusive advisory lock on a lock file of their own, opened for
// writing (network file systems grant exclusive locks only on such files). Unlike the settings
// file, it is never renamed away by another writer, so a waiting writer always gets its turn
// instead of finding its lock on a file that is gone. Returns -1 when no lock could be had.
int LockWritersOf(const std::string& path)
{
    const std::string lockPath = HiddenSibling(path, ".lock");
    int fd = -1;
    do
        fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
    {
        Failed("the settings lock file cannot be opened for writing");
        return -1;
    }
    while (flock(fd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            Failed("the settings lock file cannot be locked");
            close(fd);
            return -1;
        }
    }
    return fd;
}

// Creates or empties the temporary file; anything there that is not a plain file is refused.
int OpenTemporary(const std::string& temporary)
{
    int fd = -1;
    do
        fd = open(temporary.c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return -1;
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode))
    {
        close(fd);
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size())
    {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string Serialize(const SectionMap& sections)
{
    std::string text;
    for (const auto& section : sections)
    {
        text += '[';
        text += section.first;
        text += "]\n";
        for (const auto& key : section.second)
        {
            if (key.first.empty()) continue;
            text += key.first;
            text += '=';
            text += key.second;
            text += '\n';
        }
        text += '\n';
    }
    return text;
}

// Writes the sections to the temporary file and renames it over the file; returns 1 when done.
// A partial file never takes the place of the file.
int ReplaceFile(CachedFile& entry, const std::string& path, const std::string& temporary)
{
    const int fd = OpenTemporary(temporary);
    if (fd < 0) return Failed("the temporary settings file cannot be created");
    struct stat written;
    const bool whole = WriteAll(fd, Serialize(entry.sections)) && fsync(fd) == 0 &&
                       fstat(fd, &written) == 0;
    if (!whole) Failed("the temporary settings file cannot be written");
    close(fd);
    if (!whole || rename(temporary.c_str(), path.c_str()) != 0)
    {
        if (whole) Failed("the settings file cannot be replaced");
        unlink(temporary.c_str());
        return 0;
    }
    entry.unsaved = false;
    entry.exists = true;
    entry.mtime = written.st_mtime;
    entry.size = written.st_size;
    entry.inode = written.st_ino;
    return 1;
}

// Applies `change` to the cached sections and rewrites the file. The caller holds the store's
// mutex and has found that the change is needed. Returns 1 when the file was replaced, else 0:
// the change then lives in the cache, marked as not on disk, and the reason is recorded.
template <typename Change>
int Commit(Store& store, CachedFile& entry, const std::string& path, const Change& change)
{
    tLastWriteError.clear();
    auto keepInMemory = [&change](CachedFile& file, int result)
    {
        change(file.sections);
        file.unsaved = true;
        return result;
    };
    if (!entry.readable)
        return keepInMemory(entry, Failed("the settings file cannot be read", false));
    const std::string temporary = TemporaryPath(path);
    // A path cut short can name the file itself, which writing the temporary file would empty.
    if (temporary == path)
        return keepInMemory(entry, Failed("the settings file's path is too long", false));
    const int writersLock = LockWritersOf(path);
    if (writersLock < 0) return keepInMemory(entry, 0);

    // With the writers' lock held, build on what another process may have written meanwhile.
    CachedFile& fresh = Refresh(store, path);
    change(fresh.sections);
    int replaced = 0;
    if (!fresh.readable)
        Failed("the settings file cannot be read", false);
    else
        replaced = ReplaceFile(fresh, path, temporary);
    if (!replaced) fresh.unsaved = true;
    close(writersLock);
    return replaced;
}

bool ValidSectionName(const char* section)
{
    return section && *section && !std::strchr(section, ']') && !std::strchr(section, '\n');
}

bool ValidKey(const char* key, size_t length)
{
    if (!key || length == 0 || IsBlank(key[0]) || key[0] == '[') return false;
    return !std::memchr(key, '=', length) && !std::memchr(key, '\n', length);
}

bool ValidValue(const char* value)
{
    return !value || !std::strchr(value, '\n');
}

int CopyOut(const char* text, size_t length, char* out, int outSize)
{
    const size_t copied = std::min(length, static_cast<size_t>(outSize) - 1);
    std::memcpy(out, text, copied);
    out[copied] = '\0';
    return static_cast<int>(copied);
}

} // namespace

int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, int outSize, const char* path)
{
    if (!out || outSize < 1) return 0;
    if (section && key && path && *path)
    {
        Store& store = TheStore();
        std::lock_guard<std::mutex> lock(store.mutex);
        const CachedFile& file = Refresh(store, path);
        const auto foundSection = file.sections.find(section);
        if (foundSection != file.sections.end())
        {
            const auto foundKey = foundSection->second.find(key);
            if (foundKey != foundSection->second.end())
            {
                const std::string& value = foundKey->second;
                size_t begin = 0;
                size_t end = value.size();
                while (begin < end && IsBlank(value[begin]))
                    ++begin;
                while (end > begin && IsBlank(value[end - 1]))
                    --end;
                if (end - begin >= 2 && (value[begin] == '"' || value[begin] == '\'') &&
                    value[end - 1] == value[begin])
                {
                    ++begin;
                    --end;
                }
                return CopyOut(value.data() + begin, end - begin, out, outSize);
            }
        }
    }
    if (!defaultValue) defaultValue = "";
    return CopyOut(defaultValue, std::strlen(defaultValue), out, outSize);
}

int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* path)
{
    if (!path || !*path || !ValidSectionName(section) || !key || !ValidKey(key, std::strlen(key)) ||
        !ValidValue(value))
        return Failed("the setting's name or value cannot be stored in the file", false);
    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    CachedFile& file = Refresh(store, path);

    const auto foundSection = file.sections.find(section);
    const KeyMap* keys = foundSection == file.sections.end() ? nullptr : &foundSection->second;
    const auto foundKey = keys ? keys->find(key) : KeyMap::const_iterator();
    const bool present = keys && foundKey != keys->end();
    // A value kept in memory after a failed write is not on disk: it is written again.
    if (!file.unsaved && (value ? (present && foundKey->second == value) : !present))
    {
        tLastWriteError.clear();
        return 1; // the file already holds the result
    }

    const std::string name(section);
    const std::string keyName(key);
    const std::string text(value ? value : "");
    return Commit(store, file, path,
                  [&](SectionMap& sections)
                  {
                      if (!value)
                      {
                          const auto s = sections.find(name);
                          if (s != sections.end()) s->second.erase(keyName);
                          return;
                      }
                      KeyMap& target = sections.emplace(name, KeyMap()).first->second;
                      const auto k = target.find(keyName);
                      if (k != target.end())
                          k->second = text;
                      else
                          target.emplace(keyName, text);
                  });
}

int WritePrivateProfileSection(const char* section, const char* list, const char* path)
{
    if (!path || !*path || !ValidSectionName(section))
        return Failed("the setting's name or value cannot be stored in the file", false);
    std::vector<std::pair<std::string, std::string>> entries;
    for (const char* item = list; item && *item; item += std::strlen(item) + 1)
    {
        const char* equals = std::strchr(item, '=');
        if (!equals || equals == item) continue; // read back, such a line would be ignored
        if (!ValidKey(item, static_cast<size_t>(equals - item)) || !ValidValue(equals + 1))
            return Failed("the setting's name or value cannot be stored in the file", false);
        entries.emplace_back(std::string(item, equals), std::string(equals + 1));
    }

    Store& store = TheStore();
    std::lock_guard<std::mutex> lock(store.mutex);
    CachedFile& file = Refresh(store, path);
    if (entries.empty() && file.sections.find(section) == file.sections.end())
    {
        tLastWriteError.clear();
        return 1; // an empty list does not create the section
    }

    const std::string name(section);
    return Commit(store, file, path,
                  [&](SectionMap& sections)
                  {
                      KeyMap& target = sections.emplace(name, KeyMap()).first->second;
                      target.clear();
                      for (const auto& entry : entries)
                          target[entry.first] = entry.second;
                  });
}

std::string LastWriteError()
{
    return tLastWriteError;
}

std::string SettingsFolderForHome(const char* home)
{
    std::string folder = home ? home : "";
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    return folder + "/.config/KettleToneMusic";
}

std::string SettingsFolder()
{
    return SettingsFolderForHome(std::getenv("HOME"));
}

namespace
{

bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

bool CreateSettingsFolder(const std::string& folderPath)
{
    std::string folder = folderPath;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty()) return false;
    if (IsFolder(folder)) return true;
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0)
    {
        const std::string parent = folder.substr(0, slash);
        if (!IsFolder(parent)) mkdir(parent.c_str(), 0700);
    }
    mkdir(folder.c_str(), 0774);
    return IsFolder(folder);
}

} // namespace ini
} // namespace iplug
