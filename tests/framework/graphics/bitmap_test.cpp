// Film strips: the frame rule, frame clamping, resolution variants and the shared cache.
// Every image is generated here at run time.

#include "graphics_fixture.h"

#include <cmath>

namespace gfxtest
{
namespace
{

// Draws one frame of a bitmap into its rectangle.
class FrameControl : public IControl
{
public:
    // Keeps its own IBitmap and passes the frame number unchecked to DrawBitmap, so tests can ask
    // for frames outside the strip.
    FrameControl(const IRECT& bounds, const IBitmap& bitmap, int frame)
        : IControl(bounds), mBitmap(bitmap), mFrame(frame)
    {
    }
    void Draw(IGraphics& g) override { g.DrawBitmap(mBitmap, mRECT, mFrame); }

private:
    IBitmap mBitmap;
    int mFrame;
};

// Red is bits 16..23 of the pixel PixelAt returns. The generated strips encode the frame number
// there.
int RedAt(cairo_surface_t* surface, int x, int y)
{
    return static_cast<int>((PixelAt(surface, x, y) >> 16) & 0xFF);
}

// The variant number (green) and frame number (red) at the middle of frame `frame` of a
// loaded strip.
void FrameIdentity(const IBitmap& bitmap, int frame, int& red, int& variant)
{
    cairo_surface_t* surface = bitmap.GetAPIBitmap()->GetSurface();
    const int scale = bitmap.GetScale();
    // Frames are stacked vertically and numbered from 1. The middle of frame f is at row (f − 1) ·
    // FH + FH / 2 in units, times the scale for pixels. For example, FH 4, scale 2 and frame 33
    // give (32 · 4 + 2) · 2 = 260.
    const int y = ((frame - 1) * bitmap.FH() + bitmap.FH() / 2) * scale;
    const uint32_t pixel = PixelAt(surface, bitmap.FW() * scale / 2, y);
    red = static_cast<int>((pixel >> 16) & 0xFF);
    variant = static_cast<int>((pixel >> 8) & 0xFF);
}

TEST(FilmStrip, FrameForValue)
{
    struct Case
    {
        double value;
        int frames;
        int expected;
    };
    // The frame is 1 + round(value × (frames − 1)) with the value clamped to 0..1. So 0.5 on 65
    // gives 1 + 32 = 33, and 0.25 on 5 gives 2. A half rounds up, so 0.5 on 2 gives frame 2. One
    // or zero frames always give 1.
    const Case cases[] = {
        {0.5, 65, 33}, {0.0, 65, 1}, {1.0, 65, 65}, {-0.3, 65, 1}, {1.7, 65, 65},
        {0.49, 2, 1},  {0.5, 2, 2},  {0.25, 5, 2},  {0.7, 1, 1},   {0.7, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IBitmapBase::FrameForValue(c.value, c.frames), c.expected)
            << c.value << " on " << c.frames;
}

struct Bitmaps : GraphicsFixture
{
    // The bitmap cache is shared across the process, as a later test shows, so clearing it on both
    // ends keeps one test's images out of another.
    Bitmaps() { IGraphics::ClearBitmapCache(); }
    ~Bitmaps() override { IGraphics::ClearBitmapCache(); }
    TempDir dir;
};

TEST_F(Bitmaps, DrawBitmapClampsTheFrame)
{
    const std::string file = dir.File("strip.png");
    ASSERT_TRUE(WriteStrip(file, 5, 4, 4, 1));
    const IBitmap strip = g->LoadBitmap(file.c_str(), 5);
    ASSERT_TRUE(strip.IsValid());
    EXPECT_EQ(strip.FW(), 4);
    EXPECT_EQ(strip.FH(), 4);

    // Frames below 1 show frame 1 and frames above 5 show frame 5.
    const int frames[] = {-3, 0, 1, 3, 5, 6, 99};
    const int shown[] = {1, 1, 1, 3, 5, 5, 5};
    for (int i = 0; i < 7; ++i)
        Attach(new FrameControl(IRECT::MakeXYWH(10.f * i, 0, 8, 8), strip, frames[i]));
    platform->DrawAll();
    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ(RedAt(platform->GetSurface(), 10 * i + 2, 2), shown[i]) << "frame " << frames[i];
        // One frame only: nothing below it.
        EXPECT_EQ(PixelAt(platform->GetSurface(), 10 * i + 2, 6), 0u);
    }
}

TEST_F(Bitmaps, BitmapControlsDrawTheFrameOfTheirValueCentred)
{
    const std::string file = dir.File("knob.png");
    ASSERT_TRUE(WriteStrip(file, 65, 6, 6, 1));
    const IBitmap strip = g->LoadBitmap(file.c_str(), 65);
    auto* control = Attach(new IBitmapControl(IRECT(0, 0, 20, 20), strip, 3));
    // The knob control takes the size of one frame, so it covers 30..36 by 0..6.
    auto* knob = Attach(new IBKnobControl(30, 0, strip, 3));
    auto* sw = Attach(new IBSwitchControl(50, 0, strip));
    EXPECT_EQ(knob->GetRECT(), IRECT(30, 0, 36, 6));
    control->SetValue(0.5);
    knob->SetValue(1.0);
    platform->DrawAll();
    // Value 0.5 shows frame 33 and the knob at 1.0 shows frame 65. The untouched switch shows
    // frame 1.
    EXPECT_EQ(RedAt(platform->GetSurface(), 10, 10), 33);
    EXPECT_EQ(PixelAt(platform->GetSurface(), 5, 5), 0u); // centred: 7..13 only
    EXPECT_EQ(RedAt(platform->GetSurface(), 33, 3), 65);
    EXPECT_EQ(RedAt(platform->GetSurface(), 53, 3), 1);

    // A click moves the switch one frame on, by 1 / (65 − 1) = 1/64. From 1.0 it wraps back to 0.
    sw->OnMouseDown(0, 0, IMouseMod(true));
    EXPECT_DOUBLE_EQ(sw->GetValue(), 1.0 / 64);
    sw->SetValue(1.0);
    sw->OnMouseDown(0, 0, IMouseMod(true));
    EXPECT_DOUBLE_EQ(sw->GetValue(), 0.0);
}

struct Variants : Bitmaps
{
    Variants() : Bitmaps()
    {
        g->SetResourceFolder(dir.Path().c_str());
        // Screen scale 2 makes loads prefer the @2x file. The resource folder lets plain file
        // names resolve inside the temporary directory.
        g->SetScreenScale(2.f);
    }
    // knob@Sx.png: 65 frames of 4 x 4 units at scale S, green = S.
    void Write(int scale)
    {
        char name[32];
        std::snprintf(name, sizeof(name), scale == 1 ? "knob.png" : "knob@%dx.png", scale);
        ASSERT_TRUE(WriteStrip(dir.File(name), 65, 4 * scale, 4 * scale, scale));
    }
    void ExpectVariant(const IBitmap& bitmap, int variant)
    {
        ASSERT_TRUE(bitmap.IsValid());
        EXPECT_EQ(bitmap.GetScale(), 2);
        // Whatever file was loaded, the result is rescaled to scale 2. Each 4 × 4 unit frame is 8
        // × 8 pixels, and 65 frames stack to 520 rows.
        EXPECT_EQ(bitmap.GetAPIBitmap()->GetWidth(), 8);
        EXPECT_EQ(bitmap.GetAPIBitmap()->GetHeight(), 65 * 8);
        EXPECT_EQ(bitmap.FW(), 4);
        EXPECT_EQ(bitmap.FH(), 4);
        for (int frame : {1, 33, 65})
        {
            int red, green;
            FrameIdentity(bitmap, frame, red, green);
            EXPECT_EQ(red, frame);
            EXPECT_EQ(green, variant);
        }
    }
};

TEST_F(Variants, ScreenScaleTwoPrefersTheTwoTimesImage)
{
    Write(1);
    Write(2);
    Write(3);
    ExpectVariant(g->LoadBitmap("knob.png", 65), 2);
}

TEST_F(Variants, ThenTheThreeTimesImageScaledDown)
{
    Write(1);
    Write(3);
    // With no @2x file, the @3x image is scaled down before the plain one is scaled up.
    ExpectVariant(g->LoadBitmap("knob.png", 65), 3);
}

TEST_F(Variants, ThenThePlainImageScaledUp)
{
    Write(1);
    ExpectVariant(g->LoadBitmap("knob.png", 65), 1);
}

TEST_F(Variants, TargetOneTriesThreeBeforeTwo)
{
    Write(2);
    Write(3);
    // For target scale 1 the @3x file is preferred to the @2x one, and the result is scaled to 1.
    const IBitmap bitmap = g->LoadBitmap("knob.png", 65, false, 1);
    ASSERT_TRUE(bitmap.IsValid());
    EXPECT_EQ(bitmap.GetScale(), 1);
    int red, green;
    FrameIdentity(bitmap, 40, red, green);
    EXPECT_EQ(red, 40);
    EXPECT_EQ(green, 3);
}

TEST_F(Variants, CacheIsSharedAndServesOtherScalesWhenTheFileIsGone)
{
    Write(1);
    const IBitmap first = g->LoadBitmap("knob.png", 65, false, 1);
    const IBitmap again = g->LoadBitmap("knob.png", 65, false, 1);
    // Equal API bitmap pointers show that the second load was served from the cache.
    EXPECT_EQ(first.GetAPIBitmap(), again.GetAPIBitmap());

    // Another context of the process gets the same image.
    RecordingDelegate otherDlg(12);
    // A separate IGraphics with its own delegate and platform still gets the same cached image.
    IGraphics other(otherDlg, 100, 100, 60, 1.f, std::make_unique<ScriptedPlatform>());
    EXPECT_EQ(other.LoadBitmap("knob.png", 65, false, 1).GetAPIBitmap(), first.GetAPIBitmap());

    std::remove((dir.Path() + "/knob.png").c_str());
    // With the file gone, the scale-2 load can only come from the cached scale-1 image, rescaled.
    ExpectVariant(g->LoadBitmap("knob.png", 65), 1); // rescaled from the cached scale 1

    // GetScaledBitmap reloads for the screen scale with the same frame layout.
    const IBitmap scaled = g->GetScaledBitmap(first);
    EXPECT_EQ(scaled.GetScale(), 2);
    EXPECT_EQ(scaled.N(), 65);
}

TEST_F(Variants, MissingOrUndecodableFilesGiveAnEmptyBitmap)
{
    FILE* text = std::fopen(dir.File("notes.txt").c_str(), "w");
    ASSERT_NE(text, nullptr);
    std::fputs("not an image", text);
    std::fclose(text);
    // A file that is not an image and a file that does not exist both give an invalid bitmap.
    EXPECT_FALSE(g->LoadBitmap("notes.txt", 1).IsValid());
    EXPECT_FALSE(g->LoadBitmap("nothing.png", 1).IsValid());
    const IBitmap empty;
    EXPECT_EQ(empty.W(), 0);
}

TEST_F(Variants, BitmapControlsReloadOnRescaleOnly)
{
    Write(1);
    Write(2);
    g->SetScreenScale(1.f);
    auto* knob = Attach(new IBKnobControl(0, 0, g->LoadBitmap("knob.png", 65), 3));
    EXPECT_EQ(knob->GetBitmap().GetScale(), 1);
    // A resize with a new draw scale keeps the loaded bitmap. Only the screen scale change below
    // makes the control reload at scale 2, while its bounds stay 4 × 4 units.
    g->Resize(300, 200, 1.5f);
    EXPECT_EQ(knob->GetBitmap().GetScale(), 1);
    g->SetScreenScale(2.f);
    EXPECT_EQ(knob->GetBitmap().GetScale(), 2);
    EXPECT_EQ(knob->GetRECT(), IRECT(0, 0, 4, 4));
}

} // namespace
} // namespace gfxtest
