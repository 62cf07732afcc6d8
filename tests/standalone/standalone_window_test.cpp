// The standalone program's window under Xvfb: the editor in a top-level window titled with the
// program's name, its play and edit modes, a size from the size menu resizing the window, and
// closing the window ending the program with its state saved.

// GoogleTest before Xlib, whose macros (None, Bool) its templates would meet.
#include <gtest/gtest.h>

#include "tests/standalone/jack_test_support.h"
#include "tests/support/xvfb.h"
#include "tests/tools/editor_e2e_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace standalone_window_test
{

using namespace e2e;
namespace fs = std::filesystem;

constexpr int kSlowMs = 20000;
// Points of the editor at its default size (play mode 1100 × 200, edit mode 1100 × 512).
constexpr int kEditSwitchX = 949, kEditSwitchY = 40;
constexpr int kBareBackgroundX = 20, kBareBackgroundY = 75;
constexpr int kMenuItemHeight = 24;
constexpr int kMenuPadding = 4;

class StandaloneWindow : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sXvfb = new Xvfb;
        sXvfb->start();
    }
    static void TearDownTestSuite()
    {
        delete sXvfb;
        sXvfb = nullptr;
    }

    void SetUp() override
    {
        if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        if (!jacktest::JackServer::installed()) GTEST_SKIP() << "jackd is not installed";
        if (std::system("command -v xdotool > /dev/null") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_FALSE(sXvfb->display().empty()) << "Xvfb did not start";
        const std::string id = std::to_string(getpid());
        mHome = std::string(TARN_BINARY_DIR) + "/test-settings/standalone-window-" + id;
        fs::remove_all(mHome);
        fs::create_directories(mHome);
        mServer.reset(new jacktest::JackServer("tarn-window-test-" + id));
        ASSERT_TRUE(mServer->start(48000, 256));
        mDisplay = XOpenDisplay(sXvfb->display().c_str());
        ASSERT_NE(mDisplay, nullptr);
    }

    void TearDown() override
    {
        if (mDisplay) XCloseDisplay(mDisplay);
    }

    void xdotool(const std::string& commands)
    {
        const std::string command =
            "env DISPLAY='" + sXvfb->display() + "' xdotool " + commands + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    void clickAt(Window window, int x, int y, const char* button = "1")
    {
        xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                std::to_string(y) + " sleep 0.05 click " + button);
    }

    bool waitForSize(XScreen& screen, Window window, int width, int height)
    {
        int w = 0, h = 0;
        return waitUntil([&] { return screen.size(window, w, h) && w == width && h == height; },
                         kSlowMs);
    }

    std::string title(Window window)
    {
        char* name = nullptr;
        std::string text;
        if (XFetchName(mDisplay, window, &name) && name) text = name;
        if (name) XFree(name);
        return text;
    }

    // The window's pixels, written beside the build for the README's pictures.
    void screenshot(XScreen& screen, Window window, const std::string& name)
    {
        Image image;
        ASSERT_TRUE(waitUntil([&] { return screen.grab(window, image); }, kSlowMs));
        // The panel, not a black or unpainted window: its cream legends show.
        const auto cream = [](int r, int g, int b) { return r > 200 && g > 190 && b > 160; };
        EXPECT_GT(countPixels(image, 0, 0, image.width, image.height, cream), 500) << name;
        EXPECT_TRUE(writePng(std::string(TARN_BINARY_DIR) + "/" + name, image));
    }

    // Asks the window to close as a desktop's close button does.
    void closeWindow(Window window)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(mDisplay, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(mDisplay, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(mDisplay, window, False, NoEventMask, &event);
        XFlush(mDisplay);
    }

    static Xvfb* sXvfb;
    std::string mHome;
    std::unique_ptr<jacktest::JackServer> mServer;
    Display* mDisplay = nullptr;
};

Xvfb* StandaloneWindow::sXvfb = nullptr;

TEST_F(StandaloneWindow, PlayAndEditModeTheSizeMenuAndClosing)
{
    ViewProcess tarn(TARN_STANDALONE_PATH, mHome, sXvfb->display(),
                     {"--server", mServer->name(), "--no-connect"});
    std::string rest;
    ASSERT_TRUE(tarn.waitFor("TARN: window ", rest, kSlowMs))
        << ::testing::PrintToString(tarn.lines());
    const Window window = std::stoul(rest);
    ASSERT_TRUE(tarn.waitFor("TARN: connected", rest, kSlowMs));
    XScreen screen(sXvfb->display());

    ASSERT_TRUE(waitForSize(screen, window, 1100, 200));
    EXPECT_TRUE(
        waitUntil([&] { return title(window) == "TARN - B1 Bright Octave Organ"; }, kSlowMs))
        << title(window);
    screenshot(screen, window, "standalone-play.png");

    clickAt(window, kEditSwitchX, kEditSwitchY);
    ASSERT_TRUE(waitForSize(screen, window, 1100, 512)) << "edit mode";
    screenshot(screen, window, "standalone-edit.png");

    // "Set Windows Size to 75%", the second row of the background's size menu.
    clickAt(window, kBareBackgroundX, kBareBackgroundY, "3");
    std::vector<Window> menus;
    ASSERT_TRUE(
        waitUntil([&] { return (menus = screen.windows("tarn-menu")).size() == 1; }, kSlowMs));
    int x = 0, y = 0;
    screen.origin(menus[0], x, y);
    xdotool("mousemove " + std::to_string(x + 40) + " " +
            std::to_string(y + kMenuPadding + kMenuItemHeight + kMenuItemHeight / 2) +
            " sleep 0.05 click 1");
    EXPECT_TRUE(waitForSize(screen, window, 825, 384)) << "the 75% size";

    const std::string state = mHome + "/.config/KettleToneMusic/tarn-standalone.state";
    closeWindow(window);
    EXPECT_TRUE(tarn.waitFor("TARN: the state is saved in " + state, rest, kSlowMs))
        << ::testing::PrintToString(tarn.lines());
    EXPECT_EQ(tarn.stop(), 0);
    EXPECT_TRUE(fs::exists(state));
}

} // namespace standalone_window_test
