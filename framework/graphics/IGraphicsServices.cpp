// The context's modal services: popup menus, text entry, message boxes, choosers and the
// web browser, each handed to the platform.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"

namespace iplug
{
namespace igraphics
{

void IGraphics::CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                                int valIdx)
{
    ReleaseMouseCapture();
    mInPopupMenu = &control;
    mPopupValIdx = valIdx;
    menu.ResetChosenItems();

    IPopupMenu* chosenFrom = mPlatform->ShowPopupMenu(menu, bounds);

    IControl* waiting = mInPopupMenu;
    mInPopupMenu = nullptr;
    if (!waiting) return;
    waiting->OnPopupMenuSelection(chosenFrom, mPopupValIdx);
    // The press that opened the menu began a gesture for each bound value.
    EndGestures(*waiting);
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx)
{
    if (mInTextEntry) mPlatform->HideTextEntry();
    mInTextEntry = &control;
    mTextEntryValIdx = valIdx;

    ITextEntryRequest request;
    request.bounds = bounds;
    request.text = text;
    request.fontSize = text.mSize * mDrawScale;
    if (const char* fontFile = GetFontFile(text.mFont)) request.fontFile = fontFile;
    request.initialText = str ? str : "";
    if (const IParam* param = valIdx >= 0 ? control.GetParam(valIdx) : nullptr)
    {
        request.maxLength = control.GetTextEntryLength();
        const bool integerLike = param->Type() == IParam::kTypeInt ||
                                 param->Type() == IParam::kTypeBool ||
                                 param->Type() == IParam::kTypeEnum;
        request.allowedChars = integerLike ? "0123456789-+" : "0123456789.-+";
    }
    control.SetDirty(false);
    mPlatform->ShowTextEntry(request);
}

void IGraphics::SetControlValueAfterTextEdit(const char* str)
{
    IControl* control = mInTextEntry;
    const int valIdx = mTextEntryValIdx;
    mInTextEntry = nullptr;
    if (!control) return;
    if (!str) str = "";
    if (const IParam* param = valIdx >= 0 ? control->GetParam(valIdx) : nullptr)
        control->SetValueFromUserInput(param->ToNormalized(param->StringToValue(str)), valIdx);
    else
        control->OnTextEntryCompletion(str, valIdx);
    control->SetDirty(false);
}

void IGraphics::ClearInTextEntryControl()
{
    if (mInTextEntry) mInTextEntry->SetDirty(false);
    mInTextEntry = nullptr;
}

int IGraphics::ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                              IMsgBoxCompletionHandlerFunc completion)
{
    ReleaseMouseCapture();
    int result = kCANCEL;
    switch (type)
    {
    case kMB_OK:
    case kMB_OKCANCEL:
    case kMB_YESNOCANCEL:
    case kMB_YESNO:
    case kMB_RETRYCANCEL:
        result = mPlatform->ShowMessageBox(str ? str : "", caption ? caption : "", type);
        break;
    default:
        // No such box: nothing is shown.
        break;
    }
    if (completion) completion(result);
    return result;
}

void IGraphics::PromptForFile(WDL_String& fileName, WDL_String& path, EFileAction action,
                              const char* ext, IFileDialogCompletionHandlerFunc completion)
{
    ReleaseMouseCapture();
    mPlatform->PromptForFile(fileName, path, action, ext ? ext : "");
    if (completion) completion(fileName, path);
}

void IGraphics::PromptForDirectory(WDL_String& dir, IFileDialogCompletionHandlerFunc completion)
{
    ReleaseMouseCapture();
    mPlatform->PromptForDirectory(dir);
    if (completion) completion(dir, dir);
}

bool IGraphics::OpenURL(const char* url, const char* msgWindowTitle, const char* confirmMsg,
                        const char* errMsgOnFailure)
{
    if (!url || !*url) return false;
    if (confirmMsg && *confirmMsg && ShowMessageBox(confirmMsg, msgWindowTitle, kMB_YESNO) != kYES)
        return false;
    const bool opened = mPlatform->OpenURL(url);
    if (!opened && errMsgOnFailure && *errMsgOnFailure)
        ShowMessageBox(errMsgOnFailure, msgWindowTitle, kMB_OK);
    return opened;
}

} // namespace igraphics
} // namespace iplug
