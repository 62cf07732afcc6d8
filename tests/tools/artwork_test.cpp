// The panel artwork the build puts into the bundle: every bitmap with the frame geometry the
// editor expects at both resolutions, the bundled font, and backgrounds whose legends stay
// clear of the controls drawn over them.

#include "tools/tarn-artwork/artwork.h"
#include "tools/tarn-artwork/control_art.h"
#include "tools/tarn-artwork/panel_art.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace
{

const std::string kResources = std::string(TARN_BINARY_DIR) + "/TARN.vst3/Contents/Resources/";

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

Surface loadPng(const std::string& path)
{
    return Surface(cairo_image_surface_create_from_png(path.c_str()), cairo_surface_destroy);
}

bool loaded(const Surface& s)
{
    return cairo_surface_status(s.get()) == CAIRO_STATUS_SUCCESS;
}

// Premultiplied ARGB of one pixel.
uint32_t pixel(cairo_surface_t* s, int x, int y)
{
    const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// What the editor loads: the names and frame counts are fixed, the panel sizes too.
struct Expected
{
    const char* name;
    int frames;
    int width, height; // 0: the frame size is the artwork's choice
};

constexpr Expected kExpected[] = {
    {"back.png", 1, 2200, 1024}, {"back2.png", 1, 2200, 400}, {"button.png", 2, 0, 0},
    {"knob.png", 65, 0, 0},      {"knob_big.png", 65, 0, 0},  {"knob_small.png", 65, 0, 0},
    {"switch.png", 2, 0, 0},     {"switch5.png", 5, 0, 0},    {"flip.png", 2, 0, 0},
    {"prev.png", 2, 0, 0},       {"next.png", 2, 0, 0},       {"edit.png", 2, 0, 0},
    {"learn.png", 2, 0, 0},      {"unlearn.png", 2, 0, 0},    {"vibe.png", 2, 0, 0},
    {"diagram.png", 2, 0, 0},
};

TEST(Artwork, EveryBitmapIsBundledWithItsFramesAtBothResolutions)
{
    for (const Expected& e : kExpected)
    {
        SCOPED_TRACE(e.name);
        const tarn_art::BitmapSpec* spec = tarn_art::findBitmap(e.name);
        ASSERT_NE(spec, nullptr);
        EXPECT_EQ(spec->frames, e.frames);
        const Surface plain = loadPng(kResources + e.name);
        ASSERT_TRUE(loaded(plain));
        const int w = cairo_image_surface_get_width(plain.get());
        const int h = cairo_image_surface_get_height(plain.get());
        EXPECT_EQ(h % e.frames, 0);
        EXPECT_EQ(w, spec->frameWidth);
        EXPECT_EQ(h / e.frames, spec->frameHeight);
        if (e.width)
        {
            EXPECT_EQ(w, e.width);
            EXPECT_EQ(h, e.height);
        }
        const Surface doubled = loadPng(kResources + tarn_art::variantName(e.name, 2));
        ASSERT_TRUE(loaded(doubled));
        EXPECT_EQ(cairo_image_surface_get_width(doubled.get()), 2 * w);
        EXPECT_EQ(cairo_image_surface_get_height(doubled.get()), 2 * h);
    }
    EXPECT_EQ(tarn_art::variantName("knob_big.png", 2), "knob_big@2x.png");
}

TEST(Artwork, TheFontAndItsLicenceAreBundled)
{
    std::ifstream font(kResources + "Roboto-Regular.ttf", std::ios::binary);
    ASSERT_TRUE(font.good());
    unsigned char magic[4] = {};
    font.read(reinterpret_cast<char*>(magic), 4);
    EXPECT_EQ(std::memcmp(magic, "\x00\x01\x00\x00", 4), 0) << "not a TrueType file";
    std::ifstream licence(kResources + "Roboto-LICENSE.txt");
    std::string text((std::istreambuf_iterator<char>(licence)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Apache"), std::string::npos);
}

// Frame k of a knob strip shows the value k / 64: its pointer lies at that angle, at the
// bottom left at 0 and the bottom right at 1, and nowhere near the other end.
TEST(Artwork, KnobFramesTurnThePointerFromSevenToFiveOClock)
{
    for (const char* name : {"knob.png", "knob_big.png", "knob_small.png"})
    {
        SCOPED_TRACE(name);
        const tarn_art::BitmapSpec* spec = tarn_art::findBitmap(name);
        const Surface strip = loadPng(kResources + name);
        ASSERT_TRUE(loaded(strip));
        const double size = spec->frameWidth;
        const double r = tarn_art::knobDial(size).capRadius * 0.86;
        auto brightness = [&](int frame, double value) {
            const double a = tarn_art::knobAngle(value);
            const int x = static_cast<int>(size / 2 + std::cos(a) * r);
            const int y = static_cast<int>(frame * size + size / 2 + std::sin(a) * r);
            const uint32_t p = pixel(strip.get(), x, y);
            return ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        };
        for (int frame : {0, 16, 32, 48, 64})
        {
            SCOPED_TRACE(frame);
            const double value = frame / 64.0;
            const double opposite = value < 0.5 ? value + 0.5 : value - 0.5;
            EXPECT_GT(brightness(frame, value), 550u);
            EXPECT_LT(brightness(frame, opposite), 300u);
        }
    }
}

// A switch, button or lamp whose two frames look alike would never show its state.
TEST(Artwork, EveryFrameOfAStateBitmapDiffers)
{
    for (const tarn_art::BitmapSpec& spec : tarn_art::kBitmaps)
    {
        if (spec.frames < 2 || spec.frames > 5) continue;
        SCOPED_TRACE(spec.name);
        const Surface strip = loadPng(kResources + spec.name);
        ASSERT_TRUE(loaded(strip));
        const int stride = cairo_image_surface_get_stride(strip.get());
        const unsigned char* data = cairo_image_surface_get_data(strip.get());
        const size_t frameBytes = static_cast<size_t>(stride) * spec.frameHeight;
        for (int f = 1; f < spec.frames; ++f)
        {
            EXPECT_NE(std::memcmp(data + (f - 1) * frameBytes, data + f * frameBytes, frameBytes), 0)
                << "frames " << f << " and " << f + 1 << " are the same";
        }
    }
}

class ArtworkLegends : public ::testing::TestWithParam<bool>
{
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(tarn_art::loadFont(kResources + "Roboto-Regular.ttf")); }
};

// Controls draw over the background, so a legend under a control's frame would be hidden; two
// legends on top of each other, or one off the panel, are unreadable.
TEST_P(ArtworkLegends, AreLegibleOnThePanelAndClearOfControlsAndEachOther)
{
    const bool playMode = GetParam();
    const double height = playMode ? 400 : 1024;
    const tarn_art::Box panel{0, 0, 2200, height};
    const std::vector<tarn_art::Legend> legends = tarn_art::backgroundLegends(playMode);
    const std::vector<tarn_art::PlacedControl> controls = tarn_art::visibleControls(playMode);
    ASSERT_GT(legends.size(), 20u);
    ASSERT_GT(controls.size(), 20u);
    for (size_t i = 0; i < legends.size(); ++i)
    {
        const tarn_art::Legend& l = legends[i];
        SCOPED_TRACE(l.text);
        EXPECT_GE(l.size, tarn_art::kMinLegendSize);
        EXPECT_TRUE(panel.contains(l.ink));
        for (const tarn_art::PlacedControl& c : controls)
        {
            EXPECT_FALSE(l.ink.intersects(c.rect)) << "under " << c.bitmap->name << " at "
                                                   << c.rect.left << ", " << c.rect.top;
        }
        for (size_t j = i + 1; j < legends.size(); ++j)
            EXPECT_FALSE(l.ink.intersects(legends[j].ink)) << "overlaps " << legends[j].text;
    }
}

// Every knob, switch and button of the sections has a legend right below or beside it.
TEST_P(ArtworkLegends, EveryControlOfTheSectionsIsNamed)
{
    const bool playMode = GetParam();
    const std::vector<tarn_art::Legend> legends = tarn_art::backgroundLegends(playMode);
    for (const tarn_art::PlacedControl& c : tarn_art::visibleControls(playMode))
    {
        // The header's buttons carry their words, the diagram names itself.
        if (c.rect.top < 150 || std::strcmp(c.bitmap->name, "diagram.png") == 0) continue;
        SCOPED_TRACE(std::string(c.bitmap->name) + " of " + std::to_string(c.paramOrId));
        const tarn_art::Box near{c.rect.left - 60, c.rect.top, c.rect.right + 60, c.rect.bottom + 50};
        bool named = false;
        for (const tarn_art::Legend& l : legends) named = named || near.contains(l.ink);
        EXPECT_TRUE(named);
    }
}

INSTANTIATE_TEST_SUITE_P(EditAndPlay, ArtworkLegends, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Play" : "Edit"; });

} // namespace
