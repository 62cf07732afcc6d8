// The window size menu on the panel's background.

#include "editor_fixture.h"

#include <fstream>
#include <sstream>

namespace edtest
{
namespace
{

using SizeMenuTest = EditorFixture;

// Streams the whole file into a string; if the file cannot be opened the text is empty, so the
// later find fails and the message prints that empty text.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A point of the panel's background that no other control covers (edit mode).
constexpr float kBackgroundX = 40.f, kBackgroundY = 150.f;

TEST_F(SizeMenuTest, ARightClickOnTheBackgroundOffersTheSizes)
{
    open(true);
    // Checks that the probe point reaches the size context control itself, so the clicks below
    // test the size menu and not whatever else sits there.
    ASSERT_EQ(g->GetMouseControl(kBackgroundX, kBackgroundY, false), panel->sizeContext);

    // IMouseMod(true) is a left button press and IMouseMod(false, true) a right one; only the
    // right button opens the menu.
    g->OnMouseDown(kBackgroundX, kBackgroundY, IMouseMod(true)); // a left click: no menu
    g->OnMouseUp(kBackgroundX, kBackgroundY, IMouseMod(true));
    EXPECT_TRUE(platform->menusShown.empty());

    const std::vector<std::string> items = {"Set Windows Size to 50%",
                                            "Set Windows Size to 75%",
                                            "Set Windows Size to 100%",
                                            "Set Windows Size to 200%",
                                            "Set Windows Size to 400%",
                                            "Set Windows Size to 800%",
                                            "-",
                                            "Save Window Size"};
    // The expected window for each choice index, matching the order of the menu items; choice 2,
    // the 100% item, gives 1100 x 512, and the 400% and 800% choices both expect 2200 x 1024.
    const std::pair<int, int> windows[] = {{550, 256},  {825, 384},   {1100, 512},
                                           {1555, 724}, {2200, 1024}, {2200, 1024}};
    auto rightClick = [this]
    {
        g->OnMouseDown(kBackgroundX, kBackgroundY, IMouseMod(false, true));
        g->OnMouseUp(kBackgroundX, kBackgroundY, IMouseMod(false, true));
    };
    // The windows table has six entries and is indexed by choice, so every size in
    // GUI::kNumGUISizes needs a row there.
    for (int choice = 0; choice < GUI::kNumGUISizes; ++choice)
    {
        SCOPED_TRACE(choice);
        // Each pass starts from the same window, so the result depends only on the queued choice.
        plug().resizeUI(GUI::kSize100); // the background point stays bare
        // The choice is queued before the click because the scripted platform answers the menu
        // during the click itself.
        platform->QueueMenuChoice({choice});
        rightClick();
        ASSERT_FALSE(platform->menuTexts.empty());
        EXPECT_EQ(platform->menuTexts.back(), items);
        // The menu is anchored at a zero-size rectangle on the click point, not at the control's
        // bounds.
        EXPECT_EQ(platform->menusShown.back().bounds,
                  IRECT(kBackgroundX, kBackgroundY, kBackgroundX, kBackgroundY));
        EXPECT_EQ(plug().editorScale(), GUI::scaleOf(static_cast<GUI::GUISize>(choice)));
        EXPECT_EQ(window(), windows[choice]);
    }

    // Starting from kSize200 gives a scale different from the 100% reset, so a menu that wrongly
    // applied a size would show up here.
    plug().resizeUI(GUI::kSize200);
    platform->QueueMenuDismiss();
    rightClick();
    EXPECT_EQ(plug().editorScale(), 0.70710677f); // dismissed: nothing changed
    // Index 6 is the "-" entry in items above.
    platform->QueueMenuChoice({6});               // the separator chooses nothing
    rightClick();
    EXPECT_EQ(plug().editorScale(), 0.70710677f);
}

// A right click on a knob must not open any platform menu; only the bare background owns the size
// menu.
TEST_F(SizeMenuTest, ARightClickOnAKnobGoesToTheHostNotTheSizeMenu)
{
    open(true);
    IControl* knob = param(kVCFCutoff);
    g->OnMouseDown(midX(knob), midY(knob), IMouseMod(false, true));
    g->OnMouseUp(midX(knob), midY(knob), IMouseMod(false, true));
    EXPECT_TRUE(platform->menusShown.empty());
}

TEST_F(SizeMenuTest, SaveWindowSizeWritesTheDraggedScaleAndKeepsTheEditorScale)
{
    open(true);
    // Drag the corner from its middle to 80% of the way: draw scale 0.5 * 0.8 = 0.4.
    IControl* resizer = g->GetCornerResizer();
    const float x0 = midX(resizer), y0 = midY(resizer);
    g->OnMouseDown(x0, y0, IMouseMod(true));
    g->OnMouseDrag(x0 * 0.8f, y0 * 0.8f, 0, 0, IMouseMod(true));
    g->OnMouseUp(x0 * 0.8f, y0 * 0.8f, IMouseMod(true));
    ASSERT_NEAR(g->GetDrawScale(), 0.4f, 1e-4f);

    // Index 7 is "Save Window Size", the last entry in items.
    platform->QueueMenuChoice({7});
    g->OnMouseDown(kBackgroundX, kBackgroundY, IMouseMod(false, true));
    g->OnMouseUp(kBackgroundX, kBackgroundY, IMouseMod(false, true));
    char written[32];
    // %f prints six decimals, so a draw scale of 0.4f is looked for as "Scale=0.400000" in the INI
    // text.
    std::snprintf(written, sizeof(written), "Scale=%f", static_cast<double>(g->GetDrawScale()));
    EXPECT_NE(fileText(plug().iniPath()).find(written), std::string::npos)
        << fileText(plug().iniPath());
    // Saving reports to the user exactly once, with an OK-only box naming the INI path.
    ASSERT_EQ(platform->messageBoxesShown.size(), 1u);
    EXPECT_EQ(platform->messageBoxesShown[0].caption, "Save Window Size");
    EXPECT_EQ(platform->messageBoxesShown[0].text,
              "The current window size was saved to the INI configuration file:\n" +
                  plug().iniPath());
    EXPECT_EQ(platform->messageBoxesShown[0].type, kMB_OK);

    // The editor scale is not the dragged one: the next relayout returns to it.
    EXPECT_EQ(plug().editorScale(), 0.5f);
    // Two presses leave the edit switch as it started, but the relayout they cause reapplies the
    // stored editor scale.
    press(panel->editSwitch);
    press(panel->editSwitch);
    EXPECT_EQ(g->GetDrawScale(), 0.5f);
    // Editor scale 0.5 gives the same 1100 x 512 window as the 100% choice in the size menu test.
    EXPECT_EQ(window(), std::make_pair(1100, 512));
}

} // namespace
} // namespace edtest
