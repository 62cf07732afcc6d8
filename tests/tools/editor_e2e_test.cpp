// The editor driven end to end: tarn-view opens the bundle's editor under Xvfb as a host does,
// xdotool clicks, drags, hovers and types, and the window's pixels and the tool's output show
// what happened.
//
// Screenshots are compared with the PNGs in tests/tools/reference/ within a tolerance, so that
// font hinting or another cairo version does not fail them. A differing image is written to
// <build>/e2e-actual/ for inspection. To regenerate the references after a deliberate change
// of the artwork or layout, run the tests with TARN_UPDATE_REFERENCES=1 and look at the new
// images before committing them.

// gtest first: Xlib's macros (None, Bool) would break its headers.
#include <gtest/gtest.h>

#include "tests/support/xvfb.h"
#include "tests/tools/editor_e2e_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace e2e;

namespace
{

// Window coordinates at the default draw scale 0.5: panel units halved.
struct Point
{
    int x, y;
};
constexpr Point kEditSwitch{949, 40};
constexpr Point kOptionButton{844, 40};
constexpr Point kProgramNumber{582, 40};
constexpr Point kProgramName{718, 40};
constexpr Point kMasterVolumePlay{186, 132};

// Rectangles in window coordinates at scale 0.5.
struct Rect
{
    int x, y, w, h;
};
Rect presetButtonPlay(int k)
{
    return {391 + 29 * k, 112, 26, 36};
}
constexpr Rect kTweakSwitchPlay{623, 112, 26, 36};
constexpr Rect kPresetButton3Edit{614, 424, 26, 36};
constexpr Rect kTweakSwitchEdit{788, 424, 26, 36};
constexpr Rect kVcfCutoffEdit{600, 108, 48, 48};

// Menu geometry at screen scale 1: item rows of 24, separators of 9, padding 4.
constexpr int kMenuItemHeight = 24;
constexpr int kMenuPadding = 4;

class EditorE2E : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        sXvfb = new Xvfb;
        // One connection for the whole suite: the server resets whenever its last client
        // leaves, and a connection made during a reset fails.
        if (sXvfb->start()) sScreen = new XScreen(sXvfb->display());
    }
    static void TearDownTestSuite()
    {
        delete sScreen;
        sScreen = nullptr;
        delete sXvfb;
        sXvfb = nullptr;
    }

    void SetUp() override
    {
        if (!Xvfb::installed()) GTEST_SKIP() << "Xvfb is not installed";
        if (std::system("command -v xdotool > /dev/null") != 0)
            GTEST_SKIP() << "xdotool is not installed";
        ASSERT_FALSE(sXvfb->display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(sScreen && sScreen->open());
        mScreen = sScreen;
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        mHome = std::string(TARN_BINARY_DIR) + "/test-settings/e2e-" + std::to_string(getpid()) +
                "-" + test->name();
        std::filesystem::remove_all(mHome);
        std::filesystem::create_directories(mHome + "/.config/KettleToneMusic");
    }

    void TearDown() override
    {
        if (mView)
        {
            EXPECT_EQ(mView->stop(), 0) << ::testing::PrintToString(mView->lines());
        }
    }

    // The editor's settings for this test: its start scale and mode.
    void settings(const char* scale, bool editMode)
    {
        std::ofstream(mHome + "/.config/KettleToneMusic/tarn.ini")
            << "[Editor]\nScale=" << scale << "\nStart In Edit Mode=" << (editMode ? "true" : "false")
            << "\n";
    }

    // Starts tarn-view and waits for its window; the first drawn frame has arrived when the
    // top strip is no longer black.
    void open(std::vector<std::string> args = {}, int timeoutMs = 10000)
    {
        args.push_back(TARN_BUNDLE_PATH);
        mView = std::make_unique<ViewProcess>(TARN_VIEW_PATH, mHome, sXvfb->display(), args);
        std::string window;
        ASSERT_TRUE(mView->waitFor("window ", window, timeoutMs))
            << ::testing::PrintToString(mView->lines());
        mWindow = std::stoul(window);
        ASSERT_TRUE(waitUntil(
            [&]
            {
                Image image;
                return mScreen->grab(mWindow, image) && brightness(image, 0, 0, 200, 40) > 10.0;
            },
            timeoutMs / 2));
    }

    Image grab()
    {
        Image image;
        EXPECT_TRUE(mScreen->grab(mWindow, image));
        return image;
    }

    // Waits until the pixels of `window` satisfy `done`.
    bool waitForPixels(Window window, const std::function<bool(const Image&)>& done,
                       int timeoutMs = 3000)
    {
        return waitUntil(
            [&]
            {
                Image image;
                return mScreen->grab(window, image) && done(image);
            },
            timeoutMs);
    }

    void xdotool(const std::string& commands)
    {
        const std::string command =
            "env DISPLAY='" + sXvfb->display() + "' xdotool " + commands + " > /dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << commands;
    }
    // Moves the pointer to `p`, then runs the xdotool commands `then`, if any.
    void moveTo(Point p, const std::string& then = "")
    {
        xdotool("mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) +
                (then.empty() ? "" : " " + then));
    }
    void click(Point p, const std::string& button = "1") { moveTo(p, "click " + button); }

    // Waits for the window to look like the reference `name` (compared after averaging
    // `factor` × `factor` blocks); on a mismatch, says where and keeps the actual image.
    void expectLooksLike(Window window, const std::string& name, int factor = 1)
    {
        const std::string reference = std::string(TARN_REFERENCE_DIR) + "/" + name;
        Image actual;
        if (std::getenv("TARN_UPDATE_REFERENCES"))
        {
            // Settled once two grabs a quarter second apart agree exactly.
            Image previous;
            waitUntil(
                [&]
                {
                    previous = actual;
                    std::this_thread::sleep_for(std::chrono::milliseconds(250));
                    if (!mScreen->grab(window, actual)) return false;
                    actual = factor > 1 ? actual.downsampled(factor) : actual;
                    const Difference d = compare(actual, previous, 0);
                    return d.sameSize && d.differing == 0;
                },
                5000);
            ASSERT_TRUE(writePng(reference, actual)) << reference;
            return;
        }
        Image expected;
        ASSERT_TRUE(readPng(reference, expected)) << reference;
        Difference difference;
        waitUntil(
            [&]
            {
                if (!mScreen->grab(window, actual)) return false;
                if (factor > 1) actual = actual.downsampled(factor);
                difference = compare(actual, expected, kTolerance);
                return matches(difference);
            },
            3000);
        const bool same = matches(difference);
        if (!same)
        {
            const std::string dir = std::string(TARN_BINARY_DIR) + "/e2e-actual";
            std::filesystem::create_directories(dir);
            writePng(dir + "/" + name, actual);
        }
        EXPECT_TRUE(difference.sameSize)
            << name << ": " << actual.width << " x " << actual.height << ", expected "
            << expected.width << " x " << expected.height;
        EXPECT_TRUE(matches(difference))
            << name << ": " << difference.where() << "; actual image in " TARN_BINARY_DIR
            << "/e2e-actual/" << name;
    }

    // The open menus, bottom first; waits until `count` are open.
    std::vector<Window> menus(size_t count)
    {
        std::vector<Window> found;
        waitUntil(
            [&]
            {
                found = mScreen->windows("tarn-menu");
                return found.size() >= count;
            },
            3000);
        return found;
    }

    // The screen point of item `row` of a menu whose items above it have `separators`
    // separators among them.
    Point menuItem(Window menu, int row, int separators = 0)
    {
        int x = 0, y = 0;
        mScreen->origin(menu, x, y);
        return {x + 40, y + kMenuPadding + (row - separators) * kMenuItemHeight + separators * 9 +
                            kMenuItemHeight / 2};
    }

    // All "perform ID V" values the tool printed for parameter `id`.
    std::vector<double> performed(unsigned id)
    {
        std::vector<double> values;
        for (const std::string& line : mView->lines())
        {
            unsigned lineId = 0;
            double value = 0.0;
            if (std::sscanf(line.c_str(), "perform %u %lf", &lineId, &value) == 2 && lineId == id)
                values.push_back(value);
        }
        return values;
    }

    // The next "level" report after line `from`.
    double levelAfter(size_t& from)
    {
        std::string text;
        size_t index = 0;
        if (!mView->waitFor("level ", text, 3000, from, &index)) return NAN;
        from = index + 1;
        return std::strtod(text.c_str(), nullptr);
    }

    static bool matches(const Difference& d)
    {
        return d.sameSize && d.fraction() <= kAllowedFraction && d.worstTile <= kAllowedInATile;
    }

    // Per channel; anti-aliasing and hinting of another cairo or FreeType stay within it or
    // touch few pixels, while a control that is missing, moved or in another state does not.
    static constexpr int kTolerance = 40;
    static constexpr double kAllowedFraction = 0.01;
    static constexpr double kAllowedInATile = 0.5;

    static Xvfb* sXvfb;
    static XScreen* sScreen;
    XScreen* mScreen = nullptr;
    std::string mHome;
    std::unique_ptr<ViewProcess> mView;
    Window mWindow = 0;
};

