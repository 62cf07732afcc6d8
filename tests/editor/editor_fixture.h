#pragma once

// The instrument's editor opened as a host opens it, on the scripted platform, with
// placeholder film strips of the panel's frame sizes.

#include "editor/controls.h"
#include "editor/layout.h"
#include "editor/menus.h"
#include "editor/panel.h"
#include "editor/panel_layout.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/ScriptedPlatform.h"
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace edtest
{

using namespace iplug;
using namespace iplug::igraphics;
using namespace tarn_editor;
using namespace tarn_panel;

struct Art
{
    const char* name;
    int frames, w, h; // one frame, pixels at scale 1
};

// Frame sizes of the artwork; the tests lean on them only where a size is the point.
constexpr Art kArt[] = {
    {"back.png", 1, 2200, 1024},  {"back2.png", 1, 2200, 400},    {"button.png", 2, 52, 48},
    {"knob.png", 65, 96, 96},     {"knob_big.png", 65, 112, 112}, {"knob_small.png", 65, 80, 80},
    {"switch.png", 2, 48, 64},    {"switch5.png", 5, 128, 112},   {"flip.png", 2, 56, 48},
    {"prev.png", 2, 44, 42},      {"next.png", 2, 44, 42},        {"edit.png", 2, 96, 42},
    {"learn.png", 2, 96, 42},     {"unlearn.png", 2, 96, 42},     {"vibe.png", 2, 28, 28},
    {"diagram.png", 2, 300, 150},
};

inline const Art& artOf(const char* name)
{
    for (const Art& art : kArt)
    {
        if (std::string(art.name) == name) return art;
    }
    ADD_FAILURE() << "no placeholder for " << name;
    return kArt[0];
}

// A folder of placeholder strips for this test process, removed when it ends. Each frame is a
// flat colour: red = frame, green = the file's position in kArt.
class PlaceholderArt
{
public:
    static const std::string& folder()
    {
        static PlaceholderArt art;
        return art.mFolder;
    }

private:
    PlaceholderArt()
    {
        char pattern[] = "/tmp/tarn-editor-art-XXXXXX";
        const char* made = mkdtemp(pattern);
        mFolder = made ? made : "/tmp";
        int variant = 0;
        for (const Art& art : kArt)
            writeStrip(mFolder + "/" + art.name, art, ++variant);
        // The panel's font, from the system's Roboto package (a build dependency); without it
        // text falls back to the renderer's own font.
        std::error_code ignored;
        std::filesystem::copy_file(
            "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
            mFolder + "/Roboto-Regular.ttf", ignored);
        IGraphics::ClearBitmapCache();
    }
    ~PlaceholderArt() { std::filesystem::remove_all(mFolder); }

    static void writeStrip(const std::string& path, const Art& art, int variant)
    {
        cairo_surface_t* surface =
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, art.w, art.h * art.frames);
        cairo_t* cr = cairo_create(surface);
        for (int f = 0; f < art.frames; ++f)
        {
            cairo_set_source_rgb(cr, (f + 1) / 255.0, variant / 255.0, 0.8);
            cairo_rectangle(cr, 0, f * art.h, art.w, art.h);
            cairo_fill(cr);
        }
        cairo_destroy(cr);
        cairo_surface_write_to_png(surface, path.c_str());
        cairo_surface_destroy(surface);
    }

    std::string mFolder;
};

// The pixel at (x, y) of an ARGB32 image surface as 0xAARRGGBB.
inline uint32_t PixelAtSurface(cairo_surface_t* surface, int x, int y)
{
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

// A scripted platform that also keeps the item texts of every menu shown, since some menus
// live only while they are open.
class MenuTextPlatform : public ScriptedPlatform
{
public:
    IPopupMenu* ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds) override
    {
        std::vector<std::string> texts;
        for (int i = 0; i < menu.NItems(); ++i)
            texts.push_back(menu.GetItem(i)->GetIsSeparator() ? "-" : menu.GetItem(i)->GetText());
        menuTexts.push_back(texts);
        return ScriptedPlatform::ShowPopupMenu(menu, bounds);
    }

    std::vector<std::vector<std::string>> menuTexts;
};

// An instrument on the "Init" program with the editor installed as the module installs it,
// its resources taken from the placeholder folder. Nothing is open until open().
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture()
    {
        SetPlatformFactory(
            [this]
            {
                auto owned = std::make_unique<MenuTextPlatform>();
                platform = owned.get();
                return std::unique_ptr<IGraphicsPlatform>(std::move(owned));
            });
        // Settings of this test alone: the size menu writes the INI file.
        InstanceInfo info = testInstanceInfo();
        info.settingsFolder += "/" + testName();
        mSettingsFolder = info.settingsFolder;
        std::filesystem::remove_all(mSettingsFolder);
        renderer = std::make_unique<OfflineRenderer>(info);
        plug().initProgram();
        installEditor(plug());
        auto make = plug().mMakeGraphicsFunc;
        plug().mMakeGraphicsFunc = [make]
        {
            IGraphics* g = make();
            g->SetResourceFolder(PlaceholderArt::folder().c_str());
            return g;
        };
    }

    ~EditorFixture() override
    {
        plug().CloseWindow();
        renderer.reset();
        SetPlatformFactory(nullptr);
        std::filesystem::remove_all(mSettingsFolder);
    }

    static std::string testName()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return test ? std::string(test->test_suite_name()) + "." + test->name() : "none";
    }

    TARN& plug() { return renderer->plug(); }

    void open(bool editMode)
    {
        plug().setEditMode(editMode);
        ASSERT_NE(plug().OpenWindow(nullptr), nullptr);
        g = plug().GetUI();
        panel = dynamic_cast<EditorPanel*>(plug().editorView());
        ASSERT_NE(panel, nullptr);
    }

    void close()
    {
        plug().CloseWindow();
        g = nullptr;
        panel = nullptr;
    }

    // The control of a parameter (1..61).
    IControl* param(int index) { return panel->paramControls[static_cast<size_t>(index)]; }

    static float midX(const IControl* c) { return c->GetTargetRECT().MW(); }
    static float midY(const IControl* c) { return c->GetTargetRECT().MH(); }

    void press(const IControl* c, const IMouseMod& mod = IMouseMod(true))
    {
        g->OnMouseDown(midX(c), midY(c), mod);
        g->OnMouseUp(midX(c), midY(c), mod);
    }

    // Moves the mouse onto `c` (nullptr: out of the window).
    void hover(const IControl* c)
    {
        if (c)
            g->OnMouseOver(midX(c), midY(c), IMouseMod());
        else
            g->OnMouseOut();
    }

    void setPlain(int index, double value) { ::setPlain(plug(), index, value); }
    double plain(int index) { return plug().GetParam(index)->Value(); }
    int buttonState() { return static_cast<int>(plain(kButtonState)); }

    std::pair<int, int> window() const { return {g->WindowWidth(), g->WindowHeight()}; }

    std::unique_ptr<OfflineRenderer> renderer;
    MenuTextPlatform* platform = nullptr;
    IGraphics* g = nullptr;
    EditorPanel* panel = nullptr;

private:
    std::string mSettingsFolder;
};

} // namespace edtest
