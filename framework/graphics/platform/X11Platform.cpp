/*
 * Connects the editor to an X server. It opens its own display connection and a window, either
 * top-level or inside a host's window, and renders the graphics into an image backing surface that
 * is copied to the window for dirty regions and exposes. Events arrive through the run loop's
 * file-descriptor handler and the frame timer. HandleEvent routes each event to the clipboard
 * reply, an open message box, an open text field, or the editor's mouse and key handlers. Menus
 * run a modal loop that hands unused events back in modal mode, while message boxes and file
 * choosers do not block and report through stored callbacks. OpenWindow must come first;
 * CloseWindow releases everything and returns at once when already closed.
 */
#include "framework/graphics/platform/X11Platform.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/platform/FileChoosers.h"
#include "framework/graphics/platform/PollRunLoop.h"
#include "framework/graphics/platform/X11Internal.h"
#include "framework/timer.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug
{
namespace igraphics
{

namespace
{

// A press counts as a double click when the same button comes again within 400 ms and within 4
// device pixels of the last press on each axis.
constexpr unsigned long kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4; // device pixels
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            EnterWindowMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask |
                            StructureNotifyMask | FocusChangeMask;

// X reports modifier and button state from just before the event, so the button being pressed is
// added from `button`; wheel events pass 0 to take only the buttons already held.
IMouseMod ModFromState(unsigned state, int button)
{
    IMouseMod mod;
    mod.L = button == Button1 || (state & Button1Mask);
    mod.R = button == Button3 || (state & Button3Mask);
    mod.S = (state & ShiftMask) != 0;
    mod.C = (state & ControlMask) != 0;
    mod.A = (state & Mod1Mask) != 0;
    return mod;
}

// The virtual-key number of a key symbol, as the host's key events give it.
IKeyPress KeyFromEvent(XKeyEvent& event)
{
    IKeyPress key;
    char text[8] = {};
    KeySym sym = 0;
    // One byte is kept back for the terminating zero. Only a single printable ASCII character is
    // kept as text, so keys that produce nothing or several bytes leave utf8 empty.
    const int n = XLookupString(&event, text, sizeof(text) - 1, &sym, nullptr);
    if (n == 1 && static_cast<unsigned char>(text[0]) >= 32 &&
        static_cast<unsigned char>(text[0]) < 127)
        key.utf8[0] = text[0];
    // Lowercase letters map to their uppercase code, so 'a' and 'A' give the same VK;
    // uppercase-letter and digit keysyms already equal their ASCII codes.
    if (sym >= XK_a && sym <= XK_z)
        key.VK = static_cast<int>(sym - XK_a) + 'A';
    else if ((sym >= XK_A && sym <= XK_Z) || (sym >= XK_0 && sym <= XK_9))
        key.VK = static_cast<int>(sym);
    else
    {
        // Keys outside this switch leave VK at its default.
        switch (sym)
        {
        case XK_BackSpace:
            key.VK = 8;
            break;
        case XK_Tab:
            key.VK = 9;
            break;
        case XK_Return:
            key.VK = 13;
            break;
        case XK_Escape:
            key.VK = 27;
            break;
        case XK_space:
            key.VK = 32;
            break;
        case XK_Left:
            key.VK = 37;
            break;
        case XK_Up:
            key.VK = 38;
            break;
        case XK_Right:
            key.VK = 39;
            break;
        case XK_Down:
            key.VK = 40;
            break;
        case XK_Delete:
            key.VK = 46;
            break;
        default:
            break;
        }
    }
    // Modifiers come from the state before the key event, as in ModFromState.
    key.S = (event.state & ShiftMask) != 0;
    key.C = (event.state & ControlMask) != 0;
    key.A = (event.state & Mod1Mask) != 0;
    return key;
}

} // namespace

std::unique_ptr<IGraphicsPlatform> MakeX11Platform()
{
    return std::unique_ptr<IGraphicsPlatform>(new X11Platform);
}

X11Platform::X11Platform() = default;

X11Platform::~X11Platform()
{
    CloseWindow();
}

// The X window id carried in a pointer; 0 until OpenWindow succeeds.
void* X11Platform::GetWindowHandle() const
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(mWindow));
}

// The factor between layout units and device pixels used for mouse coordinates and blits; 1 when
// no graphics are attached.
float X11Platform::DeviceScale() const
{
    const IGraphics* g = GetGraphics();
    return g ? g->GetTotalScale() : 1.f;
}