Xvfb* EditorE2E::sXvfb = nullptr;
XScreen* EditorE2E::sScreen = nullptr;

// The readout's orange-yellow, also at the quarter opacity of a faded knob over its dark box;
// the knobs and the panel around them are nearly grey.
bool isReadoutColour(int r, int g, int b)
{
    return r > g && g > b && r - b > 40;
}

} // namespace

TEST_F(EditorE2E, PlayModeThenTheEditSwitchOpensTheWholePanel)
{
    settings("0.5", false);
    open();
    std::string size;
    ASSERT_TRUE(mView->waitFor("size ", size));
    EXPECT_EQ(size, "1100 200");
    expectLooksLike(mWindow, "play.png");

    click(kEditSwitch);
    ASSERT_TRUE(mView->waitFor("size 1100 512", size));
    expectLooksLike(mWindow, "edit.png");
}

TEST_F(EditorE2E, ScaleTwoShowsTheUpperLeftQuarterAtTwiceTheSize)
{
    settings("2.0", true);
    open();
    std::string size;
    ASSERT_TRUE(mView->waitFor("size ", size));
    EXPECT_EQ(size, "2200 1024");
    // Compared at half resolution: the reference stays small.
    expectLooksLike(mWindow, "edit-800-half.png", 2);
}

TEST_F(EditorE2E, DraggingMasterVolumeEditsItAndTheSoundFollows)
{
    settings("0.5", false);
    open({"--chord", "--component-handler", "--report-level", "150"});
    size_t from = 0;
    levelAfter(from); // the first report may cover the chord's attack
    const double before = levelAfter(from);
    ASSERT_TRUE(std::isfinite(before)) << "the chord is silent";

    const Point k = kMasterVolumePlay;
    std::string drag = "mousemove " + std::to_string(k.x) + " " + std::to_string(k.y) +
                       " mousedown 1";
    for (int dy = 10; dy <= 120; dy += 10)
        drag += " sleep 0.02 mousemove " + std::to_string(k.x) + " " + std::to_string(k.y + dy);
    drag += " mouseup 1";
    xdotool(drag);
    std::string rest;
    ASSERT_TRUE(mView->waitFor("end 1", rest)) << ::testing::PrintToString(mView->lines());

    const std::vector<std::string> lines = mView->lines();
    const auto position = [&](const std::string& line)
    { return std::find(lines.begin(), lines.end(), line) - lines.begin(); };
    EXPECT_LT(position("begin 1"), position("end 1"));
    const std::vector<double> values = performed(1);
    ASSERT_GE(values.size(), 3u);
    for (size_t i = 1; i < values.size(); ++i)
        EXPECT_LE(values[i], values[i - 1]) << "step " << i;
    EXPECT_LT(values.back(), 0.3);

    from = mView->lineCount();
    levelAfter(from); // may still hold blocks from before the drag
    const double after = levelAfter(from);
    EXPECT_LT(after, before - 6.0) << "before " << before << " dB";

    // A double click resets the knob to its default, unity gain (normalized 0.5).
    const size_t performs = values.size();
    moveTo(k, "click --repeat 2 --delay 80 1");
    ASSERT_TRUE(waitUntil([&] { return performed(1).size() > performs; }, 3000));
    EXPECT_NEAR(performed(1).back(), 0.5, 1e-6);
    from = mView->lineCount();
    levelAfter(from);
    EXPECT_NEAR(levelAfter(from), before, 3.0);
}

