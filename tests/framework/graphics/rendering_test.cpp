// Drawing: an offscreen image of a small layout against the same picture drawn directly with
// cairo, text alignment, and which controls a frame redraws.

#include "graphics_fixture.h"

#include <cmath>
#include <functional>
#include <sys/stat.h>

namespace gfxtest
{
namespace
{

// Runs a given draw callback with the control's own rectangle, so a test can place a single
// drawing call anywhere in a layout.
class LambdaControl : public IControl
{
public:
    LambdaControl(const IRECT& bounds, std::function<void(IGraphics&, const IRECT&)> draw)
        : IControl(bounds), mDraw(std::move(draw))
    {
    }
    void Draw(IGraphics& g) override { mDraw(g, mRECT); }

private:
    std::function<void(IGraphics&, const IRECT&)> mDraw;
};

void SetColor(cairo_t* cr, const IColor& c, double weight = 1.0)
{
    // Alpha is scaled by weight, which reproduces the 0.25 blend of a disabled control.
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, c.A / 255.0 * weight);
}

struct Difference
{
    int maxDelta = 0;
    int pixelsOver = 0; // pixels differing by more than the tolerance
};

// Walks a's width and height, so b must be at least that large. For each pixel it keeps the
// largest difference among the four 8-bit channels.
Difference Compare(cairo_surface_t* a, cairo_surface_t* b, int tolerance)
{
    Difference d;
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const uint32_t pa = PixelAt(a, x, y);
            const uint32_t pb = PixelAt(b, x, y);
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(static_cast<int>((pa >> shift) & 0xFF) -
                                                 static_cast<int>((pb >> shift) & 0xFF)));
            d.maxDelta = std::max(d.maxDelta, worst);
            if (worst > tolerance) ++d.pixelsOver;
        }
    }
    return d;
}

const IColor kBackground(255, 30, 40, 50);
const IColor kRound(200, 250, 200, 0);
const IColor kTriangle(255, 0, 128, 255);

struct Offscreen : GraphicsFixture
{
    // Draw scale 1.5 on a screen scale of 2: three device pixels per layout unit.
    Offscreen() : GraphicsFixture(2.f)
    {
        // ClearBitmapCache is static, so the cache outlives a single context. Clearing it before
        // and after keeps one test's bitmaps from being found by another.
        IGraphics::ClearBitmapCache();
        // The constraints are widened so 60 x 40 is kept rather than clamped. At 3 pixels per unit
        // that gives a 180 x 120 image.
        dlg.SetSizeConstraints(10, 1000, 10, 1000);
        g->Resize(60, 40, 1.5f);
    }
    ~Offscreen() override { IGraphics::ClearBitmapCache(); }
    TempDir dir;
};

