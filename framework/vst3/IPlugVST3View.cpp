/*
 * Implements the IPlugView the host drives. attached builds an IPlugVST3RunLoop on the frame's run
 * loop, hands it to the editor delegate and opens the window; removed or destruction closes the
 * window and tears the loop down. getSize and ResizeFromEditor record the device-pixel size last
 * told to the host. onSize forwards the host's size to the plug, and checkSizeConstraint clamps
 * sizes to the editor's limits in device pixels. Key events pass through translateKeyMessage,
 * which turns VST 3 key codes and characters into IKeyPress.
 */
#include "framework/vst3/IPlugVST3View.h"

#include "framework/graphics/IGraphicsEditorDelegate.h"
#include "framework/vst3/IPlugVST3.h"
#include "framework/vst3/IPlugVST3RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace Steinberg;

namespace iplug
{

namespace
{

// Virtual-key numbers of the VST 3 key codes 1 to 23 (back space to help).
constexpr int kFirstKeysVK[] = {8,  9,  12, 13, 19, 27, 32, 34, 35, 36, 37, 38,
                                39, 40, 33, 34, 41, 42, 13, 44, 45, 46, 47};

constexpr int kKeyCodeSpace = 7;
constexpr int kKeyCodeEquals = 57;
constexpr int kFirstAsciiKeyCode = 128;
// An ASCII key code is the character plus this.
constexpr int kAsciiKeyCodeOffset = 80;

// A content scale beyond this is a host's mistake; the window would not fit any screen.
constexpr float kMaxContentScale = 8.f;

// Digits and capital letters are their own virtual-key numbers, and lower-case letters map to the
// capital, e.g. 'q' gives 81; anything else gives 0.
int VKOfCharacter(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) return c;
    if (c >= 'a' && c <= 'z') return c - 'a' + 'A';
    return 0;
}

// UTF-16 code unit to UTF-8; the number of bytes written to `out` (at most 3).
int EncodeUtf8(char16_t c, char out[4])
{
    // Only one- to three-byte forms occur, since one UTF-16 unit is at most 0xFFFF; e.g. U+00E9
    // gives the two bytes 0xC3 0xA9.
    if (c < 0x80)
    {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800)
    {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

igraphics::IGEditorDelegate& Delegate(IPlugVST3& plug)
{
    return plug;
}

} // namespace

int VSTKeyCodeToVK(int keyCode, char character)
{
    // Codes 1 to 23 come from the table and the next ranges are linear, e.g. keyCode 26 gives 96 +
    // 2 = 98 and keyCode 41 gives 113.
    if (keyCode >= 1 && keyCode <= 23) return kFirstKeysVK[keyCode - 1];
    if (keyCode >= 24 && keyCode <= 33) return 96 + (keyCode - 24);  // keypad digits
    if (keyCode >= 34 && keyCode <= 39) return 106 + (keyCode - 34); // keypad operators
    if (keyCode >= 40 && keyCode <= 51) return 112 + (keyCode - 40); // F1 to F12
    switch (keyCode)
    {
    case 52:
        return 144; // num lock
    case 53:
        return 145; // scroll lock
    case 54:
        return 16; // shift
    case 55:
        return 17; // control
    case 56:
        return 18; // alt
    case 0:
    case kKeyCodeEquals:
        return VKOfCharacter(character);
    default:
        break;
    }
    // Codes from 128 up are an ASCII character plus 80, e.g. 145 gives 65; every other unlisted
    // code maps to 0.
    return keyCode >= kFirstAsciiKeyCode ? keyCode - kAsciiKeyCodeOffset : 0;
}

IKeyPress translateKeyMessage(char16 character, int16 keyCode, int16 modifiers)
{
    // When the host sends no character, one is derived from ASCII key codes and the space key, so
    // key.utf8 gets filled; e.g. keyCode 145 with character 0 becomes 65.
    if (character == 0)
    {
        if (keyCode >= kFirstAsciiKeyCode)
            character = static_cast<char16>(keyCode - kAsciiKeyCodeOffset);
        else if (keyCode == kKeyCodeSpace)
            character = u' ';
    }

    IKeyPress key;
    if (character != 0)
    {
        char bytes[4] = {};
        // Only characters that encode to one byte reach key.utf8; a multi-byte character leaves it
        // empty, so for codes 0 and equals its VK becomes 0.
        if (EncodeUtf8(character, bytes) == 1) key.utf8[0] = bytes[0];
    }
    key.VK = VSTKeyCodeToVK(keyCode, key.utf8[0]);
    key.S = (modifiers & kShiftKey) != 0;
    key.C = (modifiers & kCommandKey) != 0;
    key.A = (modifiers & kAlternateKey) != 0;
    return key;
}

IPlugVST3View::IPlugVST3View(IPlugVST3& plug) : mPlug(plug)
{
    mPlug.addRef();
}

IPlugVST3View::~IPlugVST3View()
{
    // The window closes while the frame and plug are still referenced; the plug is told and
    // released last because ViewDestroyed still uses it.
    CloseEditor();
    if (mFrame) mFrame->release();
    mPlug.ViewDestroyed(this);
    mPlug.release();
}

tresult IPlugVST3View::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.matches(iid) || IPlugView::iid.matches(iid))
        *obj = static_cast<IPlugView*>(this);
    else if (IPlugViewContentScaleSupport::iid.matches(iid))
        *obj = static_cast<IPlugViewContentScaleSupport*>(this);
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }
    addRef();
    return kResultOk;
}

