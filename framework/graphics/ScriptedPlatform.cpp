#include "framework/graphics/ScriptedPlatform.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"

namespace iplug
{
namespace igraphics
{

IPopupMenu* ScriptedPlatform::ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds)
{
    menusShown.push_back({&menu, bounds});
    if (mMenuAnswers.empty()) return nullptr;
    const std::vector<int> path = mMenuAnswers.front();
    mMenuAnswers.pop_front();

    IPopupMenu* current = &menu;
    for (size_t step = 0; step < path.size(); ++step)
    {
        const IPopupMenu::Item* item = current->GetItem(path[step]);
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
    mTextEntryOpen = false;
    GetGraphics()->SetControlValueAfterTextEdit(text);
}

void ScriptedPlatform::CancelTextEntry()
{
    if (!mTextEntryOpen) return;
    mTextEntryOpen = false;
    GetGraphics()->ClearInTextEntryControl();
}

int ScriptedPlatform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type)
{
    messageBoxesShown.push_back({text, caption, type});
    if (mMessageBoxAnswers.empty()) return CancelResult(type);
    const int result = mMessageBoxAnswers.front();
    mMessageBoxAnswers.pop_front();
    return result;
}

void ScriptedPlatform::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action,
                                     const char* ext)
{
    fileChoosersShown.push_back({fileName.Get(), path.Get(), action, ext});
    std::string answer;
    if (!mChooserAnswers.empty())
    {
        answer = mChooserAnswers.front();
        mChooserAnswers.pop_front();
    }
    fileName.Set(answer.c_str());
    const size_t slash = answer.find_last_of('/');
    path.Set(slash == std::string::npos ? "" : answer.substr(0, slash).c_str());
}

void ScriptedPlatform::PromptForDirectory(WDL_String& dir)
{
    directoryChoosersShown.push_back(dir.Get());
    std::string answer;
    if (!mChooserAnswers.empty())
    {
        answer = mChooserAnswers.front();
        mChooserAnswers.pop_front();
    }
    dir.Set(answer.c_str());
}

bool ScriptedPlatform::OpenURL(const char* url)
{
    urlsOpened.push_back(url);
    return true;
}

} // namespace igraphics
} // namespace iplug
