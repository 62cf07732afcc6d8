#pragma once

// The per-user settings file: a small INI store with profile-style functions, and the settings
// folder it lives in.
//
// File format written:
//   for every section, case-insensitive alphabetical order:   "[%s]\n"
//     for every key of it, case-insensitive alphabetical order: "%s=%s\n"
//     then one empty line                                       "\n"
//   A section whose keys were all removed is still written (its header and the empty line).
//
// Reading:
//   - Lines end at LF and may be of any length. Trailing blanks, tabs, CR and LF are removed,
//     leading blanks and tabs skipped.
//   - "[name]" starts a section (the name runs to the first ']'; text after it is ignored).
//     "[]" ends the current section: key lines up to the next valid header are ignored. A line
//     starting with '[' without ']' is ignored and the current section stays in force. A header
//     repeating an earlier name (any letter case) discards that section's keys read so far.
//   - Any other line with '=' inside a section is "key=value": the key is everything before the
//     first '=' (blanks before the '=' belong to the key), the value everything after it. Lines
//     with an empty key, lines without '=' and lines before the first header are ignored; there
//     is no comment syntax. When a key repeats within a section, the last value wins.
//   - Header-less lines before the first header are counted (bytes including the LF): once the
//     count exceeds kHeaderlessByteLimit, reading stops and the rest of the file is ignored.
//   - Section and key names match without regard to ASCII letter case.
//
// Cache: parsed files stay in memory, at most kMaxCachedFiles per process (least recently used
// entry replaced), identified by their path without regard to letter case. A cached file is
// used without reading it again while its modification time (whole seconds), size and inode
// are unchanged, or while it still does not exist when it did not exist before; anything else
// is read again. A value that could not be written to disk therefore stays available from the
// cache until the file changes, and the cache remembers that the file lacks it: the next write
// (even of the same value) writes the file again with everything the cache holds.
//
// Writing (after the change is made in memory): the file is rewritten whole into a temporary
// file in the same folder (the file name with a '.' before it and ".new" after it, formed from
// at most the first kTemporaryPathSourceChars characters of the path), flushed to disk and
// renamed over the file. Writers take turns on an exclusive advisory lock on a lock file of
// their own next to the file (the file name with a '.' before it and ".lock" after it, opened
// for writing, as network file systems require for an exclusive lock) and read the file again
// under it, so two processes writing at once keep each other's changes; where no lock can be
// had, nothing is written and the write fails with that reason (LastWriteError). Readers take
// a shared advisory lock on the file while parsing. Another process therefore sees either the
// old or the new file, never a mix.
//
// Every function takes one process-wide mutex for its whole run. Callers: the editor (UI)
// thread and instance construction; never the audio thread (file I/O, allocation, a lock).

#include <cstddef>
#include <string>

namespace iplug
{
namespace ini
{

constexpr int kMaxCachedFiles = 32;
constexpr size_t kHeaderlessByteLimit = 262144;
constexpr size_t kTemporaryPathSourceChars = 1015;

// Copies the value of `key` in `section` of the file `path` into `out`, cut to outSize - 1
// characters and NUL-terminated, and returns the number of characters copied.
// Value rules: leading and trailing blanks and tabs are removed; then, if at least two
// characters remain and the first and last are the same quote (" or '), both quotes go.
// A missing file, section or key (or a null section, key or path) yields `defaultValue`
// (null: ""), cut the same way but otherwise untouched. With a null `out` or outSize < 1
// nothing is copied and 0 is returned.
int GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* out, int outSize, const char* path);

// Sets key = value in the section (created when missing) and rewrites the file. A null value
// deletes the key; the section stays, even when it is left empty.
// Returns non-zero when the file holds the result: it was rewritten, or nothing needed writing
// (the key already holds exactly this value, letter case included, or the key to delete is
// absent); the file is then left untouched.
// Returns 0 when the arguments are refused (nothing changes), or when the file could not be
// written (no writers' lock, folder missing or read-only, disk full, the file exists but
// cannot be read or is not a regular file): the change then lives in the cache only, and
// LastWriteError() says why.
// Refused: a null path; a null or empty section, or one containing ']' or a line feed; a null
// or empty key, one containing '=' or a line feed, or starting with a blank, a tab or '['; a
// value containing a line feed. Such names or values would come back differently (or as other
// keys) when the file is read again.
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* path);

// Replaces all keys of the section with `list`: NUL-terminated "key=value" strings, ended by an
// empty string (a null list counts as the empty list). Entries without '=' or with an empty key
// are skipped, as when the file is read. An existing section is emptied and refilled and the
// file rewritten; a missing section is created unless the list is empty, in which case nothing
// is changed or written. Returns as WritePrivateProfileString; the call is refused when the
// section or any entry's key or value breaks the rules given there.
int WritePrivateProfileSection(const char* section, const char* list, const char* path);

// Why this thread's last write call returned 0, for a message to the user ("" after one that
// succeeded): "the settings lock file cannot be locked: No locks available", for example.
std::string LastWriteError();

// The settings folder for a home folder: "<home>/.config/KettleToneMusic", trailing slashes of
// the home folder dropped. An empty or null home gives "/.config/KettleToneMusic", the same
// rule applied to the empty string: it never depends on the current folder, and when it cannot
// be created the settings simply stay in memory.
std::string SettingsFolderForHome(const char* home);

// SettingsFolderForHome() of the HOME environment variable (unset: empty).
std::string SettingsFolder();

// Creates the settings folder with access mode 0774 (less the process's umask), first creating
// its parent (".config") with mode 0700 when that is missing. Folders further up (the home
// folder itself) are never created. Returns true when `folder` exists as a folder afterwards.
bool CreateSettingsFolder(const std::string& folder);

} // namespace ini
} // namespace iplug
