// The option menu: its items in their positions, the states computed when it opens, and what
// each choice runs.
#include "tests/editor/menus_fixture.h"

using namespace menutest;

namespace
{

// The runner is a plain function, so it records into this global; the fixture clears it before
// every test.
std::vector<int> gCommandsRun;

void recordCommand(IGEditorDelegate* /*delegate*/, IControl* /*control*/, File::Command command)
{
    gCommandsRun.push_back(command);
}

// Turns a menu into its texts, with separators as "-", so a whole menu can be compared with one
// vector.
std::vector<std::string> itemTexts(const IPopupMenu& menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu.NItems(); ++i)
    {
        const IPopupMenu::Item* item = menu.GetItem(i);
        texts.push_back(item->GetIsSeparator() ? "-" : item->GetText());
    }
    return texts;
}

} // namespace

class OptionMenu : public MenusFixture
{
protected:
    // Clearing here keeps commands recorded by one test out of the next.
    OptionMenu() { gCommandsRun.clear(); }

    IKTOptionMenu& menuControl() { return *editor->optionMenu; }
    // The menu's items and states are set when the button is clicked, so tests open it with choose
    // before reading it.
    const IPopupMenu& menu() { return menuControl().menu(); }

    // Clicks the option button; the menu answers with `path` (empty: dismissed).
    void choose(std::vector<int> path)
    {
        // Queued before the click, because the scripted platform takes the answer while the click
        // shows the menu.
        platform().QueueMenuChoice(std::move(path));
        const IRECT& r = menuControl().GetRECT();
        editor->ui().OnMouseDown(r.MW(), r.MH(), IMouseMod(true));
        editor->ui().OnMouseUp(r.MW(), r.MH(), IMouseMod(true));
    }
};

TEST_F(OptionMenu, ItemsSitAtTheirCommandNumbers)
{
    choose({});
    ASSERT_EQ(platform().menusShown.size(), 1u);
    const IRECT& r = menuControl().GetRECT();
    // The menu pops up at a zero-size rectangle on the button's centre, where choose clicks.
    EXPECT_EQ(platform().menusShown[0].bounds, IRECT(r.MW(), r.MH(), r.MW(), r.MH()));
    const std::vector<std::string> expected = {"Copy Program",
                                               "Paste Program",
                                               "Init Program",
                                               "-",
                                               "Load Program",
                                               "Save Program",
                                               "Load Bank",
                                               "Save Bank",
                                               "-",
                                               "Select Startup Bank",
                                               "Load Startup Bank",
                                               "Unselect Startup Bank",
                                               "-",
                                               "Start In Edit Mode",
                                               "Default Path for Program Files...",
                                               "Global MIDI Settings...",
                                               "Reload Configuration",
                                               "Save Configuration",
                                               "-",
                                               "Window Size",
                                               "Save Window Size",
                                               "-",
                                               "Go Online..."};
    EXPECT_EQ(itemTexts(menu()), expected);
    // No prefix and no multiple checks.
    EXPECT_EQ(menu().GetPrefix(), 0);
    EXPECT_FALSE(menu().GetMultiCheck());

    const struct
    {
        int position;
        std::vector<std::string> items;
    } submenus[] = {
        {File::kGlobalMidiSettings,
         {"MIDI Thru", "Ignore Program Change", "-", "Pitch Bend Range", "Pressure to Brightness",
          "Pressure to Level"}},
        {File::kWindowSize, {"50%", "75%", "100%", "200%", "400%", "800%"}},
        {File::kGoOnline, {"Check Online for Update", "Visit www.kettletonemusic.com"}},
    };
    for (const auto& s : submenus)
    {
        const IPopupMenu* sub = menu().GetItem(s.position)->GetSubmenu();
        ASSERT_NE(sub, nullptr) << s.position;
        EXPECT_EQ(itemTexts(*sub), s.items);
    }
    for (int i = 0; i < menu().NItems(); ++i)
    {
        const bool hasSubmenu = menu().GetItem(i)->GetSubmenu() != nullptr;
        // Positions 15, 19 and 22 are File::kGlobalMidiSettings, File::kWindowSize and
        // File::kGoOnline; using literals here also pins those enum values.
        EXPECT_EQ(hasSubmenu, i == 15 || i == 19 || i == 22) << i;
    }
}

