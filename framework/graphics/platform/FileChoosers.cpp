// The chooser chain: the desktop's file-chooser portal over D-Bus (sd-bus, private to this
// file), then zenity, then kdialog.

#include "framework/graphics/platform/FileChoosers.h"

#include "framework/graphics/platform/HelperPrograms.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace iplug
{
namespace igraphics
{

const char* const kNoFileChooserMessage =
    "No file chooser was found on this desktop.\n\n"
    "Install the desktop's file-chooser portal (the Debian packages xdg-desktop-portal and "
    "xdg-desktop-portal-gtk, or xdg-desktop-portal-kde), or zenity, or kdialog.";

namespace
{

// These name the portal service and the object that receives OpenFile or SaveFile. Each request
// then lives at its own object under kPortalObject + "/request/", and that object answers through
// kRequestInterface with a Response signal and accepts a Close call.
constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalObject = "/org/freedesktop/portal/desktop";
constexpr const char* kPortalInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";

// An empty folder stays empty, so callers can still tell that no start folder was given. "/home/a"
// becomes "/home/a/" and "/home/a/" is unchanged, so appending a file name gives a path inside the
// folder.
std::string WithSlash(const std::string& folder)
{
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// Builds the portal's parent-window string: "x11:" plus the window id in lowercase hex, e.g.
// 0x3a00007 gives "x11:3a00007". A window of 0 gives the empty string, which means no parent. 32
// bytes hold the prefix plus the 16 hex digits of a 64-bit id.
std::string ParentHandle(unsigned long window)
{
    if (!window) return "";
    char text[32];
    std::snprintf(text, sizeof(text), "x11:%lx", window);
    return text;
}

// The portal: one FileChooser request; its answer arrives as the Response signal of the request
// object whose path the handle token lets us know before the call.
class PortalStep : public ChooserStep
{
public:
    PortalStep(const IFileRequest& request, unsigned long parent)
        : mRequest(request), mParent(parent)
    {
    }

    // Close is sent only while the request is still unanswered and has a path. It is sent without
    // a reply slot, and the flush pushes it out before the connection is dropped. The slots are
    // released before the bus, so no callback can reach this object afterwards.
    ~PortalStep() override
    {
        if (mBus && mState == State::kRunning && !mHandle.empty())
        {
            // The editor went away: the desktop closes the chooser.
            sd_bus_call_method_async(mBus, nullptr, kPortalService, mHandle.c_str(),
                                     kRequestInterface, "Close", nullptr, nullptr, "");
            sd_bus_flush(mBus);
        }
        sd_bus_slot_unref(mCallSlot);
        sd_bus_slot_unref(mSignalSlot);
        if (mBus) sd_bus_flush_close_unref(mBus);
    }

    // Opens a connection to the session bus of its own and predicts the request's object path from
    // the connection's unique name and a fresh token. It subscribes to that path's Response signal
    // before sending the call, so a fast answer cannot be missed. It then sends OpenFile or
    // SaveFile without waiting. Any failure returns false, and the chain tries zenity.
    bool Start() override
    {
        if (sd_bus_open_user(&mBus) < 0) return false;
        const char* unique = nullptr;
        if (sd_bus_get_unique_name(mBus, &unique) < 0 || !unique) return false;
        // ":1.42" gives the sender part "1_42" of the request object's path.
        std::string sender = unique + 1;
        for (char& c : sender)
        {
            if (c == '.') c = '_';
        }
        // The counter is static, so successive choosers in one process get distinct tokens, e.g.
        // "tarn1" and then "tarn2".
        static unsigned sCounter = 0;
        const std::string token = "tarn" + std::to_string(++sCounter);
        mHandle = std::string(kPortalObject) + "/request/" + sender + "/" + token;
        if (!WatchResponse(mHandle)) return false;

        sd_bus_message* call = nullptr;
        // A directory request always uses OpenFile, even when its action is kFileSave.
        const bool save = !mRequest.directory && mRequest.action == kFileSave;
        if (sd_bus_message_new_method_call(mBus, &call, kPortalService, kPortalObject,
                                           kPortalInterface, save ? "SaveFile" : "OpenFile") < 0)
            return false;
        const bool built = BuildCall(call, token, save);
        // If building the arguments failed, r is -1 and Start returns false. The message is
        // released on both paths.
        const int r =
            built ? sd_bus_call_async(mBus, &mCallSlot, call, &PortalStep::OnReply, this, 0) : -1;
        sd_bus_message_unref(call);
        return r >= 0;
    }

    // Handles every queued message without blocking. The loop stops when sd_bus_process finds
    // nothing more to do, or when a callback (OnReply or OnResponse, which run inside this loop)
    // has moved mState away from kRunning.
    State Poll(std::string& chosen) override
    {
        while (mBus && mState == State::kRunning && sd_bus_process(mBus, nullptr) > 0)
        {
        }
        if (mState == State::kChosen) chosen = mChosen;
        return mState;
    }

private:
    // Drops any earlier subscription first, so at most one Response match is active. It is used
    // before the call and again when the reply names a different path.
    bool WatchResponse(const std::string& path)
    {
        sd_bus_slot_unref(mSignalSlot);
        mSignalSlot = nullptr;
        return sd_bus_match_signal_async(mBus, &mSignalSlot, nullptr, path.c_str(),
                                         kRequestInterface, "Response", &PortalStep::OnResponse,
                                         nullptr, this) >= 0;
    }

    // Appends the method's arguments: the parent-window string, the title, then the options
    // dictionary. handle_token makes the request path the one Start predicted. Options are added
    // only when the request has them: current_name only for a save with a proposed name, filters
    // only for files with an extension. A single failed append makes the result false.
    bool BuildCall(sd_bus_message* m, const std::string& token, bool save)
    {
        const std::string parent = ParentHandle(mParent);
        if (sd_bus_message_append(m, "ss", parent.c_str(), mRequest.title.c_str()) < 0)
            return false;
        if (sd_bus_message_open_container(m, 'a', "{sv}") < 0) return false;
        bool ok = sd_bus_message_append(m, "{sv}", "handle_token", "s", token.c_str()) >= 0 &&
                  sd_bus_message_append(m, "{sv}", "modal", "b", 1) >= 0;
        // With directory set, OpenFile chooses a folder instead of a file.
        if (mRequest.directory)
            ok = ok && sd_bus_message_append(m, "{sv}", "directory", "b", 1) >= 0;
        if (save && !mRequest.fileName.empty())
            ok = ok && sd_bus_message_append(m, "{sv}", "current_name", "s",
                                             mRequest.fileName.c_str()) >= 0;
        if (!mRequest.folder.empty()) ok = ok && AppendFolder(m, mRequest.folder);
        if (!mRequest.directory && !mRequest.ext.empty()) ok = ok && AppendFilters(m, save);
        return ok && sd_bus_message_close_container(m) >= 0;
    }

    // The start folder: a zero-terminated byte array.
    static bool AppendFolder(sd_bus_message* m, const std::string& folder)
    {
        // The entry is built by hand because its value is a byte array. size() + 1 includes the
        // terminating zero, so "/tmp" sends five bytes. The two closes end the variant and then
        // the dictionary entry.
        return sd_bus_message_open_container(m, 'e', "sv") >= 0 &&
               sd_bus_message_append(m, "s", "current_folder") >= 0 &&
               sd_bus_message_open_container(m, 'v', "ay") >= 0 &&
               sd_bus_message_append_array(m, 'y', folder.c_str(), folder.size() + 1) >= 0 &&
               sd_bus_message_close_container(m) >= 0 && sd_bus_message_close_container(m) >= 0;
    }

    // The file type first; an open chooser also offers every file.
    bool AppendFilters(sd_bus_message* m, bool save)
    {
        // With ext "wav" the filter is named "*.wav" and matches "*.wav". For a save the count is
        // 1, so the trailing "All files" arguments are never read.
        const std::string pattern = "*." + mRequest.ext;
        bool ok = sd_bus_message_open_container(m, 'e', "sv") >= 0 &&
                  sd_bus_message_append(m, "s", "filters") >= 0 &&
                  sd_bus_message_open_container(m, 'v', "a(sa(us))") >= 0 &&
                  sd_bus_message_append(m, "a(sa(us))", save ? 1 : 2, pattern.c_str(), 1, 0,
                                        pattern.c_str(), "All files", 1, 0, "*") >= 0;
        return ok && sd_bus_message_close_container(m) >= 0 &&
               sd_bus_message_close_container(m) >= 0;
    }

    // This handles the reply to the OpenFile or SaveFile call itself, not the user's answer. On
    // success the reply carries the request's object path.
    static int OnReply(sd_bus_message* reply, void* userData, sd_bus_error*)
    {
        auto* self = static_cast<PortalStep*>(userData);
        if (sd_bus_message_is_method_error(reply, nullptr))
        {
            // No portal on this desktop (or it refused): the next chooser.
            self->mState = State::kUnavailable;
            return 0;
        }
        const char* handle = nullptr;
        if (sd_bus_message_read(reply, "o", &handle) >= 0 && handle && self->mHandle != handle)
        {
            // An older portal chose its own request path.
            self->mHandle = handle;
            if (!self->WatchResponse(self->mHandle)) self->mState = State::kUnavailable;
        }
        return 0;
    }

    static int OnResponse(sd_bus_message* signal, void* userData, sd_bus_error*)
    {
        auto* self = static_cast<PortalStep*>(userData);
        uint32_t response = 2;
        // response starts at 2, so a code that cannot be read counts as a cancel, just as any
        // nonzero code does.
        if (sd_bus_message_read(signal, "u", &response) < 0 || response != 0)
        {
            self->mState = State::kCancelled;
            return 0;
        }
        self->mChosen = FirstURI(signal);
        self->mState = self->mChosen.empty() ? State::kCancelled : State::kChosen;
        return 0;
    }

    // The path of the first entry of the results' "uris".
    static std::string FirstURI(sd_bus_message* m)
    {
        // Walks the results dictionary one entry at a time. Only the first string of "uris" is
        // converted. The loop ends when no entry is left or a key cannot be read.
        std::string path;
        if (sd_bus_message_enter_container(m, 'a', "{sv}") < 0) return path;
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0)
        {
            const char* key = nullptr;
            if (sd_bus_message_read(m, "s", &key) < 0) break;
            if (key && std::strcmp(key, "uris") == 0 &&
                sd_bus_message_enter_container(m, 'v', "as") >= 0)
            {
                const char* uri = nullptr;
                if (sd_bus_message_enter_container(m, 'a', "s") >= 0)
                {
                    if (sd_bus_message_read(m, "s", &uri) > 0 && uri && path.empty())
                        path = PathFromFileURI(uri);
                    // Skips the remaining URIs so that exit_container can leave the array.
                    sd_bus_message_skip(m, nullptr);
                    sd_bus_message_exit_container(m);
                }
                sd_bus_message_exit_container(m);
            }
            else
            {
                // Every other key's variant is skipped whole, which keeps the reader at the next
                // entry.
                sd_bus_message_skip(m, "v");
            }
            sd_bus_message_exit_container(m);
        }
        return path;
    }

    IFileRequest mRequest;
    unsigned long mParent;
    sd_bus* mBus = nullptr;
    sd_bus_slot* mCallSlot = nullptr;
    sd_bus_slot* mSignalSlot = nullptr;
    // Holds the request's object path: predicted in Start, replaced in OnReply when the portal
    // names another, and closed by the destructor.
    std::string mHandle;
    std::string mChosen;
    // Changed only by OnReply and OnResponse.
    State mState = State::kRunning;
};

// zenity or kdialog as a child process: its first output line is the answer, exit status 1
// a cancel, any other failure (cannot start, no display) sends the chain on.
class ProgramStep : public ChooserStep
{
public:
    ProgramStep(const char* tool, const IFileRequest& request, unsigned long parent)
        : mTool(tool), mRequest(request), mParent(parent)
    {
    }

    // A child still running is terminated and reaped so it does not linger. Poll sets mPid to -1
    // once it has reaped the child, so this never waits on a finished one.
    ~ProgramStep() override
    {
        if (mPid > 0)
        {
            // The editor went away with the chooser open.
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        if (mOut >= 0) close(mOut);
    }

    // Returns false when the program is not on the search path or cannot be started, and the chain
    // moves on. The read end is made non-blocking so that Poll can drain it without stalling the
    // UI thread.
    bool Start() override
    {
        std::string path;
        if (!FindTool(mTool, path)) return false;
        mPid = Spawn(ChooserCommand(path, mRequest, mParent), &mOut);
        if (mPid < 0) return false;
        fcntl(mOut, F_SETFL, fcntl(mOut, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // Reads whatever output is waiting, then checks without blocking whether the child has exited.
    // A second drain after the exit picks up output written just before it. Exit 0 means chosen,
    // exit 1 means cancelled, and any other status or a signal means unavailable. E.g. zenity
    // printing "/home/a/x.wav\n" and exiting with 0 yields "/home/a/x.wav".
    State Poll(std::string& chosen) override
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(mOut, buffer, sizeof(buffer))) > 0)
            mReceived.append(buffer, static_cast<size_t>(n));
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) != mPid) return State::kRunning;
        mPid = -1;
        while ((n = read(mOut, buffer, sizeof(buffer))) > 0)
            mReceived.append(buffer, static_cast<size_t>(n));
        if (!WIFEXITED(status)) return State::kUnavailable;
        if (WEXITSTATUS(status) == 1) return State::kCancelled;
        if (WEXITSTATUS(status) != 0) return State::kUnavailable;
        // With no newline, find returns npos and substr takes the whole output.
        chosen = mReceived.substr(0, mReceived.find('\n'));
        return chosen.empty() ? State::kCancelled : State::kChosen;
    }

private:
    const char* mTool;
    IFileRequest mRequest;
    unsigned long mParent;
    pid_t mPid = -1;
    int mOut = -1;
    std::string mReceived;
};

// Chooser numbers 1 and 2 map onto these entries through which - 1.
constexpr const char* kHelperPrograms[] = {"zenity", "kdialog"};

} // namespace

FileChooserChain::FileChooserChain(const IFileRequest& request, unsigned long parentWindow)
    : mRequest(request), mParent(parentWindow)
{
    // If no chooser starts, the chain is unavailable from the outset, and Poll reports that
    // without doing anything.
    if (!StartNext()) mState = State::kUnavailable;
}

FileChooserChain::~FileChooserChain() = default;

// Tries the choosers from mNext onward. mNext advances before Start, so a chooser that failed is
// never tried again. Resetting first destroys the previous step, which closes its chooser. E.g.
// with no session bus and no zenity installed, Start fails for 0 and 1, and kdialog becomes
// mCurrent with mNext at 3.
bool FileChooserChain::StartNext()
{
    mCurrent.reset();
    while (mNext < 3)
    {
        const int which = mNext++;
        if (which == 0)
            mCurrent.reset(new PortalStep(mRequest, mParent));
        else
            mCurrent.reset(new ProgramStep(kHelperPrograms[which - 1], mRequest, mParent));
        if (mCurrent->Start()) return true;
        mCurrent.reset();
    }
    return false;
}

// kChosen and kCancelled end the chain; for kChosen the step has already filled mChosen.
// kUnavailable starts the next step and polls it in the same call, so a portal that turns out to
// be missing falls through to zenity at once. Once mState leaves kRunning, later calls return it
// unchanged.
FileChooserChain::State FileChooserChain::Poll()
{
    while (mState == State::kRunning && mCurrent)
    {
        const State state = mCurrent->Poll(mChosen);
        if (state == State::kRunning) break;
        if (state != State::kUnavailable)
        {
            mState = state;
            mCurrent.reset();
            break;
        }
        if (!StartNext()) mState = State::kUnavailable;
    }
    return mState;
}

std::string PathFromFileURI(const std::string& uri)
{
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return "";
    // "file://host/path": only the path matters on this machine.
    const size_t slash = uri.find('/', scheme.size());
    if (slash == std::string::npos) return "";
    std::string path;
    for (size_t i = slash; i < uri.size(); ++i)
    {
        // %XX is decoded only when two hex digits follow, and i + 2 < size keeps both digits in
        // range. A lone or malformed % is copied unchanged.
        if (uri[i] == '%' && i + 2 < uri.size() &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(uri[i + 2])))
        {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        }
        else
        {
            path += uri[i];
        }
    }
    return path;
}

