// tarn-view run as a user runs it, under Xvfb, on the bundle this build produced.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/support/xvfb.h"
#include "tests/tools/editor_e2e_support.h"

#include <cairo.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Result of one tarn-view run: its exit status and every output line, with stdout and stderr
// together because the command merges them.
struct ToolRun
{
    // Stays -1 when popen fails or the process does not end through a normal exit, such as on a
    // signal.
    int exitCode = -1;
    std::vector<std::string> lines;

    // The first line starting with `prefix`, without the prefix; empty when none.
    std::string find(const std::string& prefix) const
    {
        // rfind with position 0 can only match at the start, so this is a starts-with test:
        // "window 42" with the prefix "window " yields "42".
        for (const std::string& line : lines)
            if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
        return "";
    }
};

// One Xvfb serves the whole suite. HOME points at one directory per test process under the build
// tree, named by the pid.
class TarnView : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sXvfb = new Xvfb;
        // When the server fails to start, sHome stays empty and no directory is made. SetUp then
        // fails each test on the empty display.
        if (!sXvfb->start()) return;
        sHome = std::string(TARN_BINARY_DIR) + "/test-settings/tarn-view-" +
                std::to_string(getpid());
        std::filesystem::create_directories(sHome);
    }
    static void TearDownTestSuite()
    {
        delete sXvfb;
        sXvfb = nullptr;
    }
    void SetUp() override
    {
        // Checked before the display assertion, so a machine without Xvfb skips instead of
        // failing.
        if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(sXvfb->display().empty()) << "Xvfb did not start";
    }

    // Runs tarn-view with `args`; `onLine` sees every line of its output as it comes.
    static ToolRun run(const std::string& args, const std::string& display,
                       const std::function<void(const std::string&)>& onLine = {})
    {
        std::string sanitizers;
        // Each sanitizer setting is single-quoted and handed to env along with HOME and DISPLAY.
        for (const std::string& setting : e2e::sanitizerEnvironment())
            sanitizers += " '" + setting + "'";
        // args are pasted in unquoted, so callers quote paths themselves. timeout caps each run at
        // 30 seconds.
        const std::string command = "env HOME='" + sHome + "' DISPLAY='" + display + "'" +
                                    sanitizers + " timeout 30 '" TARN_VIEW_PATH "' " + args +
                                    " 2>&1";
        ToolRun result;
        FILE* out = popen(command.c_str(), "r");
        if (!out) return result;
        char buffer[512];
        // fgets reads at most 511 characters at a time, so a longer output line arrives as several
        // entries.
        while (std::fgets(buffer, sizeof(buffer), out))
        {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            result.lines.push_back(line);
            if (onLine) onLine(line);
        }
        const int status = pclose(out);
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }

    // Quoted, so it can be pasted into the shell command as one argument.
    static std::string bundle() { return "'" TARN_BUNDLE_PATH "'"; }

    static Xvfb* sXvfb;
    static std::string sHome;
};

Xvfb* TarnView::sXvfb = nullptr;
std::string TarnView::sHome;

} // namespace

TEST_F(TarnView, ScreenshotHasTheEditorsSize)
{
    const std::string png = sHome + "/editor.png";
    // Removed first, so the PNG read below can only be one that this run wrote.
    std::filesystem::remove(png);
    const ToolRun r =
        run("--seconds 2 --screenshot-delay 500 --screenshot '" + png + "' " + bundle(),
            sXvfb->display());
    ASSERT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.lines);

    int width = 0, height = 0;
    // Parses the tool's "size W H" line. A missing line gives an empty string, and sscanf then
    // fails the count of 2.
    ASSERT_EQ(std::sscanf(r.find("size ").c_str(), "%d %d", &width, &height), 2);
    // The editor opens at its full-panel or its top-strip size, whichever mode it starts in.
    EXPECT_TRUE((width == 1100 && height == 512) || (width == 1100 && height == 200))
        << width << " x " << height;
    // std::stoul throws on a missing line, and gtest reports that as a failure.
    EXPECT_GT(std::stoul(r.find("window ")), 0ul);

    // The PNG's dimensions must equal the size the tool printed.
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(image), width);
    EXPECT_EQ(cairo_image_surface_get_height(image), height);
    cairo_surface_destroy(image);

    EXPECT_EQ(r.find("closed; "), "left registered: 0 event handlers, 0 timers");
}

TEST_F(TarnView, ClosingTheWindowEndsItCleanly)
{
    const std::string display = sXvfb->display();
    bool closed = false;
    const ToolRun r = run("--chord " + bundle(), display,
                          [&](const std::string& line)
                          {
                              // Acts on the first "window " line only. substr(7) drops the prefix
                              // and leaves the id that xdotool needs.
                              if (closed || line.rfind("window ", 0) != 0) return;
                              closed = true;
                              const std::string close = "env DISPLAY='" + display +
                                                        "' xdotool windowclose " + line.substr(7);
                              EXPECT_EQ(std::system(close.c_str()), 0);
                          });
    // closed is set before xdotool runs, so this skip is reached only when no window line arrived.
    if (!closed && std::system("command -v xdotool > /dev/null") != 0)
        GTEST_SKIP() << "xdotool is not installed";
    EXPECT_TRUE(closed);
    EXPECT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.lines);
    EXPECT_EQ(r.find("closed; "), "left registered: 0 event handlers, 0 timers");
}

TEST_F(TarnView, IdleCpuIsReported)
{
    const ToolRun r = run("--seconds 1 --idle-cpu " + bundle(), sXvfb->display());
    ASSERT_EQ(r.exitCode, 0) << ::testing::PrintToString(r.lines);
    double process = -1.0, ui = -1.0;
    // %% in the format matches a literal percent sign.
    ASSERT_EQ(
        std::sscanf(r.find("idle-cpu ").c_str(), "process %lf%% ui-thread %lf%%", &process, &ui),
        2);
    EXPECT_GE(process, 0.0);
    EXPECT_GE(ui, 0.0);
}

TEST_F(TarnView, MistakesEndWithAMessageNotAWindow)
{
    struct Case
    {
        std::string args;
        bool withDisplay;
        int exitCode;
        std::string message;
    };
    // Usage errors must exit with 2, and load and display failures with 1. Each case must print
    // its message on the first line and never a window line.
    const Case cases[] = {
        {"--seconds soon", true, 2, "usage: tarn-view"},
        {"--screenshot", true, 2, "usage: tarn-view"},
        {"--host-param 0=5", true, 2, "usage: tarn-view"},
        {"--host-param 0=5@100ms", true, 2, "usage: tarn-view"},
        {"--host-param 0=nan@100", true, 2, "usage: tarn-view"},
        {"--report-level 0", true, 2, "usage: tarn-view"},
        {"'" + sHome + "/Missing.vst3'", true, 1, "tarn-view: cannot load"},
        {"--seconds 1 " + bundle(), false, 1, "tarn-view: cannot open the X display"},
    };
    for (const Case& c : cases)
    {
        // The last case points DISPLAY at :9999 instead of at the suite's server.
        const ToolRun r = run(c.args, c.withDisplay ? sXvfb->display() : ":9999");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args;
        // ASSERT ends the whole test at the first case with no output, since lines[0] is read
        // next.
        ASSERT_FALSE(r.lines.empty()) << c.args;
        EXPECT_EQ(r.lines[0].rfind(c.message, 0), 0u) << r.lines[0];
        EXPECT_EQ(r.find("window "), "") << c.args;
    }
}
