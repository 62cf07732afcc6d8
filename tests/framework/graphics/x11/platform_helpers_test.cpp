// The X11 layer's pieces that need no X server: the chooser command lines and the small run
// loop of programs without a host.

#include "framework/graphics/platform/FileChoosers.h"
#include "framework/graphics/platform/HelperPrograms.h"
#include "framework/graphics/platform/MessageText.h"
#include "framework/graphics/platform/PollRunLoop.h"
#include "framework/timer.h"
#include "tests/support/scoped_env.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

namespace
{

using namespace iplug::igraphics;
using Command = std::vector<std::string>;

// Fills an IFileRequest field by field so that each table row below stays one expression; the
// title defaults to empty, and the rows without a title expect no title option at all.
IFileRequest Request(bool directory, EFileAction action, const char* folder, const char* name,
                     const char* ext, const char* title = "")
{
    IFileRequest request;
    request.directory = directory;
    request.action = action;
    request.folder = folder;
    request.fileName = name;
    request.ext = ext;
    request.title = title;
    return request;
}

// Each row pins the exact argument vector for one tool and request. The parent id is printed in
// decimal (0x2a gives "--attach=42", 7 gives "7") and is left out when it is 0. A folder always
// ends in exactly one slash: "/home/u/banks" gains one and "/home/u/" keeps its own. An empty
// folder becomes "./" (kdialog save gives "./a.fxp").
TEST(Choosers, CommandLines)
{
    struct Case
    {
        const char* what;
        std::string tool;
        IFileRequest request;
        unsigned long parent;
        Command expected;
    };
    // Only the zenity open row carries a second catch-all "*" filter after "*.fxb"; the save row
    // has the single "*.fxp" filter.
    const Case cases[] = {
        {"zenity open",
         "/usr/bin/zenity",
         Request(false, kFileOpen, "/home/u/banks", "", "fxb", "Load Bank"),
         0x2a,
         {"/usr/bin/zenity", "--file-selection", "--title=Load Bank", "--attach=42",
          "--filename=/home/u/banks/", "--file-filter=*.fxb", "--file-filter=*"}},
        // No overwrite question of its own: the command asks about the name the file gets.
        {"zenity save",
         "/usr/bin/zenity",
         Request(false, kFileSave, "/home/u/", "init.fxp", "fxp"),
         0,
         {"/usr/bin/zenity", "--file-selection", "--save", "--filename=/home/u/init.fxp",
          "--file-filter=*.fxp"}},
        {"zenity folder",
         "/usr/bin/zenity",
         Request(true, kFileOpen, "/home/u", "", ""),
         0,
         {"/usr/bin/zenity", "--file-selection", "--directory", "--filename=/home/u/"}},
        {"kdialog open",
         "/usr/bin/kdialog",
         Request(false, kFileOpen, "/home/u", "", "fxb", "Load Bank"),
         7,
         {"/usr/bin/kdialog", "--title", "Load Bank", "--attach", "7", "--getopenfilename",
          "/home/u/", "*.fxb"}},
        {"kdialog save",
         "/usr/bin/kdialog",
         Request(false, kFileSave, "", "a.fxp", "fxp"),
         0,
         {"/usr/bin/kdialog", "--getsavefilename", "./a.fxp", "*.fxp"}},
        {"kdialog folder",
         "/usr/bin/kdialog",
         Request(true, kFileOpen, "/home/u", "", ""),
         0,
         {"/usr/bin/kdialog", "--getexistingdirectory", "/home/u/"}},
    };
    // The row's name is streamed into the failure message, so a mismatch names the case that
    // broke.
    for (const Case& c : cases)
        EXPECT_EQ(ChooserCommand(c.tool, c.request, c.parent), c.expected) << c.what;
}

TEST(Choosers, PathsFromFileURIs)
{
    // "%20" decodes to a space; dots and the rest of the path pass through unchanged.
    EXPECT_EQ(PathFromFileURI("file:///home/u/Pad%20v1.2.fxp"), "/home/u/Pad v1.2.fxp");
    // A "localhost" host is dropped, "%2F" decodes to a slash, and an invalid escape such as "%zz"
    // stays as literal text.
    EXPECT_EQ(PathFromFileURI("file://localhost/tmp/a%2Fb%zz"), "/tmp/a/b%zz");
    // Any scheme other than file, or a file URI with no path, yields the empty string that callers
    // read as no path.
    EXPECT_EQ(PathFromFileURI("https://example.org/a.fxp"), "");
    EXPECT_EQ(PathFromFileURI("file://"), "");
}

// A private D-Bus session bus: dbus-daemon with a configuration of its own, so that no real
// desktop service can be started on it.
class PrivateBus
{
public:
    // Returns false at any failed step, and the test skips on that. Success needs the daemon's
    // first output line, its address, to be non-empty.
    bool Start()
    {
        if (access("/usr/bin/dbus-daemon", X_OK) != 0) return false;
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char folder[] = "/tmp/tarn-bus-XXXXXX";
        if (!mkdtemp(folder)) return false;
        mFolder = folder;
        const std::string config = mFolder + "/session.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        if (!f) return false;
        // The daemon listens on a socket inside the temporary folder. The policy lets any
        // connection own any name, which FakePortal needs in order to claim the portal's
        // well-known name.
        std::fprintf(f,
                     "<busconfig><type>session</type><listen>unix:dir=%s</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     mFolder.c_str());
        std::fclose(f);
        int out = -1;
        mPid = Spawn(
            {"/usr/bin/dbus-daemon", "--config-file=" + config, "--print-address", "--nofork"},
            &out);
        if (mPid < 0) return false;
        std::string line;
        char c;
        pollfd p{out, POLLIN, 0};
        // Reads one byte at a time up to the first newline. It also stops at end of file, at a
        // read error, or after 5 s with no byte ready, and the address then stays short or empty.
        while (poll(&p, 1, 5000) > 0 && read(out, &c, 1) == 1 && c != '\n')
            line += c;
        // Only the address line is needed, so the read end is closed once that line has arrived.
        close(out);
        address = line;
        return !address.empty();
    }
    // The daemon gets SIGTERM and is then reaped by waitpid before its folder, socket included, is
    // deleted. mPid stays -1 when Start failed before spawning, so nothing is killed then.
    ~PrivateBus()
    {
        if (mPid > 0)
        {
            kill(mPid, SIGTERM);
            waitpid(mPid, nullptr, 0);
        }
        // mFolder is set only after mkdtemp succeeded, so a failed Start removes nothing.
        if (!mFolder.empty()) std::system(("rm -rf '" + mFolder + "'").c_str());
    }
    // The daemon's printed address, meant for DBUS_SESSION_BUS_ADDRESS so that clients connect to
    // this bus.
    std::string address;

private:
    pid_t mPid = -1;
    std::string mFolder;
};

// The desktop's file-chooser portal as a test plays it, on its own thread and connection: it
// records each request and answers it with the scripted response and file.
class FakePortal
{
public:
    // One recorded method call: its member name, its two leading string arguments, and its options
    // flattened to strings.
    struct Call
    {
        std::string method, parent, title;
        std::map<std::string, std::string> options; // strings, booleans ("1"), byte arrays
    };

