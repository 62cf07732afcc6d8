/*
 * Provides the shared support for the graphics tests, which open an editor the way a host would.
 * The fixture's delegate builds a 400 x 300 context on a scripted platform when OpenWindow runs
 * its factory, and the factory also stores the platform pointer the tests read, so the factory
 * must be set before OpenWindow is called. User-driven calls to the host pass through the
 * recording delegate, which logs each one and then hands it to the base class. The probe control
 * counts every callback it gets. The cairo helpers write film strips to load and read back single
 * pixels to check.
 */
#pragma once

#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"
#include "framework/graphics/ScriptedPlatform.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace gfxtest
{

using namespace iplug;
using namespace iplug::igraphics;

// An editor delegate that records what the toolkit tells the host.
class RecordingDelegate : public IGEditorDelegate
{
public:
    // One user-driven value on its way to the host: the parameter index and the normalized value.
    struct Sent
    {
        int paramIdx;
        double value;
    };

    explicit RecordingDelegate(int nParams) : IGEditorDelegate(nParams) {}

    // Gestures are kept as "begin N" and "end N" strings, so a test can compare a whole sequence
    // of gestures with one vector.
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override
    {
        events.push_back("begin " + std::to_string(paramIdx));
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override
    {
        events.push_back("end " + std::to_string(paramIdx));
    }
    // Records the value first, then writes it into the parameter, and only then lets the base
    // class pass it on; the tests show that this last step updates the other controls bound to the
    // same index.
    void SendParameterValueFromUI(int paramIdx, double normalized) override
    {
        sent.push_back({paramIdx, normalized});
        GetParam(paramIdx)->SetNormalized(normalized);
        IGEditorDelegate::SendParameterValueFromUI(paramIdx, normalized);
    }
    bool EditorResizeFromUI(int w, int h, bool needsPlatformResize) override
    {
        resizes.push_back({w, h});
        // Logs the window size that was asked for and still returns the base class's answer.
        return IGEditorDelegate::EditorResizeFromUI(w, h, needsPlatformResize);
    }
    bool PopupHostContextMenuForParam(IControl* /*pControl*/, int paramIdx, float x,
                                      float y) override
    {
        hostMenus.push_back({paramIdx, x, y});
        // Returning true reports the menu as handled, and the tests show that the control then
        // never sees the right press.
        return true;
    }

    struct HostMenu
    {
        int paramIdx;
        float x, y;
    };
    std::vector<Sent> sent;
    std::vector<std::string> events;
    std::vector<std::pair<int, int>> resizes;
    std::vector<HostMenu> hostMenus;
};

// A delegate with continuous parameters 0..9 (default 0.5) and stepped ones: 10 an integer
// 0..4 (default 2), 11 an integer 0..1.
inline void InitTestParams(RecordingDelegate& dlg)
{
    // Parameters 0..9 run from 0 to 100 with a default of 50, which is 0.5 normalized; a plain
    // value of 30 maps to 0.3.
    for (int i = 0; i < 10; ++i)
        dlg.GetParam(i)->InitDouble(("p" + std::to_string(i)).c_str(), 50.0, 0.0, 100.0, 0.01);
    // Normalized, parameter 10 has five states 0.25 apart with a default of 0.5, and parameter 11
    // has two states with a default of 0.
    dlg.GetParam(10)->InitInt("stepped", 2, 0, 4);
    dlg.GetParam(11)->InitInt("toggle", 0, 0, 1);
}

// A control that counts what happens to it and draws nothing.
class ProbeControl : public IControl
{
public:
    explicit ProbeControl(const IRECT& bounds, int paramIdx = kNoParameter)
        : IControl(bounds, paramIdx)
    {
    }
    void Draw(IGraphics&) override { ++draws; }
    // Counts the press without calling the base press handling, and keeps the modifiers so a test
    // can check which button was used.
    void OnMouseDown(float, float, const IMouseMod& mod) override
    {
        ++downs;
        lastMod = mod;
    }
    void OnMouseUp(float, float, const IMouseMod&) override { ++ups; }
    // Calls the base after counting, so GetMouseIsOver stays accurate.
    void OnMouseOver(float x, float y, const IMouseMod& mod) override
    {
        ++overs;
        IControl::OnMouseOver(x, y, mod);
    }
    void OnMouseOut() override
    {
        // Calls the base after counting, so the mouse-over flag is cleared.
        ++outs;
        IControl::OnMouseOut();
    }
    void OnRescale() override { ++rescales; }
    void OnResize() override { ++resizes; }
    void OnPopupMenuSelection(IPopupMenu* pMenu, int valIdx) override
    {
        // A null menu is recorded with chosen set to -1.
        selections.push_back({pMenu, pMenu ? pMenu->GetChosenItemIdx() : -1, valIdx});
    }
    void OnTextEntryCompletion(const char* str, int valIdx) override
    {
        completions.push_back(std::string(str) + "@" + std::to_string(valIdx));
    }

    struct Selection
    {
        IPopupMenu* menu;
        int chosen;
        int valIdx;
    };
    int draws = 0, downs = 0, ups = 0, overs = 0, outs = 0, rescales = 0, resizes = 0;
    IMouseMod lastMod;
    std::vector<Selection> selections;
    std::vector<std::string> completions;
};

// A context of 400 x 300 layout units on a scripted platform, opened by the delegate as a
// host would open the editor.
struct GraphicsFixture : ::testing::Test
{
    // The screen scale goes to the platform. The factory captures this, so platform is filled in
    // during OpenWindow, and g is read only after OpenWindow returns.
    explicit GraphicsFixture(float screenScale = 1.f) : dlg(12)
    {
        InitTestParams(dlg);
        dlg.mMakeGraphicsFunc = [this, screenScale]
        {
            auto owned = std::make_unique<ScriptedPlatform>(screenScale);
            platform = owned.get();
            return new IGraphics(dlg, 400, 300, 60, 1.f, std::move(owned));
        };
        dlg.OpenWindow(nullptr);
        g = dlg.GetUI();
    }

    template <typename T> T* Attach(T* control)
    {
        // Returns the same pointer with its own type, so tests can keep reading its counters.
        g->AttachControl(control);
        return control;
    }

    RecordingDelegate dlg;
    ScriptedPlatform* platform = nullptr;
    IGraphics* g = nullptr;
};

// A scratch folder removed with its files at the end of the scope.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array. If it
        // returns null, the path falls back to /tmp.
        char pattern[] = "/tmp/tarn-gfx-XXXXXX";
        const char* made = mkdtemp(pattern);
        mPath = made ? made : "/tmp";
    }
    ~TempDir()
    {
        // Only paths handed out by File are removed. rmdir then succeeds only if nothing else was
        // put in the folder.
        for (const std::string& file : mFiles)
            std::remove(file.c_str());
        rmdir(mPath.c_str());
    }
    std::string File(const std::string& name)
    {
        // Only records the path; it does not create the file.
        mFiles.push_back(mPath + "/" + name);
        return mFiles.back();
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mPath;
    std::vector<std::string> mFiles;
};

// The colour that identifies frame `frame` (1-based) of a generated film strip.
inline void FrameColor(int frame, int variant, double& r, double& g, double& b)
{
    // Frame 3 of variant 2 gives (3, 2, 200) / 255, the colour the rendering test draws by hand.
    r = frame / 255.0;
    g = variant / 255.0;
    b = 200 / 255.0;
}

// Writes a vertical film strip of `frames` frames, each `frameW` x `frameH` pixels and filled
// with FrameColor(frame, variant).
inline bool WriteStrip(const std::string& path, int frames, int frameW, int frameH, int variant)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frameW, frameH * frames);
    cairo_t* cr = cairo_create(surface);
    for (int f = 1; f <= frames; ++f)
    {
        double r, g, b;
        FrameColor(f, variant, r, g, b);
        cairo_set_source_rgb(cr, r, g, b);
        cairo_rectangle(cr, 0, (f - 1) * frameH, frameW, frameH);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // The result reflects only the status of the PNG write.
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// The pixel at (x, y) of an ARGB32 image surface as 0xAARRGGBB.
inline uint32_t PixelAt(cairo_surface_t* surface, int x, int y)
{
    // The flush puts any pending drawing into the data. Rows are stride bytes apart, which can be
    // more than width x 4. ARGB32 keeps each pixel as a native 32-bit word with alpha in the top
    // byte.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

} // namespace gfxtest
