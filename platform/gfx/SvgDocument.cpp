/*
 * Reads SVG bytes through librsvg and paints them into cairo surfaces handed out as images.
 * parse() settles the document's size once, from its own dimensions or its view box, and refuses a
 * document without a usable one, so render() has a valid size to fall back on. Failures return
 * null and leave their reason in the caller's optional string.
 */
#include "gfx/SvgDocument.h"

#include "gfx/Image.h"
#include "gfx/ImageCodec.h"

#include <librsvg/rsvg.h>

#include <cmath>

namespace gfx {

// Owns one reference to the librsvg object; copying is off because a second owner would drop that
// reference twice.
struct SvgDocument::Handle {
    explicit Handle(RsvgHandle* h) : handle(h) {}
    ~Handle() { g_object_unref(handle); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    RsvgHandle* handle;
};

namespace {

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// Takes ownership of gerror and frees it, so callers must not touch it afterwards; when it is
// null, only the fixed text is reported.
void takeError(std::string* error, const char* what, GError* gerror) {
    setError(error,
             std::string(what) + (gerror && gerror->message ? std::string(": ") + gerror->message : ""));
    if (gerror) g_error_free(gerror);
}

bool usableSize(const Size& size) {
    return std::isfinite(size.width) && std::isfinite(size.height) && size.width > 0 && size.height > 0;
}

}  // namespace

SvgDocument::SvgDocument(std::unique_ptr<Handle> handle, Size size)
    : handle_(std::move(handle)), size_(size) {}

SvgDocument::~SvgDocument() = default;

std::unique_ptr<SvgDocument> SvgDocument::parse(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        setError(error, "empty SVG document");
        return nullptr;
    }
    GError* gerror = nullptr;
    RsvgHandle* raw = rsvg_handle_new_from_data(bytes.data(), bytes.size(), &gerror);
    if (!raw) {
        takeError(error, "malformed SVG document", gerror);
        return nullptr;
    }
    auto handle = std::make_unique<Handle>(raw);
    // Has to come before the size is asked for, since physical units convert through the
    // resolution: a width of 1in becomes 96 pixels.
    rsvg_handle_set_dpi(raw, 96);  // one CSS pixel per point

    Size size;
    gdouble width = 0, height = 0;
    // Fails for a width or height that depends on a viewport, such as a percentage; a view box of
    // 0 0 24 24 then gives 24 x 24.
    if (rsvg_handle_get_intrinsic_size_in_pixels(raw, &width, &height)) {
        size = {width, height};
    } else {
        gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
        RsvgLength w{}, h{};
        RsvgRectangle viewBox{};
        rsvg_handle_get_intrinsic_dimensions(raw, &hasWidth, &w, &hasHeight, &h, &hasViewBox, &viewBox);
        if (hasViewBox) size = {viewBox.width, viewBox.height};
    }
    if (!usableSize(size)) {
        setError(error, "SVG document without a size");
        return nullptr;
    }
    return std::unique_ptr<SvgDocument>(new SvgDocument(std::move(handle), size));
}

std::shared_ptr<Image> SvgDocument::render(std::optional<Size> size, double scale, std::string* error) const {
    Size points = size && usableSize(*size) ? *size : size_;
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    // The small allowance absorbs floating-point noise: 100 points at scale 1.1 come to
    // 110.00000000000001, which would otherwise round up to 111 pixels.
    double pw = std::ceil(points.width * scale - 1e-6), ph = std::ceil(points.height * scale - 1e-6);
    // Compared as doubles, before the casts to int below, so that a huge size is refused instead
    // of overflowing.
    if (pw > Image::kMaxSide || ph > Image::kMaxSide || pw * ph > static_cast<double>(Image::kMaxPixels)) {
        setError(error, "SVG rendering beyond the image bounds");
        return nullptr;
    }
    cairo_surface_t* surface = ImageCodec::createSurface(static_cast<int>(pw), static_cast<int>(ph));
    if (!surface) {
        setError(error, "SVG rendering to an empty image");
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, points.width * scale, points.height * scale};
    GError* gerror = nullptr;
    bool rendered = rsvg_handle_render_document(handle_->handle, cr, &viewport, &gerror);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::shared_ptr<Image> image;
    if (rendered)
        image = std::make_shared<Image>(surface, scale);
    else
        takeError(error, "SVG rendering failed", gerror);
    cairo_surface_destroy(surface);
    return image;
}

}  // namespace gfx
