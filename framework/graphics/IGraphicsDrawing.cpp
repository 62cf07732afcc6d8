// The context's redrawing and its drawing operations (cairo).

#include "framework/graphics/IControl.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{

namespace
{

// How far a dirty control's rectangle grows, in layout units, so that antialiased edges are
// repainted too.
constexpr float kDirtyPadding = 0.75f;

cairo_operator_t OperatorFor(const IBlend* pBlend)
{
    if (!pBlend) return CAIRO_OPERATOR_OVER;
    switch (pBlend->mMethod)
    {
    case kBlendClobber:
        return CAIRO_OPERATOR_SOURCE;
    case kBlendAdd:
        return CAIRO_OPERATOR_ADD;
    case kBlendDefault:
        break;
    }
    return CAIRO_OPERATOR_OVER;
}

double WeightOf(const IBlend* pBlend)
{
    return pBlend ? std::clamp(static_cast<double>(pBlend->mWeight), 0.0, 1.0) : 1.0;
}

void AddRect(cairo_t* cr, const IRECT& r)
{
    cairo_rectangle(cr, r.L, r.T, r.W(), r.H());
}

} // namespace

// Starts from an empty list, so the caller gets only this frame's rectangles; the corner resizer
// is checked after the list because it is not part of it.
bool IGraphics::IsDirty(IRECTList& rects) const
{
    rects.Clear();
    for (const auto& control : mControls)
    {
        if (control->IsDirty()) rects.Add(control->GetRECT().GetPadded(kDirtyPadding));
    }
    if (mCornerResizer && mCornerResizer->IsDirty())
        rects.Add(mCornerResizer->GetRECT().GetPadded(kDirtyPadding));
    // True when at least one control or the resizer asked for a redraw.
    return rects.Size() > 0;
}

// Draw operations work only while mDrawContext is set here; it is reset to nullptr at the end, so
// calls made outside Draw return at once.
void IGraphics::Draw(cairo_t* cr, const IRECTList& rects)
{
    const float scale = GetTotalScale();
    mDrawContext = cr;
    // The save/restore pair hands `cr` back to the caller with its clip and transform as they
    // were.
    cairo_save(cr);

    // Only the dirty area changes: everything drawn is clipped to it, so controls that are not
    // redrawn keep their pixels.
    cairo_new_path(cr);
    // The clip is built in device pixels, before cairo_scale, so that aligning to whole pixels
    // happens at the real resolution.
    for (int i = 0; i < rects.Size(); ++i)
        AddRect(cr, rects.Get(i).GetScaled(scale).GetPixelAligned());
    cairo_clip(cr);
    // From here on, every coordinate a control uses is in layout units.
    cairo_scale(cr, scale, scale);

    // Controls draw in list order, so later ones paint over earlier ones. The first control is
    // drawn even when hidden or outside the dirty area, as it lies under all the others.
    for (int i = 0; i < NControls(); ++i)
    {
        IControl& control = *mControls[static_cast<size_t>(i)];
        const bool first = i == 0;
        if (!first && control.IsHidden()) continue;
        if (first || rects.Intersects(control.GetRECT())) DrawControl(control);
    }
    if (mCornerResizer && !mCornerResizer->IsHidden() &&
        rects.Intersects(mCornerResizer->GetRECT()))
        DrawControl(*mCornerResizer);

    // Every control is marked clean here, including those that were not redrawn because they lay
    // outside the dirty area.
    cairo_restore(cr);
    mDrawContext = nullptr;
    SetAllControlsClean();
}

void IGraphics::DrawAll(cairo_t* cr)
{
    IRECTList rects;
    // The whole layout, padded like a dirty control, so the edge pixels are repainted as well.
    rects.Add(GetBounds().GetPadded(kDirtyPadding));
    Draw(cr, rects);
}

void IGraphics::DrawControl(IControl& control)
{
    cairo_t* cr = mDrawContext;
    cairo_save(cr);
    cairo_new_path(cr);
    // Each control is clipped to its own padded rectangle, inside the dirty clip already set, so
    // it cannot paint over its neighbours.
    AddRect(cr, control.GetRECT().GetPadded(kDirtyPadding).GetPixelAligned(GetTotalScale()));
    cairo_clip(cr);

    // The control's blend applies to everything it draws (a disabled control fades).
    const double weight = WeightOf(&control.GetBlend());
    // With a weight below 1, the control draws into a group that is then painted once with that
    // alpha. Overlapping shapes therefore fade as one image instead of showing through each other.
    const bool group = weight < 1.0;
    if (group) cairo_push_group(cr);
    control.Draw(*this);
    if (group)
    {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, weight);
    }
    cairo_restore(cr);
}

void IGraphics::SetSourceColor(const IColor& color)
{
    cairo_set_source_rgba(mDrawContext, color.R / 255.0, color.G / 255.0, color.B / 255.0,
                          color.A / 255.0);
}