TEST_F(EditorE2E, PresetButtonThreeFadesTheEditKnobsWhoseReadoutStillShows)
{
    // The factory program starts with preset button 1 lit, so the knobs start faded. The
    // buttons reach the instrument through its processor: audio must run.
    settings("0.5", true);
    open({"--chord"});
    const Rect knob = kVcfCutoffEdit;
    // The knob's light cap shows at full opacity; faded, only the panel's scale marks are
    // that bright.
    const auto lightPixels = [&](const Image& image)
    {
        return countPixels(image, knob.x, knob.y, knob.w, knob.h,
                           [](int r, int g, int b) { return std::min({r, g, b}) > 120; });
    };
    EXPECT_LT(lightPixels(grab()), 60);

    click({kTweakSwitchEdit.x + 13, kTweakSwitchEdit.y + 18});
    EXPECT_TRUE(waitForPixels(mWindow, [&](const Image& image) { return lightPixels(image) > 150; }))
        << "the tweak switch leaves " << lightPixels(grab()) << " light pixels";

    click({kPresetButton3Edit.x + 13, kPresetButton3Edit.y + 18});
    EXPECT_TRUE(waitForPixels(mWindow, [&](const Image& image) { return lightPixels(image) < 60; }))
        << "preset button 3 leaves " << lightPixels(grab()) << " light pixels";
    EXPECT_EQ(countPixels(grab(), knob.x, knob.y, knob.w, knob.h, isReadoutColour), 0);

    moveTo({knob.x + knob.w / 2, knob.y + knob.h / 2});
    EXPECT_TRUE(waitForPixels(mWindow,
                              [&](const Image& image) {
                                  return countPixels(image, knob.x, knob.y, knob.w, knob.h,
                                                     isReadoutColour) > 20;
                              }))
        << "no readout over the faded knob";
}

