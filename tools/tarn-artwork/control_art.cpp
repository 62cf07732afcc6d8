/*
 * Renders the film-strip frames of every panel control bitmap with cairo and maps each bitmap file
 * name to its drawer. Each drawer paints one frame in the box (0, 0) to (w, h) and reads only the
 * frame index: two-state controls treat frame 1 as on or pressed, while the knob turns the index
 * into a 0..1 value and then into a pointer angle. Small private helpers build the shared looks:
 * soft shadows, glows, radial strokes and the dark push-button body that the arrow and word
 * buttons draw over. knobDial and knobAngle are public so the background art can print scale marks
 * that line up with the knob.
 */
#include "control_art.h"

#include "canvas.h"
#include "diagram_art.h"

#include <cmath>
#include <cstring>

namespace tarn_art
{

using namespace palette;

// All three radii scale with the frame so every knob size shares one shape. For a 112-unit frame:
// cap 39.76, ticks from 45.36 to 53.2.
KnobDial knobDial(double frameSize)
{
    // The order must match KnobDial's fields: cap radius, then inner and outer tick radius.
    return {frameSize * 0.355, frameSize * 0.405, frameSize * 0.475};
}

// The pointer sweeps 1.5π (270°) from 0.75π. In cairo's y-down space, value 0 gives 135° (lower
// left), 0.5 gives 270° (straight up) and 1 gives 405°, which is 45° (lower right).
double knobAngle(double value)
{
    // Values outside 0..1 are not clamped, so the angle keeps going past the end stops.
    return 0.75 * M_PI + 1.5 * M_PI * value;
}

namespace
{

// Maps a frame index to 0..1 with the last frame at exactly 1. With 65 frames, frame 48 gives 48 /
// 64 = 0.75. A strip of one frame gives 0 rather than dividing by zero.
double frameValue(int frame, int frames)
{
    return frames > 1 ? static_cast<double>(frame) / (frames - 1) : 0.0;
}

// Draws a black disc that is fully at `alpha` inside 0.6·r and fades to clear at r, so the shadow
// has a soft rim and a solid core.
void softShadow(cairo_t* cr, double cx, double cy, double r, double alpha)
{
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r * 0.6, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// Only adds a segment to the path along `angle`, from radius r0 to r1. The caller sets the width
// and colour and strokes it.
void radialLine(cairo_t* cr, double cx, double cy, double angle, double r0, double r1)
{
    cairo_move_to(cr, cx + std::cos(angle) * r0, cy + std::sin(angle) * r0);
    cairo_line_to(cr, cx + std::cos(angle) * r1, cy + std::sin(angle) * r1);
}

// A glowing disc: lit lamps and LEDs.
void glow(cairo_t* cr, double cx, double cy, double r, const Colour& c)
{
    // The glow starts at 55% opacity in the middle and fades to clear at r. It is painted over a
    // lamp face so the colour bleeds past its edge.
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, 0.55);
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

// A black fluted knob with a machined aluminium cap and a cream pointer line.
void drawKnob(cairo_t* cr, int frame, int frames, double w, double)
{
    // Both centre coordinates come from w, so the knob expects a square frame. The height argument
    // is ignored.
    const double cx = w / 2, cy = w / 2;
    // The skirt radius comes from knobDial so it matches the scale that panel_art.cpp prints
    // around the knob.
    const double R = knobDial(w).capRadius;
    const double angle = knobAngle(frameValue(frame, frames));

    // The shadow is offset down and right and is 18% wider than the skirt, so it shows past the
    // knob's edge.
    softShadow(cr, cx + R * 0.06, cy + R * 0.14, R * 1.18, 0.6);

    // The gradient's inner circle sits up and left of centre, which puts the bright spot on the
    // upper left of the black skirt.
    cairo_pattern_t* skirt = cairo_pattern_create_radial(cx - R * 0.3, cy - R * 0.4, R * 0.1, cx, cy, R);
    cairo_pattern_add_color_stop_rgb(skirt, 0, 0.27, 0.26, 0.25);
    cairo_pattern_add_color_stop_rgb(skirt, 1, 0.07, 0.07, 0.07);
    cairo_set_source(cr, skirt);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);

    // Flutes turn with the knob; the light stays put.
    cairo_set_line_width(cr, R * 0.06);
    // Thirty flutes are spaced 12° apart and all rotated by the pointer angle. Brightness depends
    // on each flute's absolute angle: lit = 1 at a = 1.25π (upper left) and 0 at 0.25π. The
    // highlight stays still while the grooves turn past it.
    for (int i = 0; i < 30; ++i)
    {
        const double a = angle + i * 2 * M_PI / 30;
        const double lit = 0.5 + 0.5 * std::cos(a + 0.75 * M_PI);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.04 + 0.14 * lit);
        radialLine(cr, cx, cy, a, R * 0.8, R * 0.97);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, R * 0.04);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_arc(cr, cx, cy, R, 0, 2 * M_PI);
    cairo_stroke(cr);

