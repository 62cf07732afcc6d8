// Popup menus, text entry, message boxes, choosers and the browser through the scripted
// platform.

#include "graphics_fixture.h"

namespace gfxtest
{
namespace
{

std::vector<std::string> Texts(const IPopupMenu& menu)
{
    std::vector<std::string> texts;
    for (int i = 0; i < menu.NItems(); ++i)
        texts.push_back(menu.GetItemText(i));
    return texts;
}

// The index argument picks the slot: none or -1 appends, 0 goes to the front, an index past the
// end lands last, and -7 lands first; tracing the calls gives b, then b d, a b d, a b d z, a b c d
// z, then e in front.
TEST(PopupMenu, InsertionIndices)
{
    IPopupMenu menu;
    menu.AddItem("b");     // append
    menu.AddItem("d", -1); // append
    menu.AddItem("a", 0);  // front
    menu.AddItem("z", 99); // clamped to the end
    menu.AddItem("c", 2);  // at 2
    menu.AddItem("e", -7); // any other negative index: clamped to the front
    EXPECT_EQ(Texts(menu), (std::vector<std::string>{"e", "a", "b", "c", "d", "z"}));

    // An index of -2 inserts in case-insensitive order; "Bravo" sorts before "charlie", and
    // "alpha" lands after an existing "Alpha" that compares equal to it.
    IPopupMenu sorted;
    for (const char* text : {"delta", "Alpha", "charlie", "Bravo", "alpha"})
        sorted.AddItem(text, -2);
    EXPECT_EQ(Texts(sorted),
              (std::vector<std::string>{"Alpha", "alpha", "Bravo", "charlie", "delta"}));
}

// Each index is taken against the count at the moment of insertion, not as a final position.
TEST(PopupMenu, AscendingIndicesKeepPositionsExceptWhereALowerOneComesLater)
{
    // As the option menu builds itself: 14 is added before 13, which lands in front of it.
    IPopupMenu menu;
    for (int i = 0; i < 13; ++i)
        menu.AddItem(("item " + std::to_string(i)).c_str(), i);
    // With 13 items present, index 14 is past the end, so "fourteen" goes to slot 13.
    menu.AddItem("fourteen", 14);
    // Inserting at 13 pushes "fourteen" to 14, so both texts end at the slots their indices name.
    menu.AddItem("thirteen", 13);
    EXPECT_STREQ(menu.GetItemText(13), "thirteen");
    EXPECT_STREQ(menu.GetItemText(14), "fourteen");
}

TEST(PopupMenu, ItemsSeparatorsAndSubmenus)
{
    IPopupMenu menu;
    menu.AddItem("Copy");
    menu.AddItem("Paste", -1, IPopupMenu::Item::kDisabled);
    menu.AddSeparator();
    auto* sub = new IPopupMenu;
    sub->AddItem("50%");
    // The submenu overload returns the new item, and that item carries no flags unless some are
    // given.
    IPopupMenu::Item* withSub = menu.AddItem("Window Size", sub);
    menu.CheckItem(0, true);

    EXPECT_TRUE(menu.GetItem(0)->GetChecked());
    EXPECT_FALSE(menu.GetItem(1)->GetEnabled());
    EXPECT_TRUE(menu.GetItem(2)->GetIsSeparator());
    // A separator still counts as an item and reports empty text.
    EXPECT_STREQ(menu.GetItemText(2), "");
    EXPECT_EQ(withSub->GetSubmenu(), sub);
    EXPECT_EQ(withSub->GetFlags(), IPopupMenu::Item::kNoFlags);
    // Nothing is chosen before a showing, and items start with tag -1.
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);
    EXPECT_EQ(menu.GetItem(0)->GetTag(), -1);

    // With a prefix of 2, item 0 is shown numbered from one and padded to two digits, giving "01:
    // ".
    menu.SetPrefix(2);
    WDL_String shown;
    menu.GetDisplayText(0, shown);
    EXPECT_STREQ(shown.Get(), "01: Copy");

