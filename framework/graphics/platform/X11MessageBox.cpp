// Message boxes: a window of our own with the text and one to three buttons, kept above the
// editor. It does not block: the platform passes it the events of its window, and it reports
// when a button was pressed. Return presses the focused button (the first at the start),
// Escape or the window's close button give the cancelling answer, Tab and the arrow keys move
// the focus. Tab characters in the text move to the next tab stop.

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/OffscreenPlatform.h"
#include "framework/graphics/platform/X11Internal.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace iplug
{
namespace igraphics
{

namespace
{

using Button = X11MessageBox::Button;

// Returns the buttons for a box type, left to right, each with its label and answer; their
// rectangles stay zero until the constructor lays them out. Any type not listed gets a single OK.
std::vector<Button> ButtonsFor(EMsgBoxType type)
{
    switch (type)
    {
    case kMB_OKCANCEL:
        return {{"OK", kOK, 0, 0, 0, 0}, {"Cancel", kCANCEL, 0, 0, 0, 0}};
    // Yes, Cancel and No in this order, so Tab from Yes reaches Cancel before No.
    case kMB_YESNOCANCEL:
        return {
            {"Yes", kYES, 0, 0, 0, 0}, {"Cancel", kCANCEL, 0, 0, 0, 0}, {"No", kNO, 0, 0, 0, 0}};
    case kMB_YESNO:
        return {{"Yes", kYES, 0, 0, 0, 0}, {"No", kNO, 0, 0, 0, 0}};
    case kMB_RETRYCANCEL:
        return {{"Retry", kRETRY, 0, 0, 0, 0}, {"Cancel", kCANCEL, 0, 0, 0, 0}};
    default:
        return {{"OK", kOK, 0, 0, 0, 0}};
    }
}

// Tab stops every few widths of an "m": the version check's two lines align there.
double TabStop(cairo_t* cr)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, "m", &extents);
    // Example: an "m" 10 px wide gives a tab stop every 40 px.
    return 4.0 * extents.x_advance;
}

// Breaks `text` into lines no wider than `width` at blanks and at its own line breaks.
std::vector<std::string> WrapText(cairo_t* cr, const std::string& text, double width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The `<=` lets an empty text, or one ending in a line break, still yield a line: "a\nb" gives
    // "a" and "b", "a\n" gives "a" and "", and "" gives "".
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t pos = 0;
        // Words work the same way: each blank ends a word, and the last word sets pos to size + 1,
        // which ends the loop.
        while (pos <= paragraph.size())
        {
            size_t blank = paragraph.find(' ', pos);
            if (blank == std::string::npos) blank = paragraph.size();
            const std::string word = paragraph.substr(pos, blank - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            // A word that would overflow starts a new line, but a single word wider than `width`
            // is kept whole on its own line.
            if (TextWidthWithTabs(cr, candidate, TabStop(cr)) > width && !line.empty())
            {
                lines.push_back(line);
                line = word;
            }
            else
            {
                line = candidate;
            }
            pos = blank + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

} // namespace

// Measures text with tabs expanded: each tab moves x to the next multiple of tabStop strictly
// beyond it. Example with tabStop 40: in "ab\tc", if "ab" is 15 px wide the result is 40 plus the
// width of "c"; if "ab" were exactly 40 the tab would go to 80. A tabStop of zero or less gives
// tabs no width.
double TextWidthWithTabs(cairo_t* cr, const std::string& text, double tabStop)
{
    double x = 0.0;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = text.find('\t', start);
        // With no tab left, find returns npos and substr takes the rest of the string.
        const std::string piece = text.substr(start, tab - start);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, piece.c_str(), &extents);
        x += extents.x_advance;
        if (tab == std::string::npos) return x;
        x = tabStop > 0.0 ? (std::floor(x / tabStop) + 1.0) * tabStop : x;
        start = tab + 1;
    }
}

// Draws text with (x, y) as the baseline start, placing pieces by the same tab rule as
// TextWidthWithTabs so that wrapping and drawing agree.
void ShowTextWithTabs(cairo_t* cr, double x, double y, const std::string& text, double tabStop)
{
    // The font has no glyph for a tab: each piece between tabs is drawn on its own.
    double offset = 0.0;
    size_t start = 0;
    for (;;)
    {
        const size_t tab = text.find('\t', start);
        const std::string piece = text.substr(start, tab - start);
        cairo_move_to(cr, x + offset, y);
        cairo_show_text(cr, piece.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr, piece.c_str(), &extents);
        offset += extents.x_advance;
        if (tab == std::string::npos) return;
        offset = tabStop > 0.0 ? (std::floor(offset / tabStop) + 1.0) * tabStop : offset;
        start = tab + 1;
    }
}

// Builds the layout and the window at once: lines are wrapped to 380 units, buttons are
// right-aligned along the bottom, and the window is centred over the editor and clamped to the
// screen. The window is mapped here, but focus and the first draw wait for MapNotify in
// HandleEvent.
X11MessageBox::X11MessageBox(X11Platform& platform, const char* text, const char* caption,
                             EMsgBoxType type)
    : mPlatform(platform), mDisplay(platform.GetDisplay()), mType(type)
{
    const IGraphics* g = platform.GetGraphics();
    mScale = g ? g->GetScreenScale() : 1.0;
    const double s = mScale;
    const int screen = DefaultScreen(mDisplay);
    mButtons = ButtonsFor(type);

    // Layout.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    SelectUIFont(measure, 13.0 * s);
    // A null text shows as an empty message.
    mLines = WrapText(measure, text ? text : "", 380.0 * s);
    cairo_font_extents(measure, &mFont);
    mTabStop = TabStop(measure);
    // At least 200 units of text width, even for short messages.
    double textW = 200.0 * s;
    for (const std::string& line : mLines)
        textW = std::max(textW, TextWidthWithTabs(measure, line, mTabStop));
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    mMargin = static_cast<int>(16 * s);
    // The line height is rounded up so lines never overlap.
    mLineH = static_cast<int>(std::ceil(mFont.height));
    const int buttonW = static_cast<int>(80 * s);
    const int buttonH = static_cast<int>(28 * s);
    const int gap = static_cast<int>(8 * s);
    // Example at scale 1 with two buttons: 2 × (80 + 8) − 8 = 168 px of buttons.
    const int buttonsW = static_cast<int>(mButtons.size()) * (buttonW + gap) - gap;
    const int width = std::max(static_cast<int>(textW) + 2 * mMargin, buttonsW + 2 * mMargin);
    // Margin, text lines, margin, button row, margin. Example at scale 1 with two 16 px lines: 16
    // + 32 + 16 + 28 + 16 = 108.
    const int height =
        mMargin + static_cast<int>(mLines.size()) * mLineH + mMargin + buttonH + mMargin;
    // The row starts at the right margin minus its own width, so the buttons end at the right
    // margin.
    int bx = width - mMargin - buttonsW;
    for (Button& b : mButtons)
    {
        b.x = bx;
        b.y = height - mMargin - buttonH;
        b.w = buttonW;
        b.h = buttonH;
        bx += buttonW + gap;
    }

    // Centred over the editor.
    int ex = 0, ey = 0, ew = 0, eh = 0;
    // Without graphics the editor rectangle stays all zero, the centre works out negative, and the
    // clamp puts the box at the screen's top-left corner.
    if (g) platform.LayoutToRoot(g->GetBounds(), ex, ey, ew, eh);
    // The upper bound never drops below 0, so std::clamp keeps its low bound at or below its high
    // bound even for a box wider than the screen.
    const int x =
        std::clamp(ex + (ew - width) / 2, 0, std::max(0, DisplayWidth(mDisplay, screen) - width));
    const int y = std::clamp(ey + (eh - height) / 2, 0,
                             std::max(0, DisplayHeight(mDisplay, screen) - height));

    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    // StructureNotifyMask brings the MapNotify that triggers focus and the first draw.
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | StructureNotifyMask;
    attributes.background_pixel = WhitePixel(mDisplay, screen);
    mWindow =
        XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel, &attributes);
    XStoreName(mDisplay, mWindow, caption ? caption : "");
    SetWindowClass(mDisplay, mWindow, "tarn-message");
    // Asks the window manager to send WM_DELETE_WINDOW when the close button is used; HandleEvent
    // turns it into the cancelling answer.
    mDeleteAtom = XInternAtom(mDisplay, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {mDeleteAtom};
    XSetWMProtocols(mDisplay, mWindow, protocols, 1);
    SetWindowType(mDisplay, mWindow, "_NET_WM_WINDOW_TYPE_DIALOG");
    XSizeHints* hints = XAllocSizeHints();
    // Equal min and max sizes keep the box at its laid-out size, and PPosition passes on the
    // computed position.
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(mDisplay, mWindow, hints);
    XFree(hints);
    // Above the editor's top-level window.
    XSetTransientForHint(mDisplay, mWindow, TopLevelWindow(mDisplay, platform.GetWindow()));
    XMapRaised(mDisplay, mWindow);
    // Created after the window it draws into, at the same size.
    mSurface = cairo_xlib_surface_create(mDisplay, mWindow, DefaultVisual(mDisplay, screen), width,
                                         height);
    XFlush(mDisplay);
}

// The surface is released before the window it draws into.
X11MessageBox::~X11MessageBox()
{
    cairo_surface_destroy(mSurface);
    XDestroyWindow(mDisplay, mWindow);
    XFlush(mDisplay);
}

// Maps and raises again in case the window was hidden or covered. Focus is set only once the
// window has been mapped, since X refuses input focus to a window that is not yet viewable.
void X11MessageBox::Raise()
{
    XMapRaised(mDisplay, mWindow);
    XRaiseWindow(mDisplay, mWindow);
    if (mMapped) XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
    XFlush(mDisplay);
}

// Repaints the whole box: the text lines from the top margin on the font's baseline, then the
// buttons.
void X11MessageBox::Draw()
{
    const double s = mScale;
    cairo_t* cr = cairo_create(mSurface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
    cairo_paint(cr);
    SelectUIFont(cr, 13.0 * s);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    double ty = mMargin + mFont.ascent;
    for (const std::string& line : mLines)
    {
        ShowTextWithTabs(cr, mMargin, ty, line, mTabStop);
        ty += mLineH;
    }
    for (size_t i = 0; i < mButtons.size(); ++i)
    {
        const Button& b = mButtons[i];
        // A button shows as pressed only while the pointer is still over the button that took the
        // press; moving off it shows it normally.
        const bool isPressed = static_cast<int>(i) == mPressed && mHover == mPressed;
        // Pressed is darkest, hovered lighter, and the rest nearly white.
        const double shade = isPressed ? 0.75 : (static_cast<int>(i) == mHover ? 0.9 : 0.99);
        cairo_set_source_rgb(cr, shade, shade, shade);
        cairo_rectangle(cr, b.x, b.y, b.w, b.h);
        cairo_fill(cr);
        const bool isFocus = static_cast<int>(i) == mFocus;
        // The focused button gets a thicker blue frame.
        cairo_set_line_width(cr, isFocus ? 2.0 * s : 1.0);
        if (isFocus)
            cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
        else
            cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_rectangle(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1);
        cairo_stroke(cr);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, b.label, &extents);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        // The label is centred horizontally by its advance and vertically on the font's ascent and
        // descent.
        cairo_move_to(cr, b.x + (b.w - extents.x_advance) / 2,
                      b.y + b.h / 2.0 + (mFont.ascent - mFont.descent) / 2);
        cairo_show_text(cr, b.label);
    }
    cairo_destroy(cr);
    cairo_surface_flush(mSurface);
    XFlush(mDisplay);
}

// Returns the index of the button containing window point (px, py), or -1 if none; the right and
// bottom edges count as outside.
int X11MessageBox::ButtonAt(int px, int py) const
{
    for (size_t i = 0; i < mButtons.size(); ++i)
    {
        const Button& b = mButtons[i];
        if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h) return static_cast<int>(i);
    }
    return -1;
}

