#pragma once

// The film strips of the controls. Each drawer paints one frame into the box (0, 0) - (w, h)
// of the current cairo matrix; frame is 0-based.

#include <cairo.h>

namespace tarn_art
{

using FrameDrawer = void (*)(cairo_t* cr, int frame, int frames, double w, double h);

// The drawer of a control bitmap, nullptr for the backgrounds.
FrameDrawer controlDrawer(const char* name);

// Knob dial geometry shared with the backgrounds, which print the scale marks around the knob.
struct KnobDial
{
    double capRadius;      // the knob's skirt
    double tickInner;      // scale marks, from here
    double tickOuter;      // to here
};
KnobDial knobDial(double frameSize);

// Pointer angle in cairo radians for a value 0..1: 7:30 to 4:30 on the clock, clockwise.
double knobAngle(double value);

// The five destinations of the modulator selector, bottom (value 0) to top.
constexpr int kSelectorPositions = 5;

} // namespace tarn_art