// Returns true without change if a window already exists, and false without graphics or without a
// display connection.
bool X11Platform::OpenWindow(void* pParent, IRunLoop* pRunLoop)
{
    if (mWindow) return true;
    IGraphics* g = GetGraphics();
    if (!g) return false;
    mDisplay = XOpenDisplay(nullptr);
    if (!mDisplay) return false;

    const int screen = DefaultScreen(mDisplay);
    // The host's parent arrives as an X window id inside the pointer. Without one, the window is a
    // child of the root and therefore top-level.
    mParent = pParent ? static_cast<unsigned long>(reinterpret_cast<uintptr_t>(pParent))
                      : RootWindow(mDisplay, screen);
    mTopLevel = pParent == nullptr;
    // At least one pixel each way, because X rejects zero-sized windows.
    mDeviceWidth = std::max(1, DevicePixels(g->WindowWidth(), g->GetScreenScale()));
    mDeviceHeight = std::max(1, DevicePixels(g->WindowHeight(), g->GetScreenScale()));

    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.event_mask = kEventMask;
    attributes.background_pixel = BlackPixel(mDisplay, screen);
    // NorthWest bit gravity keeps the window's contents at the top-left on a resize instead of
    // discarding them.
    attributes.bit_gravity = NorthWestGravity;
    mWindow = XCreateWindow(mDisplay, mParent, 0, 0, static_cast<unsigned>(mDeviceWidth),
                            static_cast<unsigned>(mDeviceHeight), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWBackPixel | CWBitGravity, &attributes);
    if (!mWindow)
    {
        XCloseDisplay(mDisplay);
        mDisplay = nullptr;
        return false;
    }
    if (mTopLevel)
    {
        // Only a top-level window asks for WM_DELETE_WINDOW; the close button then reaches
        // HandleEvent as a ClientMessage, which calls mCloseHandler.
        mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
        Atom protocols[] = {static_cast<Atom>(mDeleteAtom)};
        XSetWMProtocols(mDisplay, mWindow, protocols, 1);
        // A fixed size: the toolkit resizes itself with its corner.
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = mDeviceWidth;
        hints->min_height = hints->max_height = mDeviceHeight;
        XSetWMNormalHints(mDisplay, mWindow, hints);
        XFree(hints);
    }

    // One font cursor per ECursor value, indexed by the enum; ApplyCursor picks from them.
    mCursors[kArrowCursor] = XCreateFontCursor(mDisplay, XC_left_ptr);
    mCursors[kHandCursor] = XCreateFontCursor(mDisplay, XC_hand2);
    mCursors[kSizeNWSECursor] = XCreateFontCursor(mDisplay, XC_bottom_right_corner);
    mCursors[kIBeamCursor] = XCreateFontCursor(mDisplay, XC_xterm);
    static const char kEmpty[1] = {0};
    // A 1x1 all-zero bitmap used as both source and mask gives a cursor with no visible pixel. The
    // server keeps the cursor after the pixmap is freed.
    Pixmap blank = XCreateBitmapFromData(mDisplay, mWindow, kEmpty, 1, 1);
    XColor black;
    std::memset(&black, 0, sizeof(black));
    mInvisibleCursor = XCreatePixmapCursor(mDisplay, blank, blank, &black, &black, 0, 0);
    XFreePixmap(mDisplay, blank);
    ApplyCursor();

    mWindowSurface = cairo_xlib_surface_create(mDisplay, mWindow, DefaultVisual(mDisplay, screen),
                                               mDeviceWidth, mDeviceHeight);
    // The backing exists before the first draw; EnsureBacking also marks every control dirty, so
    // the first frame paints everything.
    EnsureBacking();
    SetWindowClass(mDisplay, mWindow, "tarn-editor");
    XMapWindow(mDisplay, mWindow);
    XFlush(mDisplay);

    mRunLoop = pRunLoop ? pRunLoop : &DefaultRunLoop();
    // Events are read whenever the connection becomes readable.
    mRunLoop->AddFdHandler(ConnectionNumber(mDisplay), [this](int) { ProcessEvents(); });
    const uint32_t frameMs = static_cast<uint32_t>(1000 / std::max(1, g->FPS()));
    // The frame timer also drains events, since Xlib may already hold queued events that no longer
    // make the socket readable, and it polls a running file chooser. Example: 60 FPS gives a 16 ms
    // timer.
    mFrameTimer = mRunLoop->AddTimer(frameMs,
                                     [this]
                                     {
                                         ProcessEvents();
                                         PollChooser();
                                         OnFrame();
                                     });
    // The framework's timers (the 20 ms idle timer) run on the same loop.
    mIdleTimer = mRunLoop->AddTimer(10, [] { Timer::FireDue(Timer::NowMs()); });
    return true;
}

