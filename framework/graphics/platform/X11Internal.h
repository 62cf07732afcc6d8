#pragma once

// Pieces of the X11 window layer that live in their own files: menus, the text field, message
// boxes and the helper programs (choosers, web browser). UI thread only.

#include "framework/graphics/IGraphicsPlatform.h"
#include "framework/graphics/platform/HelperPrograms.h"
#include "framework/graphics/platform/MessageText.h"
#include "framework/graphics/platform/X11Platform.h"

#include <X11/Xlib.h>
#include <cairo.h>

#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

// Tags a window with the class "TARN" and an instance name telling what it is ("tarn-menu",
// "tarn-message", "tarn-text-field", "tarn-editor"), for window managers and test tools.
void SetWindowClass(Display* display, Window window, const char* instanceName);

// Tells window managers and compositors what kind of window this is, by the name of its
// _NET_WM_WINDOW_TYPE atom ("_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_WINDOW_TYPE_POPUP_MENU").
void SetWindowType(Display* display, Window window, const char* typeName);

// Shows `menu` with its top-left corner at root coordinates (x, y) (above `y - anchorH` when
// there is no room below) and runs it until a choice or a dismissal: the menu or submenu of the
// choice, its chosen index set, or nullptr.
IPopupMenu* RunX11Menu(X11Platform& platform, IPopupMenu& menu, int x, int y, int anchorH);

// The top-level window that holds `window` (the host's, for an embedded editor).
Window TopLevelWindow(Display* display, Window window);

// A message box over the editor. It does not block: the platform hands it the events of its
// window until HandleEvent reports an answer.
class X11MessageBox
{
public:
    struct Button
    {
        const char* label;
        int result;
        int x, y, w, h;
    };

    X11MessageBox(X11Platform& platform, const char* text, const char* caption, EMsgBoxType type);
    ~X11MessageBox(); // the window goes
    X11MessageBox(const X11MessageBox&) = delete;
    X11MessageBox& operator=(const X11MessageBox&) = delete;

    Window GetWindow() const { return mWindow; }
    // True once a button was pressed (or the box was closed): Result() is the answer.
    bool HandleEvent(XEvent& event);
    int Result() const { return mResult; }
    // Brings the box to the front and gives it the keyboard.
    void Raise();

private:
    void Draw();
    int ButtonAt(int px, int py) const;

    X11Platform& mPlatform;
    Display* mDisplay;
    EMsgBoxType mType;
    Window mWindow = 0;
    Atom mDeleteAtom = 0;
    cairo_surface_t* mSurface = nullptr;
    double mScale = 1.0;
    std::vector<Button> mButtons;
    std::vector<std::string> mLines;
    cairo_font_extents_t mFont{};
    double mTabStop = 0.0;
    int mMargin = 0;
    int mLineH = 0;
    int mFocus = 0;
    int mHover = -1;
    int mPressed = -1;
    int mResult = -1;
    bool mMapped = false;
};

// The single-line text field over the editor window.
class X11TextField
{
public:
    X11TextField(X11Platform& platform, const ITextEntryRequest& request);
    ~X11TextField();
    X11TextField(const X11TextField&) = delete;
    X11TextField& operator=(const X11TextField&) = delete;

    Window GetWindow() const { return mWindow; }
    // Handles an event of its window or a key of the editor window; returns true when the
    // field is finished (the context has been told).
    bool HandleEvent(XEvent& event);
    // Ends editing and hands the text to the context.
    void Commit();
    void Cancel();

    // Editing operations, in bytes of UTF-8 text (exposed for the key handler).
    const std::string& GetText() const { return mText; }

private:
    void Draw();
    void Insert(const std::string& text);
    void DeleteSelection();
    bool HasSelection() const { return mCaret != mAnchor; }
    int IndexAtX(int x);
    void MoveCaret(int to, bool extend);
    void Copy();
    void RequestPaste();
    void ReceivePaste(XEvent& event);
    double TextX(cairo_t* cr, int byteIndex);

    X11Platform& mPlatform;
    Window mWindow = 0;
    int mWidth;
    int mHeight;
    std::string mText;
    int mCaret;
    int mAnchor;
    int mMaxLength;
    std::string mAllowed;
    IText mStyle;
    double mFontSize; // device pixels
    cairo_font_face_t* mFace = nullptr;
    double mScroll = 0.0;
    bool mSelecting = false;
    bool mFinished = false;
};

} // namespace igraphics
} // namespace iplug