    // `response` is the code sent in the Response signal; the tests use 0 for a choice and 1 for a
    // cancel. `uri` is the one entry of the "uris" result.
    FakePortal(uint32_t response, std::string uri) : mResponse(response), mURI(std::move(uri)) {}

    // sd_bus_open_user connects to the bus named by DBUS_SESSION_BUS_ADDRESS, so that variable
    // must be set before Start. The name and object are registered before the thread starts, so
    // the thread only ever dispatches. On failure mBus is kept for the destructor to release.
    bool Start()
    {
        if (sd_bus_open_user(&mBus) < 0) return false;
        if (sd_bus_request_name(mBus, "org.freedesktop.portal.Desktop", 0) < 0) return false;
        if (sd_bus_add_object_vtable(mBus, nullptr, "/org/freedesktop/portal/desktop",
                                     "org.freedesktop.portal.FileChooser", kVTable, this) < 0)
            return false;
        mThread = std::thread(
            [this]
            {
                // Messages are processed until none is left, then the thread waits up to 50 ms
                // (sd_bus_wait takes microseconds), so mStop is noticed within that time.
                while (!mStop)
                {
                    if (sd_bus_process(mBus, nullptr) > 0) continue;
                    sd_bus_wait(mBus, 50000);
                }
            });
        return true;
    }
    // The thread is joined before the bus is released, so it never touches a freed connection. The
    // flush sends any signal still queued.
    ~FakePortal()
    {
        mStop = true;
        if (mThread.joinable()) mThread.join();
        if (mBus) sd_bus_flush_close_unref(mBus);
    }
    // Returns a copy taken under the lock, because OnCall appends on the portal thread while the
    // test reads.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCalls;
    }

private:
    // Serves both OpenFile and SaveFile, which differ only in the member name recorded. It records
    // the call, replies with a request handle path, and then emits Response on that same path.
    static int OnCall(sd_bus_message* m, void* userData, sd_bus_error*)
    {
        auto* self = static_cast<FakePortal*>(userData);
        Call call;
        call.method = sd_bus_message_get_member(m);
        const char *parent = nullptr, *title = nullptr;
        // The two strings are the parent window and the title, in that order.
        sd_bus_message_read(m, "ss", &parent, &title);
        call.parent = parent;
        call.title = title;
        sd_bus_message_enter_container(m, 'a', "{sv}");
        // Each dict entry holds a key followed by a variant. Peeking at the variant's contents
        // signature picks how its value is read.
        while (sd_bus_message_enter_container(m, 'e', "sv") > 0)
        {
            const char* key = nullptr;
            sd_bus_message_read(m, "s", &key);
            char type = 0;
            const char* contents = nullptr;
            sd_bus_message_peek_type(m, &type, &contents);
            std::string value = "?";
            if (contents && std::string(contents) == "s")
            {
                const char* text = nullptr;
                sd_bus_message_read(m, "v", "s", &text);
                value = text;
            }
            else if (contents && std::string(contents) == "b")
            {
                int flag = 0;
                sd_bus_message_read(m, "v", "b", &flag);
                value = flag ? "1" : "0";
            }
            else if (contents && std::string(contents) == "ay")
            {
                // Byte arrays are kept raw, terminating NUL included. A current_folder of
                // "/home/u/banks" (13 characters) is therefore recorded as 14 bytes.
                sd_bus_message_enter_container(m, 'v', "ay");
                const void* bytes = nullptr;
                size_t size = 0;
                sd_bus_message_read_array(m, 'y', &bytes, &size);
                value.assign(static_cast<const char*>(bytes), size);
                sd_bus_message_exit_container(m);
            }
            else
            {
                // Values of any other type are skipped and recorded as "?".
                sd_bus_message_skip(m, "v");
            }
            // A repeated key overwrites the earlier value.
            call.options[key] = value;
            sd_bus_message_exit_container(m);
        }
        // The sender's unique name loses its leading ':' and has each '.' replaced by '_': ":1.42"
        // becomes "1_42". Together with the handle_token option this forms the request path a
        // client can compute itself.
        std::string sender = sd_bus_message_get_sender(m) + 1;
        for (char& c : sender)
            if (c == '.') c = '_';
        // If the call has no handle_token, operator[] inserts an empty string and the path ends in
        // a slash.
        const std::string handle = "/org/freedesktop/portal/desktop/request/" + sender + "/" +
                                   call.options["handle_token"];
        {
            std::lock_guard<std::mutex> lock(self->mMutex);
            self->mCalls.push_back(call);
        }
        // The reply is sent before the signal. The signal carries the scripted code and a results
        // dict with one entry, "uris", an array holding the single scripted URI.
        sd_bus_reply_method_return(m, "o", handle.c_str());
        sd_bus_emit_signal(self->mBus, handle.c_str(), "org.freedesktop.portal.Request", "Response",
                           "ua{sv}", self->mResponse, 1, "uris", "as", 1, self->mURI.c_str());
        // A positive return tells sd-bus that the call has been answered.
        return 1;
    }

