#include "icon_art.h"

#include "canvas.h"
#include "control_art.h"

namespace tarn_art
{

namespace
{

// The icon is drawn on a 256-unit square and scaled to its size.
constexpr double kUnits = 256.0;

void drawIcon(cairo_t* cr)
{
    roundedRect(cr, 8, 8, kUnits - 16, kUnits - 16, 40);
    setColour(cr, palette::kPanel);
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 6);
    setColour(cr, palette::kOrange);
    cairo_stroke(cr);

    // A knob of the panel, turned up, in the upper part of the tile.
    const FrameDrawer knob = controlDrawer("knob_big.png");
    constexpr double kKnob = 150.0;
    cairo_save(cr);
    cairo_translate(cr, (kUnits - kKnob) / 2, 22);
    cairo_scale(cr, kKnob / 112.0, kKnob / 112.0);
    if (knob) knob(cr, 48, 65, 112, 112);
    cairo_restore(cr);

    drawText(cr, "TARN", 52, kUnits / 2, 226, Align::Centre, palette::kCream, 4);
}

} // namespace

bool writeIcon(const std::string& path, int size)
{
    if (size < 16) return false;
    Canvas canvas(size, size, 1);
    cairo_scale(canvas.cr, size / kUnits, size / kUnits);
    drawIcon(canvas.cr);
    return canvas.writePng(path);
}

} // namespace tarn_art