TEST_F(Offscreen, ImageMatchesTheSamePictureDrawnDirectly)
{
    // A three-frame strip of 8 x 8 units made for scale 2.
    ASSERT_TRUE(WriteStrip(dir.File("strip@2x.png"), 3, 16, 16, 2));
    // Each 16-pixel frame is 8 units at scale 2, in variant 2.
    g->SetResourceFolder(dir.Path().c_str());

    Attach(new LambdaControl(g->GetBounds(),
                             [](IGraphics& gr, const IRECT& r) { gr.FillRect(kBackground, r); }));
    // With screen scale 2 the @2x file is used, giving an 8 x 8 unit frame at (4, 4).
    auto* strip = Attach(new IBitmapControl(4, 4, g->LoadBitmap("strip.png", 3)));
    // Value 1 shows the last frame, frame 3, whose colour is (3, 2, 200).
    strip->SetValue(1.0);
    Attach(new LambdaControl(IRECT(16, 4, 36, 20), [](IGraphics& gr, const IRECT& r)
                             { gr.FillRoundRect(kRound, r, 4.f); }));
    Attach(new LambdaControl(IRECT(40, 4, 56, 20), [](IGraphics& gr, const IRECT&)
                             { gr.FillTriangle(kTriangle, 40, 20, 56, 4, 56, 20); }));
    // The disabled control is drawn at blend 0.25, which the picture below repeats with weight
    // 0.25.
    Attach(new LambdaControl(IRECT(4, 24, 28, 36),
                             [](IGraphics& gr, const IRECT& r) { gr.FillRect(COLOR_WHITE, r); }))
        ->SetDisabled(true);
    // Hidden: never drawn.
    Attach(new LambdaControl(IRECT(30, 24, 56, 36),
                             [](IGraphics& gr, const IRECT& r) { gr.FillRect(COLOR_RED, r); }))
        ->Hide(true);

    const std::string png = dir.File("layout.png");
    ASSERT_TRUE(platform->WriteToPNG(png.c_str()));
    cairo_surface_t* written = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(written), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_width(written), 180);
    ASSERT_EQ(cairo_image_surface_get_height(written), 120);

    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 180, 120);
    cairo_t* cr = cairo_create(expected);
    // Drawing in layout units at scale 3 makes the expected image match the device pixels of the
    // written one.
    cairo_scale(cr, 3, 3);
    SetColor(cr, kBackground);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 3 / 255.0, 2 / 255.0, 200 / 255.0); // frame 3 of variant 2
    cairo_rectangle(cr, 4, 4, 8, 8);
    cairo_fill(cr);
    SetColor(cr, kRound);
    // The rounded rectangle (16, 4)-(36, 20) with radius 4 is built from four arcs, clockwise from
    // the top right, each centred 4 units in from its corner.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 32, 8, 4, -M_PI / 2, 0);
    cairo_arc(cr, 32, 16, 4, 0, M_PI / 2);
    cairo_arc(cr, 20, 16, 4, M_PI / 2, M_PI);
    cairo_arc(cr, 20, 8, 4, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    cairo_fill(cr);
    SetColor(cr, kTriangle);
    cairo_move_to(cr, 40, 20);
    cairo_line_to(cr, 56, 4);
    cairo_line_to(cr, 56, 20);
    cairo_close_path(cr);
    cairo_fill(cr);
    SetColor(cr, COLOR_WHITE, 0.25);
    cairo_rectangle(cr, 4, 24, 24, 12);
    cairo_fill(cr);
    cairo_destroy(cr);

    const Difference d = Compare(written, expected, 2);
    // At most 108 pixels, 0.5 %, may differ by more than 2 in a channel, which leaves room for
    // antialiased edges. No channel may differ by more than 64.
    EXPECT_LE(d.pixelsOver, 180 * 120 / 200) << "max channel difference " << d.maxDelta;
    EXPECT_LE(d.maxDelta, 64);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(written);
}

