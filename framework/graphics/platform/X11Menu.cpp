// Popup menus as override-redirect windows: checked and disabled items, separators, nested
// submenus; mouse and keyboard navigation; Escape or a click outside dismisses.

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IPopupMenu.h"
#include "framework/graphics/platform/X11Internal.h"
#include "framework/timer.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

namespace iplug
{
namespace igraphics
{

// Selects cairo's toy "sans-serif" face at a size already in device pixels; the menu measures and
// draws with it, and the message box uses it too.
void SelectUIFont(cairo_t* cr, double size)
{
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

namespace
{

// Sizes in platform units; multiplied by the screen scale.
constexpr double kItemHeight = 24.0;
// Separator rows are shorter than item rows. Measure scales both heights and truncates them to
// whole pixels, so at scale 1.5 an item is 36 px and a separator 13.
constexpr double kSeparatorHeight = 9.0;
constexpr double kFontSize = 13.0;
constexpr double kPadding = 4.0;
// Left column that holds the check mark; every item's text starts at its right edge.
constexpr double kCheckColumn = 22.0;
// Right column that holds the submenu arrow; Measure adds both columns to the widest text.
constexpr double kArrowColumn = 22.0;

// One open menu level: its X window, the cairo surface drawing into it, its place on the screen
// and each item's vertical extent. Measure and Open fill it in.
struct MenuWindow
{
    // Points into the caller's menu tree and is never deleted here.
    IPopupMenu* menu = nullptr;
    Window window = 0;
    cairo_surface_t* surface = nullptr;
    int x = 0, y = 0, w = 0, h = 0; // root coordinates, device pixels
    // Indexed by item number and kept in step with heights, so row i spans tops[i] to tops[i] +
    // heights[i]; Find uses these for hit testing and Draw for layout.
    std::vector<int> tops;          // each item's top, window coordinates
    std::vector<int> heights;
    // Index of the highlighted item, or -1; SetHover only lets it rest on enabled items that are
    // not separators.
    int hover = -1;
};

// One run of a popup menu. It holds a stack of levels, with the root at index 0 and each open
// submenu after its parent. Pointer and keyboard are grabbed to the root window while the
// platform's modal loop feeds events to Handle.
class MenuSession
{
public:
    // The screen size is read once and used to keep each level on screen.
    MenuSession(X11Platform& platform, double scale) : mPlatform(platform), mScale(scale)
    {
        mDisplay = platform.GetDisplay();
        const int screen = DefaultScreen(mDisplay);
        mScreenW = DisplayWidth(mDisplay, screen);
        mScreenH = DisplayHeight(mDisplay, screen);
    }

    // Levels are destroyed deepest first, then the grabs are released and the requests flushed so
    // the windows disappear at once.
    ~MenuSession()
    {
        while (!mLevels.empty())
            CloseFrom(0);
        XUngrabPointer(mDisplay, CurrentTime);
        XUngrabKeyboard(mDisplay, CurrentTime);
        XFlush(mDisplay);
    }

    // Returns the menu holding the chosen item, or null when the menu is dismissed or the root has
    // no items. (x, y) is where it opens in root pixels, and anchorH is the height it may flip
    // above.
    IPopupMenu* Run(IPopupMenu& root, int x, int y, int anchorH)
    {
        Open(root, x, y, anchorH, false);
        // Open refuses an empty menu, so there is no window to grab or loop on.
        if (mLevels.empty()) return nullptr;
        Grab();
        // The open time and position feed the ButtonRelease rule that ignores the release of the
        // opening click.
        mOpenedAt = Timer::NowMs();
        mPressX = x;
        mPressY = y;
        // The loop ends when Choose or a dismissal sets mDone. When Handle returns false, the
        // event goes back to the editor in modal mode.
        mPlatform.RunModalLoop([this] { return mDone; },
                               [this](XEvent& event) { return Handle(event); });
        return mResult;
    }

private:
    // Grabs pointer and keyboard on the root level's window, so clicks outside every menu and all
    // keys still arrive here. A grab fails while another client holds one, so it retries every 5
    // ms for 50 tries, about a quarter second, and then carries on without it.
    void Grab()
    {
        const Window grabWindow = mLevels.front()->window;
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            const int pointer = XGrabPointer(
                mDisplay, grabWindow, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            const int keyboard = XGrabKeyboard(mDisplay, grabWindow, True, GrabModeAsync,
                                               GrabModeAsync, CurrentTime);
            if (pointer == GrabSuccess && keyboard == GrabSuccess) return;
            struct timespec pause = {0, 5 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
    }

    // Lays out one level: each row's top and height, starting below the top padding, and the
    // window size from the widest display text. Example at scale 1 with a separator between two
    // items: tops 4, 28, 37 and heights 24, 9, 24, so h = 61 + 4 = 65.
    void Measure(MenuWindow& level)
    {
        // cairo measures text only through a context, so a 1x1 surface is enough.
        cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(scratch);
        SelectUIFont(cr, kFontSize * mScale);
        // Floor width, so a menu of short labels is still 60 units wide.
        double textW = 60.0 * mScale;
        int top = static_cast<int>(kPadding * mScale);
        IPopupMenu& menu = *level.menu;
        for (int i = 0; i < menu.NItems(); ++i)
        {
            const IPopupMenu::Item* item = menu.GetItem(i);
            const int height = static_cast<int>(
                (item->GetIsSeparator() ? kSeparatorHeight : kItemHeight) * mScale);
            level.tops.push_back(top);
            level.heights.push_back(height);
            top += height;
            WDL_String text;
            menu.GetDisplayText(i, text);
            cairo_text_extents_t extents;
            cairo_text_extents(cr, text.Get(), &extents);
            textW = std::max(textW, extents.x_advance);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(scratch);
        // Example at scale 1: a widest text of 100 px gives w = 100 + 22 + 22 = 144.
        level.w = static_cast<int>(textW + (kCheckColumn + kArrowColumn) * mScale);
        level.h = top + static_cast<int>(kPadding * mScale);
    }

    // Opens `menu` at (x, y); `beside` places a submenu right of its item (or left of the
    // parent when there is no room), else the menu goes below y (or above y - anchorH).
    void Open(IPopupMenu& menu, int x, int y, int anchorH, bool beside)
    {
        // An empty menu opens no window, so Run and OpenSubmenu see no new level.
        if (menu.NItems() == 0) return;
        auto level = std::make_unique<MenuWindow>();
        level->menu = &menu;
        Measure(*level);
        if (beside)
        {
            // Flipped left, the submenu ends 2 px inside the parent's left edge, mirroring the 2
            // px overlap on the right. Without a parent level, x is left as it is.
            if (x + level->w > mScreenW && !mLevels.empty()) x = mLevels.back()->x - level->w + 2;
            if (y + level->h > mScreenH) y = mScreenH - level->h;
        }
        else
        {
            // The menu goes below the anchor when it fits, else above it if there is room, else it
            // is pinned to the screen bottom. Example: screen 1080, control top 1000 and height 20
            // give y = 1020; a 200 px menu does not fit below, so y = 1020 - 20 - 200 = 800 and
            // the menu ends at the control's top.
            if (y + level->h > mScreenH && y - anchorH - level->h >= 0)
                y = y - anchorH - level->h;
            else if (y + level->h > mScreenH)
                y = mScreenH - level->h;
            if (x + level->w > mScreenW) x = mScreenW - level->w;
        }
        // A menu taller or wider than the screen is pinned to the top or left edge.
        level->x = std::max(0, x);
        level->y = std::max(0, y);

        XSetWindowAttributes attributes;
        // Override-redirect keeps the window manager from framing or moving the popup; save-under
        // asks the server to keep what lies beneath it.
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | KeyPressMask | LeaveWindowMask;
        const int screen = DefaultScreen(mDisplay);
        level->window =
            XCreateWindow(mDisplay, DefaultRootWindow(mDisplay), level->x, level->y,
                          static_cast<unsigned>(level->w), static_cast<unsigned>(level->h), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWSaveUnder | CWEventMask, &attributes);
        level->surface = cairo_xlib_surface_create(
            mDisplay, level->window, DefaultVisual(mDisplay, screen), level->w, level->h);
        // The class and type hints let compositors and window-manager rules treat the window as a
        // popup menu.
        SetWindowClass(mDisplay, level->window, "tarn-menu");
        SetWindowType(mDisplay, level->window, "_NET_WM_WINDOW_TYPE_POPUP_MENU");
        XMapRaised(mDisplay, level->window);
        // XSync waits until the server has mapped the window, because a grab on a window that is
        // not yet viewable fails.
        XSync(mDisplay, False);
        mLevels.push_back(std::move(level));
        Draw(*mLevels.back());
    }

    // Destroys every level at index depth and beyond, deepest first. CloseFrom(0) closes the whole
    // menu; CloseFrom(l + 1) keeps levels 0 to l.
    void CloseFrom(size_t depth)
    {
        while (mLevels.size() > depth)
        {
            MenuWindow& level = *mLevels.back();
            // The surface is destroyed before the window it draws into.
            cairo_surface_destroy(level.surface);
            XDestroyWindow(mDisplay, level.window);
            mLevels.pop_back();
        }
        XFlush(mDisplay);
    }

    // Repaints the whole level: background and border, then each row. Separators are a thin bar, a
    // row is highlighted only when hovered and enabled, and disabled text is grey.
    void Draw(MenuWindow& level)
    {
        cairo_t* cr = cairo_create(level.surface);
        cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.6, 0.6, 0.6);
        cairo_set_line_width(cr, 1.0);
        cairo_rectangle(cr, 0.5, 0.5, level.w - 1, level.h - 1);
        cairo_stroke(cr);
        SelectUIFont(cr, kFontSize * mScale);
        cairo_font_extents_t font;
        cairo_font_extents(cr, &font);

        IPopupMenu& menu = *level.menu;
        for (int i = 0; i < menu.NItems(); ++i)
        {
            const IPopupMenu::Item* item = menu.GetItem(i);
            const double top = level.tops[static_cast<size_t>(i)];
            const double height = level.heights[static_cast<size_t>(i)];
            if (item->GetIsSeparator())
            {
                cairo_set_source_rgb(cr, 0.78, 0.78, 0.78);
                // The bar sits at the row's middle, inset by the padding on both sides, and is at
                // least one pixel thick.
                cairo_rectangle(cr, kPadding * mScale, top + height / 2,
                                level.w - 2 * kPadding * mScale, std::max(1.0, mScale));
                cairo_fill(cr);
                continue;
            }
            const bool hover = i == level.hover && item->GetEnabled();
            if (hover)
            {
                cairo_set_source_rgb(cr, 0.22, 0.46, 0.84);
                cairo_rectangle(cr, 1, top, level.w - 2, height);
                cairo_fill(cr);
            }
            if (!item->GetEnabled())
                cairo_set_source_rgb(cr, 0.62, 0.62, 0.62);
            else if (hover)
                cairo_set_source_rgb(cr, 1, 1, 1);
            else
                cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);

            // Centres the glyphs between ascent and descent on the row's middle. Example: row top
            // 28, height 24, ascent 12, descent 3 give baseline = 28 + 12 + 4.5 = 44.5.
            const double baseline = top + height / 2 + (font.ascent - font.descent) / 2;
            WDL_String text;
            menu.GetDisplayText(i, text);
            cairo_move_to(cr, kCheckColumn * mScale, baseline);
            cairo_show_text(cr, text.Get());

            if (item->GetChecked())
            {
                // The check is drawn centred in the left column, in the current text colour.
                const double cx = kCheckColumn * mScale / 2;
                const double cy = top + height / 2;
                const double s = 4.0 * mScale;
                cairo_set_line_width(cr, 1.6 * mScale);
                cairo_move_to(cr, cx - s, cy);
                cairo_line_to(cr, cx - s / 3, cy + s * 0.7);
                cairo_line_to(cr, cx + s, cy - s * 0.8);
                cairo_stroke(cr);
            }
            if (item->GetSubmenu())
            {
                // The submenu arrow is a filled triangle pointing right, centred in the right
                // column.
                const double ax = level.w - kArrowColumn * mScale / 2;
                const double ay = top + height / 2;
                const double s = 3.5 * mScale;
                cairo_move_to(cr, ax - s / 2, ay - s);
                cairo_line_to(cr, ax + s / 2, ay);
                cairo_line_to(cr, ax - s / 2, ay + s);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        // Flushing the surface and the display shows the drawing without waiting for later
        // requests.
        cairo_surface_flush(level.surface);
        XFlush(mDisplay);
    }

    // The open level and item under root point (x, y); level -1 when outside every menu.
    void Find(int x, int y, int& levelIdx, int& item) const
    {
        // item stays -1 over a level's top or bottom padding.
        levelIdx = item = -1;
        // The search runs deepest first because a submenu overlaps its parent by 2 px, or covers
        // it when flipped left, so the topmost window wins.
        for (int l = static_cast<int>(mLevels.size()) - 1; l >= 0; --l)
        {
            const MenuWindow& level = *mLevels[static_cast<size_t>(l)];
            if (x < level.x || x >= level.x + level.w || y < level.y || y >= level.y + level.h)
                continue;
            levelIdx = l;
            const int wy = y - level.y;
            for (size_t i = 0; i < level.tops.size(); ++i)
            {
                if (wy >= level.tops[i] && wy < level.tops[i] + level.heights[i])
                    item = static_cast<int>(i);
            }
            return;
        }
    }

    // An item can be highlighted or chosen only if it exists, is enabled and is not a separator.
    bool Selectable(const MenuWindow& level, int item) const
    {
        const IPopupMenu::Item* it = level.menu->GetItem(item);
        return it && it->GetEnabled() && !it->GetIsSeparator();
    }

    void SetHover(size_t levelIdx, int item)
    {
        MenuWindow& level = *mLevels[levelIdx];
        // Hovering a disabled item or a separator clears the highlight. Draw runs only when the
        // highlight changes, so motion within one row repaints nothing.
        if (item >= 0 && !Selectable(level, item)) item = -1;
        if (level.hover != item)
        {
            level.hover = item;
            Draw(level);
        }
    }

    // Opens an item's enabled submenu beside it, first closing any deeper levels. If that same
    // submenu is already the next level it stays open, so motion over its item does not reopen it
    // each time.
    void OpenSubmenu(size_t levelIdx, int item)
    {
        MenuWindow& level = *mLevels[levelIdx];
        IPopupMenu::Item* it = level.menu->GetItem(item);
        if (!it || !it->GetSubmenu() || !it->GetEnabled()) return;
        if (mLevels.size() > levelIdx + 1 && mLevels[levelIdx + 1]->menu == it->GetSubmenu())
            return;
        CloseFrom(levelIdx + 1);
        // x overlaps the parent's right edge by 2 px; y subtracts the padding so the submenu's
        // first row lines up with the item.
        Open(*it->GetSubmenu(), level.x + level.w - 2,
             level.y + level.tops[static_cast<size_t>(item)] - static_cast<int>(kPadding * mScale),
             0, true);
    }

    // For a submenu item, opens the submenu and highlights its first selectable row, giving
    // keyboard navigation a starting point. Otherwise records the item in its own menu and ends
    // the session with that menu as the result.
    void Choose(size_t levelIdx, int item)
    {
        MenuWindow& level = *mLevels[levelIdx];
        if (!Selectable(level, item)) return;
        if (level.menu->GetItem(item)->GetSubmenu())
        {
            OpenSubmenu(levelIdx, item);
            if (mLevels.size() > levelIdx + 1)
                SetHover(levelIdx + 1, FirstSelectable(*mLevels[levelIdx + 1], 0, 1));
            return;
        }
        level.menu->SetChosenItemIdx(item);
        mResult = level.menu;
        mDone = true;
    }

    // Searches from `from` in the direction of step, wrapping around, for a selectable item, and
    // returns -1 if there is none. Open never creates an empty level, so n is never 0. Example
    // with 5 items: from -1 with step -1 checks 4, 3, 2 and so on; from 5 with step 1 checks 0, 1,
    // 2.
    int FirstSelectable(const MenuWindow& level, int from, int step) const
    {
        const int n = level.menu->NItems();
        for (int k = 0; k < n; ++k)
        {
            const int i = ((from + step * k) % n + n) % n;
            if (Selectable(level, i)) return i;
        }
        return -1;
    }

    // Keys act on the deepest level only.
    void OnKey(XKeyEvent& key)
    {
        // Index 0 gives the unshifted keysym, so Shift does not change which key is seen.
        KeySym sym = XLookupKeysym(&key, 0);
        const size_t deepest = mLevels.size() - 1;
        MenuWindow& level = *mLevels[deepest];
        switch (sym)
        {
        case XK_Escape:
            // Escape ends the session with no result.
            mDone = true;
            break;
        case XK_Down:
            // Down with no highlight starts at the first row.
            SetHover(deepest, FirstSelectable(level, level.hover + 1, 1));
            break;
        case XK_Up:
            // Up with no highlight starts at the last row.
            SetHover(deepest, FirstSelectable(level, level.hover < 0 ? -1 : level.hover - 1, -1));
            break;
        case XK_Right:
            if (level.hover >= 0 && level.menu->GetItem(level.hover)->GetSubmenu())
                Choose(deepest, level.hover);
            break;
        case XK_Left:
            // Left closes the deepest submenu but never the root.
            if (deepest > 0) CloseFrom(deepest);
            break;
        case XK_Return:
        case XK_KP_Enter:
        case XK_space:
            if (level.hover >= 0) Choose(deepest, level.hover);
            break;
        default:
            break;
        }
    }

    // Returns true when the event was used here; false hands it to the platform's HandleEvent in
    // modal mode. An event counts as ours when it belongs to any menu window.
    bool Handle(XEvent& event)
    {
        bool ours = false;
        for (const auto& level : mLevels)
            ours = ours || event.xany.window == level->window;
        switch (event.type)
        {
        case Expose:
            for (const auto& level : mLevels)
            {
                if (event.xany.window == level->window) Draw(*level);
            }
            return ours;
        case MotionNotify:
        {
            int l, item;
            Find(event.xmotion.x_root, event.xmotion.y_root, l, item);
            // Motion outside every menu is swallowed and changes nothing.
            if (l < 0) return true;
            // Moving more than 3 px from the position given to Run counts as a real movement.
            if (std::abs(event.xmotion.x_root - mPressX) > 3 ||
                std::abs(event.xmotion.y_root - mPressY) > 3)
                mMoved = true;
            SetHover(static_cast<size_t>(l), item);
            // Hovering an item closes deeper menus, or opens its own submenu.
            const IPopupMenu::Item* it = mLevels[static_cast<size_t>(l)]->menu->GetItem(item);
            if (it && it->GetSubmenu() && it->GetEnabled())
                OpenSubmenu(static_cast<size_t>(l), item);
            else if (item >= 0)
                CloseFrom(static_cast<size_t>(l) + 1);
            return true;
        }
        case ButtonPress:
        {
            int l, item;
            Find(event.xbutton.x_root, event.xbutton.y_root, l, item);
            if (l < 0)
            {
                mDone = true; // a click outside dismisses
                return true;
            }
            mPressed = true;
            mPressX = event.xbutton.x_root;
            mPressY = event.xbutton.y_root;
            // Pressing on a submenu item opens it; choosing waits for the release.
            if (item >= 0 && mLevels[static_cast<size_t>(l)]->menu->GetItem(item)->GetSubmenu())
                OpenSubmenu(static_cast<size_t>(l), item);
            return true;
        }
        case ButtonRelease:
        {
            // The release of the click that opened the menu chooses only after a move.
            if (!mPressed && !mMoved && Timer::NowMs() - mOpenedAt < 500) return true;
            int l, item;
            Find(event.xbutton.x_root, event.xbutton.y_root, l, item);
            // A release over padding or outside the menus does nothing. Choose ignores disabled
            // items and separators, and opens a submenu item rather than choosing it.
            if (l >= 0 && item >= 0) Choose(static_cast<size_t>(l), item);
            return true;
        }
        case KeyPress:
            OnKey(event.xkey);
            return true;
        // Key releases and crossings on menu windows are absorbed; those on other windows go to
        // the editor.
        case KeyRelease:
        case EnterNotify:
        case LeaveNotify:
            return ours;
        default:
            return ours;
        }
    }

    X11Platform& mPlatform;
    Display* mDisplay;
    double mScale;
    int mScreenW;
    int mScreenH;
    // Root at index 0, the deepest open submenu at the back; CloseFrom destroys each level's
    // window and surface.
    std::vector<std::unique_ptr<MenuWindow>> mLevels;
    // Stays null when the menu is dismissed.
    IPopupMenu* mResult = nullptr;
    bool mDone = false;
    // Set once a button is pressed inside a menu during this session.
    bool mPressed = false;
    bool mMoved = false;
    // Overwritten with Run's position before the loop starts.
    int mPressX = -1000;
    int mPressY = -1000;
    uint64_t mOpenedAt = 0;
};

} // namespace

// The scale comes from the editor's screen scale, or is 1 without graphics. The session lives on
// the stack, so its destructor closes the windows and releases the grabs when it returns.
IPopupMenu* RunX11Menu(X11Platform& platform, IPopupMenu& menu, int x, int y, int anchorH)
{
    const IGraphics* g = platform.GetGraphics();
    const double scale = g ? g->GetScreenScale() : 1.0;
    MenuSession session(platform, scale);
    return session.Run(menu, x, y, anchorH);
}

} // namespace igraphics
} // namespace iplug
