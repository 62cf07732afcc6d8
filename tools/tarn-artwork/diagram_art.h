#pragma once

#include <cairo.h>

namespace tarn_art
{

// The filter diagram: frame 0 the parallel arrangement (VCF and pre-filters side by side, both
// fed by the voices), frame 1 the serial one (the VCF feeds the pre-filters).
void drawDiagram(cairo_t* cr, int frame, int frames, double w, double h);

} // namespace tarn_art
