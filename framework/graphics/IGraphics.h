#pragma once

#include "framework/IPlugEditorDelegate.h"
#include "framework/WDL_String.h"
#include "framework/graphics/IBitmap.h"
#include "framework/graphics/IGraphicsPlatform.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IPopupMenu.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug
{
namespace igraphics
{

class IControl;
class ICornerResizerControl;
class IGEditorDelegate;
class IRunLoop;

using IMsgBoxCompletionHandlerFunc = std::function<void(int result)>;
using IFileDialogCompletionHandlerFunc =
    std::function<void(const WDL_String& fileName, const WDL_String& path)>;

// The graphics context of an open editor: owns the controls (drawn in attach order, hit from
// the last attached to the first) and a corner resizer kept apart from the list, dispatches
// the mouse, redraws the dirty controls at the frame rate, and offers drawing operations,
// bitmap and font loading, menus, text entry and dialogs through its platform.
//
// Sizes: the layout is Width() x Height() layout units; the window is
// trunc(width x draw scale) x trunc(height x draw scale) platform units; device pixels are
// platform units times the screen scale.
//
// Threads: UI thread only. The bitmap cache behind LoadBitmap is process-wide and locked.
class IGraphics
{
public:
    // `pPlatform` nullptr: the platform made by the factory set with SetPlatformFactory.
    IGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f,
              std::unique_ptr<IGraphicsPlatform> pPlatform = nullptr);
    virtual ~IGraphics();
    IGraphics(const IGraphics&) = delete;
    IGraphics& operator=(const IGraphics&) = delete;

    IGEditorDelegate* GetDelegate() const { return &mDelegate; }
    IGraphicsPlatform& GetPlatform() const { return *mPlatform; }

    // The platform view.
    bool OpenWindow(void* pParent, IRunLoop* pRunLoop);
    void CloseWindow();
    bool WindowIsOpen() const { return mPlatform->WindowIsOpen(); }

    // Controls.
    // Attaches `pControl` (owned): sets its delegate and graphics, calls OnInit, OnResize and
    // OnRescale, sets its tag and group, appends it to the list, calls OnAttached.
    IControl* AttachControl(IControl* pControl, int ctrlTag = -1, const char* group = "");
    // Installs the corner resizer (owned) outside the list; a second one is destroyed.
    void AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode mode = kUIResizerScale,
                             bool layoutOnResize = false);
    ICornerResizerControl* GetCornerResizer() const { return mCornerResizer.get(); }
    int NControls() const { return static_cast<int>(mControls.size()); }
    IControl* GetControl(int idx) const;
    IControl* GetControlWithTag(int ctrlTag) const;
    int GetControlIdx(const IControl* pControl) const;
    void RemoveAllControls();
    void ForAllControls(const std::function<void(IControl&)>& func);
    // Marks every control (and the resizer) dirty, with no action.
    void SetAllControlsDirty();
    void SetAllControlsClean();
    // Every control value bound to `paramIdx` takes the value through SetValueFromDelegate.
    void SetControlValuesFromDelegate(int paramIdx, double normalized);
    // The same for every control except `pCaller` (the peers of a user change).
    void UpdatePeers(IControl* pCaller, int paramIdx, double normalized);

    // Sizes and scales.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    IRECT GetBounds() const
    {
        return IRECT(0.f, 0.f, static_cast<float>(mWidth), static_cast<float>(mHeight));
    }
    int WindowWidth() const;
    int WindowHeight() const;
    float GetDrawScale() const { return mDrawScale; }
    float GetScreenScale() const { return mScreenScale; }
    // Device pixels per layout unit.
    float GetTotalScale() const { return mDrawScale * mScreenScale; }
    int FPS() const { return mFPS; }
    void SetScaleConstraints(float lo, float hi);
    float GetMinScale() const { return mMinScale; }
    float GetMaxScale() const { return mMaxScale; }
    EUIResizerMode GetResizerMode() const { return mResizerMode; }
    bool GetLayoutOnResize() const { return mLayoutOnResize; }
    bool GetResizingInProcess() const { return mResizingInProcess; }

    // Clamps to the delegate's size limits and the draw-scale limits; when anything changed,
    // releases the mouse, rescales the corner resizer, tells the delegate and the platform
    // the new window size, calls OnResize on every control and marks all dirty.
    void Resize(int w, int h, float scale, bool needsPlatformResize = true);
    // The display's pixel density changed (or the view opened).
    void SetScreenScale(float scale);
    // A mouse-down on the corner resizer starts a resize drag.
    void StartResizeGesture();

    // Mouse events from the platform, in layout units.
    void OnMouseDown(float x, float y, const IMouseMod& mod);
    void OnMouseUp(float x, float y, const IMouseMod& mod);
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod);
    void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float delta);
    // The mouse moved with no button down. True when a control is under it.
    bool OnMouseOver(float x, float y, const IMouseMod& mod);
    // The mouse left the window.
    void OnMouseOut();
    bool OnKeyDown(float x, float y, const IKeyPress& key);
    bool OnKeyUp(float x, float y, const IKeyPress& key);

    // The control that takes the mouse at (x, y), or nullptr: the corner resizer first, then
    // the list from last to first. Mouse-over lookups skip the first control and find nothing
    // while mouse-over handling is off.
    IControl* GetMouseControl(float x, float y, bool mouseOver) const;
    void ReleaseMouseCapture();
    bool ControlIsCaptured(const IControl* pControl) const;
    IControl* GetCapturedControl() const { return mMouseCapture; }
    IControl* GetMouseOverControl() const { return mMouseOver; }
    void GetMouseDownPoint(float& x, float& y) const { x = mMouseDownX, y = mMouseDownY; }
    void EnableMouseOver(bool enable) { mHandleMouseOver = enable; }
    bool MouseOverEnabled() const { return mHandleMouseOver; }
    void EnableTooltips(bool enable) { mEnableTooltips = enable; }
    bool TooltipsEnabled() const { return mEnableTooltips; }
    void EnableMultiTouch(bool enable) { mEnableMultiTouch = enable; }
    bool MultiTouchEnabled() const { return mEnableMultiTouch; }
    // Returns the cursor that was set before.
    ECursor SetMouseCursor(ECursor cursor);
    ECursor GetMouseCursor() const { return mCursor; }
    void HideMouseCursor(bool hide = true, bool lock = true);
    bool IsCursorHidden() const { return mCursorHidden; }

    // Redrawing, called by the platform at the frame rate. IsDirty collects the rectangle of
    // every dirty control grown by 0.75 units; Draw redraws into `cr` (device pixels) every
    // control that meets them, clipped to its own rectangle and to the dirty area, the first
    // control always, then the corner resizer; every control is clean afterwards.
    bool IsDirty(IRECTList& rects) const;
    void Draw(cairo_t* cr, const IRECTList& rects);
    // Draws the whole context into `cr`.
    void DrawAll(cairo_t* cr);

    // Drawing operations, for the Draw of controls (no effect outside Draw).
    // Frame is 1-based; with N >= 2 it is clamped to 1..N, with N < 2 the whole image draws.
    void DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame = 1,
                    const IBlend* pBlend = nullptr);
    void DrawText(const IText& text, const char* str, const IRECT& bounds,
                  const IBlend* pBlend = nullptr);
    // The size of `str` in the style, as a rectangle at the origin of `bounds` aligned as the
    // style says. False when it cannot be measured.
    bool MeasureText(const IText& text, const char* str, IRECT& bounds) const;
    void FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend = nullptr);
    void FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                       const IBlend* pBlend = nullptr);
    void FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                      float y3, const IBlend* pBlend = nullptr);
    // The cairo context while drawing (layout units), else nullptr.
    cairo_t* GetDrawContext() const { return mDrawContext; }

    // Resources.
    // A film strip by file name; targetScale 0 means ceil(screen scale). Resolution variants
    // "name@Sx.ext" are preferred; an empty bitmap when nothing can be loaded.
    IBitmap LoadBitmap(const char* name, int nStates = 1, bool framesAreHorizontal = false,
                       int targetScale = 0);
    // Reloads `bitmap` by its name and frame layout for the current screen scale.
    IBitmap GetScaledBitmap(const IBitmap& bitmap);
    // Registers a TrueType file under `fontID` for IText. False when it cannot be loaded.
    bool LoadFont(const char* fontID, const char* fileName);
    // The file registered for `fontID`, or nullptr.
    const char* GetFontFile(const char* fontID) const;
    // Where resources are found: the plug-in's resource folder, then
    // <music folder>/<shared sub path>/Resources, then the name as a path.
    void SetResourceFolder(const char* folder) { mResourceFolder.Set(folder); }
    void SetSharedResourcesSubPath(const char* subPath) { mSharedResourcesSubPath.Set(subPath); }
    void SetBundleID(const char* bundleID) { mBundleID.Set(bundleID); }
    const char* GetBundleID() const { return mBundleID.Get(); }
    bool LocateResource(const char* fileName, WDL_String& path) const;
    // Forgets every cached image (any thread). Bitmaps still held stay valid.
    static void ClearBitmapCache();

    // Menus, text entry and dialogs.
    // Releases the mouse, shows the menu synchronously, then hands the result to the control's
    // OnPopupMenuSelection and ends the gesture of each of its bound values.
    void CreatePopupMenu(IControl& control, IPopupMenu& menu, const IRECT& bounds,
                         int valIdx = kNoValIdx);
    // Opens a text field over `bounds` for value `valIdx` of the control.
    void CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                         const char* str = "", int valIdx = 0);
    // The platform's text field finished with `str`.
    void SetControlValueAfterTextEdit(const char* str);
    // The text field was cancelled or closed.
    void ClearInTextEntryControl();
    IControl* GetControlInTextEntry() const { return mInTextEntry; }
    IControl* GetControlInPopupMenu() const { return mInPopupMenu; }
    // Dialogs do not block the UI thread's loop: each returns at once, and its completion runs
    // when the user answers, never after the editor has closed. While a dialog is open, asking
    // for another brings the open one to the front and drops the new request.
    // A message box; `completion` gets its EMsgBoxResult. A type without buttons shows nothing
    // and completes with kCANCEL at once.
    void ShowMessageBox(const char* str, const char* caption, EMsgBoxType type,
                        IMsgBoxCompletionHandlerFunc completion = nullptr);
    // A file chooser starting in `path`, suggesting `fileName`, for files of type `ext` (no
    // dot); `completion` gets the chosen file's full path and its folder, both empty when the
    // user cancelled.
    void PromptForFile(const WDL_String& fileName, const WDL_String& path, EFileAction action,
                       const char* ext, IFileDialogCompletionHandlerFunc completion,
                       const char* title = "");
    // A folder chooser starting in `dir`; `completion` gets the chosen folder twice, or empty.
    void PromptForDirectory(const WDL_String& dir, IFileDialogCompletionHandlerFunc completion,
                            const char* title = "");
    bool DialogOpen() const;
    // Hands `url` to the browser. With `confirmMsg`, only after Yes in a question box (then the
    // result is true when the box was shown).
    bool OpenURL(const char* url, const char* msgWindowTitle = nullptr,
                 const char* confirmMsg = nullptr, const char* errMsgOnFailure = nullptr);

