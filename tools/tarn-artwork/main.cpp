// tarn-artwork: draws the panel's bitmaps into the bundle's resource folder, or the standalone
// program's desktop icon.
// Usage: tarn-artwork FONT_FILE OUTPUT_FOLDER [CONTACT_SHEET_PNG]
//        tarn-artwork FONT_FILE --icon SIZE ICON_PNG

#include "artwork.h"
#include "icon_art.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const bool icon = argc == 5 && std::strcmp(argv[2], "--icon") == 0;
    if (argc < 3 || (!icon && std::strcmp(argv[2], "--icon") == 0))
    {
        std::fprintf(stderr,
                     "usage: %s FONT_FILE OUTPUT_FOLDER [CONTACT_SHEET_PNG]\n"
                     "       %s FONT_FILE --icon SIZE ICON_PNG\n",
                     argv[0], argv[0]);
        return 2;
    }
    if (!tarn_art::loadFont(argv[1]))
    {
        std::fprintf(stderr, "tarn-artwork: cannot load the font %s\n", argv[1]);
        return 1;
    }
    if (icon) return tarn_art::writeIcon(argv[4], std::atoi(argv[3])) ? 0 : 1;
    return tarn_art::writeAll(argv[2], argc > 3 ? argv[3] : "") ? 0 : 1;
}