// Greyed and checked items follow the instrument each time the menu opens.
TEST_F(OptionMenu, StatesAreComputedWhenTheMenuOpens)
{
    // Looked up after each opening rather than held, since the states are set afresh whenever the
    // menu opens.
    const auto midi = [this] { return menu().GetItem(File::kGlobalMidiSettings)->GetSubmenu(); };
    choose({});
    EXPECT_FALSE(menu().GetItem(File::kPasteProgram)->GetEnabled());
    EXPECT_FALSE(menu().GetItem(File::kLoadStartupBank)->GetEnabled());
    EXPECT_FALSE(menu().GetItem(File::kUnselectStartupBank)->GetEnabled());
    EXPECT_FALSE(menu().GetItem(File::kStartInEditMode)->GetChecked());
    EXPECT_FALSE(midi()->GetItem(0)->GetChecked());
    EXPECT_FALSE(midi()->GetItem(1)->GetChecked());

    // No runner has been replaced yet, so this choice runs the real copy, which is what enables
    // "Paste Program".
    choose({File::kCopyProgram}); // through the real command
    // The startup file is never created; naming it is enough to enable "Load Startup Bank" and
    // "Unselect Startup Bank".
    plug().setStartupFxb(file("startup.fxb").c_str());
    plug().startInEditMode(true);
    plug().setMidiThru(true);
    plug().setIgnoreProgramChange(true);
    choose({});
    EXPECT_TRUE(menu().GetItem(File::kPasteProgram)->GetEnabled());
    EXPECT_TRUE(menu().GetItem(File::kLoadStartupBank)->GetEnabled());
    EXPECT_TRUE(menu().GetItem(File::kUnselectStartupBank)->GetEnabled());
    EXPECT_TRUE(menu().GetItem(File::kStartInEditMode)->GetChecked());
    // Confirms the item after the checked one is the folder item, so the single check lands on
    // "Start In Edit Mode".
    EXPECT_EQ(menu().GetItem(File::kStartInEditMode + 1)->GetText(),
              std::string("Default Path for Program Files..."));
    EXPECT_TRUE(midi()->GetItem(0)->GetChecked());
    EXPECT_TRUE(midi()->GetItem(1)->GetChecked());
    // Nothing else is greyed or checked.
    for (int i = 0; i < menu().NItems(); ++i)
    {
        EXPECT_TRUE(menu().GetItem(i)->GetEnabled()) << i;
        EXPECT_EQ(menu().GetItem(i)->GetChecked(), i == File::kStartInEditMode) << i;
    }
}

// Top-level choices run the command equal to their position; separators and the three submenu
// holders are absent, and submenu items map past the top level, e.g. path {15, 0}, "MIDI Thru",
// runs 23 and {22, 0} runs 26.
TEST_F(OptionMenu, ChoicesRunTheirCommands)
{
    // Recording instead of running keeps the file and dialog commands from doing real work.
    menuControl().setCommandRunner(recordCommand);
    // Copying a program and naming a startup bank enable the items that would otherwise be greyed.
    plug().copyPreset(); // "Paste Program" enabled
    plug().setStartupFxb(file("startup.fxb").c_str());
    const struct
    {
        std::vector<int> path;
        int command;
    } cases[] = {
        {{0}, 0},   {{1}, 1},   {{2}, 2},   {{4}, 4},      {{5}, 5},      {{6}, 6},
        {{7}, 7},   {{9}, 9},   {{10}, 10}, {{11}, 11},    {{13}, 13},    {{14}, 14},
        {{16}, 16}, {{17}, 17}, {{20}, 20}, {{15, 0}, 23}, {{15, 1}, 24}, {{22, 0}, 26},
    };
    for (const auto& c : cases)
    {
        gCommandsRun.clear();
        choose(c.path);
        EXPECT_EQ(gCommandsRun, std::vector<int>{c.command}) << c.command;
    }
    // None of these choices may open a link or resize the window.
    EXPECT_TRUE(platform().urlsOpened.empty());
    EXPECT_TRUE(plug().scales.empty());
}