    // The aluminium cap covers the inner two thirds of the skirt. The flutes start at 0.8·R, so
    // they stay outside the cap.
    const double capR = R * 0.66;
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx - capR, cy - capR, cx + capR, cy + capR);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.86, 0.84, 0.80);
    cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.62, 0.61, 0.58);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.36, 0.35, 0.33);
    cairo_set_source(cr, cap);
    cairo_arc(cr, cx, cy, capR, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, R * 0.012);
    // The machining rings start at 0.2·capR and step by 0.12·capR while below capR. That gives
    // seven rings, the last at 0.92·capR.
    for (double r = capR * 0.2; r < capR; r += capR * 0.12)
    {
        cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
    }
    cairo_set_line_width(cr, R * 0.035);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_arc(cr, cx, cy, capR, 0, 2 * M_PI);
    cairo_stroke(cr);

    // Round caps are needed only for the pointer. The cap style is set back to butt afterwards
    // because the cairo context is shared with later drawing.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, R * 0.1);
    setColour(cr, kCream);
    // The cream part of the pointer runs on the skirt, from just outside the cap to near the rim.
    radialLine(cr, cx, cy, angle, capR + R * 0.08, R * 0.95);
    cairo_stroke(cr);
    cairo_set_line_width(cr, R * 0.07);
    cairo_set_source_rgba(cr, 0.12, 0.11, 0.10, 0.9);
    // A dark stroke continues the pointer across the cap. Together with the cream part it reads as
    // one line through both surfaces.
    radialLine(cr, cx, cy, angle, capR * 0.35, capR * 0.9);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
}

