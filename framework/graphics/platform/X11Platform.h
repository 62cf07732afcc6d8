#pragma once

#include "framework/graphics/IGraphicsPlatform.h"

#include <functional>
#include <memory>
#include <string>

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;
typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

class X11TextField;
class X11MessageBox;
class FileChooserChain;

// The toolkit's window on X11: a child window in the host's parent window (or a top-level
// window for tools), drawn with cairo from a backing image, its events and frame timer run on
// the UI thread's run loop. Menus, the text field and message boxes are windows of our own;
// file and folder choosers are the desktop's portal, zenity or kdialog; web addresses go to
// xdg-open. Menus run a nested loop that keeps the editor drawn and the framework's timers
// firing; message boxes and choosers do not: the run loop's frame timer watches them, and the
// answer goes to a callback.
//
// Threads: UI thread only.
class X11Platform : public IGraphicsPlatform
{
public:
    X11Platform();
    ~X11Platform() override;

    bool OpenWindow(void* pParent, IRunLoop* pRunLoop) override;
    void CloseWindow() override;
    bool WindowIsOpen() const override { return mWindow != 0; }
    void* GetWindowHandle() const override;
    void WindowResized() override;
    float GetPlatformScreenScale() const override;

    void SetMouseCursor(ECursor cursor) override;
    void HideMouseCursor(bool hide, bool lock) override;

    IPopupMenu* ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds) override;
    void ShowTextEntry(const ITextEntryRequest& request) override;
    void HideTextEntry() override;
    void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                        MessageBoxDone done) override;
    void PromptForFile(const IFileRequest& request, FileChooserDone done) override;
    bool DialogOpen() const override { return mMessageBox || mChooser; }
    void RaiseDialog() override;
    bool OpenURL(const char* url) override;

    // A top-level window's close button (tools without a host).
    void SetCloseHandler(std::function<void()> handler) { mCloseHandler = std::move(handler); }
    // The window title of a top-level window.
    void SetTitle(const char* title);

    // For menus and dialogs.
    Display* GetDisplay() const { return mDisplay; }
    unsigned long GetWindow() const { return mWindow; }
    // Runs a nested event loop until `done` returns true. Every X event goes to `handler`
    // first; events it does not take keep the editor drawn (input to the editor is dropped).
    // The frame timer and the framework's timers keep running.
    void RunModalLoop(const std::function<bool()>& done,
                      const std::function<bool(XEvent&)>& handler);
    // The device-pixel rectangle of layout rectangle `bounds` in root-window coordinates.
    void LayoutToRoot(const IRECT& bounds, int& x, int& y, int& w, int& h) const;
    float DeviceScale() const;

private:
    void ProcessEvents();
    void HandleEvent(XEvent& event, bool modal);
    void OnFrame();
    void Blit(int x, int y, int w, int h);
    void EnsureBacking();
    void ApplyCursor();
    void HandleSelectionRequest(XEvent& event);
    void FinishMessageBox();
    void PollChooser();
    void CloseDialogs();

    Display* mDisplay = nullptr;
    unsigned long mWindow = 0;
    unsigned long mParent = 0;
    bool mTopLevel = false;
    IRunLoop* mRunLoop = nullptr;
    int mFrameTimer = 0;
    int mIdleTimer = 0;
    cairo_surface_t* mBacking = nullptr;
    cairo_surface_t* mWindowSurface = nullptr;
    int mDeviceWidth = 0;
    int mDeviceHeight = 0;

    // Mouse state, layout units.
    unsigned mButtonsDown = 0;
    float mLastX = 0.f;
    float mLastY = 0.f;
    unsigned long mLastPressTime = 0;
    int mLastPressButton = 0;
    int mLastPressX = 0;
    int mLastPressY = 0;

    ECursor mCursor = kArrowCursor;
    bool mCursorHidden = false;
    bool mCursorLocked = false;
    int mHiddenAtX = 0; // root coordinates where the cursor was hidden
    int mHiddenAtY = 0;
    unsigned long mCursors[4] = {};
    unsigned long mInvisibleCursor = 0;

    std::unique_ptr<X11TextField> mTextField;
    std::unique_ptr<X11MessageBox> mMessageBox;
    MessageBoxDone mMessageBoxDone;
    std::unique_ptr<FileChooserChain> mChooser;
    FileChooserDone mChooserDone;
    std::string mChooserTitle;
    std::string mClipboard; // what this window last copied; served to other programs
    bool mTextFieldDone = false;
    std::function<void()> mCloseHandler;
    unsigned long mDeleteAtom = 0;
    int mModalDepth = 0;

    friend class X11TextField;
};

// Makes X11 platforms for every new context (the plug-in module and the tools install it with
// SetPlatformFactory).
std::unique_ptr<IGraphicsPlatform> MakeX11Platform();

} // namespace igraphics
} // namespace iplug