TEST_F(EditorE2E, HostButtonStateFiveLightsButtonsOneAndThree)
{
    settings("0.5", false);
    open({"--host-param", "0=5@300"});
    std::string rest;
    ASSERT_TRUE(mView->waitFor("host-param 0 ", rest));

    const auto lamps = [](const Image& image)
    {
        std::vector<double> values;
        for (int k = 0; k < 8; ++k)
        {
            const Rect b = presetButtonPlay(k);
            values.push_back(brightness(image, b.x, b.y, b.w, b.h));
        }
        const Rect t = kTweakSwitchPlay;
        values.push_back(brightness(image, t.x, t.y, t.w, t.h));
        return values;
    };
    // Lit lamps are brighter than every dark one; the tweak switch (index 8) is dark.
    const auto litAre = [&](const Image& image, const std::vector<int>& lit)
    {
        const std::vector<double> v = lamps(image);
        double darkest = 1e9, brightest = -1e9;
        for (int i = 0; i < 9; ++i)
        {
            const bool on = std::find(lit.begin(), lit.end(), i) != lit.end();
            if (on) darkest = std::min(darkest, v[static_cast<size_t>(i)]);
            else brightest = std::max(brightest, v[static_cast<size_t>(i)]);
        }
        return darkest > brightest + 5.0;
    };
    EXPECT_TRUE(waitForPixels(mWindow, [&](const Image& image) { return litAre(image, {0, 2}); }))
        << ::testing::PrintToString(lamps(grab()));
}

TEST_F(EditorE2E, OptionMenuListsItsItemsAndWindowSizeEightHundredResizes)
{
    settings("0.5", true);
    open();
    click(kOptionButton);
    std::vector<Window> shown = menus(1);
    ASSERT_EQ(shown.size(), 1u);
    expectLooksLike(shown[0], "option-menu.png");

    // "Paste Program" (row 1) is greyed with an empty clipboard, "Copy Program" (row 0) not.
    const Image menu = [&] { Image m; mScreen->grab(shown[0], m); return m; }();
    const auto darkText = [](int r, int g, int b) { return r < 80 && g < 80 && b < 80; };
    const auto greyText = [](int r, int g, int b)
    { return r > 120 && r < 190 && std::abs(r - g) < 8 && std::abs(g - b) < 8; };
    const int rowTop = kMenuPadding;
    EXPECT_GT(countPixels(menu, 20, rowTop, menu.width - 40, kMenuItemHeight, darkText), 20);
    EXPECT_EQ(countPixels(menu, 20, rowTop + kMenuItemHeight, menu.width - 40, kMenuItemHeight,
                          darkText),
              0);
    EXPECT_GT(countPixels(menu, 20, rowTop + kMenuItemHeight, menu.width - 40, kMenuItemHeight,
                          greyText),
              20);

    // "Window Size" is row 19, below four separators; hovering opens its submenu.
    const Point windowSize = menuItem(shown[0], 19, 4);
    moveTo(windowSize);
    shown = menus(2);
    ASSERT_EQ(shown.size(), 2u);
    expectLooksLike(shown[1], "option-menu-window-size.png");
    const Point eightHundred = menuItem(shown[1], 5);
    moveTo(eightHundred, "sleep 0.05 click 1");
    std::string size;
    EXPECT_TRUE(mView->waitFor("size 2200 1024", size)) << ::testing::PrintToString(mView->lines());
    EXPECT_TRUE(mScreen->windows("tarn-menu").empty());
}