// A chrome bat-handle toggle on a hex nut; frame 0 points down, frame 1 up.
void drawToggle(cairo_t* cr, int frame, int, double w, double h)
{
    const double cx = w / 2, cy = h / 2;
    const double nut = w * 0.3;
    // The shadow is centred one unit right and three units down and is half as wide again as the
    // nut.
    softShadow(cr, cx + 1, cy + 3, nut * 1.5, 0.6);

    // Clears any leftover path. The first line_to then has no current point and acts as a move_to.
    cairo_new_path(cr);
    for (int i = 0; i < 6; ++i)
    {
        // The six corners sit at 30° + k·60°. That puts corners at 90° and 270°, so the hex has a
        // point at the top and bottom.
        const double a = M_PI / 6 + i * M_PI / 3;
        cairo_line_to(cr, cx + std::cos(a) * nut, cy + std::sin(a) * nut);
    }
    cairo_close_path(cr);
    cairo_pattern_t* steel = cairo_pattern_create_linear(cx - nut, cy - nut, cx + nut, cy + nut);
    cairo_pattern_add_color_stop_rgb(steel, 0, 0.85, 0.85, 0.83);
    cairo_pattern_add_color_stop_rgb(steel, 1, 0.35, 0.35, 0.34);
    cairo_set_source(cr, steel);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    fillCircle(cr, cx, cy, nut * 0.62, rgb(30, 30, 30));

    // y grows downward, so frame 0 (dir = +1) puts the tip below the nut and any other frame puts
    // it above.
    const double dir = frame == 0 ? 1.0 : -1.0;
    const double tipY = cy + dir * h * 0.36;
    const double tipR = w * 0.13;
    // The lever's shadow falls down and right of it.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.35);
    cairo_set_line_width(cr, w * 0.16);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // The shadow is a thick round-capped stroke along the lever's axis, shifted 2 units right and
    // 4 down.
    cairo_move_to(cr, cx + 2, cy + 4);
    cairo_line_to(cr, cx + 2, tipY + 4);
    cairo_stroke(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    cairo_new_path(cr);
    // The lever is a trapezoid 0.14·w wide at the nut that widens to 1.7·tipR at the tip. A round
    // ball is then added at the tip.
    cairo_move_to(cr, cx - w * 0.07, cy);
    cairo_line_to(cr, cx - tipR * 0.85, tipY);
    cairo_line_to(cr, cx + tipR * 0.85, tipY);
    cairo_line_to(cr, cx + w * 0.07, cy);
    cairo_close_path(cr);
    // The gradient varies only in x, so the chrome shading runs across the lever. It looks the
    // same whether the lever points up or down.
    cairo_pattern_t* bat = cairo_pattern_create_linear(cx - tipR, 0, cx + tipR, 0);
    cairo_pattern_add_color_stop_rgb(bat, 0, 0.55, 0.55, 0.54);
    cairo_pattern_add_color_stop_rgb(bat, 0.35, 0.97, 0.97, 0.95);
    cairo_pattern_add_color_stop_rgb(bat, 1, 0.42, 0.42, 0.41);
    cairo_set_source(cr, bat);
    cairo_fill(cr);
    cairo_set_source(cr, bat);
    cairo_arc(cr, cx, tipY, tipR, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(bat);
    // A small white spot up and left of the ball's centre acts as the specular highlight.
    fillCircle(cr, cx - tipR * 0.3, tipY - tipR * 0.3, tipR * 0.35, rgb(255, 255, 255, 0.7));
    cairo_pattern_destroy(steel);
}

// An illuminated rocker: dark amber when off, glowing with its upper half pressed when on.
void drawRocker(cairo_t* cr, int frame, int, double w, double h)
{
    // Any frame other than 1 draws the off state.
    const bool on = frame == 1;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    // The shadow is the same size as the bezel but drawn one unit right and three units down, so
    // it peeks out below and to the right.
    roundedRect(cr, 3, 5, w - 4, h - 6, 7);
    cairo_fill(cr);
    setColour(cr, rgb(18, 17, 16));
    roundedRect(cr, 2, 2, w - 4, h - 5, 7);
    cairo_fill(cr);

    // The rocker face is inset from the bezel: 8 units at each side, 7 at the top and 8 at the
    // bottom.
    const double x = 8, y = 7, rw = w - 16, rh = h - 15;
    const Colour face = on ? kAmberLit : rgb(96, 52, 22);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + rh);
    // Off, the face fades from full brightness at the top to 0.7 at the bottom. On, the top drops
    // to 0.75 and the bottom is full, so the upper half looks pressed in.
    const double upper = on ? 0.75 : 1.0, lower = on ? 1.0 : 0.7;
    cairo_pattern_add_color_stop_rgb(p, 0, face.r * upper, face.g * upper, face.b * upper);
    cairo_pattern_add_color_stop_rgb(p, 0.5, face.r * 0.85, face.g * 0.85, face.b * 0.85);
    cairo_pattern_add_color_stop_rgb(p, 1, face.r * lower, face.g * lower, face.b * lower);
    cairo_set_source(cr, p);
    roundedRect(cr, x, y, rw, rh, 4);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    if (on) glow(cr, w / 2, h / 2, w * 0.45, kAmberLit);
    // The pivot line and the raised half's edge light.
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    // A 1.5-unit dark strip across the middle marks the pivot.
    cairo_rectangle(cr, x, y + rh / 2 - 0.75, rw, 1.5);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 1, 1, 1, on ? 0.45 : 0.25);
    // The light edge goes on whichever half is raised: the bottom edge when on, the top edge when
    // off.
    cairo_rectangle(cr, x + 2, on ? y + rh - 3 : y + 1, rw - 4, 1.5);
    cairo_fill(cr);
}