TEST_F(OptionMenu, WebSiteWindowSizesAndDismissalRunNoCommand)
{
    menuControl().setCommandRunner(recordCommand);
    // Path {22, 1} is the site item of the "Go Online..." submenu; it opens the link through the
    // platform instead of running a command.
    choose({22, 1});
    EXPECT_EQ(platform().urlsOpened, std::vector<std::string>{"https://www.kettletonemusic.com"});

    for (int size = 0; size < 6; ++size)
        choose({File::kWindowSize, size});
    // Window size choice k resizes to the k-th scale here, e.g. choice 2, "100%", gives 0.5.
    EXPECT_EQ(plug().scales, (std::vector<float>{0.25f, 0.375f, 0.5f, 0.70710677f, 1.0f, 2.0f}));

    choose({});
    // Choosing a separator, like dismissing, runs nothing.
    choose({File::kSeparator1});
    EXPECT_TRUE(gCommandsRun.empty());
}

TEST_F(OptionMenu, HandCursorWhileTheMouseIsOver)
{
    const IRECT& r = menuControl().GetRECT();
    // Hovering sets the hand cursor and the mouse-over flag; leaving restores the arrow and clears
    // the flag.
    menuControl().OnMouseOver(r.MW(), r.MH(), IMouseMod());
    EXPECT_EQ(editor->ui().GetMouseCursor(), kHandCursor);
    EXPECT_TRUE(menuControl().GetMouseIsOver());
    menuControl().OnMouseOut();
    EXPECT_EQ(editor->ui().GetMouseCursor(), kArrowCursor);
    EXPECT_FALSE(menuControl().GetMouseIsOver());
}

TEST_F(OptionMenu, ExpressionSubmenusCheckTheCurrentValueAndWriteTheChoiceAtOnce)
{
    menuControl().setCommandRunner(recordCommand);
    choose({});
    const IPopupMenu* midi = menu().GetItem(File::kGlobalMidiSettings)->GetSubmenu();
    ASSERT_NE(midi, nullptr);
    const struct
    {
        int item;
        std::vector<std::string> texts;
        // Index 2 of the bend list is "2", index 2 of the brightness list is "50%" and index 0 of
        // the level list is "0%".
        int checked; // the defaults: 2 semitones, 50% and 0%
    } submenus[] = {
        {3, {"0", "1", "2", "3", "5", "7", "12"}, 2},
        {4, {"0%", "25%", "50%", "75%", "100%"}, 2},
        {5, {"0%", "25%", "50%", "75%", "100%"}, 0},
    };
    for (const auto& s : submenus)
    {
        const IPopupMenu* sub = midi->GetItem(s.item)->GetSubmenu();
        ASSERT_NE(sub, nullptr) << s.item;
        EXPECT_EQ(itemTexts(*sub), s.texts) << s.item;
        for (int i = 0; i < sub->NItems(); ++i)
            EXPECT_EQ(sub->GetItem(i)->GetChecked(), i == s.checked) << s.item << " " << i;
    }

    // These paths pick "12" from the bend range, "100%" from brightness and "25%" from level.
    choose({File::kGlobalMidiSettings, 3, 6});
    choose({File::kGlobalMidiSettings, 4, 4});
    choose({File::kGlobalMidiSettings, 5, 1});
    EXPECT_TRUE(gCommandsRun.empty()); // settings, not commands
    EXPECT_EQ(plug().pitchBendRange(), 12);
    EXPECT_DOUBLE_EQ(plug().pressureToBrightness(), 1.0);
    EXPECT_DOUBLE_EQ(plug().pressureToLevel(), 0.25);
    const std::string ini = iniText();
    // The INI keeps pressure amounts as whole percents, e.g. 0.25 is written as 25; the trailing
    // newline keeps "=12" from matching a longer value such as "=120".
    EXPECT_NE(ini.find("Pitch Bend Range=12\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pressure to Brightness=100\n"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Pressure to Level=25\n"), std::string::npos) << ini;

    choose({}); // the menu shows the new values
    const IPopupMenu* bend =
        menu().GetItem(File::kGlobalMidiSettings)->GetSubmenu()->GetItem(3)->GetSubmenu();
    // Reopening sets the checks again, so the check moves from "2" to "12".
    EXPECT_TRUE(bend->GetItem(6)->GetChecked());
    EXPECT_FALSE(bend->GetItem(2)->GetChecked());
}
