#pragma once

#include "framework/graphics/OffscreenPlatform.h"

#include <deque>
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// An offscreen platform whose user answers are scripted: menu choices, text typed into
// fields, message box buttons and chooser results are queued before the context asks, and
// everything shown is recorded. Without a queued answer a menu is dismissed, a message box
// gets its cancelling button and a chooser is cancelled (unless dialogs are held open); a text
// field stays open until the test finishes or cancels it. Queued answers come at once, inside
// the call that shows the dialog.
//
// Threads: UI thread only.
class ScriptedPlatform : public OffscreenPlatform
{
public:
    struct MenuShown
    {
        IPopupMenu* menu;
        IRECT bounds;
    };
    struct MessageBoxShown
    {
        std::string text;
        std::string caption;
        EMsgBoxType type;
    };
    using FileChooserShown = IFileRequest;

    explicit ScriptedPlatform(float screenScale = 1.f) : OffscreenPlatform(screenScale) {}

    // The next menu chooses along `path`: submenu indices, then the item chosen in the last
    // menu ({19, 2}: item 2 of the submenu at item 19). An empty path, an index out of range,
    // a separator, a disabled item or a submenu at the end dismiss the menu.
    void QueueMenuChoice(std::vector<int> path) { mMenuAnswers.push_back(std::move(path)); }
    void QueueMenuDismiss() { mMenuAnswers.push_back({}); }
    // The next text field is finished with `text` as soon as it opens.
    void QueueTextEntry(const char* text) { mTextAnswers.push_back(text); }
    void QueueMessageBoxResult(int result) { mMessageBoxAnswers.push_back(result); }
    // The next file or folder chooser returns `path` (empty: cancelled).
    void QueueChooserResult(const char* path) { mChooserAnswers.push_back(path); }

    // With `hold` set, a dialog without a queued answer stays open (as a real one does while
    // the user thinks) until AnswerMessageBox or AnswerChooser; meanwhile the context raises it
    // instead of showing another.
    void HoldDialogs(bool hold) { mHoldDialogs = hold; }
    void AnswerMessageBox(int result);
    void AnswerChooser(const char* path);
    bool DialogOpen() const override { return mOpenBox || mOpenChooser; }
    void RaiseDialog() override { ++raises; }
    // The window closes: open dialogs go without an answer.
    void CloseWindow() override;

    // An open text field (no answer was queued): finish or cancel it as the user would.
    bool TextEntryOpen() const { return mTextEntryOpen; }
    void FinishTextEntry(const char* text);
    void CancelTextEntry();

    IPopupMenu* ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds) override;
    void ShowTextEntry(const ITextEntryRequest& request) override;
    void HideTextEntry() override { mTextEntryOpen = false; }
    void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                        MessageBoxDone done) override;
    void PromptForFile(const IFileRequest& request, FileChooserDone done) override;
    bool OpenURL(const char* url) override;

    // What was shown, in order.
    std::vector<MenuShown> menusShown;
    std::vector<ITextEntryRequest> textEntriesShown;
    std::vector<MessageBoxShown> messageBoxesShown;
    std::vector<FileChooserShown> fileChoosersShown;
    std::vector<std::string> directoryChoosersShown; // their start folders
    std::vector<std::string> urlsOpened;
    int raises = 0; // times an open dialog was brought to the front

private:
    std::deque<std::vector<int>> mMenuAnswers;
    std::deque<std::string> mTextAnswers;
    std::deque<int> mMessageBoxAnswers;
    std::deque<std::string> mChooserAnswers;
    bool mTextEntryOpen = false;
    bool mHoldDialogs = false;
    MessageBoxDone mOpenBox;
    FileChooserDone mOpenChooser;
};

} // namespace igraphics
} // namespace iplug
