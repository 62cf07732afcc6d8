#pragma once

// Driving the bundle's editor through tarn-view under Xvfb: the tool runs in the background
// while a test reads its output, sends synthetic input with xdotool and grabs window pixels.

#include "tests/support/child_process.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace e2e
{

using Clock = std::chrono::steady_clock;

// Polls `done` every 20 ms until it holds or `timeoutMs` passed.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done())
    {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// The sanitizer settings for a tool started by a test (ignored by tools built without them):
// the caller's, plus the suppressions of leaks inside the X11 libraries, which need full
// stacks to match.
inline std::vector<std::string> sanitizerEnvironment()
{
    const auto joined = [](const char* name, const std::string& add)
    {
        const char* value = std::getenv(name);
        return std::string(name) + "=" + (value && *value ? std::string(value) + ":" : "") + add;
    };
    std::vector<std::string> settings = {
        joined("ASAN_OPTIONS", "fast_unwind_on_malloc=0"),
        joined("LSAN_OPTIONS", "suppressions=" TARN_LSAN_SUPPRESSIONS)};
    if (const char* value = std::getenv("UBSAN_OPTIONS"))
        settings.push_back(std::string("UBSAN_OPTIONS=") + value);
    return settings;
}

// tarn-view running in the background; its output lines are collected as they come.
class ViewProcess
{
public:
    ViewProcess(const std::string& tool, const std::string& home, const std::string& display,
                 std::vector<std::string> args)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        std::vector<std::string> env = {"HOME=" + home, "DISPLAY=" + display,
                                        "PATH=/usr/bin:/bin"};
        for (const std::string& setting : sanitizerEnvironment())
            env.push_back(setting);
        std::vector<std::string> argv = {tool};
        argv.insert(argv.end(), args.begin(), args.end());
        childprocess::Options options;
        options.stdoutFd = fds[1];
        options.stderrFd = fds[1];
        options.timeLimitSeconds = kTimeLimitSeconds;
        mPid = childprocess::start(argv, &env, options);
        close(fds[1]);
        mReader = std::thread([this, fd = fds[0]] { read(fd); });
    }

    ~ViewProcess() { stop(); }

    // The program's process id (also its process group), -1 once stopped.
    pid_t pid() const { return mPid; }

    // Ends the tool as a user's Ctrl+C does, with whatever it started; its exit code, -1 when
    // it had to be killed.
    int stop()
    {
        if (mPid > 0)
        {
            int status = 0;
            const bool ended = childprocess::end(mPid, 5000, status);
            mExitCode = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            mPid = -1;
        }
        if (mReader.joinable()) mReader.join();
        return mExitCode;
    }

    // The text after `prefix` of the first line from `from` on that starts with it; waits up
    // to `timeoutMs` for it. `index` receives the line's index.
    bool waitFor(const std::string& prefix, std::string& rest, int timeoutMs = 5000,
                 size_t from = 0, size_t* index = nullptr)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;)
        {
            for (size_t i = from; i < mLines.size(); ++i)
            {
                if (mLines[i].rfind(prefix, 0) != 0) continue;
                rest = mLines[i].substr(prefix.size());
                if (index) *index = i;
                return true;
            }
            if (mEnded || mChanged.wait_until(lock, end) == std::cv_status::timeout)
            {
                if (Clock::now() >= end || mEnded) return false;
            }
        }
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines;
    }

    size_t lineCount()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mLines.size();
    }

private:
    // Longer than any test runs it, even under the sanitizers on a busy machine.
    static constexpr unsigned kTimeLimitSeconds = 600;

    void read(int fd)
    {
        FILE* in = fdopen(fd, "r");
        char buffer[512];
        while (in && std::fgets(buffer, sizeof(buffer), in))
        {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            std::lock_guard<std::mutex> lock(mMutex);
            mLines.push_back(line);
            mChanged.notify_all();
        }
        if (in) std::fclose(in);
        std::lock_guard<std::mutex> lock(mMutex);
        mEnded = true;
        mChanged.notify_all();
    }

    pid_t mPid = -1;
    int mExitCode = -1;
    std::thread mReader;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<std::string> mLines;
    bool mEnded = false;
};

// Pixels as 0xRRGGBB.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }

    // Every `factor` × `factor` block averaged into one pixel.
    Image downsampled(int factor) const
    {
        Image out;
        out.width = width / factor;
        out.height = height / factor;
        out.pixels.resize(static_cast<size_t>(out.width * out.height));
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x)
            {
                unsigned sum[3] = {};
                for (int dy = 0; dy < factor; ++dy)
                    for (int dx = 0; dx < factor; ++dx)
                    {
                        const uint32_t p = at(x * factor + dx, y * factor + dy);
                        sum[0] += (p >> 16) & 0xFF;
                        sum[1] += (p >> 8) & 0xFF;
                        sum[2] += p & 0xFF;
                    }
                const unsigned n = static_cast<unsigned>(factor * factor);
                out.pixels[static_cast<size_t>(y * out.width + x)] =
                    (sum[0] / n) << 16 | (sum[1] / n) << 8 | (sum[2] / n);
            }
        return out;
    }
};