// A preset key: an ivory cap under a lamp lens that glows orange when the preset is active.
void drawPresetKey(cairo_t* cr, int frame, int, double w, double h)
{
    const bool lit = frame == 1;
    // The lit key is drawn 2 units lower, as if pressed. Every part of the key is placed from y,
    // so the whole cap moves with it.
    const double press = lit ? 2.0 : 0.0;
    setColour(cr, rgb(14, 13, 12));
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
    cairo_fill(cr);

    // The key cap is 8 units narrower and 10 units shorter than the frame, which leaves room for
    // the 2-unit press and the shadow below.
    const double x = 4, y = 4 + press, kw = w - 8, kh = h - 10;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    roundedRect(cr, x + 1, y + 3, kw, kh, 5);
    cairo_fill(cr);
    cairo_pattern_t* ivory = cairo_pattern_create_linear(0, y, 0, y + kh);
    cairo_pattern_add_color_stop_rgb(ivory, 0, 0.95, 0.92, 0.84);
    cairo_pattern_add_color_stop_rgb(ivory, 1, 0.76, 0.72, 0.63);
    cairo_set_source(cr, ivory);
    roundedRect(cr, x, y, kw, kh, 5);
    cairo_fill(cr);
    cairo_pattern_destroy(ivory);

    // The lamp lens is a 14-unit strip, 7 units in from the cap's sides and 8 units below its top.
    const double lx = x + 7, ly = y + 8, lw = kw - 14, lh = 14;
    setColour(cr, lit ? rgb(255, 150, 40) : rgb(92, 40, 24));
    roundedRect(cr, lx, ly, lw, lh, 3);
    cairo_fill(cr);
    // This glow is wider than the key (0.6·w radius), so the light spills onto the surround.
    if (lit) glow(cr, w / 2, ly + lh / 2, w * 0.6, rgb(255, 160, 60));
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.6 : 0.25);
    cairo_rectangle(cr, lx + 3, ly + 2, lw - 6, 2);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_set_line_width(cr, 1);
    roundedRect(cr, lx, ly, lw, lh, 3);
    cairo_stroke(cr);
}

// A small dark push button; pressed it lights its symbol.
void drawPushButton(cairo_t* cr, bool pressed, double w, double h)
{
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    roundedRect(cr, 1.5, 2.5, w - 2, h - 2, 6);
    cairo_fill(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    // Pressing reverses the shading: raised is light at the top and dark at the bottom, pressed is
    // darker at the top than at the bottom.
    const double top = pressed ? 0.16 : 0.30, bottom = pressed ? 0.22 : 0.14;
    cairo_pattern_add_color_stop_rgb(p, 0, top, top * 0.95, top * 0.9);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom, bottom * 0.95, bottom * 0.9);
    cairo_set_source(cr, p);
    // The face is two units narrower and shorter than the frame, and its shadow is drawn one unit
    // right and two down. The frame therefore holds both.
    roundedRect(cr, 0.5, 0.5, w - 2, h - 2, 6);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_source_rgba(cr, 1, 1, 1, pressed ? 0.06 : 0.16);
    cairo_set_line_width(cr, 1);
    // A thin light rim inside the face's edge, dimmer when pressed.
    roundedRect(cr, 1, 1, w - 3, h - 3, 5.5);
    cairo_stroke(cr);
}