uint32 IPlugVST3View::addRef()
{
    return ++mRefCount;
}

uint32 IPlugVST3View::release()
{
    const uint32 count = --mRefCount;
    if (count == 0) delete this;
    return count;
}

bool IPlugVST3View::HasEditor() const
{
    return mPlug.HasUI();
}

tresult IPlugVST3View::isPlatformTypeSupported(FIDString type)
{
    return HasEditor() && type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0
               ? kResultTrue
               : kResultFalse;
}

tresult IPlugVST3View::attached(void* parent, FIDString type)
{
    if (isPlatformTypeSupported(type) != kResultTrue || !parent) return kResultFalse;
    // One open editor per instance: a second view, or a second attach, is refused.
    if (IsAttached() || mPlug.IsEditorOpen()) return kResultFalse;

    // Linux has no loop of its own: without the host's, nothing would ever draw.
    Linux::IRunLoop* hostLoop = QueryInterface<Linux::IRunLoop>(mFrame);
    if (!hostLoop) return kResultFalse;
    // The new loop takes its own reference to the host loop, so the reference obtained from
    // QueryInterface is released right after.
    mRunLoop.reset(new IPlugVST3RunLoop(*hostLoop));
    hostLoop->release();

    mPlug.ViewAttached(this);
    Delegate(mPlug).SetHostRunLoop(mRunLoop.get());
    // Opening sets the scale and lays the panel out, each a resize: the host hears only the
    // final size, and only when it is not the one getSize gave.
    mOpening = true;
    const bool opened = mPlug.OpenWindow(parent) != nullptr;
    mOpening = false;
    if (!opened)
    {
        // A failed open clears the delegate's loop and destroys the run loop, leaving IsAttached
        // false.
        CloseEditor();
        return kResultFalse;
    }
    ResizeFromEditor();
    return kResultTrue;
}

tresult IPlugVST3View::removed()
{
    CloseEditor();
    return kResultOk;
}

void IPlugVST3View::CloseEditor()
{
    // Not attached means nothing to close, so removed and the destructor may both call this.
    if (!mRunLoop) return;
    if (HasEditor()) mPlug.CloseWindow();
    // The delegate drops its pointer before the loop is destroyed, so it never reaches a freed
    // loop.
    Delegate(mPlug).SetHostRunLoop(nullptr);
    // Whatever the window left registered goes now, before the host can call it again.
    mRunLoop.reset();
}

tresult IPlugVST3View::onWheel(float /*distance*/)
{
    return kResultFalse;
}

