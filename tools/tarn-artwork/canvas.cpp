/*
 * Provides the shared drawing primitives for the artwork: a cairo canvas sized by a scale factor,
 * rounded rectangles, circles, colour, and text that is measured and drawn with one FreeType face
 * loaded once per process. The text routines apply alignment and optional per-letter tracking the
 * same way in both measureText and drawText, so a measured ink box matches what is drawn. Font
 * metrics are unhinted, so a legend measures the same at 1x and 2x. Both text routines take
 * gFontMutex because the face is shared. loadFont must succeed before either of them is used.
 */
#include "canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace tarn_art
{

namespace
{

// gLibrary and gFace are created on the first successful loadFont and are never released.
FT_Library gLibrary = nullptr;
cairo_font_face_t* gFace = nullptr;
// The workers share one FreeType face, which is not safe to use from two threads at once:
// text is measured and drawn by one worker at a time.
std::mutex gFontMutex;

// Unhinted outlines and unrounded metrics, so that a text measures the same at every scale.
void setFontOptions(cairo_t* cr)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

double textWidth(cairo_t* cr, const char* text, double tracking)
{
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text, &extents);
    // Letters are counted in bytes. Tracking is added only between letters: "ABC" with tracking 2
    // is its advance plus 4.
    const size_t letters = std::string(text).size();
    return extents.x_advance + (letters > 1 ? tracking * (letters - 1) : 0.0);
}

double alignedStart(double x, double width, Align align)
{
    switch (align)
    {
    case Align::Left: return x;
    // For example, a Centre-aligned width of 100 at x 50 starts at 0.
    case Align::Centre: return x - width / 2.0;
    case Align::Right: return x - width;
    }
    return x;
}

// Walks the letters of a tracked text, calling emit(letter, x) for each.
template <typename Emit>
void forEachLetter(cairo_t* cr, const char* text, double startX, double tracking, Emit emit)
{
    double x = startX;
    char letter[2] = {0, 0};
    for (const char* p = text; *p; ++p)
    {
        letter[0] = *p;
        emit(letter, x);
        cairo_text_extents_t extents;
        cairo_text_extents(cr, letter, &extents);
        // Each letter advances by its own advance plus the tracking, so pairs are measured one
        // letter at a time.
        x += extents.x_advance + tracking;
    }
}

} // namespace

bool loadFont(const std::string& fontPath)
{
    // A second call returns success without reading fontPath, so the first font loaded stays in
    // use.
    if (gFace) return true;
    if (!gLibrary && FT_Init_FreeType(&gLibrary) != 0) return false;
    FT_Face face = nullptr;
    if (FT_New_Face(gLibrary, fontPath.c_str(), 0, &face) != 0) return false;
    // The face lives as long as the process: the generator draws until it exits.
    gFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    return cairo_font_face_status(gFace) == CAIRO_STATUS_SUCCESS;
}

void setColour(cairo_t* cr, const Colour& c)
{
    cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius)
{
    // The radius is capped at half the shorter side, so a 40x10 rectangle with radius 8 uses 5 and
    // its short ends become semicircles.
    const double r = std::min(radius, std::min(w, h) / 2.0);
    // A new sub-path keeps the outline from being joined to any current point by a stray line.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

void fillCircle(cairo_t* cr, double cx, double cy, double r, const Colour& c)
{
    setColour(cr, c);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
}

void useFont(cairo_t* cr, double size)
{
    cairo_set_font_face(cr, gFace);
    cairo_set_font_size(cr, size);
    setFontOptions(cr);
}

Box measureText(const char* text, double size, double x, double baseline, Align align,
                double tracking)
{
    std::lock_guard<std::mutex> lock(gFontMutex);
    // A 1x1 surface exists only to supply a context that has font state. Nothing is drawn on it.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    useFont(cr, size);
    const double start = alignedStart(x, textWidth(cr, text, tracking), align);
    // The box starts inverted so that the first inked letter sets every edge. Text with no ink,
    // such as an empty string or spaces only, returns the box still inverted.
    Box box{1e9, 1e9, -1e9, -1e9};
    forEachLetter(cr, text, start, tracking, [&](const char* letter, double lx) {
        cairo_text_extents_t e;
        cairo_text_extents(cr, letter, &e);
        if (e.width <= 0.0) return; // a space has no ink
        box.left = std::min(box.left, lx + e.x_bearing);
        box.right = std::max(box.right, lx + e.x_bearing + e.width);
        box.top = std::min(box.top, baseline + e.y_bearing);
        box.bottom = std::max(box.bottom, baseline + e.y_bearing + e.height);
    });
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return box;
}

void drawText(cairo_t* cr, const char* text, double size, double x, double baseline, Align align,
              const Colour& colour, double tracking)
{
    std::lock_guard<std::mutex> lock(gFontMutex);
    useFont(cr, size);
    setColour(cr, colour);
    const double start = alignedStart(x, textWidth(cr, text, tracking), align);
    // Without tracking, the string is shown in one call. Otherwise, each letter is placed at the
    // position forEachLetter computes, matching measureText.
    if (tracking == 0.0)
    {
        cairo_move_to(cr, start, baseline);
        cairo_show_text(cr, text);
        return;
    }
    forEachLetter(cr, text, start, tracking, [&](const char* letter, double lx) {
        cairo_move_to(cr, lx, baseline);
        cairo_show_text(cr, letter);
    });
}

bool Box::intersects(const Box& o) const
{
    // The comparisons are strict, so boxes that only share an edge do not count as intersecting.
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
}

bool Box::contains(const Box& o) const
{
    return left <= o.left && o.right <= right && top <= o.top && o.bottom <= bottom;
}

Canvas::Canvas(int width, int height, int scale)
    : surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale)),
      cr(cairo_create(surface))
{
    cairo_scale(cr, scale, scale);
}

Canvas::~Canvas()
{
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

bool Canvas::writePng(const std::string& path) const
{
    // The flush makes sure all pending drawing reaches the pixels before they are encoded.
    cairo_surface_flush(surface);
    if (cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS) return true;
    std::fprintf(stderr, "tarn-artwork: cannot write %s\n", path.c_str());
    return false;
}

} // namespace tarn_art