// A question box does not hold the host's loop: tarn-view's own loop keeps reporting the level
// while "Init Program" asks, and a SIGTERM (Ctrl+C) ends it at once with the box still open.
TEST_F(EditorE2E, AnOpenQuestionLeavesTheHostLoopRunningAndSigtermEndsIt)
{
    settings("0.5", true);
    open({"--chord", "--report-level", "100"});
    click(kOptionButton);
    std::vector<Window> shown = menus(1);
    ASSERT_EQ(shown.size(), 1u);
    moveTo(menuItem(shown[0], 2), "sleep 0.05 click 1"); // Init Program
    ASSERT_TRUE(waitUntil([&] { return !mScreen->windows("tarn-message").empty(); }, 5000));

    const auto levels = [&]
    {
        size_t count = 0;
        for (const std::string& line : mView->lines())
            count += line.rfind("level ", 0) == 0;
        return count;
    };
    const size_t before = levels();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_GE(levels(), before + 3) << "the host's loop kept running";
    EXPECT_FALSE(mScreen->windows("tarn-message").empty());

    EXPECT_EQ(mView->stop(), 0) << ::testing::PrintToString(mView->lines());
}

TEST_F(EditorE2E, ProgramMenuChangesTheHostProgramAndARenameReachesItsList)
{
    settings("0.5", false);
    open({"--component-handler", "--program-list"});
    click(kProgramNumber);
    std::vector<Window> shown = menus(1);
    ASSERT_EQ(shown.size(), 1u);
    expectLooksLike(shown[0], "program-menu.png");

    // The third group, "32 - 47", then its sixth item: program 37.
    const Point group = menuItem(shown[0], 2);
    moveTo(group);
    shown = menus(2);
    ASSERT_EQ(shown.size(), 2u);
    expectLooksLike(shown[1], "program-menu-32.png");
    const Point program = menuItem(shown[1], 5);
    moveTo(program, "sleep 0.05 click 1");
    ASSERT_TRUE(waitUntil([&] { return !performed(65537).empty(); }, 3000))
        << ::testing::PrintToString(mView->lines());
    EXPECT_NEAR(performed(65537).back(), 37.0 / 63.0, 1e-6);
    std::string rest;
    EXPECT_TRUE(mView->waitFor("end 65537", rest, 1000)) << "the program change is no whole edit";

    click(kProgramName);
    const auto fieldOpen = [&] { return !mScreen->windows("tarn-text-field").empty(); };
    ASSERT_TRUE(waitUntil(fieldOpen, 3000)) << "no text field over the name";
    xdotool("type --delay 20 'E2E Renamed'"); // type takes every further word as text
    xdotool("key Return");
    ASSERT_TRUE(waitUntil([&] { return !fieldOpen(); }, 3000));
    ASSERT_EQ(mView->stop(), 0);
    std::string name;
    EXPECT_TRUE(mView->waitFor("program 37 ", name, 1000));
    EXPECT_EQ(name, "E2E Renamed");
    mView.reset();
}

