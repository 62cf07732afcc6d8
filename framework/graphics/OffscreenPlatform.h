#pragma once

#include "framework/graphics/IGraphicsPlatform.h"

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

// A platform without a window system: the context draws into an image surface of the
// window's device size, which can be written to a PNG file. Menus are dismissed, text fields
// cancelled, message boxes answered at once with their cancelling button and choosers cancelled.
//
// Threads: UI thread only.
class OffscreenPlatform : public IGraphicsPlatform
{
public:
    // `screenScale`: the screen scale the platform reports when the view opens.
    explicit OffscreenPlatform(float screenScale = 1.f);
    ~OffscreenPlatform() override;

    bool OpenWindow(void* pParent, IRunLoop* pRunLoop) override;
    void CloseWindow() override;
    bool WindowIsOpen() const override { return mOpen; }
    void WindowResized() override;
    float GetPlatformScreenScale() const override { return mScreenScale; }

    void SetMouseCursor(ECursor cursor) override { mCursor = cursor; }
    void HideMouseCursor(bool hide, bool /*lock*/) override { mCursorHidden = hide; }

    IPopupMenu* ShowPopupMenu(IPopupMenu& menu, const IRECT& bounds) override;
    void ShowTextEntry(const ITextEntryRequest& request) override;
    void HideTextEntry() override {}
    void ShowMessageBox(const char* text, const char* caption, EMsgBoxType type,
                        MessageBoxDone done) override;
    void PromptForFile(const IFileRequest& request, FileChooserDone done) override;
    bool DialogOpen() const override { return false; }
    void RaiseDialog() override {}
    bool OpenURL(const char* url) override;

    // One frame as the window's frame timer draws it: the dirty controls are redrawn into the
    // image. True when anything was drawn.
    bool DrawFrame();
    // Marks every control dirty and draws the whole context.
    void DrawAll();
    // Draws the whole context and writes the image as PNG. False on failure.
    bool WriteToPNG(const char* path);
    // The image (device pixels); nullptr before the first frame.
    cairo_surface_t* GetSurface() const { return mSurface; }

    ECursor GetCursor() const { return mCursor; }
    bool GetCursorHidden() const { return mCursorHidden; }

    // The result of a message box that the user closes without a choice.
    static int CancelResult(EMsgBoxType type);

private:
    void EnsureSurface();

    float mScreenScale;
    bool mOpen = false;
    cairo_surface_t* mSurface = nullptr;
    ECursor mCursor = kArrowCursor;
    bool mCursorHidden = false;
};

} // namespace igraphics
} // namespace iplug