// Returns true once mResult holds an answer (any value of 0 or more), which the platform takes as
// its cue to finish the box.
bool X11MessageBox::HandleEvent(XEvent& event)
{
    switch (event.type)
    {
    case MapNotify:
        if (!mMapped)
        {
            XSetInputFocus(mDisplay, mWindow, RevertToParent, CurrentTime);
            mMapped = true;
        }
        Draw();
        break;
    case Expose:
        Draw();
        break;
    case MotionNotify:
    {
        const int h = ButtonAt(event.xmotion.x, event.xmotion.y);
        if (h != mHover)
        {
            mHover = h;
            Draw();
        }
        break;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1)
        {
            // The press may miss every button, which leaves mPressed at -1.
            mPressed = ButtonAt(event.xbutton.x, event.xbutton.y);
            mHover = mPressed;
            Draw();
        }
        break;
    case ButtonRelease:
        // A click answers only when released over the same button it was pressed on; any release
        // ends the pressed state.
        if (event.xbutton.button == Button1 && mPressed >= 0 &&
            ButtonAt(event.xbutton.x, event.xbutton.y) == mPressed)
            mResult = mButtons[static_cast<size_t>(mPressed)].result;
        mPressed = -1;
        Draw();
        break;
    case KeyPress:
    {
        const KeySym sym = XLookupKeysym(&event.xkey, 0);
        const int n = static_cast<int>(mButtons.size());
        // Return, keypad Enter and Space answer with the focused button.
        if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space)
            mResult = mButtons[static_cast<size_t>(mFocus)].result;
        else if (sym == XK_Escape)
            mResult = OffscreenPlatform::CancelResult(mType);
        else if (sym == XK_Tab || sym == XK_Right)
            mFocus = (mFocus + 1) % n;
        else if (sym == XK_ISO_Left_Tab || sym == XK_Left)
            mFocus = (mFocus + n - 1) % n;
        // Every key press repaints, whether or not anything changed.
        Draw();
        break;
    }
    case ClientMessage:
        // Only WM_DELETE_WINDOW from the window manager is handled; it gives the same answer as
        // Escape.
        if (static_cast<Atom>(event.xclient.data.l[0]) == mDeleteAtom)
            mResult = OffscreenPlatform::CancelResult(mType);
        break;
    default:
        break;
    }
    return mResult >= 0;
}

// Walks up the window tree from `window` to the ancestor whose parent is the root. If a query
// fails, it stops at the window reached so far.
Window TopLevelWindow(Display* display, Window window)
{
    Window top = window;
    for (;;)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &root, &parent, &children, &count)) break;
        // XQueryTree allocates the child list, but only the parent is needed.
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    return top;
}

} // namespace igraphics
} // namespace iplug