namespace
{

// The screen scale an editor runs at: the host's content scale, or the desktop's when the
// host gives none (Xft.dpi 192 makes 2).
struct ScreenCase
{
    const char* name;
    float hostScale; // 0: none given
    const char* resources;
    float scale;
};

constexpr ScreenCase kScreens[] = {
    {"host 1", 1.f, "", 1.f},
    {"host 1.5", 1.5f, "", 1.5f},
    {"host 2", 2.f, "", 2.f},
    {"Xft.dpi 192", 0.f, "Xft.dpi:\t192\n", 2.f},
};

int devicePixels(int platformUnits, float scale)
{
    return static_cast<int>(static_cast<float>(platformUnits) * scale);
}

class HiDpiE2E : public EditorE2E
{
protected:
    // Loading the double-density artwork takes seconds on a loaded machine.
    static constexpr int kSlowMs = 40000;

    void TearDown() override
    {
        EditorE2E::TearDown();
        if (mScreen) mScreen->setResources("");
    }

    void openAt(const ScreenCase& screen, std::vector<std::string> args = {})
    {
        mScreen->setResources(screen.resources);
        if (screen.hostScale > 0.f)
        {
            char scale[16];
            std::snprintf(scale, sizeof(scale), "%g", static_cast<double>(screen.hostScale));
            args.insert(args.begin(), {"--content-scale", scale});
        }
        open(args, kSlowMs);
    }

    // Every size the view gave the host, in order: its resize requests and its answers after
    // opening ("size W H" lines); `beforeWindow` counts those printed before it opened.
    std::vector<std::pair<int, int>> toldSizes(size_t* beforeWindow = nullptr)
    {
        std::vector<std::pair<int, int>> sizes;
        for (const std::string& line : mView->lines())
        {
            int w = 0, h = 0;
            if (std::sscanf(line.c_str(), "size %d %d", &w, &h) == 2) sizes.push_back({w, h});
            if (beforeWindow && line.rfind("window ", 0) == 0) *beforeWindow = sizes.size();
        }
        return sizes;
    }

    // The editor's own X11 window, in the host's window.
    Window editorWindow()
    {
        std::vector<Window> found;
        waitUntil(
            [&]
            {
                found = mScreen->windows("tarn-editor", mWindow);
                return !found.empty();
            },
            kSlowMs);
        return found.empty() ? 0 : found.front();
    }

    // The editor's X11 window, the host's window and the last size the host was told all
    // equal `expected`.
    void expectWindowsOfSize(std::pair<int, int> expected)
    {
        const Window editor = editorWindow();
        ASSERT_NE(editor, 0u);
        std::pair<int, int> child, host;
        // The window layer resizes its window right after telling the host.
        waitUntil(
            [&]
            {
                mScreen->size(editor, child.first, child.second);
                mScreen->size(mWindow, host.first, host.second);
                return child == expected && host == expected;
            },
            kSlowMs);
        EXPECT_EQ(child, expected) << "the editor's X11 window";
        EXPECT_EQ(host, expected) << "the host's window";
        ASSERT_FALSE(toldSizes().empty());
        EXPECT_EQ(toldSizes().back(), expected) << "what the host was told last";
    }

    // Picks "Set Windows Size to 75%" from the size menu of the bare background.
    void pickSeventyFivePercent(float screenScale)
    {
        const float total = 0.5f * screenScale;
        click({static_cast<int>(40 * total), static_cast<int>(150 * total)}, "3");
        std::vector<Window> shown = menus(1);
        ASSERT_EQ(shown.size(), 1u);
        int x = 0, y = 0;
        mScreen->origin(shown[0], x, y);
        const int row = 1;
        moveTo({x + static_cast<int>(40 * screenScale),
                y + static_cast<int>((kMenuPadding + row * kMenuItemHeight + kMenuItemHeight / 2) *
                                     screenScale)},
               "sleep 0.05 click 1");
        ASSERT_TRUE(waitUntil([&] { return mScreen->windows("tarn-menu").empty(); }, 3000));
    }
};

} // namespace