void IGraphics::BeginBlend(const IBlend* pBlend)
{
    cairo_set_operator(mDrawContext, OperatorFor(pBlend));
}

void IGraphics::DrawBitmap(const IBitmap& bitmap, const IRECT& bounds, int frame,
                           const IBlend* pBlend)
{
    cairo_t* cr = mDrawContext;
    // An invalid bitmap, or a call outside Draw, draws nothing.
    if (!cr || !bitmap.IsValid()) return;
    const int n = bitmap.N();
    int srcX = 0;
    int srcY = 0;
    float drawnW = static_cast<float>(bitmap.W());
    float drawnH = static_cast<float>(bitmap.H());
    if (n >= 2)
    {
        // Worked example: a strip of 4 horizontal frames, 400 units wide. Frame 3 gives srcX = 2 *
        // 400 / 4 = 200. Frame 7 is clamped to 4, giving srcX = 300. Frame 0 is clamped to 1,
        // giving srcX = 0.
        frame = std::clamp(frame, 1, n);
        if (bitmap.GetFramesAreHorizontal())
            srcX = (frame - 1) * bitmap.W() / n;
        else
            srcY = (frame - 1) * bitmap.H() / n;
        drawnW = static_cast<float>(bitmap.FW());
        drawnH = static_cast<float>(bitmap.FH());
    }
    // The image is drawn at its own size from the top-left corner of `bounds`, not stretched to
    // fit. A smaller `bounds` crops it; a larger one leaves the rest untouched.
    const IRECT frameRect = bounds.Intersect(IRECT::MakeXYWH(bounds.L, bounds.T, drawnW, drawnH));
    if (frameRect.Empty()) return;
    const double imageScale = bitmap.GetScale();

    // The frame is cut out of the strip and its edges padded, so that a scaled frame never
    // shows a sliver of its neighbour.
    cairo_surface_t* image = bitmap.GetAPIBitmap()->GetSurface();
    cairo_surface_t* source = image;
    if (n >= 2)
    {
        const double fw = bitmap.GetFramesAreHorizontal() ? bitmap.FW() : bitmap.W();
        const double fh = bitmap.GetFramesAreHorizontal() ? bitmap.H() : bitmap.FH();
        // The sub-rectangle is given in surface pixels, so it is multiplied by the image's scale.
        // At scale 2, frame 3 above starts at x = 400.
        source = cairo_surface_create_for_rectangle(image, srcX * imageScale, srcY * imageScale,
                                                    fw * imageScale, fh * imageScale);
    }

    cairo_save(cr);
    cairo_new_path(cr);
    AddRect(cr, frameRect);
    cairo_clip(cr);
    cairo_translate(cr, bounds.L, bounds.T);
    // The surface holds imageScale pixels per layout unit (an @2x image holds 2), so it is shrunk
    // back to layout size.
    cairo_scale(cr, 1.0 / imageScale, 1.0 / imageScale);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // PAD repeats the frame's edge pixels outward instead of fading them to transparent, which
    // keeps scaled edges solid.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    BeginBlend(pBlend);
    cairo_paint_with_alpha(cr, WeightOf(pBlend));
    cairo_restore(cr);
    // Only the sub-surface made for a multi-frame strip is destroyed; the bitmap's own surface
    // stays with the bitmap.
    if (source != image) cairo_surface_destroy(source);
}

void IGraphics::SetBlendedSource(const IColor& color, const IBlend* pBlend)
{
    BeginBlend(pBlend);
    IColor c = color;
    // The blend weight scales alpha. Worked example: A = 200 at weight 0.5 becomes 100.
    c.A = static_cast<int>(std::lround(c.A * WeightOf(pBlend)));
    SetSourceColor(c);
}

