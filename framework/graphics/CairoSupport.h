#pragma once

// The renderer's image and font services, built on cairo, stb_image and FreeType. Shared by
// the context, the platform layers and the tools.

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_font_face cairo_font_face_t;

namespace iplug
{
namespace igraphics
{

// Decodes an image file (PNG, JPEG, BMP, ...) into a new premultiplied ARGB32 image surface
// owned by the caller. nullptr when the file is missing or cannot be decoded. Any thread.
cairo_surface_t* DecodeImageFile(const char* path);

// A new image surface holding `surface` scaled by `factor`, its size rounded to whole pixels
// (at least 1). Any thread.
cairo_surface_t* ScaleImage(cairo_surface_t* surface, double factor);

// The font face of a TrueType file, loaded once per process and kept for its lifetime.
// nullptr when the file cannot be loaded. Any thread.
cairo_font_face_t* LoadFontFace(const char* path);

} // namespace igraphics
} // namespace iplug
