#pragma once

// The standalone program's desktop icon: a panel tile with one of the panel's knobs and the
// instrument's name, drawn with the same palette, knob and font as the editor's bitmaps.

#include <string>

namespace tarn_art
{

// Writes the icon, `size` × `size` pixels, as a PNG. Needs loadFont first.
bool writeIcon(const std::string& path, int size);

} // namespace tarn_art