inline int channel(uint32_t pixel, int shift)
{
    return static_cast<int>((pixel >> shift) & 0xFF);
}

// Mean of (R + G + B) / 3 over a rectangle.
inline double brightness(const Image& image, int x0, int y0, int w, int h)
{
    double sum = 0.0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
        {
            const uint32_t p = image.at(x, y);
            sum += (channel(p, 16) + channel(p, 8) + channel(p, 0)) / 3.0;
        }
    return sum / (w * h);
}

// Pixels of a rectangle for which `match(r, g, b)` holds.
inline int countPixels(const Image& image, int x0, int y0, int w, int h,
                       const std::function<bool(int, int, int)>& match)
{
    int count = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
        {
            const uint32_t p = image.at(x, y);
            count += match(channel(p, 16), channel(p, 8), channel(p, 0)) ? 1 : 0;
        }
    return count;
}

inline bool readPng(const std::string& path, Image& image)
{
    cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    if (ok)
    {
        cairo_surface_flush(surface);
        image.width = cairo_image_surface_get_width(surface);
        image.height = cairo_image_surface_get_height(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        image.pixels.resize(static_cast<size_t>(image.width * image.height));
        for (int y = 0; y < image.height; ++y)
        {
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < image.width; ++x)
                image.pixels[static_cast<size_t>(y * image.width + x)] = row[x] & 0xFFFFFF;
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}

inline bool writePng(const std::string& path, const Image& image)
{
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, image.width, image.height);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < image.height; ++y)
    {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < image.width; ++x)
            row[x] = image.at(x, y);
    }
    cairo_surface_mark_dirty(surface);
    const bool ok = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

// Where two images differ: pixels off by more than `tolerance` in some channel. Scattered
// differences (glyph edges of another font rasteriser) spread thin; a missing or moved control
// fills whole tiles, so the worst tile is reported too.
struct Difference
{
    static constexpr int kTile = 12;

    bool sameSize = false;
    long differing = 0;
    long total = 0;
    int left = 0, top = 0, right = -1, bottom = -1;
    double worstTile = 0.0; // the largest fraction of differing pixels in one tile
    int worstTileX = 0, worstTileY = 0;

    double fraction() const { return total ? static_cast<double>(differing) / total : 1.0; }
    std::string where() const
    {
        return std::to_string(differing) + " of " + std::to_string(total) +
               " pixels differ, within x " + std::to_string(left) + ".." +
               std::to_string(right) + ", y " + std::to_string(top) + ".." +
               std::to_string(bottom) + "; worst tile at " + std::to_string(worstTileX) + ", " +
               std::to_string(worstTileY) + " (" + std::to_string(int(worstTile * 100)) +
               "% of its pixels)";
    }
};

inline Difference compare(const Image& a, const Image& b, int tolerance)
{
    Difference d;
    d.sameSize = a.width == b.width && a.height == b.height;
    if (!d.sameSize) return d;
    d.total = static_cast<long>(a.pixels.size());
    d.left = a.width;
    d.top = a.height;
    const int tilesX = (a.width + Difference::kTile - 1) / Difference::kTile;
    const int tilesY = (a.height + Difference::kTile - 1) / Difference::kTile;
    std::vector<int> tiles(static_cast<size_t>(tilesX * tilesY), 0);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
        {
            const uint32_t p = a.at(x, y), q = b.at(x, y);
            bool off = false;
            for (int shift : {16, 8, 0})
                off = off || std::abs(channel(p, shift) - channel(q, shift)) > tolerance;
            if (!off) continue;
            ++d.differing;
            ++tiles[static_cast<size_t>((y / Difference::kTile) * tilesX + x / Difference::kTile)];
            d.left = std::min(d.left, x);
            d.top = std::min(d.top, y);
            d.right = std::max(d.right, x);
            d.bottom = std::max(d.bottom, y);
        }
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            const int w = std::min(Difference::kTile, a.width - tx * Difference::kTile);
            const int h = std::min(Difference::kTile, a.height - ty * Difference::kTile);
            const double fraction =
                static_cast<double>(tiles[static_cast<size_t>(ty * tilesX + tx)]) / (w * h);
            if (fraction <= d.worstTile) continue;
            d.worstTile = fraction;
            d.worstTileX = tx * Difference::kTile;
            d.worstTileY = ty * Difference::kTile;
        }
    return d;
}

