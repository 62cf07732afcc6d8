/*
 * Replays queued user answers for each dialog the context opens and records what was shown. Text
 * fields, message boxes and choosers each take the front of their own queue. With the queue empty,
 * they hold the callback (when HoldDialogs is set) or cancel as the offscreen platform does. Held
 * callbacks are released by AnswerMessageBox or AnswerChooser, or dropped by CloseWindow.
 */
#include "framework/graphics/ScriptedPlatform.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

namespace iplug
{
namespace igraphics
{

IPopupMenu* ScriptedPlatform::ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds)
{
    // Recorded before the queue is checked, so a dismissed menu is listed too.
    menusShown.push_back({&menu, bounds});
    if (mMenuAnswers.empty()) return nullptr;
    const std::vector<int> path = mMenuAnswers.front();
    mMenuAnswers.pop_front();

    IPopupMenu* current = &menu;
    for (size_t step = 0; step < path.size(); ++step)
    {
        // For {19, 2}: item 19 must carry a submenu, which becomes current. Item 2 there is then
        // marked chosen, and that submenu, not the root, is returned.
        const IPopupMenu::Item* item = current->GetItem(path[step]);
        // Any invalid step returns nullptr (dismissed) without setting a chosen index anywhere.
        if (!item || !item->GetEnabled() || item->GetIsSeparator()) return nullptr;
        const bool last = step + 1 == path.size();
        if (item->GetSubmenu())
        {
            if (last) return nullptr;
            current = item->GetSubmenu();
        }
        else if (!last)
        {
            return nullptr;
        }
        else
        {
            current->SetChosenItemIdx(path[step]);
            return current;
        }
    }
    // Reached only for an empty path.
    return nullptr;
}

void ScriptedPlatform::ShowTextEntry(const ITextEntryRequest& request)
{
    textEntriesShown.push_back(request);
    mTextEntryOpen = true;
    if (!mTextAnswers.empty())
    {
        const std::string answer = mTextAnswers.front();
        mTextAnswers.pop_front();
        FinishTextEntry(answer.c_str());
    }
}

void ScriptedPlatform::FinishTextEntry(const char* text)
{
    if (!mTextEntryOpen) return;
    // Cleared before the context is told, so a field reopened from inside
    // SetControlValueAfterTextEdit stays open.
    mTextEntryOpen = false;
    GetGraphics()->SetControlValueAfterTextEdit(text);
}

void ScriptedPlatform::CancelTextEntry()
{
    if (!mTextEntryOpen) return;
    mTextEntryOpen = false;
    GetGraphics()->ClearInTextEntryControl();
}

void ScriptedPlatform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                      MessageBoxDone done)
{
    messageBoxesShown.push_back({text, caption, type});
    if (mMessageBoxAnswers.empty())
    {
        if (mHoldDialogs)
            mOpenBox = std::move(done);
        else
            done(CancelResult(type));
        return;
    }
    const int result = mMessageBoxAnswers.front();
    mMessageBoxAnswers.pop_front();
    done(result);
}

void ScriptedPlatform::PromptForFile(const IFileRequest& request, FileChooserDone done)
{
    if (request.directory)
        directoryChoosersShown.push_back(request.folder);
    else
        fileChoosersShown.push_back(request);
    if (mChooserAnswers.empty())
    {
        if (mHoldDialogs)
            mOpenChooser = std::move(done);
        else
            done("");
        return;
    }
    const std::string answer = mChooserAnswers.front();
    mChooserAnswers.pop_front();
    done(answer);
}

void ScriptedPlatform::AnswerMessageBox(int result)
{
    // Closed before the answer runs, so that the answer may open the next dialog.
    MessageBoxDone done = std::move(mOpenBox);
    // A moved-from std::function has an unspecified state, so it is reset explicitly for
    // DialogOpen to turn false.
    mOpenBox = nullptr;
    if (done) done(result);
}

void ScriptedPlatform::AnswerChooser(const char* path)
{
    FileChooserDone done = std::move(mOpenChooser);
    mOpenChooser = nullptr;
    // A null path is passed on as "", the same as a cancelled chooser.
    if (done) done(path ? path : "");
}

void ScriptedPlatform::CloseWindow()
{
    // The held callbacks are destroyed without being called.
    mOpenBox = nullptr;
    mOpenChooser = nullptr;
    OffscreenPlatform::CloseWindow();
}

bool ScriptedPlatform::OpenURL(const char* url)
{
    // Recorded and reported as opened, with nothing launched.
    urlsOpened.push_back(url);
    return true;
}

} // namespace igraphics
} // namespace iplug
