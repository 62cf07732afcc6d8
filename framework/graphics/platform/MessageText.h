#pragma once

// Text of the message boxes, free of X11 headers: tab characters move to the next tab stop
// (the font has no glyph for them). UI thread only.

#include <string>

typedef struct _cairo cairo_t;

namespace iplug
{
namespace igraphics
{

// The font of menus and message boxes at `size` device pixels.
void SelectUIFont(cairo_t* cr, double size);

// Each tab moves to the next multiple of `tabStop` from the start of the text.
double TextWidthWithTabs(cairo_t* cr, const std::string& text, double tabStop);
void ShowTextWithTabs(cairo_t* cr, double x, double y, const std::string& text, double tabStop);

} // namespace igraphics
} // namespace iplug
