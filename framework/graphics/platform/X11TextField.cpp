// The single-line text field: a borderless child window over the control with a caret, a
// selection, copy and paste of plain text; Return (or a click elsewhere) commits, Escape
// cancels.

#include "framework/graphics/CairoSupport.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/platform/X11Internal.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace iplug
{
namespace igraphics
{

namespace
{

// True for UTF-8 continuation bytes (10xxxxxx); for example, "é" is C3 A9, and A9 & C0 gives 0x80.
// Caret moves, hit tests and length limits use it so they never land inside a multi-byte
// character.
bool IsContinuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Counts only lead bytes, so the result is the number of code points: "dé" is three bytes but two
// characters.
int CountChars(const std::string& text)
{
    int n = 0;
    for (char c : text)
        n += IsContinuation(c) ? 0 : 1;
    return n;
}

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(const char* text, int length)
{
    // Each byte at or above 0x80 becomes two bytes; for example, 0xE9 becomes C3 A9. Bytes below
    // 0x80 pass through unchanged.
    std::string out;
    for (int i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// IColor channels are 0–255, and cairo wants 0–1.
void SetColor(cairo_t* cr, const IColor& c)
{
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0);
}

} // namespace

// The layout rectangle is scaled by the total scale and pixel-aligned to get the child window's
// position and size in device pixels. The font size uses only the screen scale.
X11TextField::X11TextField(X11Platform& platform, const ITextEntryRequest& request)
    : mPlatform(platform), mText(request.initialText), mMaxLength(request.maxLength),
      mAllowed(request.allowedChars), mStyle(request.text)
{
    const IGraphics* g = platform.GetGraphics();
    const float scale = g->GetTotalScale();
    const IRECT device = request.bounds.GetScaled(scale).GetPixelAligned();
    // Width and height are at least 8 pixels, so an empty or tiny control still gets a window
    // cairo can draw into.
    mWidth = std::max(8, static_cast<int>(device.W()));
    mHeight = std::max(8, static_cast<int>(device.H()));
    mFontSize = request.fontSize * g->GetScreenScale();
    if (!request.fontFile.empty()) mFace = LoadFontFace(request.fontFile.c_str());
    mCaret = static_cast<int>(mText.size());
    // The caret sits at the end and the anchor at 0, so the whole initial text is selected.
    mAnchor = 0; // the initial text starts selected, so typing replaces it

    Display* display = platform.GetDisplay();
    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.event_mask =
        ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
    // The platform's I-beam cursor shows over the field.
    attributes.cursor = platform.mCursors[kIBeamCursor];
    mWindow = XCreateWindow(display, platform.GetWindow(), static_cast<int>(device.L),
                            static_cast<int>(device.T), static_cast<unsigned>(mWidth),
                            static_cast<unsigned>(mHeight), 0, CopyFromParent, InputOutput,
                            CopyFromParent, CWEventMask | CWCursor, &attributes);
    SetWindowClass(display, mWindow, "tarn-text-field");
    XMapRaised(display, mWindow);
    // Waits until the server has processed the map, because XSetInputFocus on a window that is not
    // yet viewable fails.
    XSync(display, False);
    XSetInputFocus(display, mWindow, RevertToParent, CurrentTime);
    Draw();
}

X11TextField::~X11TextField()
{
    Display* display = mPlatform.GetDisplay();
    // Guards against a display that is already gone or a window that was never created.
    if (display && mWindow)
    {
        XDestroyWindow(display, mWindow);
        XFlush(display);
    }
}

// The x offset of byte position `byteIndex` is the advance width of the text before it, in the
// font currently set on `cr`.
double X11TextField::TextX(cairo_t* cr, int byteIndex)
{
    const std::string prefix = mText.substr(0, static_cast<size_t>(byteIndex));
    cairo_text_extents_t extents;
    cairo_text_extents(cr, prefix.c_str(), &extents);
    return extents.x_advance;
}

void X11TextField::Draw()
{
    Display* display = mPlatform.GetDisplay();
    cairo_surface_t* surface = cairo_xlib_surface_create(
        display, mWindow, DefaultVisual(display, DefaultScreen(display)), mWidth, mHeight);
    // Draws into an offscreen image first and copies it to the window in one paint, so the window
    // never shows a half-drawn frame.
    cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, mWidth, mHeight);
    cairo_t* cr = cairo_create(buffer);
    SetColor(cr, mStyle.mTextEntryBGColor);
    cairo_paint(cr);

    if (mFace)
        cairo_set_font_face(cr, mFace);
    else
        SelectUIFont(cr, mFontSize);
    cairo_set_font_size(cr, mFontSize);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    cairo_text_extents_t all;
    cairo_text_extents(cr, mText.c_str(), &all);

    // A 2-pixel margin on each side; IndexAtX hard-codes the same 2 and 4 and must stay in step
    // with these values.
    const double margin = 2.0;
    const double inner = mWidth - 2 * margin;
    double origin = margin;
    // Alignment applies only when all the text fits, and then the scroll resets to zero.
    if (all.x_advance <= inner)
    {
        if (mStyle.mAlign == kAlignCenter)
            origin = (mWidth - all.x_advance) / 2;
        else if (mStyle.mAlign == kAlignFar)
            origin = mWidth - margin - all.x_advance;
        mScroll = 0.0;
    }
    else
    {
        // Keep the caret in view.
        const double caretX = TextX(cr, mCaret);
        // mScroll persists between draws and moves only enough to bring the caret back inside. For
        // example, with inner 96, caret at 120 and scroll 0, scroll becomes 24, origin −22, and
        // the caret is drawn at 98.
        if (caretX - mScroll > inner) mScroll = caretX - inner;
        if (caretX - mScroll < 0) mScroll = caretX;
        origin = margin - mScroll;
    }
    // Centres the ascent-to-descent box vertically in the field.
    const double baseline = mHeight / 2.0 + (font.ascent - font.descent) / 2;

    if (HasSelection())
    {
        const double a = origin + TextX(cr, std::min(mCaret, mAnchor));
        const double b = origin + TextX(cr, std::max(mCaret, mAnchor));
        cairo_set_source_rgb(cr, 0.7, 0.82, 1.0);
        cairo_rectangle(cr, a, baseline - font.ascent, b - a, font.ascent + font.descent);
        cairo_fill(cr);
    }
    SetColor(cr, mStyle.mTextEntryFGColor);
    cairo_move_to(cr, origin, baseline);
    cairo_show_text(cr, mText.c_str());
    // Floor plus 0.5 puts the 1-pixel line on a pixel centre, so it draws sharp rather than as two
    // half-tone columns.
    const double caretX = std::floor(origin + TextX(cr, mCaret)) + 0.5;
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, caretX, baseline - font.ascent);
    cairo_line_to(cr, caretX, baseline + font.descent);
    cairo_stroke(cr);
    cairo_destroy(cr);

    // The window surface is created and destroyed on every draw, so it always matches the current
    // window size.
    cr = cairo_create(surface);
    cairo_set_source_surface(cr, buffer, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(buffer);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    XFlush(display);
}

int X11TextField::IndexAtX(int x)
{
    // A 1×1 surface exists only to get a cairo context for measuring text.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    if (mFace) cairo_set_font_face(cr, mFace);
    cairo_set_font_size(cr, mFontSize);
    cairo_text_extents_t all;
    cairo_text_extents(cr, mText.c_str(), &all);
    // Repeats Draw's origin calculation from the stored mScroll, so a click maps to what was last
    // drawn.
    double origin = 2.0 - mScroll;
    if (all.x_advance <= mWidth - 4.0)
    {
        if (mStyle.mAlign == kAlignCenter)
            origin = (mWidth - all.x_advance) / 2;
        else if (mStyle.mAlign == kAlignFar)
            origin = mWidth - 2.0 - all.x_advance;
    }
    int best = 0;
    double bestDistance = 1e9;
    // Tries every character boundary, including the end of the text, and keeps the one nearest x.
    // Ties go to the earlier position.
    for (int i = 0; i <= static_cast<int>(mText.size()); ++i)
    {
        if (i < static_cast<int>(mText.size()) && IsContinuation(mText[static_cast<size_t>(i)]))
            continue;
        const double distance = std::abs(origin + TextX(cr, i) - x);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = i;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return best;
}

void X11TextField::MoveCaret(int to, bool extend)
{
    // Clamping makes out-of-range targets safe, such as −1 from Left at the start. The anchor
    // stays put only when the selection is being extended.
    mCaret = std::clamp(to, 0, static_cast<int>(mText.size()));
    if (!extend) mAnchor = mCaret;
}

void X11TextField::DeleteSelection()
{
    if (!HasSelection()) return;
    const int from = std::min(mCaret, mAnchor);
    const int to = std::max(mCaret, mAnchor);
    mText.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    // Caret and anchor both collapse to the start of the removed range.
    mCaret = mAnchor = from;
}

void X11TextField::Insert(const std::string& text)
{
    // Only allowed characters, on one line, up to the length limit.
    std::string accepted;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\n' || c == '\r' || c == '\t') continue;
        // When an allowed set is given, each byte is kept only if it appears in that set. An empty
        // set allows everything.
        if (!mAllowed.empty() && mAllowed.find(c) == std::string::npos) continue;
        accepted += c;
    }
    DeleteSelection();
    // A negative maximum length means no limit. The limit counts characters, not bytes.
    if (mMaxLength >= 0)
    {
        const int room = mMaxLength - CountChars(mText);
        std::string cut;
        int chars = 0;
        for (char c : accepted)
        {
            // Only lead bytes count toward the room, so a character's trailing bytes are never
            // split from it. For example, with max 5, text "abc" and input "défg", room is 2 and
            // "dé" is kept.
            if (!IsContinuation(c) && ++chars > room) break;
            cut += c;
        }
        accepted = cut;
    }
    // The selection is deleted first, so typing or pasting replaces it. The caret then ends after
    // the inserted bytes with nothing selected.
    mText.insert(static_cast<size_t>(mCaret), accepted);
    mCaret += static_cast<int>(accepted.size());
    mAnchor = mCaret;
}

void X11TextField::Copy()
{
    if (!HasSelection()) return;
    const int from = std::min(mCaret, mAnchor);
    const int to = std::max(mCaret, mAnchor);
    // The copied text is stored on the platform, which answers other programs' requests for it.
    mPlatform.mClipboard = mText.substr(static_cast<size_t>(from), static_cast<size_t>(to - from));
    Display* display = mPlatform.GetDisplay();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    // The editor window owns the copy, so it outlives the field.
    XSetSelectionOwner(display, clipboard, mPlatform.GetWindow(), CurrentTime);
    // Also takes PRIMARY, so middle-click paste elsewhere gets the same text.
    XSetSelectionOwner(display, XA_PRIMARY, mPlatform.GetWindow(), CurrentTime);
}

void X11TextField::RequestPaste()
{
    Display* display = mPlatform.GetDisplay();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const Atom property = XInternAtom(display, "TARN_PASTE", False);
    // Asks the clipboard owner to write UTF-8 into a property on this window. The answer arrives
    // later as SelectionNotify and goes to ReceivePaste.
    XConvertSelection(display, clipboard, utf8, property, mWindow, CurrentTime);
    XFlush(display);
}

void X11TextField::ReceivePaste(XEvent& event)
{
    // None means the owner could not convert to UTF-8, or nobody owns the clipboard.
    if (event.xselection.property == None) return;
    Display* display = mPlatform.GetDisplay();
    Atom type;
    int format;
    unsigned long count, remaining;
    unsigned char* data = nullptr;
    // Reads up to 65536 32-bit units and deletes the property (True) once read. Text beyond that
    // length is not read.
    if (XGetWindowProperty(display, mWindow, event.xselection.property, 0, 65536, True,
                           AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
        data)
    {
        // Only 8-bit data is treated as text. Insert then filters it and applies the length limit.
        if (format == 8) Insert(std::string(reinterpret_cast<char*>(data), count));
        XFree(data);
    }
    Draw();
}

void X11TextField::Commit()
{
    // mFinished makes Commit and Cancel one-shot, so only the first of them reaches the graphics
    // context.
    if (mFinished) return;
    mFinished = true;
    mPlatform.GetGraphics()->SetControlValueAfterTextEdit(mText.c_str());
}

void X11TextField::Cancel()
{
    if (mFinished) return;
    mFinished = true;
    mPlatform.GetGraphics()->ClearInTextEntryControl();
}

// Returns true only after Return, keypad Enter or Escape, that is, once the edit has been
// committed or cancelled. Every other event returns false.
bool X11TextField::HandleEvent(XEvent& event)
{
    switch (event.type)
    {
    case Expose:
        Draw();
        break;
    case SelectionNotify:
        ReceivePaste(event);
        break;
    case ButtonPress:
        if (event.xbutton.button == Button1)
        {
            // Shift-click extends the existing selection from the anchor; a plain click places the
            // caret. The drag that follows extends from there.
            MoveCaret(IndexAtX(event.xbutton.x), (event.xbutton.state & ShiftMask) != 0);
            mSelecting = true;
            Draw();
        }
        break;
    case MotionNotify:
        if (mSelecting)
        {
            MoveCaret(IndexAtX(event.xmotion.x), true);
            Draw();
        }
        break;
    case ButtonRelease:
        mSelecting = false;
        break;
    case KeyPress:
    {
        char buffer[32] = {};
        KeySym sym = 0;
        // XLookupString gives Latin-1 bytes for printable keys, which is why typed text goes
        // through Latin1ToUtf8 below.
        const int n = XLookupString(&event.xkey, buffer, sizeof(buffer) - 1, &sym, nullptr);
        const bool shift = (event.xkey.state & ShiftMask) != 0;
        const bool control = (event.xkey.state & ControlMask) != 0;
        switch (sym)
        {
        case XK_Return:
        case XK_KP_Enter:
            Commit();
            return true;
        case XK_Escape:
            Cancel();
            return true;
        case XK_Left:
        {
            int to = mCaret - 1;
            // Steps back over continuation bytes to the lead byte of the previous character.
            while (to > 0 && IsContinuation(mText[static_cast<size_t>(to)]))
                --to;
            // Left or Right without Shift on a selection collapses it to the matching edge rather
            // than moving one character.
            MoveCaret(!shift && HasSelection() ? std::min(mCaret, mAnchor) : to, shift);
            break;
        }
        case XK_Right:
        {
            int to = mCaret + 1;
            while (to < static_cast<int>(mText.size()) &&
                   IsContinuation(mText[static_cast<size_t>(to)]))
                ++to;
            MoveCaret(!shift && HasSelection() ? std::max(mCaret, mAnchor) : to, shift);
            break;
        }
        case XK_Home:
            MoveCaret(0, shift);
            break;
        case XK_End:
            MoveCaret(static_cast<int>(mText.size()), shift);
            break;
        case XK_BackSpace:
            // With no selection, the character before the caret is selected and then deleted. The
            // loop widens the selection back to that character's lead byte.
            if (!HasSelection() && mCaret > 0) MoveCaret(mCaret - 1, true);
            while (mCaret > 0 && IsContinuation(mText[static_cast<size_t>(mCaret)]))
                MoveCaret(mCaret - 1, true);
            DeleteSelection();
            break;
        case XK_Delete:
            if (!HasSelection() && mCaret < static_cast<int>(mText.size()))
            {
                int to = mCaret + 1;
                while (to < static_cast<int>(mText.size()) &&
                       IsContinuation(mText[static_cast<size_t>(to)]))
                    ++to;
                // With no selection, Delete selects the whole next character by moving the anchor.
                mAnchor = to;
            }
            DeleteSelection();
            break;
        default:
            // Control-A selects all the text, with the caret left at the end.
            if (control && (sym == XK_a || sym == XK_A))
            {
                mAnchor = 0;
                mCaret = static_cast<int>(mText.size());
            }
            else if (control && (sym == XK_c || sym == XK_C))
            {
                Copy();
            }
            else if (control && (sym == XK_x || sym == XK_X))
            {
                Copy();
                DeleteSelection();
            }
            else if (control && (sym == XK_v || sym == XK_V))
            {
                RequestPaste();
            }
            else if (!control && n > 0 && static_cast<unsigned char>(buffer[0]) >= 32 &&
                     buffer[0] != 127)
            {
                // Control combinations and control characters (below 32 and DEL) are never
                // inserted as text.
                Insert(Latin1ToUtf8(buffer, n));
            }
            break;
        }
        // Every key except Return and Escape redraws, including keys that changed nothing.
        Draw();
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace igraphics
} // namespace iplug