private:
    // True (and the open dialog brought to the front) while a dialog is open. UI thread.
    bool RaiseOpenDialog();
    void DrawControl(IControl& control);
    void BeginBlend(const IBlend* pBlend);
    void SetSourceColor(const IColor& color);
    // The blend, then the colour with its alpha scaled by the blend's weight.
    void SetBlendedSource(const IColor& color, const IBlend* pBlend);
    // Fills the path that addPath(cairo_t*) lays out with the blended colour.
    template <typename AddPath>
    void FillPath(const IColor& color, const IBlend* pBlend, AddPath addPath);
    void OnDragResize(float x, float y);
    void EndDragResize();
    void BeginGestures(IControl& control);
    void EndGestures(IControl& control);
    cairo_font_face_t* FindFont(const char* fontID) const;

    IGEditorDelegate& mDelegate;
    std::unique_ptr<IGraphicsPlatform> mPlatform;
    std::vector<std::unique_ptr<IControl>> mControls;
    std::unique_ptr<ICornerResizerControl> mCornerResizer;

    int mWidth;
    int mHeight;
    int mFPS;
    float mDrawScale;
    float mScreenScale = 1.f;
    float mMinScale;
    float mMaxScale;
    EUIResizerMode mResizerMode = kUIResizerScale;
    bool mLayoutOnResize = false;
    bool mResizingInProcess = false;

    bool mHandleMouseOver = false;
    bool mEnableTooltips = false;
    bool mEnableMultiTouch = false;
    IControl* mMouseOver = nullptr;
    IControl* mMouseCapture = nullptr;
    float mMouseDownX = -1.f;
    float mMouseDownY = -1.f;
    ECursor mCursor = kArrowCursor;
    bool mCursorHidden = false;

    IControl* mInPopupMenu = nullptr;
    int mPopupValIdx = kNoValIdx;
    IControl* mInTextEntry = nullptr;
    int mTextEntryValIdx = kNoValIdx;

    cairo_t* mDrawContext = nullptr;

    WDL_String mResourceFolder;
    WDL_String mSharedResourcesSubPath;
    WDL_String mBundleID;
    struct FontEntry
    {
        std::string file;
        cairo_font_face_t* face;
    };
    std::unordered_map<std::string, FontEntry> mFonts;
};

// Sets the factory that makes the platform of every context created without one; nullptr
// restores the default, an offscreen platform. The plug-in module installs the window
// system's platform at load time; tests install scripted ones (UI thread).
void SetPlatformFactory(PlatformFactory factory);
std::unique_ptr<IGraphicsPlatform> MakePlatform();

// The editor factory's helper: a context of w x h layout units at `fps` frames per second and
// draw scale `scale`, with the platform of the current factory (UI thread).
IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);

} // namespace igraphics
} // namespace iplug
