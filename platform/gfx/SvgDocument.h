// A parsed SVG document that renders into images at any size and scale. The parser (librsvg) stays inside
// SvgDocument.cpp. Documents are read from memory only: references to other files do not resolve.
#pragma once

#include "gfx/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace gfx {

class Image;

class SvgDocument {
public:
    ~SvgDocument();
    SvgDocument(const SvgDocument&) = delete;
    SvgDocument& operator=(const SvgDocument&) = delete;

    // nullptr for anything that is not a well-formed SVG document with a size (width and height, or a view
    // box); `error` then says why.
    static std::unique_ptr<SvgDocument> parse(std::span<const std::uint8_t> bytes,
                                              std::string* error = nullptr);

    // The document's own size in points (one CSS pixel is one point).
    Size intrinsicSize() const { return size_; }

    // The document fitted (aspect kept, centred) into `size` points, at `scale` pixels per point; the
    // intrinsic size when `size` is absent or empty. nullptr (with `error`) when rendering fails or the
    // pixels would be beyond the image bounds.
    std::shared_ptr<Image> render(std::optional<Size> size, double scale, std::string* error = nullptr) const;

private:
    struct Handle;
    SvgDocument(std::unique_ptr<Handle> handle, Size size);
    std::unique_ptr<Handle> handle_;
    Size size_;
};

}  // namespace gfx
