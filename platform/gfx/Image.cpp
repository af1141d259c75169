/*
 * Turns encoded pictures, SVG documents and named resource files into shared images, and makes
 * upright, smaller or encoded versions of them. Each image holds its own reference to a cairo
 * surface, so a version that differs just in scale or orientation shares the pixels of its source,
 * while turning or shrinking draws into a new surface. Named lookups go through one process-wide
 * cache under a mutex, and changing the folder or the default scale empties it. Input that cannot
 * be read comes back as nullptr or an empty optional.
 */
#include "gfx/Image.h"

#include "base/BuiltResources.h"
#include "gfx/ImageCodec.h"
#include "gfx/ScaledImageCache.h"
#include "gfx/SvgDocument.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>

namespace gfx {

namespace {

// Guards resourceDirectory() and namedCache(). It is not recursive, so nothing called while
// cachedNamed holds it may lock it again.
std::mutex& namedMutex() {
    static std::mutex m;
    return m;
}

std::filesystem::path& resourceDirectory() {
    static std::filesystem::path dir = base::builtResourcesDirectory() / "images";
    return dir;
}

// Atomic rather than read under namedMutex: fromResourceFolder asks for this scale while
// cachedNamed already holds the mutex, and locking again there would deadlock.
std::atomic<double>& namedScale() {
    static std::atomic<double> scale{3};
    return scale;
}

// A file that cannot be opened gives nullopt; an empty one gives an empty vector, which is left to
// the decoder to judge.
std::optional<std::vector<std::uint8_t>> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The scale of a file name's "@2x" / "@3x" suffix, if it has one.
std::optional<double> suffixScale(const std::filesystem::path& path) {
    std::string stem = path.stem().string();
    if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x' &&
        (stem[stem.size() - 2] == '2' || stem[stem.size() - 2] == '3'))
        return stem[stem.size() - 2] - '0';
    return std::nullopt;
}

std::map<std::string, std::shared_ptr<Image>, std::less<>>& namedCache() {
    static std::map<std::string, std::shared_ptr<Image>, std::less<>> cache;
    return cache;
}

// These four orientations include a quarter turn, so the displayed width is the stored height and
// the other way round.
bool swapsSides(ImageOrientation o) {
    return o == ImageOrientation::leftMirrored || o == ImageOrientation::right ||
           o == ImageOrientation::rightMirrored || o == ImageOrientation::left;
}

// NaN fails the comparison and so becomes 1, like zero, negative and infinite values. Sizes in
// points divide by the scale and rely on this.
double sanitizedScale(double scale) {
    return scale > 0 && std::isfinite(scale) ? scale : 1;
}

std::atomic<std::uint64_t> nextImageIdentity{1};

}  // namespace

// The caller keeps its own reference and still has to release it, which is why the factories below
// destroy their surface right after making the image.
Image::Image(cairo_surface_t* surface, double scale, ImageOrientation orientation)
    : surface_(cairo_surface_reference(surface)),
      scale_(sanitizedScale(scale)),
      orientation_(orientation),
      identity_(nextImageIdentity.fetch_add(1, std::memory_order_relaxed)) {}

// The cache is told only when the flag says it has kept copies, which spares other images the
// call. Copies are found by identity, and since no number is given out twice, a later image cannot
// pick up old ones.
Image::~Image() {
    if (scaledCopies_.load(std::memory_order_relaxed)) ScaledImageCache::imageGone(identity_);
    cairo_surface_destroy(surface_);
}

std::shared_ptr<Image> Image::create(int pixelWidth, int pixelHeight, double scale) {
    cairo_surface_t* s = ImageCodec::createSurface(pixelWidth, pixelHeight);
    if (!s) return nullptr;
    auto image = std::make_shared<Image>(s, scale);
    cairo_surface_destroy(s);
    return image;
}

// Picks the decoder from the bytes themselves, not from a file name. Orientation is kept beside
// the pixels instead of being applied here, so decoding costs no extra drawing; size() and
// orientationTransform() account for it later.
std::shared_ptr<Image> Image::decode(std::span<const std::uint8_t> bytes, double scale) {
    cairo_surface_t* s = nullptr;
    ImageOrientation orientation = ImageOrientation::up;
    switch (ImageCodec::sniff(bytes)) {
        case ImageCodec::Format::jpeg:
            s = ImageCodec::decodeJpeg(bytes);
            orientation = ImageCodec::jpegOrientation(bytes);
            break;
        case ImageCodec::Format::png:
            s = ImageCodec::decodePng(bytes);
            break;
        case ImageCodec::Format::gif:
            s = ImageCodec::decodeGif(bytes);
            break;
        case ImageCodec::Format::webp:
            s = ImageCodec::decodeWebp(bytes);
            if (auto exif = s ? ImageCodec::exifBlock(bytes) : std::nullopt)
                orientation = ImageCodec::exifOrientation(*exif);
            break;
        case ImageCodec::Format::heif:
            s = ImageCodec::decodeHeif(bytes);
            break;  // turned upright by the decoder
        case ImageCodec::Format::unknown:
            break;
    }
    if (!s) return nullptr;
    auto image = std::make_shared<Image>(s, scale, orientation);
    cairo_surface_destroy(s);
    return image;
}