    static const sd_bus_vtable kVTable[];
    sd_bus* mBus = nullptr;
    uint32_t mResponse;
    std::string mURI;
    std::atomic<bool> mStop{false};
    std::thread mThread;
    std::mutex mMutex;
    std::vector<Call> mCalls;
};

// Both methods take (s parent, s title, a{sv} options) and return an object path. Unprivileged
// callers may call them.
const sd_bus_vtable FakePortal::kVTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("OpenFile", "ssa{sv}", "o", &FakePortal::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("SaveFile", "ssa{sv}", "o", &FakePortal::OnCall, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END};

// A folder of fake helper programs that the chain finds on PATH: each records its arguments
// and answers as scripted.
class FakeTools
{
public:
    // `path` stays empty when mkdtemp fails, and the destructor then removes nothing.
    FakeTools()
    {
        char folder[] = "/tmp/tarn-tools-XXXXXX";
        if (mkdtemp(folder)) path = folder;
    }
    ~FakeTools()
    {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
    // `name` prints `output` and exits with `status`.
    void Add(const std::string& name, const std::string& output, int status)
    {
        // The script first writes each of its arguments on its own line into "<script>.args", then
        // prints `output` and exits with `status`. A tool that never ran therefore has no args
        // file. The %% escapes leave single % signs in the script, and `output` is placed inside
        // single quotes.
        const std::string script = path + "/" + name;
        FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f,
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\n' \"$a\"; done > '%s.args'\n"
                     "printf '%%s\\n' '%s'\nexit %d\n",
                     script.c_str(), output.c_str(), status);
        std::fclose(f);
        // Mode 0755 makes the script executable, so a PATH search finds and runs it.
        chmod(script.c_str(), 0755);
    }
    // The arguments `name` was run with, empty if it never ran.
    std::vector<std::string> Args(const std::string& name) const
    {
        std::vector<std::string> args;
        FILE* f = std::fopen((path + "/" + name + ".args").c_str(), "r");
        if (!f) return args;
        // A line longer than the 1024-byte buffer comes back split across several entries.
        char line[1024];
        while (std::fgets(line, sizeof(line), f))
        {
            std::string arg = line;
            // Strips the newline that the script's printf wrote after each argument.
            if (!arg.empty() && arg.back() == '\n') arg.pop_back();
            args.push_back(arg);
        }
        std::fclose(f);
        return args;
    }
    std::string path;
};

// Polls every 2 ms until the chain leaves kRunning or 10 s have passed. A chain that hangs returns
// kRunning, so the test fails its state check instead of blocking.
FileChooserChain::State RunChain(FileChooserChain& chain)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    FileChooserChain::State state;
    while ((state = chain.Poll()) == FileChooserChain::State::kRunning &&
           std::chrono::steady_clock::now() < deadline)
        usleep(2000);
    return state;
}

// The portal is asked first, with the parent window, the title, the suggested name, the start
// folder and the file type; its answer (a file URI) is the chosen path, and a cancel there
// ends the chain without trying the helper programs.
TEST(Choosers, PortalAnswersFirst)
{
    PrivateBus bus;
    // Without dbus-daemon the test is skipped rather than failed.
    if (!bus.Start()) GTEST_SKIP() << "dbus-daemon is not installed";
    ScopedEnv address("DBUS_SESSION_BUS_ADDRESS", bus.address);
    FakeTools tools;
    // The fake zenity answers with a path of its own, so Chosen would show it if the chain ever
    // ran zenity here.
    tools.Add("zenity", "/tmp/zenity-was-run.fxb", 0);
    // PATH holds only the fake tools folder, so no real helper program can run.
    ScopedEnv searchPath("PATH", tools.path);

    {
        // Code 0 with an escaped URI: the chain must return the decoded path "/home/u/My Banks/Pad
        // v1.2.fxb".
        FakePortal portal(0, "file:///home/u/My%20Banks/Pad%20v1.2.fxb");
        ASSERT_TRUE(portal.Start());
        // The parent 0x1c00007 must reach the portal as "x11:1c00007", in lowercase hex without a
        // 0x prefix.
        FileChooserChain chain(
            Request(false, kFileSave, "/home/u/banks", "TARN", "fxb", "Save Bank"), 0x1c00007);
        ASSERT_EQ(RunChain(chain), FileChooserChain::State::kChosen);
        EXPECT_EQ(chain.Chosen(), "/home/u/My Banks/Pad v1.2.fxb");
        const auto calls = portal.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].method, "SaveFile");
        EXPECT_EQ(calls[0].parent, "x11:1c00007");
        EXPECT_EQ(calls[0].title, "Save Bank");
        EXPECT_EQ(calls[0].options.at("current_name"), "TARN");
        // 14 bytes: the 13-character folder plus the NUL the byte array carries.
        EXPECT_EQ(calls[0].options.at("current_folder"), std::string("/home/u/banks", 14));
        EXPECT_EQ(calls[0].options.at("modal"), "1");
        // A file save sends no "directory" option at all.
        EXPECT_EQ(calls[0].options.count("directory"), 0u);

