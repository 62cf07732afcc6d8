// tarn-artwork: draws the panel's bitmaps into the bundle's resource folder.
// Usage: tarn-artwork FONT_FILE OUTPUT_FOLDER [CONTACT_SHEET_PNG]

#include "artwork.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf(stderr, "usage: %s FONT_FILE OUTPUT_FOLDER [CONTACT_SHEET_PNG]\n", argv[0]);
        return 2;
    }
    if (!tarn_art::loadFont(argv[1]))
    {
        std::fprintf(stderr, "tarn-artwork: cannot load the font %s\n", argv[1]);
        return 1;
    }
    return tarn_art::writeAll(argv[2], argc > 3 ? argv[3] : "") ? 0 : 1;
}
