// The toolkit's X11 window end to end: the demo program runs under Xvfb and is driven with
// synthetic X events (xdotool); what it prints tells which parameters changed.

#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace
{

bool Executable(const std::string& path)
{
    return access(path.c_str(), X_OK) == 0;
}

// A child process with its standard output on a pipe.
class Child
{
public:
    bool Start(const std::vector<std::string>& command, const std::string& display,
               bool captureOutput)
    {
        int fds[2] = {-1, -1};
        if (captureOutput && pipe2(fds, O_CLOEXEC) != 0) return false;
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        childprocess::Options options;
        options.stdoutFd = captureOutput ? fds[1] : devNull;
        options.stderrFd = devNull;

        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
        {
            if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.push_back(*e);
        }
        if (!display.empty()) env.push_back("DISPLAY=" + display);
        mPid = childprocess::start(command, &env, options);
        if (devNull >= 0) close(devNull);
        if (captureOutput)
        {
            close(fds[1]);
            mOut = fds[0];
        }
        return mPid > 0;
    }

    // The next line that starts with `prefix`, waiting at most `timeoutMs`; empty on timeout.
    std::string WaitForLine(const std::string& prefix, int timeoutMs = 5000)
    {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            size_t end;
            while ((end = mBuffer.find('\n')) != std::string::npos)
            {
                const std::string line = mBuffer.substr(0, end);
                mBuffer.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || mOut < 0) return "";
            pollfd p{mOut, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
            char chunk[1024];
            const ssize_t n = read(mOut, chunk, sizeof(chunk));
            if (n <= 0) return "";
            mBuffer.append(chunk, static_cast<size_t>(n));
        }
    }

    // Every complete line printed so far.
    std::vector<std::string> Drain(int settleMs = 300)
    {
        std::vector<std::string> lines;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(settleMs);
        while (std::chrono::steady_clock::now() < deadline)
        {
            pollfd p{mOut, POLLIN, 0};
            if (poll(&p, 1, 20) > 0)
            {
                char chunk[1024];
                const ssize_t n = read(mOut, chunk, sizeof(chunk));
                if (n <= 0) break;
                mBuffer.append(chunk, static_cast<size_t>(n));
            }
        }
        size_t end;
        while ((end = mBuffer.find('\n')) != std::string::npos)
        {
            lines.push_back(mBuffer.substr(0, end));
            mBuffer.erase(0, end + 1);
        }
        return lines;
    }

    int Wait()
    {
        int status = 0;
        if (mPid > 0) waitpid(mPid, &status, 0);
        mPid = -1;
        return status;
    }

    // Ends the program and whatever it started.
    void Stop()
    {
        int status = 0;
        childprocess::end(mPid, 5000, status);
        mPid = -1;
        if (mOut >= 0) close(mOut);
        mOut = -1;
    }

    ~Child() { Stop(); }
    int OutFd() const { return mOut; }

private:
    pid_t mPid = -1;
    int mOut = -1;
    std::string mBuffer;
};

class DemoWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/xdotool")) return;
        // Xvfb picks a free display and writes its number to the pipe.
        int fds[2];
        if (pipe(fds) != 0) return;
        sXvfb = new Child;
        const std::string fd = std::to_string(fds[1]);
        if (!sXvfb->Start({"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1024x768x24",
                           "-nolisten", "tcp"},
                          "", false))
            return;
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char number[16] = {};
        if (poll(&p, 1, 10000) > 0 && read(fds[0], number, sizeof(number) - 1) > 0)
            sDisplay = std::string(":") + std::to_string(std::atoi(number));
        close(fds[0]);
        if (sDisplay.empty()) return;

        sDemo = new Child;
        if (!sDemo->Start({TARN_TOOLKIT_DEMO}, sDisplay, true)) return;
        const std::string ready = sDemo->WaitForLine("ready ", 10000);
        if (!ready.empty()) sWindow = ready.substr(6);
    }

    static void TearDownTestSuite()
    {
        delete sDemo;
        delete sXvfb;
        sDemo = sXvfb = nullptr;
    }

    void SetUp() override
    {
        if (!Executable("/usr/bin/Xvfb") || !Executable("/usr/bin/xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        ASSERT_FALSE(sDisplay.empty()) << "Xvfb did not start";
        ASSERT_FALSE(sWindow.empty()) << "the demo window did not open";
        sDemo->Drain(100);
    }

    // Runs xdotool with `args` on the demo's display.
    static void XDo(const std::vector<std::string>& args)
    {
        std::vector<std::string> command{"/usr/bin/xdotool"};
        command.insert(command.end(), args.begin(), args.end());
        Child tool;
        ASSERT_TRUE(tool.Start(command, sDisplay, false));
        tool.Wait();
    }

    static constexpr int kDoubleClickMs = 450; // a little longer than the toolkit's
    static void Pause(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

    // Clicks once at (x, y) of the demo window, far enough in time from any earlier click not to
    // make a double click of it.
    static void ClickAt(const char* x, const char* y)
    {
        Pause(kDoubleClickMs);
        XDo({"mousemove", "--window", sWindow, x, y, "click", "1"});
    }

    // Waits (at most 10 s) until a window of the toolkit with this instance name is on screen
    // ("tarn-menu", "tarn-message", "tarn-text-field"), then lets it take the keyboard.
    static void WaitForWindow(const char* instanceName)
    {
        Child search;
        ASSERT_TRUE(search.Start({"/usr/bin/timeout", "10", "/usr/bin/xdotool", "search", "--sync",
                                  "--onlyvisible", "--classname", instanceName},
                                 sDisplay, false));
        EXPECT_EQ(search.Wait(), 0) << "no " << instanceName << " window appeared";
        Pause(100);
    }

    // A PNG of the demo window, or nullptr when ImageMagick's import is missing.
    static cairo_surface_t* Screenshot(const std::string& path)
    {
        if (!Executable("/usr/bin/import")) return nullptr;
        Child import;
        if (!import.Start({"/usr/bin/import", "-window", sWindow, path}, sDisplay, false))
            return nullptr;
        import.Wait();
        cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
        std::remove(path.c_str());
        if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS)
        {
            cairo_surface_destroy(image);
            return nullptr;
        }
        return image;
    }

    static Child* sXvfb;
    static Child* sDemo;
    static std::string sDisplay;
    static std::string sWindow;
};

Child* DemoWindow::sXvfb = nullptr;
Child* DemoWindow::sDemo = nullptr;
std::string DemoWindow::sDisplay;
std::string DemoWindow::sWindow;

double ValueOf(const std::string& paramLine)
{
    // "param <index> <name> <normalised> <display>"
    char name[64];
    int index;
    double value = -1.0;
    std::sscanf(paramLine.c_str(), "param %d %63s %lf", &index, name, &value);
    return value;
}

// The number of pixels that differ between two images inside a rectangle.
int ChangedPixels(cairo_surface_t* a, cairo_surface_t* b, int x0, int y0, int x1, int y1)
{
    int changed = 0;
    const unsigned char* da = cairo_image_surface_get_data(a);
    const unsigned char* db = cairo_image_surface_get_data(b);
    const int sa = cairo_image_surface_get_stride(a);
    const int sb = cairo_image_surface_get_stride(b);
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            if (reinterpret_cast<const uint32_t*>(da + y * sa)[x] !=
                reinterpret_cast<const uint32_t*>(db + y * sb)[x])
                ++changed;
        }
    }
    return changed;
}