void drawArrowButton(cairo_t* cr, int frame, double w, double h, bool pointsLeft)
{
    const bool pressed = frame == 1;
    drawPushButton(cr, pressed, w, h);
    // The symbol is centred one unit up and left of the frame's centre, toward the face, which is
    // drawn two units smaller than the frame. The symbol's size scales with the height.
    const double cx = w / 2 - 1, cy = h / 2 - 1, s = h * 0.22;
    const double dir = pointsLeft ? -1.0 : 1.0;
    cairo_new_path(cr);
    // The tip is s from the centre on the pointing side. The base is 0.8·s on the other side and
    // 2·s tall. For a left arrow, dir = −1 puts the tip at cx − s.
    cairo_move_to(cr, cx + dir * s, cy);
    cairo_line_to(cr, cx - dir * s * 0.8, cy - s);
    cairo_line_to(cr, cx - dir * s * 0.8, cy + s);
    cairo_close_path(cr);
    setColour(cr, pressed ? kAmberLit : kCream);
    cairo_fill(cr);
}

void drawPrev(cairo_t* cr, int frame, int, double w, double h)
{
    drawArrowButton(cr, frame, w, h, true);
}

void drawNext(cairo_t* cr, int frame, int, double w, double h)
{
    drawArrowButton(cr, frame, w, h, false);
}

// A labelled mode button with an LED bar under its word.
void drawWordButton(cairo_t* cr, int frame, double w, double h, const char* word)
{
    const bool on = frame == 1;
    drawPushButton(cr, on, w, h);
    // Letter spacing of 1.5 is used only for words of five letters or fewer: EDIT and LEARN get
    // it, UNLEARN does not, which keeps the long word inside the button.
    drawText(cr, word, 20, w / 2 - 1, 25, Align::Centre, on ? kAmberLit : rgb(236, 226, 204, 0.85),
             std::strlen(word) > 5 ? 0.0 : 1.5);
    // The LED bar is 42% of the button's width, centred with the same one-unit left shift as the
    // text, 11 units above the bottom.
    const double lw = w * 0.42, lx = (w - lw) / 2 - 1, ly = h - 11;
    setColour(cr, on ? kAmberLit : rgb(70, 40, 22));
    roundedRect(cr, lx, ly, lw, 3.5, 1.5);
    cairo_fill(cr);
    if (on) glow(cr, w / 2, ly + 2, lw * 0.7, kAmberLit);
}

void drawEdit(cairo_t* cr, int frame, int, double w, double h)
{
    drawWordButton(cr, frame, w, h, "EDIT");
}

void drawLearn(cairo_t* cr, int frame, int, double w, double h)
{
    drawWordButton(cr, frame, w, h, "LEARN");
}

void drawUnlearn(cairo_t* cr, int frame, int, double w, double h)
{
    drawWordButton(cr, frame, w, h, "UNLEARN");
}

// A jewel lamp in a chrome bezel.
void drawLamp(cairo_t* cr, int frame, int, double w, double h)
{
    const bool lit = frame == 1;
    // The bezel fills the frame less one unit. The glass is 72% of that radius, leaving a chrome
    // ring.
    const double cx = w / 2, cy = h / 2, r = w / 2 - 1;
    cairo_pattern_t* bezel = cairo_pattern_create_linear(cx - r, cy - r, cx + r, cy + r);
    cairo_pattern_add_color_stop_rgb(bezel, 0, 0.9, 0.9, 0.88);
    cairo_pattern_add_color_stop_rgb(bezel, 1, 0.3, 0.3, 0.3);
    cairo_set_source(cr, bezel);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);
    const double gr = r * 0.72;
    // The glass gradient's focus is offset up and left so the jewel looks domed.
    cairo_pattern_t* glass = cairo_pattern_create_radial(cx - gr * 0.3, cy - gr * 0.3, 0, cx, cy, gr);
    if (lit)
    {
        cairo_pattern_add_color_stop_rgb(glass, 0, 1.0, 0.92, 0.6);
        cairo_pattern_add_color_stop_rgb(glass, 0.5, 1.0, 0.52, 0.12);
        cairo_pattern_add_color_stop_rgb(glass, 1, 0.75, 0.22, 0.05);
    }
    else
    {
        cairo_pattern_add_color_stop_rgb(glass, 0, 0.45, 0.22, 0.12);
        cairo_pattern_add_color_stop_rgb(glass, 1, 0.16, 0.06, 0.03);
    }
    cairo_set_source(cr, glass);
    cairo_arc(cr, cx, cy, gr, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_pattern_destroy(glass);
    // The reflection is drawn in both states and only its opacity changes, so an unlit lamp still
    // looks like glass.
    fillCircle(cr, cx - gr * 0.35, cy - gr * 0.4, gr * 0.22, rgb(255, 255, 255, lit ? 0.8 : 0.35));
}