template <typename AddPath>
void IGraphics::FillPath(const IColor& color, const IBlend* pBlend, AddPath addPath)
{
    cairo_t* cr = mDrawContext;
    if (!cr) return;
    // The source and operator set by SetBlendedSource last only until cairo_restore, so one fill
    // does not leak its blend into the next.
    cairo_save(cr);
    SetBlendedSource(color, pBlend);
    cairo_new_path(cr);
    addPath(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void IGraphics::FillRect(const IColor& color, const IRECT& bounds, const IBlend* pBlend)
{
    FillPath(color, pBlend, [&](cairo_t* cr) { AddRect(cr, bounds); });
}

void IGraphics::FillRoundRect(const IColor& color, const IRECT& bounds, float cornerRadius,
                              const IBlend* pBlend)
{
    // The radius is limited to half the shorter side. Worked example: bounds of 40 x 20 with
    // radius 15 use 10, and a negative radius becomes 0, a plain rectangle.
    const double r =
        std::clamp(static_cast<double>(cornerRadius), 0.0, 0.5 * std::min(bounds.W(), bounds.H()));
    FillPath(color, pBlend,
             [&](cairo_t* cr)
             {
                 if (r <= 0.0)
                 {
                     AddRect(cr, bounds);
                     return;
                 }
                 const double l = bounds.L, t = bounds.T, rr = bounds.R, b = bounds.B;
                 cairo_new_sub_path(cr);
                 // The four quarter arcs go clockwise from the top-right corner, and cairo joins
                 // them with straight edges.
                 cairo_arc(cr, rr - r, t + r, r, -M_PI / 2, 0);
                 cairo_arc(cr, rr - r, b - r, r, 0, M_PI / 2);
                 cairo_arc(cr, l + r, b - r, r, M_PI / 2, M_PI);
                 cairo_arc(cr, l + r, t + r, r, M_PI, 3 * M_PI / 2);
                 cairo_close_path(cr);
             });
}

void IGraphics::FillTriangle(const IColor& color, float x1, float y1, float x2, float y2, float x3,
                             float y3, const IBlend* pBlend)
{
    FillPath(color, pBlend,
             [&](cairo_t* cr)
             {
                 cairo_move_to(cr, x1, y1);
                 cairo_line_to(cr, x2, y2);
                 cairo_line_to(cr, x3, y3);
                 cairo_close_path(cr);
             });
}

namespace
{

// Selects the style's font (a registered TrueType face, else the system's sans-serif) and
// size. Metrics are not hinted, so the text keeps its proportions at every scale.
void SelectFont(cairo_t* cr, cairo_font_face_t* face, float size)
{
    if (face)
        cairo_set_font_face(cr, face);
    else
        cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

// The origin of the first glyph of `str` placed in `bounds` as `text` aligns it.
void TextOrigin(cairo_t* cr, const IText& text, const char* str, const IRECT& bounds, double& x,
                double& y, double& width, double& height)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, str, &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    width = extents.x_advance;
    height = font.ascent + font.descent;
    switch (text.mAlign)
    {
    case kAlignNear:
        x = bounds.L;
        break;
    case kAlignFar:
        x = bounds.R - width;
        break;
    case kAlignCenter:
    default:
        // Worked example: bounds from 0 to 100 and a width of 30 give x = 35. Any other value of
        // mAlign is treated as centred.
        x = bounds.MW() - 0.5 * width;
        break;
    }
    switch (text.mVAlign)
    {
    case kVAlignTop:
        y = bounds.T + font.ascent;
        break;
    case kVAlignBottom:
        y = bounds.B - font.descent;
        break;
    case kVAlignMiddle:
    default:
        // Centres the span from ascent to descent on the middle of `bounds`. Worked example: T =
        // 0, B = 20, ascent 10, descent 4 gives baseline y = 10 + 3 = 13.
        y = bounds.MH() + 0.5 * (font.ascent - font.descent);
        break;
    }
}

} // namespace

void IGraphics::DrawText(const IText& text, const char* str, const IRECT& bounds,
                         const IBlend* pBlend)
{
    cairo_t* cr = mDrawContext;
    // Null or empty text, or a call outside Draw, draws nothing.
    if (!cr || !str || !*str) return;
    cairo_save(cr);
    SelectFont(cr, FindFont(text.mFont), text.mSize);
    if (text.mAngle != 0.f)
    {
        // Rotates by mAngle degrees about the centre of `bounds`; the alignment below is then
        // worked out in the rotated frame.
        cairo_translate(cr, bounds.MW(), bounds.MH());
        cairo_rotate(cr, text.mAngle * M_PI / 180.0);
        cairo_translate(cr, -bounds.MW(), -bounds.MH());
    }
    double x, y, width, height;
    TextOrigin(cr, text, str, bounds, x, y, width, height);
    SetBlendedSource(text.mFGColor, pBlend);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, str);
    // cairo_show_text leaves a current point at the end of the text; this clears it so nothing
    // later continues from it.
    cairo_new_path(cr);
    cairo_restore(cr);
}

bool IGraphics::MeasureText(const IText& text, const char* str, IRECT& bounds) const
{
    if (!str) return false;
    // Measuring uses its own 1x1 scratch surface, so it works outside Draw and leaves the draw
    // context alone.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SelectFont(cr, FindFont(text.mFont), text.mSize);
    double x, y, width, height;
    TextOrigin(cr, text, str, bounds, x, y, width, height);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Reports any error from font selection or measuring; the bounds are left unchanged in that
    // case.
    const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    if (!ok) return false;
    // The top edge is one ascent above the baseline that TextOrigin chose, and the height is
    // ascent plus descent.
    const float top = static_cast<float>(y - font.ascent);
    bounds = IRECT(static_cast<float>(x), top, static_cast<float>(x + width),
                   top + static_cast<float>(height));
    return true;
}

} // namespace igraphics
} // namespace iplug