    // Clear drops every item and also resets the prefix to 0.
    menu.Clear();
    EXPECT_EQ(menu.NItems(), 0);
    EXPECT_EQ(menu.GetPrefix(), 0);
}

// Each test gets three probe controls at separate rectangles and a four-item menu with a submenu
// at index 2 and a separator at index 3.
struct Services : GraphicsFixture
{
    Services()
    {
        bound = Attach(new ProbeControl(IRECT(10, 10, 60, 60), 3));
        // The selections from this control report kNoValIdx, and no gesture events are sent for
        // it.
        unbound = Attach(new ProbeControl(IRECT(100, 10, 150, 60), -75));
        // This control takes text entries without '.', unlike the control at parameter 3.
        intBound = Attach(new ProbeControl(IRECT(200, 10, 250, 60), 10));

        menu.AddItem("zero");
        menu.AddItem("one");
        auto* sub = new IPopupMenu;
        sub->AddItem("sub zero");
        sub->AddItem("sub one");
        // The disabled third submenu item is reached by the {2, 2} answer below.
        sub->AddItem("sub two", -1, IPopupMenu::Item::kDisabled);
        submenu = sub;
        menu.AddItem("more", sub);
        menu.AddSeparator();
    }

    ProbeControl* bound;
    ProbeControl* unbound;
    ProbeControl* intBound;
    IPopupMenu menu;
    // A raw pointer is kept so tests can read the submenu's own chosen index.
    IPopupMenu* submenu;
};

TEST_F(Services, ChosenItemReachesTheControlThenTheGestureEnds)
{
    // The point (20, 20) lies inside the bound control's rectangle, so this press starts the
    // gesture and captures the control.
    g->OnMouseDown(20, 20, IMouseMod(true)); // begins the gesture on parameter 3
    // A queued answer is a path of item indices, one per menu level; {1} picks "one" on the top
    // menu.
    platform->QueueMenuChoice({1});
    // The final argument comes back to the control as valIdx 0.
    g->CreatePopupMenu(*bound, menu, IRECT(20, 20, 20, 20), 0);

    ASSERT_EQ(bound->selections.size(), 1u);
    EXPECT_EQ(bound->selections[0].menu, &menu);
    EXPECT_EQ(bound->selections[0].chosen, 1);
    EXPECT_EQ(bound->selections[0].valIdx, 0);
    // Showing the menu ends the gesture and releases the capture before the mouse is up.
    EXPECT_EQ(dlg.events, (std::vector<std::string>{"begin 3", "end 3"}));
    EXPECT_EQ(g->GetCapturedControl(), nullptr);
    ASSERT_EQ(platform->menusShown.size(), 1u);
    EXPECT_EQ(platform->menusShown[0].bounds, IRECT(20, 20, 20, 20));

    // The mouse-up that follows finds nothing held: no second end.
    g->OnMouseUp(20, 20, IMouseMod(true));
    EXPECT_EQ(dlg.events.size(), 2u);
}

TEST_F(Services, SubmenuChoiceNamesTheSubmenu)
{
    // {2, 1} opens "more", then picks "sub one" inside it.
    platform->QueueMenuChoice({2, 1});
    g->CreatePopupMenu(*unbound, menu, IRECT(0, 0, 50, 20));
    ASSERT_EQ(unbound->selections.size(), 1u);
    EXPECT_EQ(unbound->selections[0].menu, submenu);
    EXPECT_EQ(unbound->selections[0].chosen, 1);
    EXPECT_EQ(unbound->selections[0].valIdx, kNoValIdx);
    // The choice is recorded on the submenu, and the top menu keeps -1.
    EXPECT_EQ(menu.GetChosenItemIdx(), -1);
    EXPECT_TRUE(dlg.events.empty()); // unbound: nothing to end
}

TEST_F(Services, DismissedOrImpossibleChoicesPassNoMenu)
{
    const std::vector<std::vector<int>> answers = {
        {},     // dismissed
        {3},    // separator
        {2, 2}, // disabled item
        {2},    // a submenu is not a choice
        {7},    // no such item
    };
    // All five answers are queued first, and each showing below consumes one in order.
    for (const auto& answer : answers)
        platform->QueueMenuChoice(answer);
    for (size_t i = 0; i < answers.size(); ++i)
        g->CreatePopupMenu(*bound, menu, IRECT());
    // The control is called once per showing even when nothing valid was picked.
    ASSERT_EQ(bound->selections.size(), answers.size());
    for (const auto& selection : bound->selections)
        EXPECT_EQ(selection.menu, nullptr);
    // Each showing ends a gesture for the bound value, chosen or not.
    EXPECT_EQ(dlg.events.size(), answers.size());
}

TEST_F(Services, ANewShowingForgetsTheLastChoice)
{
    // The choice lands on the submenu, so that is where a reset must be checked.
    platform->QueueMenuChoice({2, 0});
    g->CreatePopupMenu(*unbound, menu, IRECT());
    EXPECT_EQ(submenu->GetChosenItemIdx(), 0);
    // A dismissal still resets the submenu's chosen index from 0 back to -1.
    platform->QueueMenuDismiss();
    g->CreatePopupMenu(*unbound, menu, IRECT());
    EXPECT_EQ(submenu->GetChosenItemIdx(), -1);
}

TEST_F(Services, TextEntryLimitsFollowTheValue)
{
    // With a draw scale of 1.5, the style's 20 point size reaches the platform as 30.
    g->Resize(400, 300, 1.5f);
    IText style(20.f, COLOR_WHITE, "Roboto-Regular.ttf", kAlignNear);
    g->CreateTextEntry(*bound, style, IRECT(10, 10, 60, 30), "50.00", 0);
    g->CreateTextEntry(*intBound, style, IRECT(10, 10, 60, 30), "2", 0);
    g->CreateTextEntry(*unbound, style, IRECT(10, 10, 60, 30), "Init", 0);
    ASSERT_EQ(platform->textEntriesShown.size(), 3u);

    const ITextEntryRequest& real = platform->textEntriesShown[0];
    EXPECT_EQ(real.maxLength, 7);
    EXPECT_EQ(real.allowedChars, "0123456789.-+");
    EXPECT_EQ(real.initialText, "50.00");
    EXPECT_FLOAT_EQ(real.fontSize, 30.f); // size times the draw scale
    EXPECT_EQ(real.text.mAlign, kAlignNear);

    EXPECT_EQ(platform->textEntriesShown[1].allowedChars, "0123456789-+");
    // The unbound control gets no length limit (-1) and no character filter.
    EXPECT_EQ(platform->textEntriesShown[2].maxLength, -1);
    EXPECT_EQ(platform->textEntriesShown[2].allowedChars, "");
}

TEST_F(Services, TextEntryResultGoesToTheParameterOrTheControl)
{
    // A queued answer completes inside CreateTextEntry, so the checks can follow at once.
    platform->QueueTextEntry("75");
    g->CreateTextEntry(*bound, IText(), IRECT(), "", 0);
    // For a bound control the text becomes parameter 3's value and is sent to the delegate; the
    // control's completion hook is never called.
    EXPECT_DOUBLE_EQ(bound->GetValue(), 0.75);
    ASSERT_EQ(dlg.sent.size(), 1u);
    EXPECT_EQ(dlg.sent[0].paramIdx, 3);
    EXPECT_TRUE(bound->completions.empty());

    // With nothing queued, the entry stays open, and the control is held until the platform
    // finishes or cancels it.
    g->CreateTextEntry(*unbound, IText(), IRECT(), "Old name", 0);
    EXPECT_EQ(g->GetControlInTextEntry(), unbound);
    platform->FinishTextEntry("New name");
    // The completion records the text together with the valIdx 0 it was opened with.
    EXPECT_EQ(unbound->completions, (std::vector<std::string>{"New name@0"}));
    EXPECT_EQ(g->GetControlInTextEntry(), nullptr);

    g->CreateTextEntry(*unbound, IText(), IRECT(), "Old name", 0);
    platform->CancelTextEntry();
    // A cancel clears the held control without a second completion.
    EXPECT_EQ(unbound->completions.size(), 1u);
    EXPECT_EQ(g->GetControlInTextEntry(), nullptr);
}

TEST_F(Services, MessageBoxTypesAndResults)
{
    struct Case
    {
        EMsgBoxType type;
        int queued; // 0: the user closes the box
        int expected;
        bool shown;
    };
    // Closing a box maps to kOK for an OK box, kCANCEL for an OK/Cancel box and kNO for a Yes/No
    // box; abort/retry/ignore and an unknown type are never shown and complete with kCANCEL.
    const Case cases[] = {
        {kMB_OK, 0, kOK, true},
        {kMB_OKCANCEL, kOK, kOK, true},
        {kMB_OKCANCEL, 0, kCANCEL, true},
        {kMB_YESNOCANCEL, kNO, kNO, true},
        {kMB_YESNO, 0, kNO, true},
        {kMB_YESNO, kYES, kYES, true},
        {kMB_RETRYCANCEL, kRETRY, kRETRY, true},
        {kMB_ABORTRETRYIGNORE, kABORT, kCANCEL, false},
        {static_cast<EMsgBoxType>(7), kOK, kCANCEL, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        const size_t shownBefore = platform->messageBoxesShown.size();
        // A result is queued only for a shown box that expects one, so nothing is left over for
        // the next case.
        if (c.queued && c.shown) platform->QueueMessageBoxResult(c.queued);
        int completed = -1;
        g->ShowMessageBox("text", "caption", c.type, [&](int r) { completed = r; });
        // The completion has already run when ShowMessageBox returns.
        EXPECT_EQ(completed, c.expected);
        EXPECT_EQ(platform->messageBoxesShown.size(), shownBefore + (c.shown ? 1 : 0));
    }
}

TEST_F(Services, ChoosersReportThePathOrEmptyWhenCancelled)
{
    std::string file = "unset", folder = "unset";
    auto remember = [&](const WDL_String& f, const WDL_String& p)
    {
        file = f.Get();
        folder = p.Get();
    };
    // The callback gets the chosen path and, as the folder, the directory that contains it.
    platform->QueueChooserResult("/home/user/banks/my.fxb");
    g->PromptForFile(WDL_String("init.fxb"), WDL_String("/home/user/banks"), kFileSave, "fxb",
                     remember, "Save Bank");
    EXPECT_EQ(file, "/home/user/banks/my.fxb");
    EXPECT_EQ(folder, "/home/user/banks");
    ASSERT_EQ(platform->fileChoosersShown.size(), 1u);
    EXPECT_EQ(platform->fileChoosersShown[0].fileName, "init.fxb");
    EXPECT_EQ(platform->fileChoosersShown[0].folder, "/home/user/banks");
    EXPECT_EQ(platform->fileChoosersShown[0].ext, "fxb");
    EXPECT_EQ(platform->fileChoosersShown[0].action, kFileSave);
    EXPECT_EQ(platform->fileChoosersShown[0].title, "Save Bank");

    // With no result queued the chooser counts as cancelled, and both strings come back empty.
    g->PromptForFile(WDL_String(""), WDL_String(""), kFileOpen, "fxp", remember);
    EXPECT_EQ(file, "");
    EXPECT_EQ(folder, "");

    // Resetting to "unset" first proves the directory callback ran and delivered the empty value.
    file = "unset";
    g->PromptForDirectory(WDL_String("/tmp"), remember);
    EXPECT_EQ(file, "");
    EXPECT_EQ(platform->directoryChoosersShown, std::vector<std::string>{"/tmp"});
}

// A dialog stays open while the user thinks: asking for another brings the open one to the
// front and drops the new request; the answer then reaches the first asker only, and closing
// the editor drops an open dialog without an answer.
TEST_F(Services, OneDialogAtATimeAndNoAnswerAfterTheEditorClosed)
{
    // Held dialogs stay open until the test answers them explicitly.
    platform->HoldDialogs(true);
    std::vector<std::string> answers;
    g->ShowMessageBox("first", "", kMB_YESNO,
                      [&](int r) { answers.push_back("box " + std::to_string(r)); });
    EXPECT_TRUE(g->DialogOpen());
    g->ShowMessageBox("second", "", kMB_OK, [&](int) { answers.push_back("second"); });
    g->PromptForFile(WDL_String(""), WDL_String(""), kFileOpen, "fxb",
                     [&](const WDL_String&, const WDL_String&) { answers.push_back("file"); });
    // Each refused request raises the open dialog once, so two requests give two raises.
    EXPECT_EQ(platform->raises, 2);
    EXPECT_EQ(platform->messageBoxesShown.size(), 1u);
    EXPECT_TRUE(platform->fileChoosersShown.empty());
    EXPECT_TRUE(answers.empty());

    platform->AnswerMessageBox(kYES);
    EXPECT_EQ(answers, std::vector<std::string>{"box 6"});
    EXPECT_FALSE(g->DialogOpen());

    g->PromptForFile(WDL_String(""), WDL_String(""), kFileOpen, "fxb",
                     [&](const WDL_String& f, const WDL_String&)
                     { answers.push_back(std::string("file ") + f.Get()); });
    EXPECT_TRUE(g->DialogOpen());
    // Closing the window drops the open chooser, so the late answer reaches no callback.
    g->CloseWindow();
    platform->AnswerChooser("/late.fxb");
    EXPECT_EQ(answers, std::vector<std::string>{"box 6"});
}

TEST_F(Services, OpenURLAsksFirstOnlyWhenGivenAConfirmation)
{
    // Without a confirmation text the URL opens at once and the call returns true.
    EXPECT_TRUE(g->OpenURL("https://example.org"));
    platform->QueueMessageBoxResult(kNO);
    // With a confirmation, the URL opens only if the message box answers kYES; here kNO drops it.
    g->OpenURL("https://example.org/2", "Title", "Open it?");
    platform->QueueMessageBoxResult(kYES);
    g->OpenURL("https://example.org/3", "Title", "Open it?");
    EXPECT_EQ(platform->urlsOpened,
              (std::vector<std::string>{"https://example.org", "https://example.org/3"}));
}

} // namespace
} // namespace gfxtest