// At every screen scale, in both modes and after a size from the menu, the editor's window is
// the platform size times the scale, and the host was told exactly that: before the editor
// opened (no correction afterwards) and in one request for a new size.
TEST_F(HiDpiE2E, TheWindowIsWhatTheHostWasToldAtEveryScreenScale)
{
    for (const ScreenCase& screen : kScreens)
    {
        for (bool editMode : {false, true})
        {
            SCOPED_TRACE(std::string(screen.name) + (editMode ? ", edit mode" : ", play mode"));
            settings("0.5", editMode);
            openAt(screen);
            const std::pair<int, int> platform = editMode ? std::make_pair(1100, 512)
                                                          : std::make_pair(1100, 200);
            expectWindowsOfSize({devicePixels(platform.first, screen.scale),
                                 devicePixels(platform.second, screen.scale)});
            size_t beforeWindow = 0;
            toldSizes(&beforeWindow);
            EXPECT_EQ(beforeWindow, 1u) << "the size asked before opening was not the one it "
                                           "opened with: "
                                        << ::testing::PrintToString(mView->lines());

            const size_t told = toldSizes().size();
            pickSeventyFivePercent(screen.scale);
            const std::pair<int, int> smaller = editMode ? std::make_pair(825, 384)
                                                         : std::make_pair(825, 150);
            const std::pair<int, int> expected = {devicePixels(smaller.first, screen.scale),
                                                  devicePixels(smaller.second, screen.scale)};
            ASSERT_TRUE(waitUntil([&] { return toldSizes().size() > told; }, kSlowMs))
                << ::testing::PrintToString(mView->lines());
            expectWindowsOfSize(expected);
            EXPECT_EQ(toldSizes().size(), told + 1) << ::testing::PrintToString(mView->lines());
            EXPECT_EQ(mView->stop(), 0);
            mView.reset();
            mScreen->setResources("");
        }
    }
}

// A host that changes its scale while the editor is open gets one request, with the final size.
TEST_F(HiDpiE2E, AScaleChangeWhileOpenAsksTheHostOnce)
{
    settings("0.5", false);
    open({"--content-scale", "1", "--content-scale", "2@300"}, kSlowMs);
    std::string rest;
    ASSERT_TRUE(mView->waitFor("content-scale 2", rest, kSlowMs));
    expectWindowsOfSize({2200, 400});
    EXPECT_EQ(toldSizes(), (std::vector<std::pair<int, int>>{{1100, 200}, {2200, 400}}))
        << ::testing::PrintToString(mView->lines());
}

// At scale 2 the whole play strip shows, up to the vintage vibe switch at the right edge.
TEST_F(HiDpiE2E, AtScaleTwoThePanelsRightEdgeShows)
{
    settings("0.5", false);
    openAt(kScreens[2]);
    expectWindowsOfSize({2200, 400});
    const Image image = grab();
    ASSERT_EQ(image.width, 2200);
    // The cream header of the tuning knobs, right of the middle of the strip (at one device
    // pixel per layout unit), and the panel beside the last knob; a clipped window would show
    // the host window's black there.
    EXPECT_GT(brightness(image, 1950, 130, 150, 16), 150.0);
    EXPECT_GT(brightness(image, 2100, 300, 60, 60), 10.0);
}

// Program steps and wheel turns reach the host as whole edits: begin, perform, end.
TEST_F(EditorE2E, ProgramStepsAndWheelTurnsReachTheHostAsWholeEdits)
{
    settings("0.5", false);
    open({"--component-handler"});
    const auto expectWholeEdit = [&](const std::string& id, size_t from)
    {
        std::string rest;
        size_t begin = 0, perform = 0, end = 0;
        ASSERT_TRUE(mView->waitFor("end " + id, rest, 3000, from, &end))
            << ::testing::PrintToString(mView->lines());
        ASSERT_TRUE(mView->waitFor("begin " + id, rest, 0, from, &begin));
        ASSERT_TRUE(mView->waitFor("perform " + id + " ", rest, 0, from, &perform));
        EXPECT_LT(begin, perform);
        EXPECT_LT(perform, end);
    };

    size_t from = mView->lineCount();
    click({607, 40}); // ▶
    expectWholeEdit("65537", from);
    EXPECT_NEAR(performed(65537).back(), 1.0 / 63.0, 1e-6);

    from = mView->lineCount();
    click({557, 40}); // ◀
    expectWholeEdit("65537", from);
    EXPECT_NEAR(performed(65537).back(), 0.0, 1e-6);

    // One wheel step down, then one up.
    from = mView->lineCount();
    moveTo(kMasterVolumePlay, "click 5");
    expectWholeEdit("1", from);
    const double down = performed(1).back();
    from = mView->lineCount();
    moveTo(kMasterVolumePlay, "click 4");
    expectWholeEdit("1", from);
    EXPECT_GT(performed(1).back(), down);
}
