#pragma once

#include "framework/WDL_String.h"
#include "framework/graphics/IGraphicsStructs.h"

#include <functional>
#include <memory>
#include <string>

namespace iplug
{
namespace igraphics
{

class IGraphics;
class IPopupMenu;
class IRunLoop;

// What the platform needs to show a single-line text field.
struct ITextEntryRequest
{
    IRECT bounds;             // layout units; the platform scales them to its window
    IText text;               // the control's text style (font, alignment, entry colours)
    float fontSize = 0.f;     // platform units: the style's size times the draw scale
    std::string fontFile;     // the font file registered for text.mFont, empty if none
    std::string initialText;  // what the field holds when it opens
    int maxLength = -1;       // characters; -1: no limit
    std::string allowedChars; // the characters the field accepts; empty: any
};

// What the platform needs to show a file or folder chooser.
struct IFileRequest
{
    EFileAction action = kFileOpen; // open or save (files only)
    bool directory = false;         // a folder chooser
    std::string title;              // the chooser window's title
    std::string folder;             // where it starts; empty: the platform's choice
    std::string fileName;           // the name a save chooser suggests
    std::string ext;                // the file type, without the dot; empty: all files
};

// Everything the toolkit asks of the platform: the window, the cursor, and the services
// (menus, text field, message boxes, choosers, the web browser). The context draws
// with cairo itself; the platform gives it a surface at the frame rate (IGraphics::IsDirty and
// IGraphics::Draw) and passes mouse events in layout units.
//
// Implementations: the X11 window layer (framework/graphics/platform), an offscreen one that
// draws into an image, and a scripted one for tests.
//
// Threads: UI thread only.
class IGraphicsPlatform
{
public:
    virtual ~IGraphicsPlatform() = default;

    // Set once by the context that owns the platform.
    void SetGraphics(IGraphics* pGraphics) { mGraphics = pGraphics; }
    IGraphics* GetGraphics() const { return mGraphics; }

    // The view. `pParent` is the host's parent window (nullptr: a top-level window);
    // `pRunLoop` the UI thread's run loop (nullptr: the platform's own).
    virtual bool OpenWindow(void* pParent, IRunLoop* pRunLoop) = 0;
    virtual void CloseWindow() = 0;
    virtual bool WindowIsOpen() const = 0;
    virtual void* GetWindowHandle() const { return nullptr; }
    // The context's window size or screen scale changed: the platform resizes its view to
    // WindowWidth() x WindowHeight() platform units times the screen scale in device pixels.
    virtual void WindowResized() = 0;
    // The screen scale the display suggests (1 or 2).
    virtual float GetPlatformScreenScale() const { return 1.f; }

    // The cursor.
    virtual void SetMouseCursor(ECursor cursor) = 0;
    // Hides (and optionally locks in place) or shows the cursor.
    virtual void HideMouseCursor(bool hide, bool lock) = 0;

    // Shows a menu at `bounds` (layout units) and returns when it closes: the menu or submenu
    // in which the choice was made, its chosen index set, or nullptr when it was dismissed.
    virtual IPopupMenu* ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds) = 0;

    // Opens a text field. When editing ends the platform hands the text to
    // IGraphics::SetControlValueAfterTextEdit, or calls IGraphics::ClearInTextEntryControl
    // when it was cancelled.
    virtual void ShowTextEntry(const ITextEntryRequest& request) = 0;
    // Closes an open text field without a result.
    virtual void HideTextEntry() = 0;

    // Dialogs do not block: each call returns at once, and its `done` runs on the UI thread
    // when the user answers. At most one dialog is open at a time (the context raises the open
    // one instead of showing a second). Closing the window closes its dialogs without calling
    // their `done`, so no answer reaches an editor that has gone.
    using MessageBoxDone = std::function<void(int result)>;
    using FileChooserDone = std::function<void(const std::string& chosen)>;

    // A message box of type kMB_OK, kMB_OKCANCEL, kMB_YESNOCANCEL, kMB_YESNO or
    // kMB_RETRYCANCEL; `done` gets the EMsgBoxResult of the button pressed.
    virtual void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                MessageBoxDone done) = 0;

    // A file chooser (or, with request.directory, a folder chooser); `done` gets the full path
    // of the chosen file or folder, or an empty string when the user cancelled.
    virtual void PromptForFile(const IFileRequest& request, FileChooserDone done) = 0;

    // Whether a message box or chooser is open, and bringing it to the front.
    virtual bool DialogOpen() const = 0;
    virtual void RaiseDialog() = 0;

    // Hands a web address to the user's browser; false when that failed.
    virtual bool OpenURL(const char* url) = 0;

private:
    IGraphics* mGraphics = nullptr;
};

// Makes the platform of every new context (see SetPlatformFactory).
using PlatformFactory = std::function<std::unique_ptr<IGraphicsPlatform>()>;

} // namespace igraphics
} // namespace iplug