// Tears down in order. The text field and dialogs, which use this connection, go first. Handlers
// are removed while ConnectionNumber is still valid, surfaces go before the window they draw into,
// and the display is closed last.
void X11Platform::CloseWindow()
{
    if (!mDisplay) return;
    mTextField.reset();
    CloseDialogs();
    if (mRunLoop)
    {
        mRunLoop->RemoveFdHandler(ConnectionNumber(mDisplay));
        if (mFrameTimer) mRunLoop->RemoveTimer(mFrameTimer);
        if (mIdleTimer) mRunLoop->RemoveTimer(mIdleTimer);
    }
    mFrameTimer = mIdleTimer = 0;
    mRunLoop = nullptr;
    if (mBacking) cairo_surface_destroy(mBacking);
    mBacking = nullptr;
    if (mWindowSurface) cairo_surface_destroy(mWindowSurface);
    mWindowSurface = nullptr;
    for (unsigned long& cursor : mCursors)
    {
        if (cursor) XFreeCursor(mDisplay, cursor);
        cursor = 0;
    }
    if (mInvisibleCursor) XFreeCursor(mDisplay, mInvisibleCursor);
    mInvisibleCursor = 0;
    if (mWindow) XDestroyWindow(mDisplay, mWindow);
    mWindow = 0;
    XCloseDisplay(mDisplay);
    mDisplay = nullptr;
}

// All windows share one class name; the instance name tells editor, menu and message windows
// apart.
void SetWindowClass(Display* display, Window window, const char* instanceName)
{
    XClassHint hint;
    hint.res_name = const_cast<char*>(instanceName);
    hint.res_class = const_cast<char*>("TARN");
    XSetClassHint(display, window, &hint);
}

// Sets the EWMH _NET_WM_WINDOW_TYPE property to the single atom named by typeName.
void SetWindowType(Display* display, Window window, const char* typeName)
{
    const Atom property = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom type = XInternAtom(display, typeName, False);
    XChangeProperty(display, window, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&type), 1);
}

void X11Platform::SetTitle(const char* title)
{
    // Only a top-level window gets a title; an embedded one sits inside the host's own window.
    if (mDisplay && mWindow && mTopLevel)
    {
        XStoreName(mDisplay, mWindow, title);
        XFlush(mDisplay);
    }
}

namespace
{

// The desktop's font resolution tells a high-density screen: 2 from 144 dots per inch.
float ScreenScaleOf(Display* display)
{
    const char* resources = XResourceManagerString(display);
    if (!resources) return 1.f;
    // Searches the resource string for the Xft.dpi entry. The offset of 8 skips the key itself,
    // and atof skips leading blanks. Example: 96 or 120 gives 1, while 144 or 192 gives 2; no
    // resources or no entry gives 1.
    const char* dpi = std::strstr(resources, "Xft.dpi:");
    if (!dpi) return 1.f;
    const double value = std::atof(dpi + 8);
    return value >= 144.0 ? 2.f : 1.f;
}

} // namespace

float X11Platform::GetPlatformScreenScale() const
{
    if (mDisplay) return ScreenScaleOf(mDisplay);
    // Asked before the window opens (a host sizing its window): a connection of its own.
    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1.f;
    const float scale = ScreenScaleOf(display);
    XCloseDisplay(display);
    return scale;
}

// Recreates the backing only when its size differs from the device size. A new surface starts
// blank, so every control is marked dirty to be redrawn into it.
void X11Platform::EnsureBacking()
{
    if (mBacking && cairo_image_surface_get_width(mBacking) == mDeviceWidth &&
        cairo_image_surface_get_height(mBacking) == mDeviceHeight)
        return;
    if (mBacking) cairo_surface_destroy(mBacking);
    mBacking = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mDeviceWidth, mDeviceHeight);
    if (GetGraphics()) GetGraphics()->SetAllControlsDirty();
}