// The modulator destination: five lamp-lit names with a slider lever beside the chosen one.
// Value 0 sits at the bottom, so dragging up moves up the list.
void drawSelector(cairo_t* cr, int frame, int frames, double, double h)
{
    // Names are indexed by row, so the strip's frame count must not exceed kSelectorPositions.
    static const char* const kNames[kSelectorPositions] = {"VCF", "Pre 1", "Pre 2", "Organ+Str",
                                                           "Chorus"};
    const double inset = 6; // clear of the section's title band above
    // Each position gets an equal row below the inset. With h = 206 and 5 frames, row = 40 and the
    // row centres fall at y = 186, 146, 106, 66, 26.
    const double row = (h - inset) / frames;
    setColour(cr, rgb(20, 19, 17));
    // The slot runs from 6 units above the top row's centre to 6 units below the bottom row's
    // centre. With the example above it spans y = 20 to 192.
    roundedRect(cr, 4, inset + row / 2 - 6, 12, h - inset - row + 12, 6);
    cairo_fill(cr);
    for (int i = 0; i < frames; ++i)
    {
        // Row 0 is measured up from the bottom edge, so value 0 sits lowest. Every frame draws all
        // the names and dims every one except the chosen row.
        const double cy = h - row * (i + 0.5);
        const bool chosen = i == frame;
        drawText(cr, kNames[i], 20, 24, cy + 7, Align::Left, chosen ? kAmberLit : rgb(236, 226, 204, 0.55));
        fillCircle(cr, 10, cy, 2, rgb(236, 226, 204, 0.3));
    }
    // The lever is drawn after the names and dots, so it covers the chosen row's dot.
    const double cy = h - row * (frame + 0.5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    roundedRect(cr, 1, cy - 5, 20, 12, 3);
    cairo_fill(cr);
    cairo_pattern_t* lever = cairo_pattern_create_linear(0, cy - 6, 0, cy + 6);
    cairo_pattern_add_color_stop_rgb(lever, 0, 0.95, 0.95, 0.93);
    cairo_pattern_add_color_stop_rgb(lever, 1, 0.45, 0.45, 0.44);
    cairo_set_source(cr, lever);
    roundedRect(cr, 0, cy - 6, 20, 12, 3);
    cairo_fill(cr);
    cairo_pattern_destroy(lever);
    setColour(cr, kOrange);
    cairo_rectangle(cr, 2, cy - 1, 16, 2);
    cairo_fill(cr);
}

struct NamedDrawer
{
    const char* name;
    FrameDrawer draw;
};

// Three knob file names share drawKnob, since the knob's size comes only from the frame width. The
// names must match those used in the bitmap specs, because controlDrawer matches them exactly.
constexpr NamedDrawer kDrawers[] = {
    {"button.png", drawPresetKey}, {"knob.png", drawKnob},       {"knob_big.png", drawKnob},
    {"knob_small.png", drawKnob},  {"switch.png", drawToggle},   {"switch5.png", drawSelector},
    {"flip.png", drawRocker},      {"prev.png", drawPrev},       {"next.png", drawNext},
    {"edit.png", drawEdit},        {"learn.png", drawLearn},     {"unlearn.png", drawUnlearn},
    {"vibe.png", drawLamp},        {"diagram.png", drawDiagram},
};

} // namespace

// Searches the table in order and returns the first exact match. Any name not in the table, such
// as a background, gives nullptr, which callers must check before drawing.
FrameDrawer controlDrawer(const char* name)
{
    for (const NamedDrawer& d : kDrawers)
    {
        if (std::strcmp(d.name, name) == 0) return d.draw;
    }
    return nullptr;
}

} // namespace tarn_art
