// The context's services: popup menus, text entry, message boxes, choosers and the web
// browser, each handed to the platform. Menus are modal; dialogs answer through callbacks.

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
    // The capture is dropped first, because ShowPopupMenu does not return until the menu closes.
    ReleaseMouseCapture();
    mInPopupMenu = &control;
    mPopupValIdx = valIdx;
    // Clears choices left from an earlier showing, so a dismissed menu reports no stale index.
    menu.ResetChosenItems();

    // Blocks until the menu closes; the result is nullptr when it was dismissed.
    IPopupMenu* chosenFrom = mPlatform->ShowPopupMenu(menu, bounds);

    // If mInPopupMenu was cleared while the menu ran, no selection is delivered and no gesture is
    // ended.
    IControl* waiting = mInPopupMenu;
    mInPopupMenu = nullptr;
    if (!waiting) return;
    // Also called with nullptr, so the control learns that the menu was dismissed.
    waiting->OnPopupMenuSelection(chosenFrom, mPopupValIdx);
    // The press that opened the menu began a gesture for each bound value.
    EndGestures(*waiting);
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx)
{
    // Only one field exists at a time: an open one is closed without a result, and its control is
    // replaced in mInTextEntry.
    if (mInTextEntry) mPlatform->HideTextEntry();
    mInTextEntry = &control;
    mTextEntryValIdx = valIdx;

    ITextEntryRequest request;
    request.bounds = bounds;
    request.text = text;
    // Example: a size of 14 at draw scale 2 gives 28 platform units.
    request.fontSize = text.mSize * mDrawScale;
    if (const char* fontFile = GetFontFile(text.mFont)) request.fontFile = fontFile;
    request.initialText = str ? str : "";
    // Length and character limits apply only to parameter-bound values; free text has none.
    if (const IParam* param = valIdx >= 0 ? control.GetParam(valIdx) : nullptr)
    {
        request.maxLength = control.GetTextEntryLength();
        const bool integerLike = param->Type() == IParam::kTypeInt ||
                                 param->Type() == IParam::kTypeBool ||
                                 param->Type() == IParam::kTypeEnum;
        // Integer, bool and enum parameters accept no decimal point.
        request.allowedChars = integerLike ? "0123456789-+" : "0123456789.-+";
    }
    control.SetDirty(false);
    mPlatform->ShowTextEntry(request);
}

void IGraphics::SetControlValueAfterTextEdit(const char* str)
{
    IControl* control = mInTextEntry;
    const int valIdx = mTextEntryValIdx;
    // Cleared before the control runs, so a text field the control opens from its handler is not
    // closed by this call.
    mInTextEntry = nullptr;
    if (!control) return;
    if (!str) str = "";
    // Parameter text goes through StringToValue and then ToNormalized; any other text reaches the
    // control unchanged.
    if (const IParam* param = valIdx >= 0 ? control->GetParam(valIdx) : nullptr)
        control->SetValueFromUserInput(param->ToNormalized(param->StringToValue(str)), valIdx);
    else
        control->OnTextEntryCompletion(str, valIdx);
    control->SetDirty(false);
}

void IGraphics::ClearInTextEntryControl()
{
    // A cancelled edit leaves the value as it was and only marks the control.
    if (mInTextEntry) mInTextEntry->SetDirty(false);
    mInTextEntry = nullptr;
}

void IGraphics::ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                               IMsgBoxCompletionHandlerFunc completion)
{
    ReleaseMouseCapture();
    // The five supported kinds pass through; any other type is answered with kCANCEL at once.
    switch (type)
    {
    case kMB_OK:
    case kMB_OKCANCEL:
    case kMB_YESNOCANCEL:
    case kMB_YESNO:
    case kMB_RETRYCANCEL:
        break;
    default:
        // No such box: nothing is shown.
        if (completion) completion(kCANCEL);
        return;
    }
    // A second box is not queued: the open dialog is raised, and this completion is never called.
    if (mPlatform->DialogOpen())
    {
        mPlatform->RaiseDialog();
        return;
    }
    // A null text or caption becomes an empty string, and the wrapper makes an empty completion
    // harmless.
    mPlatform->ShowMessageBox(str ? str : "", caption ? caption : "", type,
                              [completion](int result)
                              {
                                  if (completion) completion(result);
                              });
}

// One dialog at a time: a chooser asked for while a dialog is open brings that one forward.
bool IGraphics::RaiseOpenDialog()
{
    ReleaseMouseCapture();
    // True tells the caller that a dialog was already open and its own request is abandoned.
    if (!mPlatform->DialogOpen()) return false;
    mPlatform->RaiseDialog();
    return true;
}

void IGraphics::PromptForFile(const WDL_String& fileName, const WDL_String& path,
                              EFileAction action, const char* ext,
                              IFileDialogCompletionHandlerFunc completion, const char* title)
{
    if (RaiseOpenDialog()) return;
    IFileRequest request;
    request.action = action;
    request.title = title ? title : "";
    request.folder = path.Get();
    request.fileName = fileName.Get();
    request.ext = ext ? ext : "";
    mPlatform->PromptForFile(request,
                             [completion](const std::string& chosen)
                             {
                                 if (!completion) return;
                                 // "/home/u/a.wav" gives file "/home/u/a.wav" and folder
                                 // "/home/u"; a bare name gives an empty folder; a cancel (empty
                                 // string) gives two empty values.
                                 const size_t slash = chosen.find_last_of('/');
                                 const WDL_String file(chosen.c_str());
                                 const WDL_String folder(slash == std::string::npos
                                                             ? ""
                                                             : chosen.substr(0, slash).c_str());
                                 completion(file, folder);
                             });
}

void IGraphics::PromptForDirectory(const WDL_String& dir,
                                   IFileDialogCompletionHandlerFunc completion, const char* title)
{
    if (RaiseOpenDialog()) return;
    IFileRequest request;
    request.directory = true;
    request.title = title ? title : "";
    request.folder = dir.Get();
    mPlatform->PromptForFile(request,
                             [completion](const std::string& chosen)
                             {
                                 if (!completion) return;
                                 const WDL_String folder(chosen.c_str());
                                 // A folder chooser passes the same path as both arguments.
                                 completion(folder, folder);
                             });
}

bool IGraphics::DialogOpen() const
{
    return mPlatform->DialogOpen();
}

bool IGraphics::OpenURL(const char* url, const char* msgWindowTitle, const char* confirmMsg,
                        const char* errMsgOnFailure)
{
    // A null or empty address opens nothing and returns false.
    if (!url || !*url) return false;
    const std::string address = url;
    const std::string title = msgWindowTitle ? msgWindowTitle : "";
    const std::string error = errMsgOnFailure ? errMsgOnFailure : "";
    // The strings are copied because, after a confirmation, the lambda runs later, once this call
    // has returned.
    auto open = [this, address, title, error]
    {
        const bool opened = mPlatform->OpenURL(address.c_str());
        // A failure is reported in an OK box only when an error text was given.
        if (!opened && !error.empty()) ShowMessageBox(error.c_str(), title.c_str(), kMB_OK);
        return opened;
    };
    // Without a confirmation text, the result is whether the platform opened the address.
    if (!confirmMsg || !*confirmMsg) return open();
    // While another dialog is open, no confirmation is asked and nothing opens.
    if (DialogOpen()) return false;
    ShowMessageBox(confirmMsg, msgWindowTitle, kMB_YESNO,
                   [open](int result)
                   {
                       if (result == kYES) open();
                   });
    // True means the question was shown, not that the address opened; it opens only on a Yes
    // answer.
    return true;
}

} // namespace igraphics
} // namespace iplug
