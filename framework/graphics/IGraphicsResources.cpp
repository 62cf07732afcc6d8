// Bitmap and font loading: the resolution variants, the process-wide bitmap cache and the
// three places where resources are looked up.

#include "framework/graphics/CairoSupport.h"
#include "framework/graphics/IGraphics.h"

#include <cairo.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace iplug
{
namespace igraphics
{

// Width and height are read from the surface, and a scale of 0 or below becomes 1. The bitmap
// takes over the caller's surface reference, which the destructor releases.
APIBitmap::APIBitmap(cairo_surface_t* surface, int scale)
    : mSurface(surface), mWidth(cairo_image_surface_get_width(surface)),
      mHeight(cairo_image_surface_get_height(surface)), mScale(scale > 0 ? scale : 1)
{
}

APIBitmap::~APIBitmap()
{
    cairo_surface_destroy(mSurface);
}

namespace
{

// Images by resource name and scale, shared by every context of the process.
struct BitmapCache
{
    // LoadBitmap holds this lock across the lookup, the file search and the insertion, so a second
    // caller for the same name and scale waits and then hits the cache.
    std::mutex mutex;
    // Keyed by (resource name, scale). Entries stay until ClearBitmapCache, and shared ownership
    // keeps an image alive in bitmaps already handed out.
    std::map<std::pair<std::string, int>, std::shared_ptr<const APIBitmap>> images;
};

BitmapCache& Cache()
{
    // A function-local static is built on first use, thread-safely, by whichever context loads
    // first.
    static BitmapCache cache;
    return cache;
}

bool IsFile(const std::string& path)
{
    struct stat info;
    // Directories and other non-regular files do not count as found.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "knob.png" at scale 2 is "knob@2x.png"; scale 1 is the plain name.
std::string VariantName(const std::string& name, int scale)
{
    if (scale == 1) return name;
    const size_t slash = name.find_last_of('/');
    size_t dot = name.find_last_of('.');
    // With no dot, or a dot only inside a directory name, the suffix goes at the end:
    // "img.v2/knob" at scale 2 gives "img.v2/knob@2x".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = name.size();
    char suffix[16];
    std::snprintf(suffix, sizeof(suffix), "@%dx", scale);
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// The target scale first, then 3, then downwards, never twice.
std::vector<int> ScaleSearchOrder(int target)
{
    // Target 2 gives 2, 3, 1; target 1 gives 1, 3, 2; target 4 gives 4, 3, 2, 1.
    std::vector<int> order{target};
    if (target != 3) order.push_back(3);
    for (int s = 2; s >= 1; --s)
    {
        if (s != target) order.push_back(s);
    }
    return order;
}

} // namespace

bool IGraphics::LocateResource(const char* fileName, WDL_String& path) const
{
    if (!fileName || !*fileName) return false;
    std::string candidate;
    // Search order: the resource folder, then the shared folder under HOME, then fileName as
    // given, relative to the working directory or absolute.
    if (mResourceFolder.GetLength())
    {
        candidate = mResourceFolder.Get();
        // Ensures exactly one separator between the folder and the name.
        if (candidate.back() != '/') candidate += '/';
        candidate += fileName;
        if (IsFile(candidate))
        {
            path.Set(candidate.c_str());
            return true;
        }
    }
    const char* home = std::getenv("HOME");
    if (home && *home && mSharedResourcesSubPath.GetLength())
    {
        candidate = std::string(home) + "/Music/" + mSharedResourcesSubPath.Get() + "/Resources/" +
                    fileName;
        if (IsFile(candidate))
        {
            path.Set(candidate.c_str());
            return true;
        }
    }
    if (IsFile(fileName))
    {
        path.Set(fileName);
        return true;
    }
    return false;
}

IBitmap IGraphics::LoadBitmap(const char* name, int nStates, bool framesAreHorizontal,
                              int targetScale)
{
    if (!name || !*name) return IBitmap();
    // With no scale given, the screen scale is rounded up with a minimum of 1, so 1.25 gives 2.
    if (targetScale <= 0) targetScale = std::max(1, static_cast<int>(std::ceil(mScreenScale)));
    const std::string resource(name);

    BitmapCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto hit = cache.images.find({resource, targetScale});
    // A hit shares the cached image; only the frame count, frame direction and name belong to each
    // IBitmap.
    if (hit != cache.images.end()) return IBitmap(hit->second, nStates, framesAreHorizontal, name);

    cairo_surface_t* surface = nullptr;
    int foundScale = 0;
    for (int scale : ScaleSearchOrder(targetScale))
    {
        WDL_String path;
        // A missing variant is skipped, and a file that fails to decode also falls through to the
        // next scale.
        if (!LocateResource(VariantName(resource, scale).c_str(), path)) continue;
        surface = DecodeImageFile(path.Get());
        if (surface)
        {
            foundScale = scale;
            break;
        }
    }
    if (!surface)
    {
        // No file: an image of another scale that is already cached serves.
        for (const auto& entry : cache.images)
        {
            if (entry.first.first == resource)
            {
                // Takes a reference of its own so that the code below can destroy or wrap this
                // surface just as it would a decoded one.
                surface = cairo_surface_reference(entry.second->GetSurface());
                foundScale = entry.second->GetScale();
                break;
            }
        }
    }
    if (!surface) return IBitmap();
    if (foundScale != targetScale)
    {
        cairo_surface_t* scaled =
            ScaleImage(surface, static_cast<double>(targetScale) / foundScale);
        // The scaled surface replaces the source, whose reference is dropped here.
        cairo_surface_destroy(surface);
        surface = scaled;
    }
    auto image = std::make_shared<const APIBitmap>(surface, targetScale);
    // Stored under the target scale, so the next request at this scale hits the cache even though
    // the image was derived.
    cache.images[{resource, targetScale}] = image;
    return IBitmap(image, nStates, framesAreHorizontal, name);
}

IBitmap IGraphics::GetScaledBitmap(const IBitmap& bitmap)
{
    // A bitmap with an empty resource name cannot be reloaded, so it is returned unchanged.
    if (!*bitmap.GetResourceName()) return bitmap;
    // The target scale is left at its default, so the reloaded image follows the current screen
    // scale.
    return LoadBitmap(bitmap.GetResourceName(), bitmap.N(), bitmap.GetFramesAreHorizontal());
}

void IGraphics::ClearBitmapCache()
{
    BitmapCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // Bitmaps already handed out keep their images through shared ownership.
    cache.images.clear();
}

bool IGraphics::LoadFont(const char* fontID, const char* fileName)
{
    if (!fontID || !*fontID) return false;
    WDL_String path;
    // LocateResource also rejects a null or empty fileName.
    if (!LocateResource(fileName, path)) return false;
    cairo_font_face_t* face = LoadFontFace(path.Get());
    if (!face) return false;
    // Stores the resolved path, which GetFontFile hands to the text field, next to the face used
    // for drawing.
    mFonts[fontID] = FontEntry{path.Get(), face};
    return true;
}

const char* IGraphics::GetFontFile(const char* fontID) const
{
    // A null ID is looked up as the empty string, which LoadFont never stores because it refuses
    // an empty ID.
    auto found = mFonts.find(fontID ? fontID : "");
    return found != mFonts.end() ? found->second.file.c_str() : nullptr;
}

cairo_font_face_t* IGraphics::FindFont(const char* fontID) const
{
    auto found = mFonts.find(fontID ? fontID : "");
    return found != mFonts.end() ? found->second.face : nullptr;
}

} // namespace igraphics
} // namespace iplug