// Brings the window in line with the graphics' size in device pixels; does nothing when the size
// is unchanged or the window is not open.
void X11Platform::WindowResized()
{
    IGraphics* g = GetGraphics();
    if (!mWindow || !g) return;
    const int width = std::max(1, DevicePixels(g->WindowWidth(), g->GetScreenScale()));
    const int height = std::max(1, DevicePixels(g->WindowHeight(), g->GetScreenScale()));
    if (width == mDeviceWidth && height == mDeviceHeight) return;
    mDeviceWidth = width;
    mDeviceHeight = height;
    // The hints are updated before the resize, so the fixed min and max a top-level window carries
    // allow the new size.
    if (mTopLevel)
    {
        XSizeHints* hints = XAllocSizeHints();
        hints->flags = PMinSize | PMaxSize;
        hints->min_width = hints->max_width = width;
        hints->min_height = hints->max_height = height;
        XSetWMNormalHints(mDisplay, mWindow, hints);
        XFree(hints);
    }
    XResizeWindow(mDisplay, mWindow, static_cast<unsigned>(width), static_cast<unsigned>(height));
    // The xlib surface does not follow the window's size on its own, so it is told the new size.
    cairo_xlib_surface_set_size(mWindowSurface, width, height);
    EnsureBacking();
    XFlush(mDisplay);
}

// Draws only when the graphics report dirty rectangles. They are drawn into the backing, then the
// bounding box of all of them, in device pixels, is copied to the window. Example: a dirty union
// from 10,10 to 30,20 at total scale 2 blits 40×20 pixels at 20,20.
void X11Platform::OnFrame()
{
    IGraphics* g = GetGraphics();
    if (!g || !mWindow) return;
    EnsureBacking();
    IRECTList rects;
    if (!g->IsDirty(rects)) return;
    cairo_t* cr = cairo_create(mBacking);
    g->Draw(cr, rects);
    cairo_destroy(cr);
    cairo_surface_flush(mBacking);
    const IRECT area = rects.Bounds().GetScaled(g->GetTotalScale()).GetPixelAligned();
    Blit(static_cast<int>(area.L), static_cast<int>(area.T), static_cast<int>(area.W()),
         static_cast<int>(area.H()));
}

// Copies a device-pixel rectangle of the backing to the window. The SOURCE operator replaces
// pixels instead of blending them, and the clip limits the copy to the rectangle.
void X11Platform::Blit(int x, int y, int w, int h)
{
    if (!mWindowSurface || !mBacking) return;
    cairo_t* cr = cairo_create(mWindowSurface);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, mBacking, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mWindowSurface);
    XFlush(mDisplay);
}

// Drains every queued event. mDisplay is tested each time round because a handler, such as the
// close handler, may close the window.
void X11Platform::ProcessEvents()
{
    if (!mDisplay) return;
    while (mDisplay && XPending(mDisplay))
    {
        XEvent event;
        XNextEvent(mDisplay, &event);
        HandleEvent(event, false);
    }
}