TEST_F(DemoWindow, DraggingAKnobChangesItsParameterOnScreen)
{
    cairo_surface_t* before = Screenshot("/tmp/tarn-x11-before.png");
    // The cutoff knob: 64 x 64 units at (40, 70); drag upwards from its centre.
    XDo({"mousemove", "--window", sWindow, "72", "102", "mousedown", "1"});
    for (int i = 0; i < 6; ++i)
    {
        XDo({"mousemove_relative", "--", "0", "-8"});
        Pause(30);
    }
    XDo({"mouseup", "1"});

    EXPECT_EQ(sDemo->WaitForLine("begin "), "begin 0");
    std::vector<double> values;
    bool ended = false;
    for (int wait = 0; wait < 50 && !ended; ++wait)
    {
        for (const std::string& line : sDemo->Drain(100))
        {
            if (line.rfind("param 0 ", 0) == 0) values.push_back(ValueOf(line));
            if (line.rfind("end ", 0) == 0)
            {
                EXPECT_EQ(line, "end 0");
                ended = true;
            }
        }
    }
    EXPECT_TRUE(ended) << "the gesture did not end";
    ASSERT_GE(values.size(), 2u);
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]);
    // From the default (0.3661) 48 units up, over a travel of 4 x 64 units.
    EXPECT_NEAR(values.back(), 0.3661 + 48.0 / 256.0, 0.01);

    cairo_surface_t* after = Screenshot("/tmp/tarn-x11-after.png");
    if (before && after)
    {
        EXPECT_GT(ChangedPixels(before, after, 40, 70, 104, 134), 50) << "the knob redrew";
        EXPECT_EQ(ChangedPixels(before, after, 270, 70, 350, 134), 0) << "the volume knob did not";
    }
    if (before) cairo_surface_destroy(before);
    if (after) cairo_surface_destroy(after);

    // A double click returns the knob to its default (1000 Hz).
    XDo({"mousemove", "--window", sWindow, "72", "102", "click", "--repeat", "2", "--delay", "60",
         "1"});
    const std::string reset = sDemo->WaitForLine("param 0 ");
    EXPECT_NE(reset.find(" 1000"), std::string::npos) << reset;
}