std::optional<std::int64_t> Image::pixelCount(std::span<const std::uint8_t> bytes) {
    auto size = ImageCodec::pixelSize(bytes);
    if (!size) return std::nullopt;
    // Widened before multiplying, so the product is computed in 64 bits.
    return std::int64_t(size->first) * size->second;
}

bool Image::decodesWhole(std::span<const std::uint8_t> bytes) {
    return ImageCodec::decodesWhole(bytes);
}

std::shared_ptr<Image> Image::fromSvg(std::span<const std::uint8_t> bytes, std::optional<Size> size,
                                      double scale, std::string* error) {
    auto document = SvgDocument::parse(bytes, error);
    return document ? document->render(size, scale, error) : nullptr;
}

std::shared_ptr<Image> Image::fromFile(const std::filesystem::path& path) {
    auto bytes = readFile(path);
    if (!bytes) return nullptr;
    auto scale = suffixScale(path);
    if (path.extension() == ".svg") return fromSvg(*bytes, std::nullopt, scale.value_or(namedImageScale()));
    return decode(*bytes, scale.value_or(1));
}

// Tries the SVG first, then the PNGs from the densest down, and returns the first that reads. The
// size and scale arguments affect the SVG alone; a PNG takes its scale from its file name.
std::shared_ptr<Image> Image::fromResourceFolder(const std::filesystem::path& directory,
                                                 std::string_view name, std::optional<Size> size,
                                                 std::optional<double> scale) {
    std::string base(name);
    if (base.size() > 4 && (base.ends_with(".png") || base.ends_with(".svg"))) base.resize(base.size() - 4);
    std::string problem;
    // With an error code, is_regular_file reports false for a path it cannot examine instead of
    // throwing.
    std::error_code ec;
    std::filesystem::path svg = directory / (base + ".svg");
    if (std::filesystem::is_regular_file(svg, ec)) {
        if (auto bytes = readFile(svg)) {
            std::string error;
            if (auto image = fromSvg(*bytes, size, scale.value_or(namedImageScale()), &error)) return image;
            problem = svg.string() + ": " + error;
        } else {
            problem = svg.string() + ": unreadable";
        }
    }
    for (const char* suffix : {"@3x.png", "@2x.png", ".png"}) {
        std::filesystem::path file = directory / (base + suffix);
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        if (auto image = fromFile(file)) return image;
        // The first problem is kept, so a broken SVG is reported ahead of a PNG that fails after
        // it.
        if (problem.empty()) problem = file.string() + ": not a readable PNG";
    }
    // Reached only when nothing could be read. A name with no file at all leaves the problem empty
    // and returns nullptr without a warning.
    if (!problem.empty())
        std::fprintf(stderr, "WARNING: image \"%s\" cannot be read (%s)\n", base.c_str(), problem.c_str());
    return nullptr;
}

void Image::setResourceDirectory(const std::filesystem::path& directory) {
    std::lock_guard lock(namedMutex());
    resourceDirectory() = directory;
    // Cache keys do not hold the folder, so entries from the old one would otherwise answer for
    // the new one. Images already handed out live on through their shared pointers.
    namedCache().clear();
}

void Image::setNamedImageScale(double scale) {
    std::lock_guard lock(namedMutex());
    namedScale() = sanitizedScale(scale);
    // Vector images cached without a size were rendered at the previous scale under a key that
    // does not show it.
    namedCache().clear();
}

double Image::namedImageScale() {
    return namedScale();
}

namespace {
// Names are ours, but keep them inside the folder all the same.
bool plainName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find('\\') == std::string_view::npos && name.find("..") == std::string_view::npos;
}

// Finds or loads a named image. The mutex stays held during loading, so two threads asking for the
// same name do not both render it, but other lookups wait meanwhile. A failure is not cached, and
// the next call tries the files again.
std::shared_ptr<Image> cachedNamed(std::string_view name, std::optional<Size> size,
                                   std::optional<double> scale) {
    if (!plainName(name)) return nullptr;
    std::string key(name);
    if (size) {
        char suffix[96];
        // A request for "icon" at 24 by 24 points and scale 3 gets the key "icon|24x24@3", apart
        // from the plain "icon" entry at its own size.
        std::snprintf(suffix, sizeof suffix, "|%gx%g@%g", size->width, size->height, scale.value_or(0));
        key += suffix;
    }
    std::lock_guard lock(namedMutex());
    auto& cache = namedCache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto image = Image::fromResourceFolder(resourceDirectory(), name, size, scale);
    if (image) cache.emplace(std::move(key), image);
    return image;
}
}  // namespace

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
    return cachedNamed(name, std::nullopt, std::nullopt);
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name, Size size, double scale) {
    // Cleaned before the key is built, so an unusable scale shares the entry of scale 1.
    return cachedNamed(name, size, sanitizedScale(scale));
}

