#pragma once

#include <memory>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace iplug
{
namespace igraphics
{

// A decoded image owned by the renderer: a premultiplied ARGB32 cairo image surface and the
// scale it was made for (image pixels per layout unit). Immutable once made, so any number of
// bitmaps and contexts may share it.
class APIBitmap
{
public:
    // Takes ownership of `surface`.
    APIBitmap(cairo_surface_t* surface, int scale);
    ~APIBitmap();
    APIBitmap(const APIBitmap&) = delete;
    APIBitmap& operator=(const APIBitmap&) = delete;

    cairo_surface_t* GetSurface() const { return mSurface; }
    int GetWidth() const { return mWidth; }   // pixels
    int GetHeight() const { return mHeight; } // pixels
    int GetScale() const { return mScale; }

private:
    cairo_surface_t* mSurface;
    int mWidth;
    int mHeight;
    int mScale;
};

// A film strip: an image of N frames stacked vertically (or side by side), with its size in
// layout units (image pixels divided by the image's own scale) and its resource name.
class IBitmap
{
public:
    IBitmap() = default;
    IBitmap(std::shared_ptr<const APIBitmap> image, int nFrames, bool framesAreHorizontal,
            const char* name)
        : mImage(std::move(image)), mN(nFrames), mFramesAreHorizontal(framesAreHorizontal),
          mName(name ? name : "")
    {
    }

    bool IsValid() const { return mImage != nullptr; }
    const APIBitmap* GetAPIBitmap() const { return mImage.get(); }

    // Size of the whole image in layout units.
    int W() const { return mImage ? mImage->GetWidth() / mImage->GetScale() : 0; }
    int H() const { return mImage ? mImage->GetHeight() / mImage->GetScale() : 0; }
    // Size of one frame in layout units.
    int FW() const { return mFramesAreHorizontal && mN > 0 ? W() / mN : W(); }
    int FH() const { return !mFramesAreHorizontal && mN > 0 ? H() / mN : H(); }
    int N() const { return mN; }
    bool GetFramesAreHorizontal() const { return mFramesAreHorizontal; }
    int GetScale() const { return mImage ? mImage->GetScale() : 0; }
    const char* GetResourceName() const { return mName.c_str(); }

private:
    std::shared_ptr<const APIBitmap> mImage;
    int mN = 1;
    bool mFramesAreHorizontal = false;
    std::string mName;
};

} // namespace igraphics
} // namespace iplug