// Answers another client's request for our clipboard text from mClipboard. TARGETS gets the list
// of offered formats; UTF8_STRING, STRING and TEXT get the bytes; any other target is refused with
// property None.
void X11Platform::HandleSelectionRequest(XEvent& event)
{
    XSelectionRequestEvent& request = event.xselectionrequest;
    XSelectionEvent reply;
    std::memset(&reply, 0, sizeof(reply));
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom utf8 = XInternAtom(mDisplay, "UTF8_STRING", False);
    const Atom targets = XInternAtom(mDisplay, "TARGETS", False);
    const Atom textAtom = XInternAtom(mDisplay, "TEXT", False);
    // A requestor that names no property gets the answer in the property named by the target.
    const Atom property = request.property != None ? request.property : request.target;
    if (request.target == targets)
    {
        Atom supported[] = {targets, utf8, XA_STRING, textAtom};
        XChangeProperty(mDisplay, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(supported), 4);
        reply.property = property;
    }
    else if (request.target == utf8 || request.target == XA_STRING || request.target == textAtom)
    {
        XChangeProperty(mDisplay, request.requestor, property,
                        request.target == XA_STRING ? XA_STRING : utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(mClipboard.data()),
                        static_cast<int>(mClipboard.size()));
        reply.property = property;
    }
    // The SelectionNotify tells the requestor that the data, or the refusal, is ready.
    XSendEvent(mDisplay, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(mDisplay);
}

// Routes an event: clipboard requests first, then the message box's window, then an open text
// field, then the editor window; events for other windows are dropped. With modal set, as from
// RunModalLoop, pointer and key input is ignored, while exposes, the close request and
// button-release bookkeeping still run.
void X11Platform::HandleEvent(XEvent& event, bool modal)
{
    IGraphics* g = GetGraphics();
    if (!g) return;

    if (event.type == SelectionRequest)
    {
        HandleSelectionRequest(event);
        return;
    }
    if (mMessageBox && event.xany.window == mMessageBox->GetWindow())
    {
        if (mMessageBox->HandleEvent(event)) FinishMessageBox();
        return;
    }
    if (mTextField)
    {
        // The field gets its own window's events, key events on the editor window and pasted data.
        // When its handler returns true, editing ends.
        const bool forField = event.xany.window == mTextField->GetWindow();
        const bool key =
            (event.type == KeyPress || event.type == KeyRelease) && event.xany.window == mWindow;
        const bool paste = event.type == SelectionNotify;
        if (forField || key || paste)
        {
            if (mTextField->HandleEvent(event)) mTextField.reset();
            return;
        }
        if (event.type == ButtonPress && event.xany.window == mWindow)
        {
            // A click elsewhere ends editing; the click itself is not delivered.
            mTextField->Commit();
            mTextField.reset();
            return;
        }
    }
    if (event.xany.window != mWindow) return;

    const float scale = DeviceScale();
    switch (event.type)
    {
    case Expose:
        Blit(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
        break;
    case ClientMessage:
        if (static_cast<unsigned long>(event.xclient.data.l[0]) == mDeleteAtom && mCloseHandler)
            mCloseHandler();
        break;
    case ButtonPress:
    {
        if (modal) break;
        const XButtonEvent& b = event.xbutton;
        const float x = b.x / scale;
        const float y = b.y / scale;
        // Buttons 4 and 5 are the vertical wheel, up and down; 6 and 7 are horizontal and are
        // ignored.
        if (b.button >= 4 && b.button <= 7)
        {
            if (b.button <= 5)
                g->OnMouseWheel(x, y, ModFromState(b.state, 0), b.button == Button4 ? 1.f : -1.f);
            break;
        }
        if (b.button != Button1 && b.button != Button3) break;
        const bool doubleClick = static_cast<int>(b.button) == mLastPressButton &&
                                 b.time - mLastPressTime < kDoubleClickMs &&
                                 std::abs(b.x - mLastPressX) <= kDoubleClickDistance &&
                                 std::abs(b.y - mLastPressY) <= kDoubleClickDistance;
        // After a double click the last button is reset to 0, so a third quick press starts afresh
        // instead of giving a second double click.
        mLastPressButton = doubleClick ? 0 : static_cast<int>(b.button);
        mLastPressTime = b.time;
        mLastPressX = b.x;
        mLastPressY = b.y;
        // One bit per button number. Releases of buttons not recorded here, such as wheel buttons,
        // are ignored.
        mButtonsDown |= 1u << b.button;
        mLastX = x;
        mLastY = y;
        const IMouseMod mod = ModFromState(b.state, static_cast<int>(b.button));
        if (doubleClick)
            g->OnMouseDblClick(x, y, mod);
        else
            g->OnMouseDown(x, y, mod);
        break;
    }
    case ButtonRelease:
    {
        const XButtonEvent& b = event.xbutton;
        if (!(mButtonsDown & (1u << b.button))) break;
        // The bit is cleared even in modal mode, so a button released during a modal loop does not
        // stay down.
        mButtonsDown &= ~(1u << b.button);
        if (modal) break;
        IMouseMod mod = ModFromState(b.state, static_cast<int>(b.button));
        g->OnMouseUp(b.x / scale, b.y / scale, mod);
        break;
    }
    case MotionNotify:
    {
        if (modal) break;
        // Only the latest position matters.
        while (XCheckTypedWindowEvent(mDisplay, mWindow, MotionNotify, &event))
        {
        }
        const XMotionEvent& m = event.xmotion;
        const float x = m.x / scale;
        const float y = m.y / scale;
        const IMouseMod mod = ModFromState(m.state, 0);
        // While a button is held, motion is a drag, with its delta measured from the last
        // remembered position.
        if (mButtonsDown)
            g->OnMouseDrag(x, y, x - mLastX, y - mLastY, mod);
        else
            g->OnMouseOver(x, y, mod);
        // A resize changes the scale: remember the position at the scale now in force.
        const float newScale = DeviceScale();
        mLastX = m.x / newScale;
        mLastY = m.y / newScale;
        break;
    }
    case LeaveNotify:
        // Crossings caused by grabs and ungrabs, such as a menu opening, are ignored, as is
        // leaving during a drag.
        if (!modal && !mButtonsDown && event.xcrossing.mode == NotifyNormal) g->OnMouseOut();
        break;
    case KeyPress:
    {
        if (modal) break;
        IKeyPress key = KeyFromEvent(event.xkey);
        // The graphics get the key at the last mouse position; only keys they do not handle reach
        // the delegate.
        if (!g->OnKeyDown(mLastX, mLastY, key) && g->GetDelegate())
            g->GetDelegate()->OnKeyDown(key);
        break;
    }
    case KeyRelease:
    {
        if (modal) break;
        IKeyPress key = KeyFromEvent(event.xkey);
        if (!g->OnKeyUp(mLastX, mLastY, key) && g->GetDelegate()) g->GetDelegate()->OnKeyUp(key);
        break;
    }
    default:
        break;
    }
}

// Runs a nested loop until done() is true. Each event goes to handler first and, if the handler
// declines, to HandleEvent in modal mode. Between batches the loop fires the framework's timers,
// draws a frame when one is due, and polls the connection until the next timer or frame, for at
// least 1 ms.
void X11Platform::RunModalLoop(const std::function<bool()>& done,
                               const std::function<bool(XEvent&)>& handler)
{
    if (!mDisplay) return;
    ++mModalDepth;
    IGraphics* g = GetGraphics();
    // Example: 60 FPS gives a frame every 16 ms; without graphics 60 is assumed.
    const int frameMs = 1000 / std::max(1, g ? g->FPS() : 60);
    uint64_t nextFrame = Timer::NowMs();
    while (mDisplay && !done())
    {
        while (mDisplay && XPending(mDisplay))
        {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (!handler(event)) HandleEvent(event, true);
            // done() is checked after each event, so events after a choice stay queued for the
            // normal loop.
            if (done()) break;
        }
        if (done() || !mDisplay) break;
        const uint64_t now = Timer::NowMs();
        int wait = Timer::FireDue(now);
        if (now >= nextFrame)
        {
            OnFrame();
            nextFrame = now + static_cast<uint64_t>(frameMs);
        }
        wait = std::min(wait, static_cast<int>(nextFrame > now ? nextFrame - now : 0));
        pollfd fd{ConnectionNumber(mDisplay), POLLIN, 0};
        // Wakes on new X input or after wait milliseconds.
        poll(&fd, 1, std::max(1, wait));
    }
    --mModalDepth;
}

// Converts a rectangle in layout units to root-window pixels: it is scaled and pixel-aligned, then
// its origin is translated from the editor window to the root.
void X11Platform::LayoutToRoot(const IRECT& bounds, int& x, int& y, int& w, int& h) const
{
    const float scale = DeviceScale();
    const IRECT device = bounds.GetScaled(scale).GetPixelAligned();
    int rootX = 0, rootY = 0;
    Window child;
    XTranslateCoordinates(mDisplay, mWindow, DefaultRootWindow(mDisplay),
                          static_cast<int>(device.L), static_cast<int>(device.T), &rootX, &rootY,
                          &child);
    x = rootX;
    y = rootY;
    w = static_cast<int>(device.W());
    h = static_cast<int>(device.H());
}

void X11Platform::ApplyCursor()
{
    if (!mDisplay || !mWindow) return;
    // A hidden cursor overrides the chosen shape.
    XDefineCursor(mDisplay, mWindow, mCursorHidden ? mInvisibleCursor : mCursors[mCursor]);
    XFlush(mDisplay);
}

void X11Platform::SetMouseCursor(ECursor cursor)
{
    mCursor = cursor;
    ApplyCursor();
}

// Does nothing when the state is unchanged. Hiding records the pointer's root position; showing
// after a locked hide warps the pointer back there.
void X11Platform::HideMouseCursor(bool hide, bool lock)
{
    if (!mDisplay || !mWindow || hide == mCursorHidden) return;
    if (hide)
    {
        Window root, child;
        int winX, winY;
        unsigned mask;
        XQueryPointer(mDisplay, mWindow, &root, &child, &mHiddenAtX, &mHiddenAtY, &winX, &winY,
                      &mask);
        mCursorLocked = lock;
    }
    else if (mCursorLocked)
    {
        // The pointer comes back where it was hidden.
        XWarpPointer(mDisplay, None, DefaultRootWindow(mDisplay), 0, 0, 0, 0, mHiddenAtX,
                     mHiddenAtY);
        mCursorLocked = false;
    }
    mCursorHidden = hide;
    ApplyCursor();
}

// Opens the menu under the control's rectangle, with the rectangle's height as the space it may
// flip above, and blocks until the menu ends.
IPopupMenu* X11Platform::ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds)
{
    if (!mDisplay) return nullptr;
    int x, y, w, h;
    LayoutToRoot(bounds, x, y, w, h);
    // The press that opened the menu is over.
    mButtonsDown = 0;
    // The menu's handler consumes every ButtonRelease, so without this clearing the editor would
    // treat later motion as a drag.
    return RunX11Menu(*this, menu, x, y + h, h);
}

// Without a display the text entry state is cleared at once. Any existing field is destroyed
// before the new one is created.
void X11Platform::ShowTextEntry(const ITextEntryRequest& request)
{
    if (!mDisplay)
    {
        GetGraphics()->ClearInTextEntryControl();
        return;
    }
    mTextField.reset();
    mTextField.reset(new X11TextField(*this, request));
}

void X11Platform::HideTextEntry()
{
    mTextField.reset();
}

// Without a display the cancelling answer is given at once. Otherwise the box is shown, and done
// runs from FinishMessageBox once HandleEvent sees its answer.
void X11Platform::ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                                 MessageBoxDone done)
{
    if (!mDisplay)
    {
        done(OffscreenPlatform::CancelResult(type));
        return;
    }
    mButtonsDown = 0;
    mMessageBox.reset(new X11MessageBox(*this, text, caption, type));
    mMessageBoxDone = std::move(done);
}

