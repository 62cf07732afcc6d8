/*
 * Draws the demo's knob and toggle film strips with cairo and saves each one as a PNG. Each writer
 * allocates one ARGB image with every frame stacked vertically, one frame per layout cell scaled
 * by `scale`. It draws every frame in turn on a single cairo context, then hands the surface to
 * Save. Save writes the file and releases the surface in the same step, so a surface must not be
 * used after it is passed in.
 */
#include "DemoArt.h"

#include <cairo.h>

#include <cmath>

namespace
{

// Destroys the surface even when writing fails, so the caller gives up ownership whatever the
// result; returns true only on CAIRO_STATUS_SUCCESS.
bool Save(cairo_surface_t* surface, const std::string& path)
{
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace

bool WriteKnobStrip(const std::string& path, int frames, int size, int scale)
{
    // Frame edge in pixels, for example 64 units at scale 2 gives 128, so 65 frames make a 128 x
    // 8320 image.
    const int px = size * scale;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, px, px * frames);
    cairo_t* cr = cairo_create(surface);
    const double start = 0.75 * M_PI; // 7:30 on the dial
    // Three quarters of a turn, so the arc ends at 2.25 pi, the mirror of the start across the
    // vertical axis.
    const double sweep = 1.5 * M_PI;
    for (int f = 0; f < frames; ++f)
    {
        // Spreads values evenly from 0 to 1 over the frames, for example frame 32 of 65 gives 32 /
        // 64 = 0.5; a single frame gets 0 rather than dividing by zero.
        const double value = frames > 1 ? static_cast<double>(f) / (frames - 1) : 0.0;
        const double cx = px / 2.0;
        // Frame f is centred in rows f*px to (f+1)*px of the tall image.
        const double cy = f * px + px / 2.0;
        const double r = px * 0.5;

        // Track, then the value arc.
        cairo_set_line_width(cr, r * 0.12);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_source_rgb(cr, 0.18, 0.19, 0.22);
        // Stroke radius 0.86r plus half of the 0.12r width reaches 0.92r, so the track stays
        // inside its frame.
        cairo_arc(cr, cx, cy, r * 0.86, start, start + sweep);
        cairo_stroke(cr);
        // The value arc is drawn only when the value is above zero, so frame 0 shows the bare
        // track.
        if (value > 0.0)
        {
            cairo_set_source_rgb(cr, 1.0, 0.66, 0.18);
            cairo_arc(cr, cx, cy, r * 0.86, start, start + sweep * value);
            cairo_stroke(cr);
        }

        // Body with a soft light from the top left.
        cairo_pattern_t* body =
            cairo_pattern_create_radial(cx - r * 0.25, cy - r * 0.3, r * 0.05, cx, cy, r * 0.7);
        // The lighter stop sits at the offset inner circle, giving the highlight toward the upper
        // left.
        cairo_pattern_add_color_stop_rgb(body, 0.0, 0.42, 0.44, 0.48);
        cairo_pattern_add_color_stop_rgb(body, 1.0, 0.12, 0.13, 0.15);
        cairo_set_source(cr, body);
        cairo_arc(cr, cx, cy, r * 0.66, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_pattern_destroy(body);

        // Pointer.
        const double angle = start + sweep * value;
        cairo_set_line_width(cr, r * 0.1);
        cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
        // The pointer runs from 0.2r to 0.58r, inside the body's 0.66r radius.
        cairo_move_to(cr, cx + std::cos(angle) * r * 0.2, cy + std::sin(angle) * r * 0.2);
        cairo_line_to(cr, cx + std::cos(angle) * r * 0.58, cy + std::sin(angle) * r * 0.58);
        cairo_stroke(cr);
    }
    cairo_destroy(cr);
    return Save(surface, path);
}

bool WriteSwitchStrip(const std::string& path, int w, int h, int scale)
{
    const int pw = w * scale;
    const int ph = h * scale;
    // Two frames stacked, for example 48 x 24 at scale 2 gives a 96 x 96 image.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph * 2);
    cairo_t* cr = cairo_create(surface);
    for (int f = 0; f < 2; ++f)
    {
        const double top = f * ph;
        const double radius = ph * 0.5;
        // Slot.
        cairo_new_sub_path(cr);
        // Left half circle from bottom to top; together with the right half and the closing
        // segment it forms a rounded slot 0.9 of the half height.
        cairo_arc(cr, radius, top + radius, radius * 0.9, M_PI / 2, 3 * M_PI / 2);
        cairo_arc(cr, pw - radius, top + radius, radius * 0.9, -M_PI / 2, M_PI / 2);
        cairo_close_path(cr);
        if (f == 1)
            cairo_set_source_rgb(cr, 1.0, 0.66, 0.18);
        else
            cairo_set_source_rgb(cr, 0.2, 0.21, 0.24);
        cairo_fill(cr);
        // Thumb.
        const double x = f == 1 ? pw - radius : radius;
        cairo_set_source_rgb(cr, 0.93, 0.93, 0.93);
        cairo_arc(cr, x, top + radius, radius * 0.7, 0, 2 * M_PI);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return Save(surface, path);
}
