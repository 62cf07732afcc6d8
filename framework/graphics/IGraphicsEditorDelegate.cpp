/*
 * Implements the graphics toolkit's editor delegate. OpenWindow builds a context through
 * mMakeGraphicsFunc, restores the size and draw scale CloseWindow saved, opens the view, sets the
 * screen scale and runs the layout; CloseWindow records that size and destroys the context.
 * mGraphics is the shared state that every other method checks. Parameter values, message boxes,
 * URLs and redraws reach the controls only while it exists; otherwise each returns early or
 * answers with cancel or false. Size queries combine the stored editor size, mOpeningSizeFunc and
 * the screen scale to give device pixels.
 */
#include "framework/graphics/IGraphicsEditorDelegate.h"

#include "framework/graphics/IGraphics.h"

#include <algorithm>

namespace iplug
{
namespace igraphics
{

// Plug-in code passes these constants as plain ints, and ShowMessageBoxFromDelegate casts the int
// straight to EMsgBoxType, so the build fails if the two sets of values ever differ.
static_assert(IGEditorDelegate::kMessageBoxOK == kMB_OK &&
                  IGEditorDelegate::kMessageBoxYesNo == kMB_YESNO &&
                  IGEditorDelegate::kMessageBoxCancelled == kCANCEL &&
                  IGEditorDelegate::kMessageBoxYes == kYES && IGEditorDelegate::kMessageBoxNo == kNO,
              "the delegate's message box values are the toolkit's");

IGEditorDelegate::IGEditorDelegate(int nParams) : IEditorDelegate(nParams) {}

IGEditorDelegate::~IGEditorDelegate() = default;

IGraphics* IGEditorDelegate::CreateGraphics()
{
    // With no factory set this yields nullptr, and OpenWindow then returns nullptr.
    return mMakeGraphicsFunc ? mMakeGraphicsFunc() : nullptr;
}

void IGEditorDelegate::LayoutUI(IGraphics* pGraphics)
{
    if (mLayoutFunc) mLayoutFunc(pGraphics);
}

void* IGEditorDelegate::OpenWindow(void* pParent)
{
    // An existing context is reused, not replaced.
    if (!mGraphics) mGraphics.reset(CreateGraphics());
    if (!mGraphics) return nullptr;
    // mLastWidth stays 0 until a window has closed, so the first open keeps the context's own
    // size; later opens restore the closed window's layout size and draw scale.
    if (mLastWidth > 0) mGraphics->Resize(mLastWidth, mLastHeight, mLastScale, false);
    // On failure the half-made context is destroyed, so IsEditorOpen stays false and the next call
    // starts afresh.
    if (!mGraphics->OpenWindow(pParent, mRunLoop))
    {
        mGraphics.reset();
        return nullptr;
    }
    // The screen scale is known once the view exists: the host's, else the display's.
    mGraphics->SetScreenScale(
        mScreenScale > 0.f ? mScreenScale : mGraphics->GetPlatform().GetPlatformScreenScale());
    // Layout runs after the scale is set, and OnUIOpen runs only once the controls exist.
    LayoutUI(mGraphics.get());
    OnUIOpen();
    // mGraphics is checked again in case OnUIOpen closed the editor.
    void* handle = mGraphics ? mGraphics->GetPlatform().GetWindowHandle() : nullptr;
    // A platform without a native handle (GetWindowHandle's default is nullptr) still returns a
    // non-null success value: the context pointer.
    return handle ? handle : mGraphics.get();
}

void IGEditorDelegate::CloseWindow()
{
    if (mGraphics)
    {
        // Saved before the context is destroyed, for the Resize in the next OpenWindow.
        mLastWidth = mGraphics->Width();
        mLastHeight = mGraphics->Height();
        mLastScale = mGraphics->GetDrawScale();
        // OnUIClose runs while the controls still exist.
        OnUIClose();
        mGraphics.reset();
    }
}

void IGEditorDelegate::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    if (mGraphics)
    {
        if (const IParam* param = GetParam(paramIdx))
        {
            // Controls take normalized values, so a plain value goes through the parameter's
            // mapping first.
            if (!normalized) value = param->ToNormalized(value);
            mGraphics->SetControlValuesFromDelegate(paramIdx, value);
        }
    }
    // Runs even while the editor is closed, so this hook sees every change.
    OnParamChangeUI(paramIdx, kDelegate);
}

bool IGEditorDelegate::EditorResizeFromUI(int viewWidth, int viewHeight,
                                          bool /*needsPlatformResize*/)
{
    // needsPlatformResize is ignored here; this level only records the size.
    SetEditorSize(viewWidth, viewHeight);
    return true;
}

void IGEditorDelegate::SetScreenScale(float scale)
{
    // The negated test rejects NaN as well as zero and negatives, and it keeps the previous valid
    // scale.
    if (!(scale > 0.f)) return;
    mScreenScale = scale;
    if (mGraphics) mGraphics->SetScreenScale(scale);
}

float IGEditorDelegate::GetWindowScreenScale() const
{
    if (mGraphics) return mGraphics->GetScreenScale();
    if (mScreenScale > 0.f) return mScreenScale;
    // When the editor is neither open nor given a scale by the host, a platform from MakePlatform
    // is asked for the display's scale.
    return MakePlatform()->GetPlatformScreenScale();
}

void IGEditorDelegate::GetDeviceWindowSize(int& width, int& height) const
{
    width = mEditorWidth;
    height = mEditorHeight;
    // Only while closed, mOpeningSizeFunc may replace the stored size with the size the next
    // window would open at.
    if (!mGraphics && mOpeningSizeFunc) mOpeningSizeFunc(width, height);
    const float scale = GetWindowScreenScale();
    // Example: 400 x 300 at scale 1.5 gives 600 x 450; DevicePixels truncates any fractional
    // result.
    width = DevicePixels(width, scale);
    height = DevicePixels(height, scale);
}

void IGEditorDelegate::RedrawAllControls()
{
    if (mGraphics && mGraphics->WindowIsOpen()) mGraphics->SetAllControlsDirty();
}

void IGEditorDelegate::SetSizeConstraints(int widthLo, int widthHi, int heightLo, int heightHi)
{
    // The bounds may come in either order: (800, 200) gives min 200 and max 800.
    mMinWidth = std::min(widthLo, widthHi);
    mMaxWidth = std::max(widthLo, widthHi);
    mMinHeight = std::min(heightLo, heightHi);
    mMaxHeight = std::max(heightLo, heightHi);
}

void IGEditorDelegate::SetEditorSize(int width, int height)
{
    mEditorWidth = width;
    mEditorHeight = height;
}

void IGEditorDelegate::ShowMessageBoxFromDelegate(const char* text, const char* caption, int type,
                                                  std::function<void(int result)> completion)
{
    // A type the toolkit does not know shows nothing, as the context itself would.
    const bool knownType = type >= kMB_OK && type <= kMB_RETRYCANCEL;
    // The completion still runs, with kCANCEL, so a caller waiting for an answer always gets one.
    if (!knownType || !mGraphics || !mGraphics->WindowIsOpen())
    {
        if (completion) completion(kCANCEL);
        return;
    }
    mGraphics->ShowMessageBox(text, caption, static_cast<EMsgBoxType>(type), std::move(completion));
}

bool IGEditorDelegate::OpenURLFromDelegate(const char* url)
{
    // Short-circuits: while the editor is closed nothing opens and the result is false.
    return mGraphics && mGraphics->WindowIsOpen() && mGraphics->OpenURL(url);
}

} // namespace igraphics
} // namespace iplug