// The columns and rows that hold ink in an image of a dark text on transparency.
void InkBounds(cairo_surface_t* surface, int& left, int& right, int& top, int& bottom)
{
    // The bounds start inverted. With no ink, right stays at -1, below left, which the text-entry
    // check relies on.
    left = top = 1 << 20;
    right = bottom = -1;
    for (int y = 0; y < cairo_image_surface_get_height(surface); ++y)
    {
        for (int x = 0; x < cairo_image_surface_get_width(surface); ++x)
        {
            // Alpha, the top byte, above 64 counts as ink.
            if ((PixelAt(surface, x, y) >> 24) > 64)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
}

TEST(Text, AlignmentPlacesTheInk)
{
    const char* font = "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf";
    struct stat info;
    // The test is skipped when the font file is absent.
    if (stat(font, &info) != 0) GTEST_SKIP() << "Roboto is not installed";

    RecordingDelegate dlg(12);
    auto owned = std::make_unique<ScriptedPlatform>();
    ScriptedPlatform* platform = owned.get();
    // A 200 x 40 context is built directly on the stack, without the delegate's factory.
    IGraphics g(dlg, 200, 40, 60, 1.f, std::move(owned));
    g.OpenWindow(nullptr, nullptr);
    ASSERT_TRUE(g.LoadFont("Roboto-Regular.ttf", font));
    // A missing file makes LoadFont return false.
    EXPECT_FALSE(g.LoadFont("Missing.ttf", "/nonexistent/Missing.ttf"));
    auto* label = new ITextControl(IRECT(0, 0, 200, 40), "HIH",
                                   IText(24.f, COLOR_BLACK, "Roboto-Regular.ttf", kAlignNear));
    g.AttachControl(label);

    struct Case
    {
        EAlign align;
        EVAlign valign;
    };
    for (const Case& c : {Case{kAlignNear, kVAlignTop}, Case{kAlignCenter, kVAlignMiddle},
                          Case{kAlignFar, kVAlignBottom}})
    {
        SCOPED_TRACE(static_cast<int>(c.align));
        IText style = label->GetText();
        style.mAlign = c.align;
        style.mVAlign = c.valign;
        label->SetText(style);
        platform->DrawAll();
        int left, right, top, bottom;
        InkBounds(platform->GetSurface(), left, right, top, bottom);
        ASSERT_GE(right, left);
        const int width = right - left;
        // "HIH" at size 24 must span between 30 and 60 pixels.
        EXPECT_GT(width, 30);
        EXPECT_LT(width, 60);
        // Horizontally, near keeps the ink within 4 px of the left, far reaches 195 of 200, and
        // centre puts the midpoint within 3 of 100. Vertically, top is within 8, bottom reaches 30
        // of 40, and middle is within 4 of 20.
        if (c.align == kAlignNear)
            EXPECT_LE(left, 4);
        else if (c.align == kAlignFar)
            EXPECT_GE(right, 195);
        else
            EXPECT_NEAR(0.5 * (left + right), 100, 3);
        if (c.valign == kVAlignTop)
            EXPECT_LE(top, 8);
        else if (c.valign == kVAlignBottom)
            EXPECT_GE(bottom, 30);
        else
            EXPECT_NEAR(0.5 * (top + bottom), 20, 4);
    }

    // While the text is being edited the field shows it, not the control.
    g.CreateTextEntry(*label, label->GetText(), label->GetRECT(), "HIH", 0);
    // With the entry field open the label draws no ink, so right ends below left.
    platform->DrawAll();
    int left, right, top, bottom;
    InkBounds(platform->GetSurface(), left, right, top, bottom);
    EXPECT_LT(right, left);
}

struct Redraw : GraphicsFixture
{
    Redraw()
    {
        // The first control attached is drawn on every frame, even when hidden.
        first = Attach(new ProbeControl(IRECT(300, 200, 400, 300)));
        knob = Attach(new ProbeControl(IRECT(10, 10, 50, 50), 3));
        // touching starts 0.5 units to the right of the knob's right edge at 50.
        touching = Attach(new ProbeControl(IRECT(50.5f, 10, 90, 50)));
        overlapping = Attach(new ProbeControl(IRECT(40, 40, 70, 70)));
        hidden = Attach(new ProbeControl(IRECT(20, 20, 30, 30)));
        // far overlaps overlapping at 52..70 x 60..70 but not the knob. It shows that the redraw
        // area comes from the dirty control, not from the controls that area then redraws.
        far = Attach(new ProbeControl(IRECT(52, 60, 90, 90)));
        hidden->Hide(true);
        platform->DrawFrame(); // the first frame draws everything
        for (ProbeControl* c : {first, knob, touching, overlapping, hidden, far})
            c->draws = 0;
    }
    std::vector<int> Draws() const
    {
        return {first->draws,       knob->draws,   touching->draws,
                overlapping->draws, hidden->draws, far->draws};
    }
    ProbeControl *first, *knob, *touching, *overlapping, *hidden, *far;
};

TEST_F(Redraw, OnlyControlsMeetingTheDirtyAreaRedraw)
{
    EXPECT_FALSE(platform->DrawFrame()); // nothing changed, nothing drawn
    EXPECT_EQ(Draws(), (std::vector<int>{0, 0, 0, 0, 0, 0}));

    // Parameter 3 is the knob's, so the new value marks it dirty.
    dlg.SendParameterValueFromDelegate(3, 0.9, true);
    EXPECT_TRUE(platform->DrawFrame());
    // first: always; knob: dirty; touching: within 0.75 units; overlapping: meets it;
    // hidden: skipped; far: 2 units away from the grown rectangle.
    EXPECT_EQ(Draws(), (std::vector<int>{1, 1, 1, 1, 0, 0}));
    // Drawing clears the dirty flag, so the next frame draws nothing.
    EXPECT_FALSE(knob->IsDirty());
    EXPECT_FALSE(platform->DrawFrame());
}

TEST_F(Redraw, HidingAControlRepaintsWhatLayBelowIt)
{
    // Hiding it repaints its area: knob, touching and far meet that area. Overlapping itself and
    // hidden are skipped.
    overlapping->Hide(true);
    platform->DrawFrame();
    EXPECT_EQ(Draws(), (std::vector<int>{1, 1, 1, 0, 0, 1}));

    // The first control draws even when hidden.
    first->Hide(true);
    // The first control draws again even though it is hidden.
    platform->DrawFrame();
    EXPECT_EQ(first->draws, 2);
}

} // namespace
} // namespace gfxtest
