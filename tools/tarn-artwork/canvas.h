#pragma once

// Drawing helpers shared by the artwork files: colours, rounded shapes and text in the bundled
// font. Everything is in layout units; the caller's cairo matrix carries the resolution scale.

#include "artwork.h"

#include <cairo.h>

namespace tarn_art
{

struct Colour
{
    double r, g, b, a;
};

constexpr Colour rgb(int r, int g, int b, double a = 1.0)
{
    return {r / 255.0, g / 255.0, b / 255.0, a};
}

// The panel's palette: a dark warm panel, cream lettering and seventies section colours.
namespace palette
{
constexpr Colour kPanel = rgb(40, 36, 32);
constexpr Colour kSection = rgb(52, 47, 42);
constexpr Colour kCream = rgb(236, 226, 204);
constexpr Colour kInk = rgb(34, 28, 24);
constexpr Colour kOrange = rgb(214, 120, 48);
constexpr Colour kMustard = rgb(204, 164, 66);
constexpr Colour kBrick = rgb(178, 76, 52);
constexpr Colour kOlive = rgb(132, 142, 84);
constexpr Colour kAmberLit = rgb(255, 176, 64);
} // namespace palette

void setColour(cairo_t* cr, const Colour& c);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
void fillCircle(cairo_t* cr, double cx, double cy, double r, const Colour& c);

enum class Align
{
    Left,
    Centre,
    Right
};

// Selects the bundled font at the size given in layout units.
void useFont(cairo_t* cr, double size);

// Ink box of a text placed at (x, baseline) with the given alignment, in layout units.
Box measureText(const char* text, double size, double x, double baseline, Align align,
                double tracking = 0.0);

// Draws text with optional letter spacing (tracking, in layout units per letter).
void drawText(cairo_t* cr, const char* text, double size, double x, double baseline, Align align,
              const Colour& colour, double tracking = 0.0);

// A cairo context on a new transparent surface of width x height layout units at the scale.
struct Canvas
{
    Canvas(int width, int height, int scale);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;
    bool writePng(const std::string& path) const;

    cairo_surface_t* surface;
    cairo_t* cr;
};

} // namespace tarn_art
