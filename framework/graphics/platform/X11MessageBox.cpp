// Message boxes: a modal window of our own with the text and one to three buttons. Return
// presses the focused button (the first at the start), Escape or the window's close button
// give the cancelling answer, Tab and the arrow keys move the focus.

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

struct Button
{
    const char* label;
    int result;
    int x, y, w, h;
};

std::vector<Button> ButtonsFor(EMsgBoxType type)
{
    switch (type)
    {
    case kMB_OKCANCEL:
        return {{"OK", kOK, 0, 0, 0, 0}, {"Cancel", kCANCEL, 0, 0, 0, 0}};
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

// Breaks `text` into lines no wider than `width` at blanks and at its own line breaks.
std::vector<std::string> WrapText(cairo_t* cr, const std::string& text, double width)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string paragraph = text.substr(start, end - start);
        std::string line;
        size_t pos = 0;
        while (pos <= paragraph.size())
        {
            size_t blank = paragraph.find(' ', pos);
            if (blank == std::string::npos) blank = paragraph.size();
            const std::string word = paragraph.substr(pos, blank - pos);
            const std::string candidate = line.empty() ? word : line + " " + word;
            cairo_text_extents_t extents;
            cairo_text_extents(cr, candidate.c_str(), &extents);
            if (extents.x_advance > width && !line.empty())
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

int RunX11MessageBox(X11Platform& platform, const char* text, const char* caption, EMsgBoxType type)
{
    Display* display = platform.GetDisplay();
    const IGraphics* g = platform.GetGraphics();
    const double s = g ? g->GetScreenScale() : 1.0;
    const int screen = DefaultScreen(display);
    std::vector<Button> buttons = ButtonsFor(type);

    // Layout.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* measure = cairo_create(scratch);
    SelectUIFont(measure, 13.0 * s);
    const std::vector<std::string> lines = WrapText(measure, text ? text : "", 380.0 * s);
    cairo_font_extents_t font;
    cairo_font_extents(measure, &font);
    double textW = 200.0 * s;
    for (const std::string& line : lines)
    {
        cairo_text_extents_t extents;
        cairo_text_extents(measure, line.c_str(), &extents);
        textW = std::max(textW, extents.x_advance);
    }
    cairo_destroy(measure);
    cairo_surface_destroy(scratch);
    const int margin = static_cast<int>(16 * s);
    const int lineH = static_cast<int>(std::ceil(font.height));
    const int buttonW = static_cast<int>(80 * s);
    const int buttonH = static_cast<int>(28 * s);
    const int gap = static_cast<int>(8 * s);
    const int buttonsW = static_cast<int>(buttons.size()) * (buttonW + gap) - gap;
    const int width = std::max(static_cast<int>(textW) + 2 * margin, buttonsW + 2 * margin);
    const int height = margin + static_cast<int>(lines.size()) * lineH + margin + buttonH + margin;
    int bx = width - margin - buttonsW;
    for (Button& b : buttons)
    {
        b.x = bx;
        b.y = height - margin - buttonH;
        b.w = buttonW;
        b.h = buttonH;
        bx += buttonW + gap;
    }

    // Centred over the editor.
    int ex = 0, ey = 0, ew = 0, eh = 0;
    if (g) platform.LayoutToRoot(g->GetBounds(), ex, ey, ew, eh);
    const int x =
        std::clamp(ex + (ew - width) / 2, 0, std::max(0, DisplayWidth(display, screen) - width));
    const int y =
        std::clamp(ey + (eh - height) / 2, 0, std::max(0, DisplayHeight(display, screen) - height));

    XSetWindowAttributes attributes;
    std::memset(&attributes, 0, sizeof(attributes));
    attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                            KeyPressMask | StructureNotifyMask;
    attributes.background_pixel = WhitePixel(display, screen);
    const Window window =
        XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWEventMask | CWBackPixel, &attributes);
    XStoreName(display, window, caption ? caption : "");
    SetWindowClass(display, window, "tarn-message");
    const Atom deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    Atom protocols[] = {deleteAtom};
    XSetWMProtocols(display, window, protocols, 1);
    SetWindowType(display, window, "_NET_WM_WINDOW_TYPE_DIALOG");
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PPosition | PMinSize | PMaxSize;
    hints->x = x;
    hints->y = y;
    hints->min_width = hints->max_width = width;
    hints->min_height = hints->max_height = height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    // Above the editor's top-level window.
    Window top = platform.GetWindow();
    for (;;)
    {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, top, &root, &parent, &children, &count)) break;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        top = parent;
    }
    XSetTransientForHint(display, window, top);
    XMapRaised(display, window);

    cairo_surface_t* surface =
        cairo_xlib_surface_create(display, window, DefaultVisual(display, screen), width, height);
    int focus = 0;
    int hover = -1;
    int pressed = -1;
    int result = -1;
    bool focused = false;

    auto draw = [&]
    {
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
        cairo_paint(cr);
        SelectUIFont(cr, 13.0 * s);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        double ty = margin + font.ascent;
        for (const std::string& line : lines)
        {
            cairo_move_to(cr, margin, ty);
            cairo_show_text(cr, line.c_str());
            ty += lineH;
        }
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const Button& b = buttons[i];
            const bool isPressed = static_cast<int>(i) == pressed && hover == pressed;
            cairo_set_source_rgb(cr, isPressed ? 0.75 : (static_cast<int>(i) == hover ? 0.9 : 0.99),
                                 isPressed ? 0.75 : (static_cast<int>(i) == hover ? 0.9 : 0.99),
                                 isPressed ? 0.75 : (static_cast<int>(i) == hover ? 0.9 : 0.99));
            cairo_rectangle(cr, b.x, b.y, b.w, b.h);
            cairo_fill(cr);
            const bool isFocus = static_cast<int>(i) == focus;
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
            cairo_move_to(cr, b.x + (b.w - extents.x_advance) / 2,
                          b.y + b.h / 2.0 + (font.ascent - font.descent) / 2);
            cairo_show_text(cr, b.label);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        XFlush(display);
    };
    auto buttonAt = [&](int px, int py)
    {
        for (size_t i = 0; i < buttons.size(); ++i)
        {
            const Button& b = buttons[i];
            if (px >= b.x && px < b.x + b.w && py >= b.y && py < b.y + b.h)
                return static_cast<int>(i);
        }
        return -1;
    };
    const int cancelResult = OffscreenPlatform::CancelResult(type);

    platform.RunModalLoop([&] { return result >= 0; },
                          [&](XEvent& event)
                          {
                              if (event.xany.window != window)
                                  return event.type == KeyPress || event.type == KeyRelease;
                              switch (event.type)
                              {
                              case MapNotify:
                                  if (!focused)
                                  {
                                      XSetInputFocus(display, window, RevertToParent, CurrentTime);
                                      focused = true;
                                  }
                                  draw();
                                  break;
                              case Expose:
                                  draw();
                                  break;
                              case MotionNotify:
                              {
                                  const int h = buttonAt(event.xmotion.x, event.xmotion.y);
                                  if (h != hover)
                                  {
                                      hover = h;
                                      draw();
                                  }
                                  break;
                              }
                              case ButtonPress:
                                  if (event.xbutton.button == Button1)
                                  {
                                      pressed = buttonAt(event.xbutton.x, event.xbutton.y);
                                      hover = pressed;
                                      draw();
                                  }
                                  break;
                              case ButtonRelease:
                                  if (event.xbutton.button == Button1 && pressed >= 0 &&
                                      buttonAt(event.xbutton.x, event.xbutton.y) == pressed)
                                      result = buttons[static_cast<size_t>(pressed)].result;
                                  pressed = -1;
                                  draw();
                                  break;
                              case KeyPress:
                              {
                                  const KeySym sym = XLookupKeysym(&event.xkey, 0);
                                  const int n = static_cast<int>(buttons.size());
                                  if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space)
                                      result = buttons[static_cast<size_t>(focus)].result;
                                  else if (sym == XK_Escape)
                                      result = cancelResult;
                                  else if (sym == XK_Tab || sym == XK_Right)
                                      focus = (focus + 1) % n;
                                  else if (sym == XK_ISO_Left_Tab || sym == XK_Left)
                                      focus = (focus + n - 1) % n;
                                  draw();
                                  break;
                              }
                              case ClientMessage:
                                  if (static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom)
                                      result = cancelResult;
                                  break;
                              default:
                                  break;
                              }
                              return true;
                          });

    cairo_surface_destroy(surface);
    XDestroyWindow(display, window);
    XFlush(display);
    return result >= 0 ? result : cancelResult;
}

} // namespace igraphics
} // namespace iplug