        // A folder request goes to OpenFile with directory "1". A parent of 0 is sent as an empty
        // parent string.
        FileChooserChain folder(Request(true, kFileOpen, "/home/u", "", "", "Default Path"), 0);
        ASSERT_EQ(RunChain(folder), FileChooserChain::State::kChosen);
        ASSERT_EQ(portal.Calls().size(), 2u);
        EXPECT_EQ(portal.Calls()[1].method, "OpenFile");
        EXPECT_EQ(portal.Calls()[1].options.at("directory"), "1");
        EXPECT_EQ(portal.Calls()[1].parent, "");
    }
    {
        // Code 1 is a cancel. The chain must stop there, so zenity never writes its args file.
        FakePortal portal(1, "");
        ASSERT_TRUE(portal.Start());
        FileChooserChain chain(Request(false, kFileOpen, "", "", "fxp", "Load Program"), 0);
        EXPECT_EQ(RunChain(chain), FileChooserChain::State::kCancelled);
        EXPECT_TRUE(tools.Args("zenity").empty()) << "a cancel in the portal is the answer";
    }
}

// Without a portal the helper programs are tried in turn: zenity, then kdialog (also when
// zenity cannot run), and with none of them the chain says so.
TEST(Choosers, FallBackToZenityThenKdialogThenNothing)
{
    // Here the bus runs without FakePortal, so no one owns the portal name on it.
    PrivateBus bus;
    if (!bus.Start()) GTEST_SKIP() << "dbus-daemon is not installed";
    const struct
    {
        const char* what;
        bool bus;   // a session bus without the portal, else no bus at all
        int zenity; // exit status; -1: not installed
        int kdialog;
        FileChooserChain::State state;
        std::string chosen;
        std::vector<std::string> tried; // the helper programs that ran
    } cases[] = {
        {"zenity answers",
         true,
         0,
         0,
         FileChooserChain::State::kChosen,
         "/tmp/zenity.fxb",
         {"zenity"}},
        {"no bus, zenity answers",
         false,
         0,
         -1,
         FileChooserChain::State::kChosen,
         "/tmp/zenity.fxb",
         {"zenity"}},
        {"zenity cancelled", true, 1, 0, FileChooserChain::State::kCancelled, "", {"zenity"}},
        {"zenity broken",
         true,
         255,
         0,
         FileChooserChain::State::kChosen,
         "/tmp/kdialog.fxb",
         {"zenity", "kdialog"}},
        {"only kdialog",
         true,
         -1,
         0,
         FileChooserChain::State::kChosen,
         "/tmp/kdialog.fxb",
         {"kdialog"}},
        {"none", true, -1, -1, FileChooserChain::State::kUnavailable, "", {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cases without a bus point at a socket path that does not exist, so no connection can be
        // made.
        ScopedEnv address("DBUS_SESSION_BUS_ADDRESS",
                          c.bus ? bus.address : "unix:path=/nonexistent/bus");
        // Each case gets a fresh tools folder, so args files from earlier cases cannot count as
        // runs.
        FakeTools tools;
        if (c.zenity >= 0) tools.Add("zenity", "/tmp/zenity.fxb", c.zenity);
        if (c.kdialog >= 0) tools.Add("kdialog", "/tmp/kdialog.fxb", c.kdialog);
        ScopedEnv searchPath("PATH", tools.path);

        FileChooserChain chain(Request(false, kFileOpen, "/home/u", "", "fxb", "Load Bank"), 0x2a);
        EXPECT_EQ(RunChain(chain), c.state);
        EXPECT_EQ(chain.Chosen(), c.chosen);
        std::vector<std::string> ran;
        // A tool counts as run exactly when it left a non-empty args file.
        for (const char* tool : {"zenity", "kdialog"})
        {
            if (!tools.Args(tool).empty()) ran.push_back(tool);
        }
        EXPECT_EQ(ran, c.tried);
        // Every case that installs zenity has zenity run, so its arguments must carry the title
        // and the parent 0x2a as decimal 42.
        if (c.zenity >= 0)
        {
            const std::vector<std::string> args = tools.Args("zenity");
            EXPECT_NE(std::find(args.begin(), args.end(), "--title=Load Bank"), args.end());
            EXPECT_NE(std::find(args.begin(), args.end(), "--attach=42"), args.end());
        }
    }
}

// The pixels of `text` drawn in the message boxes' font, tabs at every 40 pixels.
std::vector<unsigned char> Drawn(const std::vector<std::pair<double, std::string>>& pieces)
{
    // A8 is one alpha byte per pixel. A new image surface starts all zero, so text drawn in the
    // same places yields identical bytes.
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_A8, 240, 30);
    cairo_t* cr = cairo_create(image);
    SelectUIFont(cr, 13.0);
    for (const auto& piece : pieces)
        ShowTextWithTabs(cr, piece.first, 20.0, piece.second, 40.0);
    cairo_destroy(cr);
    // Flushed so that all drawing is in the surface memory before the bytes are copied.
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    // The copy spans stride times height, so any padding bytes at row ends take part in the
    // comparison too.
    std::vector<unsigned char> pixels(data, data + cairo_image_surface_get_stride(image) *
                                                       cairo_image_surface_get_height(image));
    cairo_surface_destroy(image);
    return pixels;
}

// A tab in a box's text is a move to the next tab stop, never a glyph of its own (the font has
// none, and would draw its missing-glyph box).
TEST(MessageBoxText, TabsMoveToTheNextStopAndDrawNothing)
{
    const std::vector<unsigned char> blank = Drawn({});
    EXPECT_TRUE(Drawn({{0.0, "\t"}}) == blank);
    EXPECT_TRUE(Drawn({{0.0, "\t\t"}}) == blank);
    // The first tab moves from 0 to 40, where "ab" is drawn. The second tab moves to the next
    // stop, 80, where "1.0.3" is drawn. This matches drawing those two pieces at 40 and 80.
    EXPECT_TRUE(Drawn({{0.0, "\tab\t1.0.3"}}) == Drawn({{40.0, "ab"}, {80.0, "1.0.3"}}));
    // A 1x1 surface is enough because measuring needs a font and a context, not room to draw.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    SelectUIFont(cr, 13.0);
    EXPECT_DOUBLE_EQ(TextWidthWithTabs(cr, "\t", 40.0), 40.0);
    // 40 for the first tab, then "ab", then the next stop at 80 ends the measured width.
    EXPECT_DOUBLE_EQ(TextWidthWithTabs(cr, "\tab\t", 40.0), 80.0);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
}

// A loop whose clock moves only while it waits, by the whole wait unless a descriptor is
// ready at once: its timers fire the same number of times on every run, however busy the
// machine is.
class SteppedClockLoop : public PollRunLoop
{
public:
    // Public so the tests can read the clock. It starts at 1000 ms.
    uint64_t now = 1000;

protected:
    uint64_t NowMs() const override { return now; }
    int Wait(pollfd* fds, nfds_t count, int timeoutMs) override
    {
        // The zero timeout never blocks. Only when nothing is ready does the clock jump by the
        // loop's whole timeout, so ready descriptors are served at an unchanged time.
        const int ready = poll(fds, count, 0);
        if (ready == 0) now += static_cast<uint64_t>(timeoutMs);
        return ready;
    }
};

// The pipe's byte is ready at 1000, so the first wait returns it without moving the clock. After
// that the clock jumps from one due time to the next: the fast timer at 1005 through 1040, and the
// slow timer at 1040, which quits.
TEST(PollRunLoop, RunsTimersAndReadyDescriptors)
{
    SteppedClockLoop loop;
    int fast = 0, slow = 0, reads = 0;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The returned id is kept so the timer can be removed later.
    const int fastId = loop.AddTimer(5, [&] { ++fast; });
    loop.AddTimer(40,
                  [&]
                  {
                      ++slow;
                      loop.Quit();
                  });
    loop.AddFdHandler(fds[0],
                      [&](int fd)
                      {
                          char c;
                          // An ASSERT inside the handler returns only from the lambda, not from
                          // the test.
                          ASSERT_EQ(read(fd, &c, 1), 1);
                          ++reads;
                      });
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    loop.Run();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(slow, 1);
    EXPECT_EQ(fast, 8); // at 5, 10, .. 40 ms; at 40 before the slow timer ends the loop
    EXPECT_EQ(loop.now, 1040u);

    // A timer that removes itself runs no more; nor does one removed from outside.
    loop.RemoveTimer(fastId);
    int once = 0;
    // Declared before AddTimer and captured by reference, so the lambda sees the id once the
    // assignment has finished.
    int selfId = 0;
    selfId = loop.AddTimer(1,
                           [&]
                           {
                               ++once;
                               loop.RemoveTimer(selfId);
                           });
    // Five steps take the clock from 1040 to 1061: 1 ms to the new timer's due time, where it
    // removes itself, then four waits of 5 ms each.
    for (int i = 0; i < 5; ++i)
        loop.RunOnce(5);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(fast, 8);
    EXPECT_EQ(slow, 1); // next due at 80 ms; the loop is at 61

    // The handler is removed before the descriptor is closed, so the loop never waits on a closed
    // fd.
    loop.RemoveFdHandler(fds[0]);
    close(fds[0]);
    close(fds[1]);
}

// The loop itself keeps to the monotonic clock: a timer never fires before its interval.
TEST(PollRunLoop, DefaultClockWaitsForTheInterval)
{
    // The plain loop uses the real clock, so this checks a true elapsed time and not a stepped
    // one.
    PollRunLoop loop;
    int fired = 0;
    const uint64_t start = iplug::Timer::NowMs();
    loop.AddTimer(5,
                  [&]
                  {
                      ++fired;
                      loop.Quit();
                  });
    loop.Run();
    EXPECT_EQ(fired, 1);
    // Measured with the same iplug::Timer clock, from before the timer was added.
    EXPECT_GE(iplug::Timer::NowMs() - start, 5u);
}

} // namespace
