#pragma once

// The panel artwork: every bitmap the editor loads, drawn with cairo at 1x and 2x, and the
// legends of the two backgrounds, measured with the bundled font so that tests can check that
// nothing overlaps.

#include <string>
#include <vector>

namespace tarn_art
{

// One film strip: frames stacked vertically, each frameWidth x frameHeight layout units.
struct BitmapSpec
{
    const char* name;
    int frames;
    int frameWidth, frameHeight;
};

constexpr BitmapSpec kBitmaps[] = {
    {"back.png", 1, 2200, 1024},
    {"back2.png", 1, 2200, 400},
    {"button.png", 2, 52, 72},
    {"knob.png", 65, 96, 96},
    {"knob_big.png", 65, 112, 112},
    {"knob_small.png", 65, 80, 80},
    {"switch.png", 2, 48, 64},
    {"switch5.png", 5, 128, 112},
    {"flip.png", 2, 56, 48},
    {"prev.png", 2, 44, 42},
    {"next.png", 2, 44, 42},
    {"edit.png", 2, 96, 42},
    {"learn.png", 2, 96, 42},
    {"unlearn.png", 2, 96, 42},
    {"vibe.png", 2, 28, 28},
    {"diagram.png", 2, 300, 150},
};

constexpr int kResolutionScales[] = {1, 2};

// The smallest legend size: legible at half size in the default 1100 x 512 window.
constexpr double kMinLegendSize = 20.0;

// nullptr when the name is not in the table.
const BitmapSpec* findBitmap(const char* name);

// "knob.png" at scale 2 is "knob@2x.png", the name the toolkit looks for.
std::string variantName(const char* name, int scale);

struct Box
{
    double left, top, right, bottom;
    bool intersects(const Box& other) const;
    bool contains(const Box& other) const;
};

// A text printed on a background, with the ink box it covers (layout units).
struct Legend
{
    std::string text;
    double size;
    Box ink;
};

// The text drawing font: Roboto loaded through FreeType. Returns false when the file cannot be
// read; every function below needs a font that loaded.
bool loadFont(const std::string& fontPath);

// Every legend of the edit-mode ("back.png") or play-mode ("back2.png") background.
std::vector<Legend> backgroundLegends(bool playMode);

// Writes every bitmap of kBitmaps at every scale into outDir, and a contact sheet of all of
// them to contactSheetPath (empty: none). Prints the file that failed and returns false on
// an error.
bool writeAll(const std::string& outDir, const std::string& contactSheetPath);

} // namespace tarn_art