void X11Platform::FinishMessageBox()
{
    // Closed before the answer is handed on, so that the answer may open the next dialog.
    const int result = mMessageBox->Result();
    mMessageBox.reset();
    // done is moved out and the member cleared before the call, so a box opened from done keeps
    // its own callback.
    MessageBoxDone done = std::move(mMessageBoxDone);
    mMessageBoxDone = nullptr;
    if (done) done(result);
}

// Without a display, done gets an empty path at once. The chooser is parented to the editor's
// top-level window.
void X11Platform::PromptForFile(const IFileRequest& request, FileChooserDone done)
{
    if (!mDisplay)
    {
        done("");
        return;
    }
    mButtonsDown = 0;
    mChooser.reset(new FileChooserChain(request, TopLevelWindow(mDisplay, mWindow)));
    mChooserDone = std::move(done);
    mChooserTitle = request.title;
    PollChooser(); // with no chooser at all, the user is told at once
}

// Called right after the chooser starts and on every frame; nothing happens while it runs. Once it
// finishes, the chooser and callback are released first. A kUnavailable result then shows the
// no-chooser message, and done receives the chosen path, or an empty string for a cancel or an
// unavailable chooser.
void X11Platform::PollChooser()
{
    if (!mChooser) return;
    const FileChooserChain::State state = mChooser->Poll();
    if (state == FileChooserChain::State::kRunning) return;
    const std::string chosen = state == FileChooserChain::State::kChosen ? mChooser->Chosen() : "";
    mChooser.reset();
    FileChooserDone done = std::move(mChooserDone);
    mChooserDone = nullptr;
    if (state == FileChooserChain::State::kUnavailable)
        ShowMessageBox(kNoFileChooserMessage, mChooserTitle.c_str(), kMB_OK, [](int) {});
    if (done) done(chosen);
}

void X11Platform::RaiseDialog()
{
    // A chooser runs in its own program or in the desktop's portal, which keep it in front of
    // its parent themselves.
    if (mMessageBox) mMessageBox->Raise();
}

void X11Platform::CloseDialogs()
{
    // Nobody is told: the editor that asked is going away.
    mMessageBoxDone = nullptr;
    mMessageBox.reset();
    mChooserDone = nullptr;
    mChooser.reset();
}

// Passes the link to LaunchURL and returns its result.
bool X11Platform::OpenURL(const char* url)
{
    return LaunchURL(url);
}

} // namespace igraphics
} // namespace iplug
