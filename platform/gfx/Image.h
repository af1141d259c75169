// An immutable bitmap image: premultiplied ARGB32 pixels in a cairo image surface, a scale (pixels per point)
// and an orientation (the eight EXIF orientations) that says how the stored pixels are turned for display.
#pragma once

#include "gfx/Color.h"
#include "gfx/Geometry.h"

#include "base/Value.h"

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gfx {

// The stored pixels and how to turn them upright; the numbers are the EXIF orientation values.
enum class ImageOrientation {
    up = 1,
    upMirrored = 2,
    down = 3,
    downMirrored = 4,
    leftMirrored = 5,
    right = 6,
    rightMirrored = 7,
    left = 8,
};

class Image {
public:
    // Largest side and pixel count accepted from a decoder or asked of a bitmap (decoding bounds memory use).
    static constexpr int kMaxSide = 16384;
    static constexpr std::int64_t kMaxPixels = 50'000'000;

    // Takes a new reference to an ARGB32 image surface.
    Image(cairo_surface_t* surface, double scale = 1, ImageOrientation orientation = ImageOrientation::up);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // A transparent image of the given pixel size; nullptr when it is empty or beyond the bounds.
    static std::shared_ptr<Image> create(int pixelWidth, int pixelHeight, double scale = 1);
    // Decodes JPEG (with its EXIF orientation), PNG or the first frame of a GIF; nullptr for anything else.
    static std::shared_ptr<Image> decode(std::span<const std::uint8_t> bytes, double scale = 1);
    static std::shared_ptr<Image> decode(const base::Data& data, double scale = 1) {
        return decode(std::span<const std::uint8_t>(data.bytes(), data.size()), scale);
    }
    // The pixel count that `decode` would make of the bytes, read from their header alone (nothing decoded);
    // nothing for bytes that are no JPEG, PNG or GIF or whose size is beyond the bounds.
    static std::optional<std::int64_t> pixelCount(std::span<const std::uint8_t> bytes);
    // Whether the bytes decode whole: no error and no warning (a truncated or cut file fails, where `decode`
    // would show the part it read).
    static bool decodesWhole(std::span<const std::uint8_t> bytes);
    // Renders an SVG document fitted into `size` points (its own size when absent) at `scale`; nullptr, with
    // the reason in `error`, for a malformed document or one beyond the bounds.
    static std::shared_ptr<Image> fromSvg(std::span<const std::uint8_t> bytes, std::optional<Size> size,
                                          double scale, std::string* error = nullptr);
    // Reads and decodes a file; a name ending in "@2x" or "@3x" before the extension sets the scale. An
    // ".svg" file renders at its own size, at that scale or else the named-image scale.
    static std::shared_ptr<Image> fromFile(const std::filesystem::path& path);
    // The picture called `name` in `directory`: <name>.svg rendered into `size` points (its own size when
    // absent) at `scale` (the named-image scale when absent), else <name>@3x.png, <name>@2x.png, <name>.png.
    // A malformed SVG falls back to the PNG; when nothing can be read the reason is logged and nullptr
    // returned.
    static std::shared_ptr<Image> fromResourceFolder(const std::filesystem::path& directory,
                                                     std::string_view name,
                                                     std::optional<Size> size = std::nullopt,
                                                     std::optional<double> scale = std::nullopt);
    // An image of the application's resources (images/<name>, as fromResourceFolder); cached by name.
    // nullptr when there is none.
    static std::shared_ptr<Image> imageNamed(std::string_view name);
    // The same rendered into `size` points at `scale` (cached per size and scale); a PNG comes as it is.
    static std::shared_ptr<Image> imageNamed(std::string_view name, Size size, double scale);
    // Where imageNamed looks (default: the "images" folder of the resources).
    static void setResourceDirectory(const std::filesystem::path& directory);
    // Pixels per point of vector images asked for without a scale (default 3, the screen's).
    static void setNamedImageScale(double scale);
    static double namedImageScale();

    // Size in points, as displayed (orientation applied).
    Size size() const;
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }
    // The stored pixels, before orientation.
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return surface_; }
    // A number no other image of this process has had (an image's pixels never change once it is shared).
    std::uint64_t identity() const { return identity_; }

    // Maps the stored image (in points, origin top left) onto the displayed one.
    AffineTransform orientationTransform() const;

    std::shared_ptr<Image> withOrientation(ImageOrientation orientation) const;
    std::shared_ptr<Image> withScale(double scale) const;
    // The same picture with its pixels turned upright (orientation up).
    std::shared_ptr<Image> normalized() const;
    // Upright copy whose larger side is at most `maxPixels` pixels, at scale 1; never enlarges.
    std::shared_ptr<Image> thumbnail(int maxPixels) const;
    // The thumbnail of encoded image data, made from the picture itself (never from a thumbnail embedded in
    // the file), upright, at scale 1. A JPEG is decoded straight at a reduced size; nullptr when the data is
    // no image or `maxPixels` is not positive.
    static std::shared_ptr<Image> thumbnailFromData(std::span<const std::uint8_t> bytes, int maxPixels);
    // The picture of encoded image data made just large enough to fill a square of `side` pixels (its
    // shorter side `side` pixels, an aspect fill then only crops), upright, at scale 1; never enlarged. A
    // picture shown small is kept small: a JPEG is decoded straight at a reduced size. nullptr when the data
    // is no image or `side` is not positive.
    static std::shared_ptr<Image> fillingFromData(std::span<const std::uint8_t> bytes, int side);

    // Encoded upright pixels; quality 0..1. JPEG has no alpha: transparent parts come out black.
    std::optional<std::vector<std::uint8_t>> jpegData(double quality) const;
    std::optional<std::vector<std::uint8_t>> pngData() const;
    bool writePng(const std::filesystem::path& path) const;

    // The colour of a stored pixel (not premultiplied); clear outside the image.
    Color pixelAt(int x, int y) const;

private:
    friend class ScaledImageCache;

    cairo_surface_t* surface_;
    double scale_;
    ImageOrientation orientation_;
    std::uint64_t identity_;
    // A scaled copy of it has been kept: the copies go with the image.
    mutable std::atomic<bool> scaledCopies_{false};
};

}  // namespace gfx