std::vector<std::string> ChooserCommand(const std::string& tool, const IFileRequest& request,
                                        unsigned long parentWindow)
{
    const std::string start = WithSlash(request.folder);
    // kdialog is recognized by the path ending in "kdialog"; any other tool gets zenity's options.
    const bool kdialog = tool.size() >= 7 && tool.compare(tool.size() - 7, 7, "kdialog") == 0;
    const bool save = !request.directory && request.action == kFileSave;
    std::vector<std::string> command{tool};
    if (kdialog)
    {
        if (!request.title.empty()) command.insert(command.end(), {"--title", request.title});
        if (parentWindow) command.insert(command.end(), {"--attach", std::to_string(parentWindow)});
        if (request.directory)
        {
            // kdialog takes the start folder as a positional argument, so "." stands in when none
            // is given.
            command.insert(command.end(), {"--getexistingdirectory", start.empty() ? "." : start});
            return command;
        }
        command.push_back(save ? "--getsavefilename" : "--getopenfilename");
        // Without a folder, "./" keeps the proposed name relative to the current folder. E.g. a
        // save with folder "/tmp", name "x.wav" and ext "wav" gives {tool, "--getsavefilename",
        // "/tmp/x.wav", "*.wav"}.
        command.push_back((start.empty() ? std::string("./") : start) + request.fileName);
        if (!request.ext.empty()) command.push_back("*." + request.ext);
        return command;
    }
    command.push_back("--file-selection");
    if (!request.title.empty()) command.push_back("--title=" + request.title);
    if (parentWindow) command.push_back("--attach=" + std::to_string(parentWindow));
    if (request.directory)
    {
        command.push_back("--directory");
        if (!start.empty()) command.push_back("--filename=" + start);
        return command;
    }
    // No --confirm-overwrite: the name the file gets may still gain its extension, and the
    // command asks about that name itself.
    if (save) command.push_back("--save");
    // E.g. an open with no folder, no name and ext "wav" gives {tool, "--file-selection",
    // "--file-filter=*.wav", "--file-filter=*"}.
    if (!start.empty() || !request.fileName.empty())
        command.push_back("--filename=" + start + request.fileName);
    if (!request.ext.empty())
    {
        command.push_back("--file-filter=*." + request.ext);
        // An open chooser also offers every file, as the portal's "All files" filter does; a save
        // offers only the file type.
        if (!save) command.push_back("--file-filter=*");
    }
    return command;
}

} // namespace igraphics
} // namespace iplug