tresult IPlugVST3View::onKeyDown(char16 key, int16 keyCode, int16 modifiers)
{
    return mPlug.OnKeyDown(translateKeyMessage(key, keyCode, modifiers)) ? kResultTrue
                                                                         : kResultFalse;
}

tresult IPlugVST3View::onKeyUp(char16 key, int16 keyCode, int16 modifiers)
{
    return mPlug.OnKeyUp(translateKeyMessage(key, keyCode, modifiers)) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3View::getSize(ViewRect* size)
{
    if (!size) return kInvalidArgument;
    if (!HasEditor()) return kResultFalse;
    *size = ViewRect();
    Delegate(mPlug).GetDeviceWindowSize(size->right, size->bottom);
    // Remembers what the host was told, so ResizeFromEditor asks for a resize only when the size
    // really changed.
    mToldWidth = size->right;
    mToldHeight = size->bottom;
    return kResultTrue;
}

tresult IPlugVST3View::onSize(ViewRect* newSize)
{
    if (!newSize) return kInvalidArgument;
    mRect = *newSize;
    mPlug.OnParentWindowResize(mRect.getWidth(), mRect.getHeight());
    return kResultTrue;
}

tresult IPlugVST3View::onFocus(TBool /*state*/)
{
    return kResultFalse;
}

tresult IPlugVST3View::setFrame(IPlugFrame* frame)
{
    // Taking the new reference before dropping the old keeps the frame alive when the host passes
    // the current frame again.
    if (frame) frame->addRef();
    if (mFrame) mFrame->release();
    mFrame = frame;
    return kResultTrue;
}

tresult IPlugVST3View::canResize()
{
    return HasEditor() && mPlug.HostResizeEnabled() ? kResultTrue : kResultFalse;
}

tresult IPlugVST3View::checkSizeConstraint(ViewRect* rect)
{
    if (!rect) return kInvalidArgument;
    const igraphics::IGEditorDelegate& editor = Delegate(mPlug);
    const float scale = editor.GetWindowScreenScale();
    const int minWidth = igraphics::DevicePixels(editor.GetMinWidth(), scale);
    const int maxWidth = igraphics::DevicePixels(editor.GetMaxWidth(), scale);
    const int minHeight = igraphics::DevicePixels(editor.GetMinHeight(), scale);
    const int maxHeight = igraphics::DevicePixels(editor.GetMaxHeight(), scale);
    const int w = rect->getWidth();
    const int h = rect->getHeight();
    const bool widthFits = w >= minWidth && w <= maxWidth;
    const bool heightFits = h >= minHeight && h <= maxHeight;
    // Out-of-range sizes are clamped and still accepted, e.g. min 600, max 1600 and a width of 500
    // give right = left + 600.
    if (widthFits && heightFits) return kResultTrue;
    rect->right = rect->left + std::min(maxWidth, std::max(w, minWidth));
    rect->bottom = rect->top + std::min(maxHeight, std::max(h, minHeight));
    return kResultTrue;
}

tresult IPlugVST3View::setContentScaleFactor(ScaleFactor factor)
{
    // Non-finite, zero, negative and above-8 factors are refused, e.g. 1.5 is applied and 9 is
    // not.
    if (!std::isfinite(factor) || factor <= 0.f || factor > kMaxContentScale) return kResultFalse;
    Delegate(mPlug).SetScreenScale(factor);
    return kResultTrue;
}

void IPlugVST3View::ResizeFromEditor()
{
    // Without a frame there is no one to tell; while opening, the intermediate resizes are skipped
    // and attached reports once at its end.
    if (!mFrame || mOpening) return;
    ViewRect rect;
    Delegate(mPlug).GetDeviceWindowSize(rect.right, rect.bottom);
    if (rect.right == mToldWidth && rect.bottom == mToldHeight) return;
    mToldWidth = rect.right;
    mToldHeight = rect.bottom;
    mFrame->resizeView(this, &rect);
}

} // namespace iplug
