/*
 * Renders every bitmap in kBitmaps to PNG files at each scale in kResolutionScales, and optionally
 * a contact sheet that shows both panels with controls placed over them and a sample of each
 * strip's frames. writeAll builds one job per bitmap and scale and shares them among up to four
 * threads, including the calling one; each job draws into its own Canvas. Backgrounds come from
 * drawBackground, and every other strip comes from the per-frame drawer that controlDrawer returns
 * for its name. The contact sheet is drawn only after all workers have joined and every strip has
 * been written.
 */
#include "artwork.h"

#include "canvas.h"
#include "control_art.h"
#include "panel_art.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace tarn_art
{

const BitmapSpec* findBitmap(const char* name)
{
    for (const BitmapSpec& b : kBitmaps)
    {
        // A null name matches nothing, so the result is nullptr rather than a crash in strcmp.
        if (name && std::strcmp(b.name, name) == 0) return &b;
    }
    return nullptr;
}

std::string variantName(const char* name, int scale)
{
    std::string base(name);
    if (scale == 1) return base;
    const size_t dot = base.rfind('.');
    const std::string suffix = "@" + std::to_string(scale) + "x";
    return dot == std::string::npos ? base + suffix : base.substr(0, dot) + suffix + base.substr(dot);
}

namespace
{

void drawBitmap(cairo_t* cr, const BitmapSpec& b)
{
    if (std::strcmp(b.name, "back.png") == 0) return drawBackground(cr, false);
    if (std::strcmp(b.name, "back2.png") == 0) return drawBackground(cr, true);
    // A name with no drawer leaves the loop at once, so the strip stays as the canvas was created.
    const FrameDrawer draw = controlDrawer(b.name);
    for (int f = 0; f < b.frames && draw; ++f)
    {
        cairo_save(cr);
        // Frame f occupies rows f*frameHeight to (f+1)*frameHeight of the strip. The clip keeps a
        // drawer that spills over from marking the neighbouring frames.
        cairo_translate(cr, 0, f * b.frameHeight);
        cairo_rectangle(cr, 0, 0, b.frameWidth, b.frameHeight);
        cairo_clip(cr);
        draw(cr, f, b.frames, b.frameWidth, b.frameHeight);
        cairo_restore(cr);
    }
}

// One frame of a strip drawn onto a target context at (x, y).
void paintFrame(cairo_t* cr, const BitmapSpec& b, int frame, double x, double y)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, b.frameWidth, b.frameHeight);
    cairo_clip(cr);
    controlDrawer(b.name)(cr, frame, b.frames, b.frameWidth, b.frameHeight);
    cairo_restore(cr);
}

// The panel in one mode with every control drawn over it at a typical value, at half size.
void paintPreview(cairo_t* cr, bool playMode, double x, double y)
{
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, 0.5, 0.5);
    drawBackground(cr, playMode);
    int n = 0;
    for (const PlacedControl& c : visibleControls(playMode))
    {
        // The frame cycles through five evenly spaced positions across the strip. A 65-frame knob
        // gets frames 0, 16, 32, 48 and 64 in turn. A 2-frame button gets 0, 0, 0, 0 and then 1.
        const int frame = (c.bitmap->frames - 1) * (n++ % 5) / 4;
        paintFrame(cr, *c.bitmap, frame, c.rect.left, c.rect.top);
    }
    cairo_restore(cr);
}

bool writeContactSheet(const std::string& path)
{
    const int width = 2300, height = 1330;
    Canvas sheet(width, height, 1);
    cairo_t* cr = sheet.cr;
    setColour(cr, rgb(70, 70, 74));
    cairo_paint(cr);
    paintPreview(cr, false, 20, 20);
    paintPreview(cr, true, 1160, 20);
    // Below the half-size play panel, which is 2200x400 scaled to 1100x200, the bare edit-mode
    // background is shown without controls.
    cairo_save(cr);
    cairo_translate(cr, 1160, 260);
    cairo_scale(cr, 0.5, 0.5);
    drawBackground(cr, false);
    cairo_restore(cr);
    double x = 20, y = 820, rowHeight = 0;
    for (const BitmapSpec& b : kBitmaps)
    {
        if (!controlDrawer(b.name)) continue;
        const int shown = b.frames > 5 ? 5 : b.frames;
        const double need = shown * (b.frameWidth + 8) + 24;
        // When the next strip would run past the right edge, it wraps to a new row below the
        // tallest frame of the current row.
        if (x + need > width)
        {
            x = 20;
            y += rowHeight + 44;
            rowHeight = 0;
        }
        drawText(cr, b.name, 20, x, y + 18, Align::Left, palette::kCream);
        for (int i = 0; i < shown; ++i)
        {
            // At most five frames are shown, spread evenly when a strip has more. The division by
            // shown-1 is only reached when frames exceeds 5, so it is never zero.
            const int frame = shown == b.frames ? i : (b.frames - 1) * i / (shown - 1);
            paintFrame(cr, b, frame, x + i * (b.frameWidth + 8), y + 28);
        }
        x += need;
        rowHeight = std::max(rowHeight, static_cast<double>(b.frameHeight));
    }
    return sheet.writePng(path);
}

} // namespace

bool writeAll(const std::string& outDir, const std::string& contactSheetPath)
{
    // Every file is one job; the workers take the next one until none is left. Encoding the
    // large strips dominates, so the jobs spread over the machine's cores.
    struct Job
    {
        const BitmapSpec* bitmap;
        int scale;
    };
    std::vector<Job> jobs;
    for (const BitmapSpec& b : kBitmaps)
    {
        for (int scale : kResolutionScales) jobs.push_back({&b, scale});
    }
    std::atomic<size_t> nextJob{0};
    std::atomic<bool> ok{true};
    auto work = [&] {
        // Each atomic increment hands out a distinct index, so every job runs exactly once
        // whichever thread takes it. Each thread stops as soon as the index passes the end.
        for (size_t i = nextJob++; i < jobs.size(); i = nextJob++)
        {
            const BitmapSpec& b = *jobs[i].bitmap;
            Canvas canvas(b.frameWidth, b.frameHeight * b.frames, jobs[i].scale);
            drawBitmap(canvas.cr, b);
            if (!canvas.writePng(outDir + "/" + variantName(b.name, jobs[i].scale))) ok = false;
        }
    };
    // hardware_concurrency may report 0, so the result is clamped to between 1 and 4. The calling
    // thread is one of these workers, which is why the spawn loop starts at 1.
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned t = 1; t < workers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    // The contact sheet is written only when every strip succeeded, because && short-circuits.
    return ok && (contactSheetPath.empty() || writeContactSheet(contactSheetPath));
}

} // namespace tarn_art
