#pragma once

#include "framework/IPlugEditorDelegate.h"

#include <functional>
#include <memory>

namespace iplug
{
namespace igraphics
{

class IControl;
class IGraphics;
class IRunLoop;

// Platform units (a window size) as device pixels at a screen scale; the window layer sizes
// its window with it and the host adapter reports it, so both always agree.
inline int DevicePixels(int platformUnits, float screenScale)
{
    return static_cast<int>(static_cast<float>(platformUnits) * screenScale);
}

// The editor delegate of the graphics toolkit: creates the graphics context when the editor
// opens, lays it out, passes values between the delegate and the controls, and holds what the
// context needs of the plug-in: the editor's size limits and size, the screen scale, the UI
// thread's run loop and the host's context menu.
//
// Threads: user-interface thread only, except where a method says otherwise.
class IGEditorDelegate : public IEditorDelegate
{
public:
    using MakeGraphicsFunc = std::function<IGraphics*()>;
    using LayoutFunc = std::function<void(IGraphics*)>;
    using OpeningSizeFunc = std::function<void(int& width, int& height)>;

    explicit IGEditorDelegate(int nParams);
    ~IGEditorDelegate() override;

    // Creates the context (unless one exists), gives it the size and scale of the last window
    // that closed, opens its platform view in `pParent`, runs the layout, then OnUIOpen.
    // Returns the platform's window handle (or the context), nullptr on failure.
    void* OpenWindow(void* pParent) override;
    // Remembers the layout size and draw scale, then destroys the context and its controls.
    void CloseWindow() override;
    // Any thread through IPlugAPIBase's hand-over; here UI thread: shows the value in every
    // control linked to the parameter, then OnParamChangeUI.
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
    // Stores the editor's new window size (platform units). The host adapter overrides it to
    // resize the host's view as well. True when the size was taken.
    bool EditorResizeFromUI(int viewWidth, int viewHeight, bool needsPlatformResize) override;
    // The host's content scale: stored, and passed to an open context.
    void SetScreenScale(float scale) override;

    virtual IGraphics* CreateGraphics();
    virtual void LayoutUI(IGraphics* pGraphics);

    // A right click on a control value bound to `paramIdx`, at (x, y) in platform units: the
    // host adapter shows the host's context menu for the parameter (a choice comes back as
    // pControl->OnContextSelection). False when the host offers none; the default.
    virtual bool PopupHostContextMenuForParam(IControl* /*pControl*/, int /*paramIdx*/, float /*x*/,
                                              float /*y*/)
    {
        return false;
    }

    // Message box kinds and answers for plug-in code that sees only this header: the values of
    // the toolkit's EMsgBoxType and EMsgBoxResult.
    static constexpr int kMessageBoxOK = 0;
    static constexpr int kMessageBoxYesNo = 4;
    static constexpr int kMessageBoxCancelled = 2;
    static constexpr int kMessageBoxYes = 6;
    static constexpr int kMessageBoxNo = 7;

    // UI thread: a message box in the open editor (`type` an EMsgBoxType). It does not block:
    // `completion` gets the EMsgBoxResult of the button pressed when the user answers, and is
    // dropped if the editor closes first. While the editor is closed nothing is shown and
    // `completion` gets kMessageBoxCancelled at once.
    virtual void ShowMessageBoxFromDelegate(const char* text, const char* caption, int type,
                                            std::function<void(int result)> completion);
    // UI thread: hands a web address to the system browser through the open editor, with no
    // confirmation. False, and nothing opens, while the editor is closed.
    virtual bool OpenURLFromDelegate(const char* url);

    // UI thread: every control of an open editor redraws at the next frame (after a change
    // that touches more than the controls' values, such as a program restore). Nothing while
    // the editor is closed.
    void RedrawAllControls();

    IGraphics* GetUI() { return mGraphics.get(); }
    bool IsEditorOpen() const { return mGraphics != nullptr; }

    // The editor's size limits in layout units, used by IGraphics::Resize.
    void SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi);
    int GetMinWidth() const { return mMinWidth; }
    int GetMaxWidth() const { return mMaxWidth; }
    int GetMinHeight() const { return mMinHeight; }
    int GetMaxHeight() const { return mMaxHeight; }

    // The editor's window size in platform units.
    void SetEditorSize(int width, int height);
    int GetEditorWidth() const { return mEditorWidth; }
    int GetEditorHeight() const { return mEditorHeight; }

    // The host's content scale; 0 until the host sets one.
    float GetScreenScale() const { return mScreenScale; }
    // The screen scale the editor's window has: the open context's; while closed the host's,
    // else the one the display suggests.
    float GetWindowScreenScale() const;
    // The editor's window size in device pixels, the unit hosts exchange sizes in: the window
    // size times the window's screen scale. While closed, the size the next window opens with.
    void GetDeviceWindowSize(int& width, int& height) const;

    // The UI thread's run loop, set by the host adapter before the window opens (nullptr: the
    // platform's own loop).
    void SetHostRunLoop(IRunLoop* pRunLoop) { mRunLoop = pRunLoop; }
    IRunLoop* GetHostRunLoop() const { return mRunLoop; }

    MakeGraphicsFunc mMakeGraphicsFunc;
    LayoutFunc mLayoutFunc;
    // The window size (platform units) a window opened now would take, for a host that asks
    // before the editor opens; none: the stored editor size.
    OpeningSizeFunc mOpeningSizeFunc;

protected:
    std::unique_ptr<IGraphics> mGraphics;

private:
    int mMinWidth = 1;
    int mMaxWidth = 1 << 16;
    int mMinHeight = 1;
    int mMaxHeight = 1 << 16;
    int mEditorWidth = 0;
    int mEditorHeight = 0;
    float mScreenScale = 0.f;
    IRunLoop* mRunLoop = nullptr;
    // The last closed window's layout size and draw scale; width 0: none yet.
    int mLastWidth = 0;
    int mLastHeight = 0;
    float mLastScale = 1.f;
};

} // namespace igraphics
} // namespace iplug
