// The program selector: its number and name boxes, the program menu of four groups of 16 and
// renaming in place.
#include "tests/editor/menus_fixture.h"

#include "instrument/params.h"

using namespace menutest;

class PresetMenu : public MenusFixture
{
protected:
    // The selector holds both the number box and the name box; menu() reads its program menu.
    IKTPresetMenu& selector() { return *editor->presetMenu; }
    const IPopupMenu& menu() { return selector().menu(); }

    void click(float x, float y)
    {
        editor->ui().OnMouseDown(x, y, IMouseMod(true));
        editor->ui().OnMouseUp(x, y, IMouseMod(true));
    }
    // (1160, 80) lies in the number box, x from 1140 to 1188, and (1400, 80) in the name box, x
    // from 1240 to 1632, both between y 60 and 100.
    void clickNumber() { click(1160, 80); }
    void clickName() { click(1400, 80); }

    // Names every program "Program NN".
    void nameAllPrograms()
    {
        // changePreset makes slot i current so ModifyCurrentPreset names it, e.g. slot 3 becomes
        // "Program 3".
        for (int i = 0; i < plug().NPresets(); ++i)
        {
            plug().changePreset(i);
            plug().ModifyCurrentPreset(("Program " + std::to_string(i)).c_str());
        }
    }
};

TEST_F(PresetMenu, ProgramMenuShowsFourGroupsOf16WithTheCurrentProgramChecked)
{
    nameAllPrograms();
    plug().changePreset(37);
    clickNumber(); // dismissed
    ASSERT_EQ(platform().menusShown.size(), 1u);
    // The menu is anchored at the selector's whole rectangle, which spans both boxes from 1140 to
    // 1632.
    EXPECT_EQ(platform().menusShown[0].bounds, selector().GetRECT());
    EXPECT_EQ(selector().GetRECT(), IRECT(1140, 60, 1632, 100));

    ASSERT_EQ(menu().NItems(), 4);
    const char* titles[] = {"00 - 15", "16 - 31", "32 - 47", "48 - 63"};
    for (int group = 0; group < 4; ++group)
    {
        EXPECT_STREQ(menu().GetItemText(group), titles[group]);
        const IPopupMenu* sub = menu().GetItem(group)->GetSubmenu();
        ASSERT_NE(sub, nullptr);
        ASSERT_EQ(sub->NItems(), 16);
        for (int i = 0; i < 16; ++i)
        {
            // A program's number is group * 16 + i, so program 37 is item 5 of group 2.
            const int program = group * 16 + i;
            EXPECT_EQ(sub->GetItem(i)->GetChecked(), program == 37) << program;
            EXPECT_TRUE(sub->GetItem(i)->GetEnabled()) << program;
        }
    }
    EXPECT_STREQ(menu().GetItem(2)->GetSubmenu()->GetItemText(5), "37: Program 37");
    EXPECT_STREQ(menu().GetItem(0)->GetSubmenu()->GetItemText(3), "03: Program 3");
    EXPECT_EQ(plug().GetCurrentPresetIdx(), 37); // a dismissed menu changes nothing
}

TEST_F(PresetMenu, ChoosingAnItemChangesToThatProgram)
{
    const struct
    {
        std::vector<int> path;
        int program;
    } cases[] = {{{2, 5}, 37}, {{0, 0}, 0}, {{1, 15}, 31}, {{3, 15}, 63}, {{1, 0}, 16}};
    for (const auto& c : cases)
    {
        platform().QueueMenuChoice(c.path);
        clickNumber();
        EXPECT_EQ(plug().GetCurrentPresetIdx(), c.program);
    }
}

TEST_F(PresetMenu, LongNamesAreCutInTheMenuAndTheBoxes)
{
    plug().changePreset(5);
    plug().ModifyCurrentPreset("A very long program name that goes on and on");
    clickNumber();
    EXPECT_STREQ(menu().GetItem(0)->GetSubmenu()->GetItemText(5),
                 "05: A very long program name tha"); // 32 bytes with the number
    // The box texts are read after a draw.
    selector().Draw(editor->ui());
    EXPECT_STREQ(selector().numberText(), "05");
    EXPECT_STREQ(selector().nameText(), "A very long program name that ");
}

TEST_F(PresetMenu, RenamingInPlaceKeepsTheFirst27Characters)
{
    // In UTF-8 "ü" takes two bytes, so after 26 x's it would fill bytes 27 and 28 and cannot fit
    // in 27.
    const std::string umlautAt27 = std::string(26, 'x') + "ü" + "y";
    const struct
    {
        std::string typed;
        std::string stored;
    } cases[] = {
        {"Warm Pad", "Warm Pad"},
        {"", "Warm Pad"}, // empty: the old name stays
        {"1234567890123456789012345678901234567890", "123456789012345678901234567"},
        {umlautAt27, std::string(26, 'x')}, // a character that does not fit whole is dropped
    };
    for (const auto& c : cases)
    {
        // Queued before the click, because the platform answers the text field while the click
        // opens it.
        platform().QueueTextEntry(c.typed.c_str());
        clickName();
        EXPECT_EQ(plug().GetPresetName(plug().GetCurrentPresetIdx()), c.stored) << c.typed;
    }
    // One field per case, each at the name box.
    ASSERT_EQ(platform().textEntriesShown.size(), 4u);
    const ITextEntryRequest& field = platform().textEntriesShown[0];
    EXPECT_EQ(field.bounds, IRECT(1240, 60, 1632, 100));
    EXPECT_EQ(field.maxLength, -1); // unbound: no limit while typing
    EXPECT_TRUE(field.allowedChars.empty());
    // The second field starts with the name stored by the first.
    EXPECT_EQ(platform().textEntriesShown[1].initialText, "Warm Pad");
    // Clicking the name only edits it; it never opens the program menu.
    EXPECT_TRUE(platform().menusShown.empty());
}

TEST_F(PresetMenu, EmptyNameStillStoresTheCurrentSound)
{
    plug().changePreset(3);
    // The cutoff is edited before the empty rename, so slot 3 can only hold 0.3 if the rename
    // stored the sound.
    setPlain(plug(), kVCFCutoff, 0.3);
    platform().QueueTextEntry("");
    clickName();
    // Leaving through a MIDI-style recall does not store edits; the slot already has it.
    plug().RestorePreset(4);
    plug().RestorePreset(3);
    EXPECT_NEAR(plug().GetParam(kVCFCutoff)->Value(), 0.3, 1e-6);
}