TEST_F(DemoWindow, MenuChoicesAndDismissal)
{
    // The menu button at (30, 200) - (130, 232).
    ClickAt("80", "216");
    WaitForWindow("tarn-menu");
    XDo({"key", "Down", "Return"});
    const std::string chosen = sDemo->WaitForLine("menu ");
    EXPECT_EQ(chosen.rfind("menu Copy Program ticks ", 0), 0u) << chosen;
    // The idle timer kept running while the menu was open.
    EXPECT_GT(std::atoi(chosen.substr(chosen.rfind(' ') + 1).c_str()), 5);

    // Into the submenu with the keyboard: Window Size, then its second item.
    ClickAt("80", "216");
    WaitForWindow("tarn-menu");
    XDo({"key", "Down", "Down", "Right", "Down", "Return"});
    EXPECT_EQ(sDemo->WaitForLine("menu ").rfind("menu 75% ", 0), 0u);

    ClickAt("80", "216");
    WaitForWindow("tarn-menu");
    XDo({"key", "Escape"});
    EXPECT_EQ(sDemo->WaitForLine("menu ").rfind("menu none ", 0), 0u);

    ClickAt("80", "216");
    WaitForWindow("tarn-menu");
    ClickAt("500", "260"); // outside the menu
    EXPECT_EQ(sDemo->WaitForLine("menu ").rfind("menu none ", 0), 0u);
}

TEST_F(DemoWindow, TextFieldAndMessageBox)
{
    // Rename at (140, 200) - (240, 232): the field opens with "Init" selected.
    ClickAt("190", "216");
    WaitForWindow("tarn-text-field");
    XDo({"type", "--delay", "20", "Warm Pad"});
    XDo({"key", "BackSpace", "d", "Return"});
    EXPECT_EQ(sDemo->WaitForLine("text "), "text Warm Pad");

    ClickAt("190", "216");
    WaitForWindow("tarn-text-field");
    XDo({"type", "xyz"});
    XDo({"key", "Escape"});
    ClickAt("300", "216"); // Message
    EXPECT_EQ(sDemo->WaitForLine("message "), "message shown") << "the click returned at once";
    WaitForWindow("tarn-message");
    // The box does not hold the editor's loop: a knob still turns while it is open.
    XDo({"mousemove", "--window", sWindow, "72", "102", "mousedown", "1"});
    XDo({"mousemove_relative", "--", "0", "-8"});
    XDo({"mouseup", "1"});
    EXPECT_NE(sDemo->WaitForLine("param 0 "), "");
    WaitForWindow("tarn-message");
    XDo({"search", "--classname", "tarn-message", "windowfocus", "--sync", "key", "Return"});
    EXPECT_EQ(sDemo->WaitForLine("message "), "message 6");
    for (const std::string& line : sDemo->Drain(200))
        EXPECT_NE(line.rfind("text ", 0), 0u) << "a cancelled field reports nothing";
}

} // namespace
