/*
 * Turns image files into premultiplied ARGB32 cairo surfaces, resamples such surfaces to a new
 * size, and loads TrueType files as cairo font faces. Decoding and scaling share no state. Font
 * loading goes through one process-wide registry whose mutex guards both the lazily created
 * FreeType library and the path-to-face map, so a path's face is built once and every later call
 * returns the same pointer.
 */
#include "framework/graphics/CairoSupport.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO_WARNINGS
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace iplug
{
namespace igraphics
{

cairo_surface_t* DecodeImageFile(const char* path)
{
    if (!path || !*path) return nullptr;
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 channels makes stb_image expand grey, grey-alpha and RGB files to RGBA, so the
    // loop below can always step 4 bytes per pixel.
    unsigned char* pixels = stbi_load(path, &width, &height, &channels, 4);
    if (!pixels) return nullptr;

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    {
        stbi_image_free(pixels);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Cairo requires a flush before its pixel memory is written directly and a mark_dirty
    // afterwards.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* src = pixels + static_cast<size_t>(y) * width * 4;
        // Rows are addressed by cairo's stride, which may be wider than width * 4, while the stb
        // buffer is tightly packed.
        uint32_t* dst = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x, src += 4)
        {
            // RGBA bytes to premultiplied native-endian ARGB.
            const uint32_t a = src[3];
            // Premultiplies with rounding: red 255 at alpha 128 gives (32640 + 127) / 255 = 128.
            const uint32_t r = (src[0] * a + 127) / 255;
            const uint32_t g = (src[1] * a + 127) / 255;
            const uint32_t b = (src[2] * a + 127) / 255;
            dst[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    stbi_image_free(pixels);
    return surface;
}

cairo_surface_t* ScaleImage(cairo_surface_t* surface, double factor)
{
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    // Example: a 3-pixel edge at factor 0.5 rounds to 2 pixels, and the scale below becomes 2/3 so
    // the source fills the new surface exactly.
    const int newWidth = std::max(1, static_cast<int>(std::lround(width * factor)));
    const int newHeight = std::max(1, static_cast<int>(std::lround(height * factor)));
    cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, newWidth, newHeight);
    cairo_t* cr = cairo_create(scaled);
    cairo_scale(cr, static_cast<double>(newWidth) / width, static_cast<double>(newHeight) / height);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Pad so that the edge pixels do not fade into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // SOURCE replaces the new surface's pixels instead of blending onto them. The input surface is
    // left as it was and stays the caller's.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(scaled);
    return scaled;
}

namespace
{

struct FontRegistry
{
    std::mutex mutex;
    FT_Library library = nullptr;
    std::map<std::string, cairo_font_face_t*> faces; // by file path; kept for the process
};

FontRegistry& Fonts()
{
    static FontRegistry registry;
    return registry;
}

// Only this object's address matters; cairo uses it as the key of the user data.
const cairo_user_data_key_t kFaceKey = {};

// Called by cairo when a font face dies.
void DoneFace(void* face)
{
    FT_Done_Face(static_cast<FT_Face>(face));
}

} // namespace

cairo_font_face_t* LoadFontFace(const char* path)
{
    if (!path || !*path) return nullptr;
    FontRegistry& registry = Fonts();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.faces.find(path);
    // The returned face belongs to the registry; no reference is added for the caller.
    if (found != registry.faces.end()) return found->second;

    // A failed init leaves the library null, so the next call tries again.
    if (!registry.library && FT_Init_FreeType(&registry.library) != 0)
    {
        registry.library = nullptr;
        return nullptr;
    }
    FT_Face face = nullptr;
    // A failed path is not recorded, so each call for it retries the load.
    if (FT_New_Face(registry.library, path, 0, &face) != 0) return nullptr;
    cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    // Ties the FreeType face to the cairo face so DoneFace frees it when cairo drops the face.
    // When attaching fails, cairo never calls DoneFace, so the face is freed here by hand.
    if (cairo_font_face_set_user_data(fontFace, &kFaceKey, face, DoneFace) != CAIRO_STATUS_SUCCESS)
    {
        cairo_font_face_destroy(fontFace);
        FT_Done_Face(face);
        return nullptr;
    }
    registry.faces[path] = fontFace;
    return fontFace;
}

} // namespace igraphics
} // namespace iplug
