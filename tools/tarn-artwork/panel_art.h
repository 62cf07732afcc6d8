#pragma once

// The two backgrounds: the edit-mode panel and the play-mode strip, with section panels,
// legends and knob scales placed around the controls of the panel table.

#include "artwork.h"

#include <cairo.h>

#include <vector>

namespace tarn_art
{

// A control of the panel table where it sits in one mode, with its bitmap.
struct PlacedControl
{
    const BitmapSpec* bitmap;
    int paramOrId;
    Box rect;
};

// The controls with a bitmap that are visible in the mode (backgrounds excluded), at their
// positions in that mode.
std::vector<PlacedControl> visibleControls(bool playMode);

void drawBackground(cairo_t* cr, bool playMode);

} // namespace tarn_art