int Image::pixelWidth() const {
    return cairo_image_surface_get_width(surface_);
}
int Image::pixelHeight() const {
    return cairo_image_surface_get_height(surface_);
}

// With 4000 by 3000 stored pixels at scale 2 the stored size is 2000 by 1500 points; orientation
// right makes that 1500 by 2000.
Size Image::size() const {
    Size stored{pixelWidth() / scale_, pixelHeight() / scale_};
    return swapsSides(orientation_) ? Size{stored.height, stored.width} : stored;
}

// Each translation moves the turned or mirrored picture back so that its top left corner is at the
// origin. For right, with w 4 and h 3, the stored corner (0,0) lands at (3,0) and (4,3) at (0,4),
// which fills a 3 by 4 area.
AffineTransform Image::orientationTransform() const {
    double w = pixelWidth() / scale_, h = pixelHeight() / scale_;
    switch (orientation_) {
        case ImageOrientation::up:
            return {};
        case ImageOrientation::upMirrored:
            return {-1, 0, 0, 1, w, 0};
        case ImageOrientation::down:
            return {-1, 0, 0, -1, w, h};
        case ImageOrientation::downMirrored:
            return {1, 0, 0, -1, 0, h};
        case ImageOrientation::leftMirrored:
            return {0, 1, 1, 0, 0, 0};
        case ImageOrientation::right:
            return {0, 1, -1, 0, h, 0};
        case ImageOrientation::rightMirrored:
            return {0, -1, -1, 0, h, w};
        case ImageOrientation::left:
            return {0, -1, 1, 0, 0, w};
    }
    return {};
}

// Shares the surface but gets an identity of its own. The new orientation replaces the old one and
// is not combined with it.
std::shared_ptr<Image> Image::withOrientation(ImageOrientation orientation) const {
    return std::make_shared<Image>(surface_, scale_, orientation);
}

std::shared_ptr<Image> Image::withScale(double scale) const {
    return std::make_shared<Image>(surface_, scale, orientation_);
}

namespace {
// Draws `image` upright into a new pixel surface of the given size.
cairo_surface_t* renderUpright(const Image& image, int width, int height) {
    // The caller owns the returned surface and must destroy it. Width and height are those of the
    // upright picture, with the sides already swapped where the orientation needs it.
    cairo_surface_t* out = ImageCodec::createSurface(width, height);
    if (!out) return nullptr;
    // Painted straight in with the good filter: the shared table of scaled copies serves pictures drawn again
    // and again, and a copy made here (of a source that is mostly let go of at once) would only take its
    // room.
    cairo_t* cr = cairo_create(out);
    // SOURCE writes the picture's pixels with their alpha instead of blending them over the
    // surface.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    paintImage(cr, image, Rect{0, 0, static_cast<double>(width), static_cast<double>(height)},
               CAIRO_FILTER_GOOD);
    cairo_destroy(cr);
    // Finishes pending drawing before the pixels are read directly, as the encoders and pixelAt
    // need.
    cairo_surface_flush(out);
    return out;
}
}  // namespace

std::shared_ptr<Image> Image::normalized() const {
    if (orientation_ == ImageOrientation::up) return std::make_shared<Image>(surface_, scale_);
    bool swap = swapsSides(orientation_);
    cairo_surface_t* s =
        renderUpright(*this, swap ? pixelHeight() : pixelWidth(), swap ? pixelWidth() : pixelHeight());
    if (!s) return nullptr;
    auto image = std::make_shared<Image>(s, scale_);
    cairo_surface_destroy(s);
    return image;
}

std::shared_ptr<Image> Image::thumbnail(int maxPixels) const {
    if (maxPixels <= 0) return nullptr;
    bool swap = swapsSides(orientation_);
    double w = swap ? pixelHeight() : pixelWidth(), h = swap ? pixelWidth() : pixelHeight();
    // The cap of 1 prevents enlarging. For 4000 by 3000 and maxPixels 200 the factor is 0.05,
    // which gives 200 by 150.
    double factor = std::min(1.0, maxPixels / std::max(w, h));
    int tw = std::max(1, static_cast<int>(std::lround(w * factor)));
    // A very flat picture could round to nothing: 10000 by 10 at factor 0.01 gives a height of
    // 0.1, raised here to 1.
    int th = std::max(1, static_cast<int>(std::lround(h * factor)));
    // Already upright and small enough: the same pixels, not a copy of them.
    if (orientation_ == ImageOrientation::up && tw == pixelWidth() && th == pixelHeight())
        return std::make_shared<Image>(surface_, 1);
    cairo_surface_t* s = renderUpright(*this, tw, th);
    if (!s) return nullptr;
    auto image = std::make_shared<Image>(s, 1);
    cairo_surface_destroy(s);
    return image;
}

