/*
 * Draws the context into a cairo ARGB32 image sized to the window in device pixels, and answers
 * every dialog request at once as cancelled. The surface is made lazily by EnsureSurface inside
 * DrawFrame or DrawAll. WindowResized drops it, and each new surface marks all controls dirty.
 */
#include "framework/graphics/OffscreenPlatform.h"

#include "framework/graphics/IGraphics.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{

OffscreenPlatform::OffscreenPlatform(float screenScale) : mScreenScale(screenScale) {}

OffscreenPlatform::~OffscreenPlatform()
{
    if (mSurface) cairo_surface_destroy(mSurface);
}

bool OffscreenPlatform::OpenWindow(void* /*pParent*/, IRunLoop* /*pRunLoop*/)
{
    mOpen = true;
    return true;
}

void OffscreenPlatform::CloseWindow()
{
    mOpen = false;
}

void OffscreenPlatform::WindowResized()
{
    // The image is made again at the next frame; a new image starts empty, so all redraws.
    if (mSurface)
    {
        cairo_surface_destroy(mSurface);
        mSurface = nullptr;
    }
}

void OffscreenPlatform::EnsureSurface()
{
    IGraphics* g = GetGraphics();
    // Device size is layout size times screen scale, truncated and at least 1: a 300.5 x 200
    // window at scale 2 gives 601 x 400.
    const int width = std::max(1, static_cast<int>(g->WindowWidth() * g->GetScreenScale()));
    const int height = std::max(1, static_cast<int>(g->WindowHeight() * g->GetScreenScale()));
    if (mSurface && cairo_image_surface_get_width(mSurface) == width &&
        cairo_image_surface_get_height(mSurface) == height)
        return;
    if (mSurface) cairo_surface_destroy(mSurface);
    mSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A new surface is empty, so without this DrawFrame would paint only the controls that
    // happened to be dirty.
    g->SetAllControlsDirty();
}

bool OffscreenPlatform::DrawFrame()
{
    IGraphics* g = GetGraphics();
    if (!g) return false;
    EnsureSurface();
    IRECTList rects;
    // With nothing dirty, no cairo context is made and the image keeps its last frame.
    if (!g->IsDirty(rects)) return false;
    cairo_t* cr = cairo_create(mSurface);
    g->Draw(cr, rects);
    cairo_destroy(cr);
    cairo_surface_flush(mSurface);
    return true;
}

void OffscreenPlatform::DrawAll()
{
    IGraphics* g = GetGraphics();
    if (!g) return;
    EnsureSurface();
    cairo_t* cr = cairo_create(mSurface);
    // Clears to transparent so no earlier pixels remain, then restores OVER for the context's
    // drawing.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    g->DrawAll(cr);
    cairo_destroy(cr);
    cairo_surface_flush(mSurface);
}

bool OffscreenPlatform::WriteToPNG(const char* path)
{
    DrawAll();
    // False when there is no surface or cairo reports an error while writing.
    return mSurface && cairo_surface_write_to_png(mSurface, path) == CAIRO_STATUS_SUCCESS;
}

IPopupMenu* OffscreenPlatform::ShowPopupMenu(IPopupMenu& /*menu*/, const IRECT& /*bounds*/)
{
    return nullptr;
}

void OffscreenPlatform::ShowTextEntry(const ITextEntryRequest& /*request*/)
{
    // Cancels the field at once, so nothing waits for typed input.
    GetGraphics()->ClearInTextEntryControl();
}

int OffscreenPlatform::CancelResult(EMsgBoxType type)
{
    // OK boxes give kOK, yes/no boxes kNO and every other type kCANCEL.
    switch (type)
    {
    case kMB_OK:
        return kOK;
    case kMB_YESNO:
        return kNO;
    default:
        return kCANCEL;
    }
}

void OffscreenPlatform::ShowMessageBox(const char* /*text*/, const char* /*caption*/,
                                       EMsgBoxType type, MessageBoxDone done)
{
    done(CancelResult(type));
}

void OffscreenPlatform::PromptForFile(const IFileRequest& /*request*/, FileChooserDone done)
{
    done("");
}

bool OffscreenPlatform::OpenURL(const char* /*url*/)
{
    return false;
}

} // namespace igraphics
} // namespace iplug
