/*
 * Draws the two frames of the filter-routing diagram as block-and-arrow schematics on a dark
 * plate. The frame index chooses the layout: 0 for parallel, any other value for serial. Each
 * layout is built from three private helpers: plate for the background and title, block for the
 * coloured boxes and arrow for the cream lines. All coordinates are fixed layout units in a frame
 * about 270 units wide.
 */
#include "diagram_art.h"

#include "canvas.h"

#include <cmath>

namespace tarn_art
{

using namespace palette;

namespace
{

constexpr double kLabelSize = 20;
constexpr double kLine = 2.5;

// Draws a filled triangle whose tip is at (x, y), pointing along (dx, dy). The base is 7 units
// back along the unit direction, and its corners are 4.2 units to each side.
void arrowHead(cairo_t* cr, double x, double y, double dx, double dy)
{
    const double len = std::hypot(dx, dy);
    const double ux = dx / len, uy = dy / len, s = 7;
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x - ux * s - uy * s * 0.6, y - uy * s + ux * s * 0.6);
    cairo_line_to(cr, x - ux * s + uy * s * 0.6, y - uy * s - ux * s * 0.6);
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A path through the points, ending in an arrow head.
void arrow(cairo_t* cr, std::initializer_list<double> xy)
{
    // The list is a flat run of x, y pairs. It needs at least two points, because the head's
    // direction comes from the last segment (the final point minus the one before it).
    const double* p = xy.begin();
    const size_t n = xy.size() / 2;
    setColour(cr, kCream);
    cairo_set_line_width(cr, kLine);
    cairo_move_to(cr, p[0], p[1]);
    // The line is stroked to the last point, and the filled head is then drawn on top with its tip
    // at that point.
    for (size_t i = 1; i < n; ++i) cairo_line_to(cr, p[2 * i], p[2 * i + 1]);
    cairo_stroke(cr);
    arrowHead(cr, p[2 * n - 2], p[2 * n - 1], p[2 * n - 2] - p[2 * n - 4], p[2 * n - 1] - p[2 * n - 3]);
}

void block(cairo_t* cr, const char* label, double x, double y, double w, const Colour& colour)
{
    setColour(cr, colour);
    // Blocks are 30 units tall, and the label's baseline sits 22 units below the block's top.
    roundedRect(cr, x, y, w, 30, 4);
    cairo_fill(cr);
    drawText(cr, label, kLabelSize, x + w / 2, y + 22, Align::Centre, kInk);
}

void plate(cairo_t* cr, double w, double h, const char* title)
{
    setColour(cr, rgb(22, 21, 19));
    roundedRect(cr, 0, 0, w, h, 8);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1.5);
    roundedRect(cr, 1, 1, w - 2, h - 2, 7);
    cairo_stroke(cr);
    // The plate's title is tracked out by 2.5 units and set on baseline 27, near the top.
    drawText(cr, title, kLabelSize, w / 2, 27, Align::Centre, kAmberLit, 2.5);
}

void drawParallel(cairo_t* cr, double w, double h)
{
    plate(cr, w, h, "PARALLEL");
    const double mid = 96;
    drawText(cr, "Voices", kLabelSize, 12, mid + 7, Align::Left, kCream);
    cairo_set_line_width(cr, kLine);
    // The voices split at x = 92. One arrow goes up to the VCF block at y = 62 and one goes down
    // to the pre-filter block at y = 130. The block centres are 47 + 15 and 115 + 15.
    arrow(cr, {76, mid, 92, mid, 92, 62, 114, 62});
    arrow(cr, {92, mid, 92, 130, 114, 130});
    block(cr, "VCF", 116, 47, 72, kOrange);
    block(cr, "Pre 1+2", 116, 115, 72, kMustard);
    // Only the upper branch gets an arrow head into the mix.
    arrow(cr, {188, 62, 212, 62, 212, mid, 238, mid});
    // The lower branch joins the upper one on its way to the mix.
    cairo_move_to(cr, 188, 130);
    cairo_line_to(cr, 212, 130);
    cairo_line_to(cr, 212, mid);
    cairo_stroke(cr);
    drawText(cr, "Mix", kLabelSize, w - 12, mid + 7, Align::Right, kCream);
    (void)h;
}

void drawSerial(cairo_t* cr, double w, double h)
{
    plate(cr, w, h, "SERIAL");
    // Voices, VCF, pre-filters and mix all sit on one line at y = 112. Each block is centred on it
    // by starting 15 units above it.
    const double mid = 112;
    drawText(cr, "Voices", kLabelSize, 12, mid + 7, Align::Left, kCream);
    arrow(cr, {72, mid, 84, mid});
    block(cr, "VCF", 86, mid - 15, 50, kOrange);
    arrow(cr, {136, mid, 150, mid});
    block(cr, "Pre 1+2", 152, mid - 15, 72, kMustard);
    arrow(cr, {224, mid, 246, mid});
    drawText(cr, "Mix", kLabelSize, w - 12, mid + 7, Align::Right, kCream);
    // The VCF's own level reaches the mix too.
    cairo_save(cr);
    const double dash[] = {5, 4};
    cairo_set_dash(cr, dash, 2, 0);
    setColour(cr, rgb(236, 226, 204, 0.6));
    cairo_set_line_width(cr, 2);
    // x = 111 is the VCF block's horizontal centre (86 + 50 / 2). The path leaves the block's top,
    // runs along y = 56 and drops at x = 272 toward the mix label.
    cairo_move_to(cr, 111, mid - 15);
    cairo_line_to(cr, 111, 56);
    cairo_line_to(cr, 272, 56);
    cairo_line_to(cr, 272, mid - 18);
    cairo_stroke(cr);
    cairo_restore(cr);
    setColour(cr, rgb(236, 226, 204, 0.6));
    // The head points straight down (direction 0, 1) with its tip 5 units below where the dashed
    // line stops.
    arrowHead(cr, 272, mid - 13, 0, 1);
    (void)h;
}

} // namespace

void drawDiagram(cairo_t* cr, int frame, int, double w, double h)
{
    if (frame == 0)
        drawParallel(cr, w, h);
    else
        drawSerial(cr, w, h);
}

} // namespace tarn_art