// Xlib's default error handler ends the process, which would leave what the test started
// running; here an X error is recorded instead, and the call that caused it reports failure.
inline int& lastXError()
{
    static int code = Success;
    return code;
}

inline int recordXError(Display*, XErrorEvent* event)
{
    lastXError() = event->error_code;
    return 0;
}

// A connection of the test's own to the X server, to find and grab windows.
class XScreen
{
public:
    explicit XScreen(const std::string& display)
        : mPreviousHandler(XSetErrorHandler(recordXError)), mDisplay(XOpenDisplay(display.c_str()))
    {
    }
    ~XScreen()
    {
        if (mDisplay) XCloseDisplay(mDisplay);
        XSetErrorHandler(mPreviousHandler);
    }
    bool open() const { return mDisplay != nullptr; }

    // A window's pixels, its child windows included; false while it is not mapped and wholly
    // on the screen, or when it is gone. The server is held meanwhile, so that the window
    // cannot move, shrink or unmap between the look and the grab.
    bool grab(Window window, Image& image)
    {
        lastXError() = Success;
        XGrabServer(mDisplay);
        XImage* x = nullptr;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(mDisplay, window, &attributes) &&
            attributes.map_state == IsViewable && onScreen(window, attributes))
            x = XGetImage(mDisplay, window, 0, 0, static_cast<unsigned>(attributes.width),
                          static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        XUngrabServer(mDisplay);
        XSync(mDisplay, False);
        if (!x || lastXError() != Success)
        {
            if (x) XDestroyImage(x);
            return false;
        }
        image.width = attributes.width;
        image.height = attributes.height;
        image.pixels.resize(static_cast<size_t>(image.width * image.height));
        for (int y = 0; y < image.height; ++y)
            for (int px = 0; px < image.width; ++px)
                image.pixels[static_cast<size_t>(y * image.width + px)] =
                    static_cast<uint32_t>(XGetPixel(x, px, y) & 0xFFFFFF);
        XDestroyImage(x);
        return true;
    }

    // The viewable windows whose class hint names `instance` ("tarn-menu"), in stacking order
    // (bottom first), so a submenu follows its parent menu; child windows included. Searched
    // below `under`, or the whole screen.
    std::vector<Window> windows(const char* instance, Window under = 0)
    {
        std::vector<Window> found;
        collect(under ? under : DefaultRootWindow(mDisplay), instance, found);
        return found;
    }

    // A window's size in pixels; false when it is gone.
    bool size(Window window, int& width, int& height)
    {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(mDisplay, window, &attributes)) return false;
        width = attributes.width;
        height = attributes.height;
        return true;
    }

    // The desktop's resources (what xrdb sets, "Xft.dpi: 192\n"), read by every connection
    // opened afterwards; empty removes them.
    void setResources(const std::string& resources)
    {
        const Window root = DefaultRootWindow(mDisplay);
        if (resources.empty())
            XDeleteProperty(mDisplay, root, XA_RESOURCE_MANAGER);
        else
            XChangeProperty(mDisplay, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(resources.data()),
                            static_cast<int>(resources.size()));
        XSync(mDisplay, False);
    }

    // A window's top-left corner on the screen.
    bool origin(Window window, int& x, int& y)
    {
        Window child = 0;
        return XTranslateCoordinates(mDisplay, window, DefaultRootWindow(mDisplay), 0, 0, &x, &y,
                                     &child);
    }

private:
    // The screen holds no pixels of a window's parts outside it.
    bool onScreen(Window window, const XWindowAttributes& attributes)
    {
        int x = 0, y = 0;
        return origin(window, x, y) && x >= 0 && y >= 0 &&
               x + attributes.width <= WidthOfScreen(attributes.screen) &&
               y + attributes.height <= HeightOfScreen(attributes.screen);
    }

    void collect(Window window, const char* instance, std::vector<Window>& found)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(mDisplay, window, &root, &parent, &children, &count)) return;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(mDisplay, children[i], &attributes) ||
                attributes.map_state != IsViewable)
                continue;
            XClassHint hint{};
            if (XGetClassHint(mDisplay, children[i], &hint))
            {
                if (hint.res_name && std::string(hint.res_name) == instance)
                    found.push_back(children[i]);
                XFree(hint.res_name);
                XFree(hint.res_class);
            }
            collect(children[i], instance, found);
        }
        if (children) XFree(children);
    }

    XErrorHandler mPreviousHandler;
    Display* mDisplay;
};

} // namespace e2e