namespace {

// Encoded data decoded as a picture at scale 1 with its orientation: a JPEG by `decodeJpeg` (at a reduced
// size of its choice), any other format whole.
std::shared_ptr<Image> decodedAtReducedSize(std::span<const std::uint8_t> bytes,
                                            const std::function<cairo_surface_t*()>& decodeJpeg) {
    if (ImageCodec::sniff(bytes) != ImageCodec::Format::jpeg) return Image::decode(bytes);
    cairo_surface_t* s = decodeJpeg();
    if (!s) return nullptr;
    auto image = std::make_shared<Image>(s, 1, ImageCodec::jpegOrientation(bytes));
    cairo_surface_destroy(s);
    return image;
}

}  // namespace

// Works in two steps: the JPEG decoder picks a reduced size suited to maxPixels, then thumbnail()
// brings the result within the limit and turns it upright.
std::shared_ptr<Image> Image::thumbnailFromData(std::span<const std::uint8_t> bytes, int maxPixels) {
    if (maxPixels <= 0) return nullptr;
    auto decoded =
        decodedAtReducedSize(bytes, [&] { return ImageCodec::decodeJpegFitting(bytes, maxPixels); });
    return decoded ? decoded->thumbnail(maxPixels) : nullptr;
}

std::shared_ptr<Image> Image::fillingFromData(std::span<const std::uint8_t> bytes, int side) {
    if (side <= 0) return nullptr;
    // The larger side that gives the shorter one `side` pixels.
    auto wantedFor = [side](int width, int height) {
        int shorter = std::max(1, std::min(width, height)), larger = std::max(width, height);
        // Rounded up so the shorter side does not fall short. For 1000 by 700 and side 100 this
        // gives 143, and the thumbnail is 143 by 100; with 142 it would be 99 high. Capping at the
        // larger side keeps a small picture at its own size.
        return int(std::min<std::int64_t>(larger, (std::int64_t(side) * larger + shorter - 1) / shorter));
    };
    // Measured on the whole picture: a reduced decoding rounds its sides, which would bend the aspect.
    auto size = ImageCodec::pixelSize(bytes);
    // Zero marks a size the header did not give. A JPEG then yields nullptr, while another format
    // is decoded whole and measured afterwards. Orientation can be ignored here, since only the
    // shorter and larger side matter.
    int wanted = size ? wantedFor(size->first, size->second) : 0;
    auto decoded = decodedAtReducedSize(bytes, [&]() -> cairo_surface_t* {
        return wanted > 0 ? ImageCodec::decodeJpegScaled(bytes, wanted) : nullptr;
    });
    if (!decoded) return nullptr;
    if (!size) wanted = wantedFor(decoded->pixelWidth(), decoded->pixelHeight());
    return decoded->thumbnail(wanted);
}

// Encodes pixels that are already turned, so the result displays correctly without an orientation
// tag.
std::optional<std::vector<std::uint8_t>> Image::jpegData(double quality) const {
    auto upright = normalized();
    if (!upright) return std::nullopt;
    return ImageCodec::encodeJpeg(upright->surface(), quality);
}

std::optional<std::vector<std::uint8_t>> Image::pngData() const {
    auto upright = normalized();
    if (!upright) return std::nullopt;
    return ImageCodec::encodePng(upright->surface());
}

bool Image::writePng(const std::filesystem::path& path) const {
    // Encoding comes before opening, so a picture that cannot be encoded leaves an existing file
    // as it was. If the file cannot be opened, the stream is in a failed state and the result is
    // false.
    auto bytes = pngData();
    if (!bytes) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    return static_cast<bool>(out);
}

Color Image::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return Color::clear();
    // Cairo asks for a flush before its pixel memory is read directly.
    cairo_surface_flush(surface_);
    const std::uint8_t* row = cairo_image_surface_get_data(surface_) +
                              static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_);
    std::uint32_t p = reinterpret_cast<const std::uint32_t*>(row)[x];
    double a = (p >> 24) / 255.0;
    if (a == 0) return Color::clear();
    // Undoes premultiplication: for the pixel 0x80400000 alpha is 128/255 and red 64/255, so red
    // comes out as 0.5. The cap absorbs a channel stored slightly above its alpha.
    auto channel = [a](std::uint32_t v) { return std::min(1.0, (v & 0xFF) / 255.0 / a); };
    return {channel(p >> 16), channel(p >> 8), channel(p), a};
}

}  // namespace gfx
