/*
 * Turns encoded pictures held in memory into cairo surfaces of premultiplied BGRA, and surfaces
 * back into JPEG or PNG bytes. `sniff` tells the format from the leading bytes; `pixelSize`,
 * `decodesWhole` and `exifBlock` branch on it, while a caller of a single decoder has to pick the
 * matching one. The decoders check the declared size against the bounds in `Image` before
 * `createSurface` takes memory for the pixels, and give nullptr on failure, otherwise a surface
 * the caller must destroy. EXIF travels apart from the pixels: `exifBlock` takes it out of WebP
 * and HEIF as a bare TIFF block, `withExif` puts such a block into a JPEG, and no decoder turns a
 * picture by it. Nothing is kept between calls but the outcome of starting libheif.
 */
#include "gfx/ImageCodec.h"

#include "gfx/BitmapMemory.h"
#include "gfx/HeifLayout.h"

#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>
#if MURVEL_WEBP
#include <webp/decode.h>
#include <webp/demux.h>
#endif
#if MURVEL_HEIF
#include <libheif/heif.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace gfx {

namespace {

// The 64-bit parameters let unsigned 32-bit sizes, as PNG has them, arrive without turning
// negative, and keep the product of two int sides from overflowing. Zero and negative sides are
// refused.
bool sizeAllowed(std::int64_t width, std::int64_t height) {
    return width > 0 && height > 0 && width <= Image::kMaxSide && height <= Image::kMaxSide &&
           width * height <= Image::kMaxPixels;
}

// ARGB32 in memory on a little-endian machine is B, G, R, A.
void premultiplyBGRA(std::uint8_t* p, size_t pixels) {
    // Adding 127 before dividing rounds to the nearest value: a colour of 200 at alpha 128 gives
    // (25600 + 127) / 255 = 100. At alpha 0 the colours become 0, whatever they were.
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned a = p[3];
        // An opaque pixel is the same in both forms, so most photos pass through here unchanged.
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
}

// The way back from premultiplyBGRA, rounded to nearest, with some loss: the 200 that became 100
// at alpha 128 returns as (25500 + 64) / 128 = 199. Alpha 0 has to be handled apart, since it
// would divide by zero. The cap at 255 matters when a colour is larger than its alpha: 200 at
// alpha 100 would give 510 and wrap in a byte.
void unpremultiplyBGRA(std::uint8_t* p, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = a == 0 ? 0 : static_cast<std::uint8_t>(std::min(255u, (p[c] * 255 + a / 2) / a));
    }
}

// Copies a surface's rows into a tightly packed BGRA buffer.
std::vector<std::uint8_t> packedPixels(cairo_surface_t* surface, int& width, int& height) {
    // cairo may still hold drawing back; the flush brings it into the pixel memory before that is
    // read directly.
    cairo_surface_flush(surface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    std::vector<std::uint8_t> out(static_cast<size_t>(width) * height * 4);
    // A surface without pixel memory (a finished one, say) gives an empty vector, which
    // `encodePng` takes as a failure.
    if (!data) return {};
    // Rows are copied one by one because the surface's stride may be larger than width * 4, while
    // the result has no gaps between rows.
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * 4);
    return out;
}

// The caller makes sure that two bytes lie at `p`; nothing is checked here. The bytes 12 01 read
// as 0x0112 when `little`, as 0x1201 otherwise.
std::uint16_t read16(const std::uint8_t* p, bool little) {
    return little ? static_cast<std::uint16_t>(p[0] | p[1] << 8)
                  : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// The bytes are widened to unsigned before the shift: as an int, a byte of 0x80 or more moved up
// by 24 would reach the sign bit.
std::uint32_t read32(const std::uint8_t* p, bool little) {
    return little ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                     std::uint32_t(p[3]) << 24)
                  : (std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
                     std::uint32_t(p[3]));
}

// Where the value of the orientation tag of the first IFD in a TIFF block lies; nothing when it has none.
std::optional<size_t> orientationAt(std::span<const std::uint8_t> tiff, bool& little) {
    // The header takes eight bytes: the byte order mark, two bytes not looked at here (`isTiff`
    // checks them) and the offset of the first IFD. `little` is set for the caller too, who needs
    // it to read or write the value found.
    if (tiff.size() < 8) return std::nullopt;
    if (tiff[0] == 'I' && tiff[1] == 'I')
        little = true;
    else if (tiff[0] == 'M' && tiff[1] == 'M')
        little = false;
    else
        return std::nullopt;
    std::uint32_t ifd = read32(tiff.data() + 4, little);
    // The subtraction cannot wrap, as the block has at least eight bytes. It leaves room for the
    // two bytes of the entry count at `ifd`.
    if (ifd > tiff.size() - 2) return std::nullopt;
    std::uint16_t entries = read16(tiff.data() + ifd, little);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the two-byte count, and the value lies 8 bytes into an entry.
        // With the IFD at 8, the first entry is at 10 and its value at 18.
        size_t at = ifd + 2 + static_cast<size_t>(i) * 12;
        // The count comes from the file and may promise more entries than there are bytes. As a
        // whole entry must fit, the offset returned has at least four bytes behind it, so callers
        // may read or write two there without a check.
        if (at + 12 > tiff.size()) break;
        if (read16(tiff.data() + at, little) == 0x0112) return at + 8;
    }
    return std::nullopt;
}

// A missing tag, a block that is not TIFF and a value outside 1 to 8 all come out as `up`. The
// cast relies on ImageOrientation numbering its values as the tag does.
ImageOrientation tiffOrientation(std::span<const std::uint8_t> tiff) {
    bool little = true;
    auto at = orientationAt(tiff, little);
    if (!at) return ImageOrientation::up;
    std::uint16_t value = read16(tiff.data() + *at, little);
    return value >= 1 && value <= 8 ? static_cast<ImageOrientation>(value) : ImageOrientation::up;
}

// Tests the number 42 in the block's own byte order, which orientationAt does not look at.
bool isTiff(std::span<const std::uint8_t> b) {
    return b.size() >= 8 && ((b[0] == 'I' && b[1] == 'I' && b[2] == 42 && b[3] == 0) ||
                             (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && b[3] == 42));
}

#if MURVEL_HEIF
// A HEIF file opened on its primary image, whose declared size is within the bounds.
struct HeifFile {
    // Null until `open` gets that far; the destructor releases whatever was reached, so a failed
    // `open` needs no cleanup by the caller.
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    HeifFile() = default;
    // A copy would release the same handle and context a second time.
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;
    ~HeifFile() {
        if (handle) heif_image_handle_release(handle);
        if (context) heif_context_free(context);
    }
    // Meant for one call per object: it sets both pointers without releasing earlier ones. After
    // false, `handle` must not be used.
    bool open(std::span<const std::uint8_t> bytes) {
        // Runs once in the process, even when several threads come here first together. If libheif
        // fails to start, the result stays, and HEIF files are refused from then on.
        static const bool initialised = [] { return heif_init(nullptr).code == heif_error_Ok; }();
        if (!initialised || bytes.empty()) return false;
        // The decoder allocates a grid's or an overlay's whole canvas, whatever the primary image's extent
        // says, and decodes each tile whole: every size the file asks for must be within the bounds.
        auto layout = HeifLayout::read(bytes);
        // A file whose layout cannot be read is turned away before libheif sees it.
        if (!layout) return false;
        for (const auto& size : layout->sizes)
            if (!sizeAllowed(size.width, size.height)) return false;
        context = heif_context_alloc();
        if (!context) return false;
        heif_context_set_maximum_image_size_limit(context, Image::kMaxSide);
        // The context goes on reading from `bytes` without a copy, so the buffer has to outlive
        // this object, through the decoding and the reading of metadata.
        if (heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr).code !=
                heif_error_Ok ||
            heif_context_get_primary_image_handle(context, &handle).code != heif_error_Ok || !handle)
            return false;
        return sizeAllowed(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
    }
};
#endif

}  // namespace

// The decoders get their surfaces here, so a size that slipped past an earlier check is still
// refused before memory is taken. Callers must expect nullptr.
cairo_surface_t* ImageCodec::createSurface(int width, int height) {
    if (!sizeAllowed(width, height)) return nullptr;
    return BitmapMemory::createSurface(width, height);
}

// Looks at the first 12 bytes at most, and checks the length before each comparison, so empty or
// short input gives `unknown`. A known format says nothing about whether the rest can be decoded,
// or whether this build has the decoder (`canDecode`).
ImageCodec::Format ImageCodec::sniff(std::span<const std::uint8_t> b) {
    if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return Format::jpeg;
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() >= 8 && std::memcmp(b.data(), png, 8) == 0) return Format::png;
    if (b.size() >= 6 && (std::memcmp(b.data(), "GIF87a", 6) == 0 || std::memcmp(b.data(), "GIF89a", 6) == 0))
        return Format::gif;
    // Bytes 4 to 7 between the two words hold a length that differs from file to file, so they are
    // left out.
    if (b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WEBP", 4) == 0)
        return Format::webp;
    // The first four bytes are the size of the box. Only the major brand at byte 8 counts: a file
    // with `avif` there is `unknown`, even if it lists `mif1` among its compatible brands.
    if (b.size() >= 12 && std::memcmp(b.data() + 4, "ftyp", 4) == 0)
        for (const char* brand : {"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"})
            if (std::memcmp(b.data() + 8, brand, 4) == 0) return Format::heif;
    return Format::unknown;
}

// WebP and HEIF depend on how the program was built. `sniff` names them either way, so a format
// can be recognised and still not be decodable.
bool ImageCodec::canDecode(Format format) {
    switch (format) {
        case Format::jpeg:
        case Format::png:
        case Format::gif:
            return true;
        case Format::webp:
            return MURVEL_WEBP != 0;
        case Format::heif:
            return MURVEL_HEIF != 0;
        case Format::unknown:
            return false;
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

// Finds the size from headers without decoding pixels, under the same bounds as the decoders. A
// JPEG's size is as stored: its EXIF orientation is not applied, so a picture to be shown turned
// by 90 degrees has its sides the other way round.
std::optional<std::pair<int, int>> ImageCodec::pixelSize(std::span<const std::uint8_t> bytes) {
    int width = 0, height = 0;
    switch (sniff(bytes)) {
        case Format::jpeg: {
            // Keeps the cast to unsigned long from losing bits on platforms where that type has
            // 32.
            if (bytes.size() > 0x7fffffffu) return std::nullopt;
            std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
            int subsampling = 0, colorspace = 0;
            if (!tj || tjDecompressHeader3(tj.get(), const_cast<unsigned char*>(bytes.data()),
                                           static_cast<unsigned long>(bytes.size()), &width, &height,
                                           &subsampling, &colorspace) != 0)
                return std::nullopt;
            break;
        }
        case Format::png: {
            // The IHDR chunk follows the signature: width and height, big-endian.
            if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
            // Computed in 64 bits, so that a side with its top bit set, such as 80 00 00 00, reads
            // as 2147483648 and is refused, not taken for a negative int.
            auto be32 = [&](std::size_t at) {
                return std::int64_t(bytes[at]) << 24 | std::int64_t(bytes[at + 1]) << 16 |
                       std::int64_t(bytes[at + 2]) << 8 | std::int64_t(bytes[at + 3]);
            };
            // Must come before the casts to int below, which need values already known to fit.
            if (!sizeAllowed(be32(16), be32(20))) return std::nullopt;
            width = static_cast<int>(be32(16));
            height = static_cast<int>(be32(20));
            break;
        }
        case Format::gif:
            // The logical screen: every frame is drawn into a surface of that size.
            if (bytes.size() < 10) return std::nullopt;
            // Little-endian, unlike PNG: the bytes 2C 01 give 44 + 256 = 300.
            width = bytes[6] | bytes[7] << 8;
            height = bytes[8] | bytes[9] << 8;
            break;
        case Format::webp:
#if MURVEL_WEBP
            // An animated file can have a size here although `decodeWebp` refuses it.
            if (!WebPGetInfo(bytes.data(), bytes.size(), &width, &height)) return std::nullopt;
            break;
#else
            return std::nullopt;
#endif
        case Format::heif: {
#if MURVEL_HEIF
            HeifFile file;
            if (!file.open(bytes)) return std::nullopt;
            width = heif_image_handle_get_width(file.handle);
            height = heif_image_handle_get_height(file.handle);
            break;
#else
            return std::nullopt;
#endif
        }
        case Format::unknown:
            return std::nullopt;
    }
    // The one bounds check for JPEG, GIF and WebP here; PNG and HEIF sizes have passed it already.
    if (!sizeAllowed(width, height)) return std::nullopt;
    return std::pair{width, height};
}

// Does the decoding and throws the pixels away. JPEG has a path of its own, as `decodeJpeg`
// forgives warnings; for the other formats the answer is whether their decoder gives a surface.
bool ImageCodec::decodesWhole(std::span<const std::uint8_t> bytes) {
    cairo_surface_t* surface = nullptr;
    switch (sniff(bytes)) {
        case Format::jpeg: {
            auto size = pixelSize(bytes);
            if (!size) return false;
            std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
            if (!tj) return false;
            // Scaled down the whole entropy-coded data is still read, so a cut or damaged file still shows.
            int width = std::max(1, (size->first + 7) / 8), height = std::max(1, (size->second + 7) / 8);
            // An eighth of each side, rounded up as the decoder does it: 4000 x 3001 becomes 500 x
            // 376, so about 750 KB are needed here where the full picture would take 48 MB.
            std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
            // Warnings also make the result nonzero, so truncated data counts as a failure here,
            // while decodeJpegAtFactor shows the part that was read.
            return tjDecompress2(tj.get(), const_cast<unsigned char*>(bytes.data()),
                                 static_cast<unsigned long>(bytes.size()), pixels.data(), width, width * 4,
                                 height, TJPF_BGRA, TJFLAG_LIMITSCANS) == 0;
        }
        case Format::png:
            surface = decodePng(bytes);
            break;
        case Format::gif:
            surface = decodeGif(bytes);
            break;
        case Format::webp:
            surface = decodeWebp(bytes);
            break;
        case Format::heif:
            surface = decodeHeif(bytes);
            break;
        case Format::unknown:
            return false;
    }
    if (!surface) return false;
    cairo_surface_destroy(surface);
    return true;
}

// ---- JPEG ----

cairo_surface_t* ImageCodec::decodeJpeg(std::span<const std::uint8_t> bytes) {
    // With no smallest side asked for, no factor is chosen and the picture comes at full size.
    return decodeJpegScaled(bytes, 0);
}

namespace {

// Decodes a JPEG at the scaling factor that `choose` picks from the picture's size (width and height scaled
// by each factor of the decoder, largest first); full size when it picks none.
cairo_surface_t* decodeJpegAtFactor(
    std::span<const std::uint8_t> bytes,
    const std::function<bool(int width, int height, int scaledWidth, int scaledHeight)>& choose) {
    if (bytes.empty() || bytes.size() > 0x7fffffffu) return nullptr;
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitDecompress(), tjDestroy);
    if (!tj) return nullptr;
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    // TurboJPEG's functions take a non-const pointer here, but decompressing only reads from it.
    auto* data = const_cast<unsigned char*>(bytes.data());
    auto size = static_cast<unsigned long>(bytes.size());
    if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0)
        return nullptr;
    // The declared size is bounded even when the picture is wanted small.
    if (width <= 0 || height <= 0 || width > Image::kMaxSide || height > Image::kMaxSide ||
        static_cast<std::int64_t>(width) * height > Image::kMaxPixels)
        return nullptr;
    int count = 0;
    tjscalingfactor* factors = tjGetScalingFactors(&count);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; factors && i < count; ++i) {
        const auto& f = factors[i];
        if (f.num > f.denom) continue;  // never enlarge
        // TJSCALED rounds up as the decoder does, so the surface has the exact size that the
        // decoder fills: 1001 at 1/2 gives 501.
        sizes.emplace_back(TJSCALED(width, f), TJSCALED(height, f));
    }
    // The callers' `choose` functions count on seeing the sizes from large to small, whatever
    // order the library lists them in.
    std::sort(sizes.begin(), sizes.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    int scaledWidth = width, scaledHeight = height;
    // There is no early exit: the last size accepted wins, and a `choose` that wants to stop at
    // one must refuse those that follow.
    for (const auto& [w, h] : sizes) {
        if (choose(width, height, w, h)) {
            scaledWidth = w;
            scaledHeight = h;
        }
    }
    cairo_surface_t* surface = ImageCodec::createSurface(scaledWidth, scaledHeight);
    if (!surface) return nullptr;
    int stride = cairo_image_surface_get_stride(surface);
    // Bounded scans keep a hostile progressive file from taking forever; a warning (truncated data) still
    // gives the part that was read, as browsers show it.
    int rc = tjDecompress2(tj.get(), data, size, cairo_image_surface_get_data(surface), scaledWidth, stride,
                           scaledHeight, TJPF_BGRA, TJFLAG_LIMITSCANS);
    if (rc != 0 && tjGetErrorCode(tj.get()) != TJERR_WARNING) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The pixels were written behind cairo's back; without this call it could go on using what it
    // knew of the surface before.
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

// Lets the decoder do most of the shrinking without going below the side asked for. For 4000 x
// 3000 and 900, the factor 1/4 (1000 x 750) is the last accepted, as 1/8 gives 500. A picture
// already smaller than `minLargerSide` is decoded at full size.
cairo_surface_t* ImageCodec::decodeJpegScaled(std::span<const std::uint8_t> bytes, int minLargerSide) {
    // Factors come largest first: the last one still at least that large wins.
    return decodeJpegAtFactor(bytes, [minLargerSide](int, int, int w, int h) {
        return minLargerSide > 0 && std::max(w, h) >= minLargerSide;
    });
}

// Prefers a size that fits and has at least three quarters of the side allowed; failing that, the
// smallest one not below it, so the result can be larger than `maxLargerSide` and is then left to
// the caller to scale. For 4000 x 3000, a limit of 1600 takes 3/8 (1500 x 1125). A limit of 700
// takes 1/4 (1000 x 750), because 1/8 gives 500 and 4 * 500 is less than 3 * 700.
cairo_surface_t* ImageCodec::decodeJpegFitting(std::span<const std::uint8_t> bytes, int maxLargerSide) {
    if (maxLargerSide <= 0) return nullptr;
    bool fitted = false;
    return decodeJpegAtFactor(bytes, [maxLargerSide, &fitted](int width, int height, int w, int h) {
        // Without the flag, a smaller size that also passes the three-quarters test would replace
        // the first one found.
        if (fitted) return false;
        int larger = std::max(w, h);
        if (std::max(width, height) <= maxLargerSide) return false;  // small enough whole
        if (larger <= maxLargerSide && 4 * larger >= 3 * maxLargerSide) return fitted = true;
        return larger >= maxLargerSide;
    });
}

// Expects the bare TIFF block, as `exifBlock` returns it, without the "Exif" prefix in front.
ImageOrientation ImageCodec::exifOrientation(std::span<const std::uint8_t> tiff) {
    return tiffOrientation(tiff);
}

std::vector<std::uint8_t> ImageCodec::withExif(std::vector<std::uint8_t> jpeg,
                                               std::span<const std::uint8_t> tiff) {
    // The JPEG comes back unchanged when it cannot take the block. A segment states its length in
    // 16 bits, and that counts its own two bytes and the six of the prefix, so a block may have
    // 65527 bytes at most.
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || !isTiff(tiff) || tiff.size() + 8 > 0xFFFF)
        return jpeg;
    std::vector<std::uint8_t> block(tiff.begin(), tiff.end());
    bool little = true;
    // The orientation becomes 1 (upright), in the block's own byte order: 01 00 or 00 01. The
    // pixels must therefore be upright already; with the old value a viewer would turn them once
    // more. A block without the tag goes in as it is.
    if (auto at = orientationAt(block, little)) {
        block[*at] = little ? 1 : 0;
        block[*at + 1] = little ? 0 : 1;
    }
    // After the JFIF segment, which comes first.
    size_t at = 2;
    // The length counts its own two bytes but not the marker's: a JFIF segment of length 16 puts
    // the insertion point at 2 + 2 + 16 = 20. When the length points past the end, the block goes
    // right after the start marker.
    if (jpeg[2] == 0xFF && jpeg[3] == 0xE0 && jpeg.size() >= 6) {
        size_t length = read16(&jpeg[4], false);
        if (at + 2 + length <= jpeg.size()) at += 2 + length;
    }
    // The two marker bytes are not counted: a block of 100 bytes gives 108, written high byte
    // first as 00 6C.
    size_t length = 2 + 6 + block.size();
    std::vector<std::uint8_t> segment = {0xFF,
                                         0xE1,
                                         static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length & 0xFF),
                                         'E',
                                         'x',
                                         'i',
                                         'f',
                                         0,
                                         0};
    segment.insert(segment.end(), block.begin(), block.end());
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), segment.begin(), segment.end());
    return jpeg;
}

// Serves WebP and HEIF; other formats give nothing, and a JPEG's orientation is read by
// `jpegOrientation`. Whatever the container puts in front is removed, so the result starts with
// the TIFF header and fits `exifOrientation` and `withExif`.
std::optional<std::vector<std::uint8_t>> ImageCodec::exifBlock(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> block;
    switch (sniff(bytes)) {
        case Format::webp: {
#if MURVEL_WEBP
            // Only points at `bytes`, and the chunk found below points there as well; that is why
            // its content is copied into `block`.
            WebPData data{bytes.data(), bytes.size()};
            std::unique_ptr<WebPDemuxer, void (*)(WebPDemuxer*)> demux(WebPDemux(&data), WebPDemuxDelete);
            if (!demux) return std::nullopt;
            WebPChunkIterator chunk;
            if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk))
                block.assign(chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size);
            WebPDemuxReleaseChunkIterator(&chunk);
#endif
            break;
        }
        case Format::heif: {
#if MURVEL_HEIF
            HeifFile file;
            if (!file.open(bytes)) return std::nullopt;
            // There is room for one id, so the first EXIF item is taken and further ones are
            // ignored.
            heif_item_id id = 0;
            if (heif_image_handle_get_list_of_metadata_block_IDs(file.handle, "Exif", &id, 1) < 1)
                return std::nullopt;
            size_t size = heif_image_handle_get_metadata_size(file.handle, id);
            // Metadata larger than the whole file is refused before memory is taken for it. The
            // lower limit of four makes the offset readable and keeps `size - 4` below from
            // wrapping.
            if (size < 4 || size > bytes.size()) return std::nullopt;
            std::vector<std::uint8_t> item(size);
            if (heif_image_handle_get_metadata(file.handle, id, item.data()).code != heif_error_Ok)
                return std::nullopt;
            // The item starts with the offset of the TIFF header after these four bytes.
            std::uint32_t offset = read32(item.data(), false);
            if (offset > size - 4) return std::nullopt;
            // An offset of 6 skips an "Exif" prefix and starts at byte 10. With an offset of 0 a
            // prefix that is there stays in the block and is removed further down.
            block.assign(item.begin() + 4 + offset, item.end());
#endif
            break;
        }
        default:
            return std::nullopt;
    }
    if (block.size() >= 6 && std::memcmp(block.data(), "Exif\0\0", 6) == 0)
        block.erase(block.begin(), block.begin() + 6);
    // Also catches the empty block left when a WebP has no EXIF chunk, or when this build lacks
    // the decoder.
    if (!isTiff(block)) return std::nullopt;
    return block;
}

// Walks the header segments from just after the start marker, which is not checked, until the
// first EXIF segment decides. Input that is empty, cut short or without EXIF gives `up`.
ImageOrientation ImageCodec::jpegOrientation(std::span<const std::uint8_t> b) {
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return ImageOrientation::up;
        std::uint8_t marker = b[at + 1];
        // These markers stand alone, with no length after them; reading one would take the next
        // marker for a length.
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // image data: no more headers
        size_t length = read16(&b[at + 2], false);
        // The length includes its own two bytes, so less than 2 cannot be right. The second test
        // keeps the segment inside the buffer, which the `subspan` below depends on.
        if (length < 2 || at + 2 + length > b.size()) break;
        // The same marker also carries other metadata, so the prefix is compared. The TIFF block
        // starts after 2 marker, 2 length and 6 prefix bytes; a length of 108 leaves 100 bytes,
        // matching what `withExif` writes.
        if (marker == 0xE1 && length >= 8 && std::memcmp(&b[at + 4], "Exif\0\0", 6) == 0)
            return tiffOrientation(b.subspan(at + 10, length - 8));
        at += 2 + length;
    }
    return ImageOrientation::up;
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodeJpeg(cairo_surface_t* surface, double quality) {
    // The pixels are read straight from memory, which only image surfaces offer.
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    cairo_surface_flush(surface);
    std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
    if (!tj) return std::nullopt;
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // `quality` runs from 0 to 1: 0.85 gives 85, and 1.7 is cut to 100. NaN is replaced first, as
    // rounding it has no defined result, and ends up as 1, the lowest the encoder takes.
    int q = std::clamp(static_cast<int>(std::lround((std::isnan(quality) ? 0.0 : quality) * 100)), 1, 100);
    // Left null so that TurboJPEG allocates the output itself; the buffer must then go back
    // through tjFree, also after a failure.
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    // Premultiplied pixels are the picture composited over black.
    int rc = tjCompress2(tj.get(), cairo_image_surface_get_data(surface), width, stride, height, TJPF_BGRA,
                         &out, &outSize, TJSAMP_420, q, 0);
    if (rc != 0) {
        tjFree(out);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(out, out + outSize);
    tjFree(out);
    return bytes;
}

// ---- PNG ----

cairo_surface_t* ImageCodec::decodePng(std::span<const std::uint8_t> bytes) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng refuses the structure unless the version is set, and expects the other fields to be
    // zero at the start.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    // The header has been read but no pixels yet. From here until the read is finished libpng
    // holds memory behind `image`, so the early returns free it.
    if (!sizeAllowed(image.width, image.height)) {
        png_image_free(&image);
        return nullptr;
    }
    // libpng converts palettes, greys and 16-bit samples to this one layout. Its alpha is not
    // premultiplied, hence the pass over the rows at the end.
    image.format = PNG_FORMAT_BGRA;
    cairo_surface_t* surface = createSurface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!surface) {
        png_image_free(&image);
        return nullptr;
    }
    int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    if (!png_image_finish_read(&image, nullptr, data, stride, nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    for (png_uint_32 y = 0; y < image.height; ++y)
        premultiplyBGRA(data + static_cast<size_t>(y) * stride, image.width);
    cairo_surface_mark_dirty(surface);
    return surface;
}

std::optional<std::vector<std::uint8_t>> ImageCodec::encodePng(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return std::nullopt;
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels = packedPixels(surface, width, height);
    if (pixels.empty()) return std::nullopt;
    // Works on the packed copy, so the caller's surface stays premultiplied. PNG stores colours
    // without alpha multiplied in.
    unpremultiplyBGRA(pixels.data(), static_cast<size_t>(width) * height);
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // The first call, without a buffer, only finds out the size; the second writes. The row stride
    // of 0 means rows without gaps, as packedPixels leaves them.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return std::nullopt;
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr))
        return std::nullopt;
    // The second call sets `size` to the bytes really written, so the vector is cut to that.
    out.resize(size);
    return out;
}

// ---- WebP ----

cairo_surface_t* ImageCodec::decodeWebp([[maybe_unused]] std::span<const std::uint8_t> bytes) {
#if MURVEL_WEBP
    WebPBitstreamFeatures features;
    // Animated files are turned away, as the simple decoding call below handles still pictures
    // only. Size and features come from the header, before memory is taken.
    if (bytes.empty() || WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation || !sizeAllowed(features.width, features.height))
        return nullptr;
    cairo_surface_t* surface = createSurface(features.width, features.height);
    if (!surface) return nullptr;
    int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    if (!WebPDecodeBGRAInto(bytes.data(), bytes.size(), data, static_cast<size_t>(stride) * features.height,
                            stride)) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // libwebp's BGRA call gives colours without alpha multiplied in. Going row by row leaves any
    // padding at the row ends alone.
    for (int y = 0; y < features.height; ++y)
        premultiplyBGRA(data + static_cast<size_t>(y) * stride, features.width);
    cairo_surface_mark_dirty(surface);
    return surface;
#else
    return nullptr;
#endif
}

// ---- HEIF ----

cairo_surface_t* ImageCodec::decodeHeif([[maybe_unused]] std::span<const std::uint8_t> bytes) {
#if MURVEL_HEIF
    HeifFile file;
    if (!file.open(bytes)) return nullptr;
    heif_image* decoded = nullptr;
    heif_error error =
        heif_decode_image(file.handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr);
    // Takes ownership before the error is looked at, so the image is released on each way out.
    std::unique_ptr<heif_image, void (*)(const heif_image*)> image(decoded, heif_image_release);
    if (error.code != heif_error_Ok || !image) return nullptr;
    int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int rowBytes = 0;
    const std::uint8_t* rgba =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &rowBytes);
    // Checks the decoded image itself and not the size declared earlier, as the loops below go by
    // these numbers. A row shorter than width * 4 would make them read past its end.
    if (!rgba || !sizeAllowed(width, height) || rowBytes < width * 4) return nullptr;
    cairo_surface_t* surface = createSurface(width, height);
    if (!surface) return nullptr;
    int stride = cairo_image_surface_get_stride(surface);
    std::uint8_t* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = rgba + static_cast<size_t>(y) * rowBytes;
        std::uint8_t* to = data + static_cast<size_t>(y) * stride;
        // libheif gives R, G, B, A; red and blue change places, so 10 20 30 255 becomes 30 20 10
        // 255. Alpha keeps its place, where premultiplyBGRA looks for it.
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
        premultiplyBGRA(data + static_cast<size_t>(y) * stride, static_cast<size_t>(width));
    }
    cairo_surface_mark_dirty(surface);
    return surface;
#else
    return nullptr;
#endif
}

// ---- GIF ----

namespace {

// The read position of giflib's callback; `at` never passes the end of `bytes`. It must live as
// long as the GIF handle, so `decodeGif` declares it first.
struct GifSource {
    std::span<const std::uint8_t> bytes;
    size_t at = 0;
};

int readGif(GifFileType* gif, GifByteType* buffer, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    // At the end of the data fewer bytes than asked for are handed over, down to none, which
    // giflib takes as a read error.
    size_t n = std::min(static_cast<size_t>(std::max(length, 0)), source->bytes.size() - source->at);
    std::memcpy(buffer, source->bytes.data() + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

}  // namespace

// Gives the first frame only, drawn at its place on a surface the size of the logical screen.
// Records are read in order until an image turns up; a file that ends without one gives nullptr.
cairo_surface_t* ImageCodec::decodeGif(std::span<const std::uint8_t> bytes) {
    GifSource source{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, readGif, &error));
    if (!gif) return nullptr;
    if (!sizeAllowed(gif->SWidth, gif->SHeight)) return nullptr;
    // No palette index equals -1, so without a graphics control extension no pixel counts as
    // transparent.
    int transparent = -1;
    GifRecordType record;
    do {
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return nullptr;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* extension = nullptr;
            if (DGifGetExtension(gif.get(), &code, &extension) == GIF_ERROR) return nullptr;
            // An extension comes in blocks that must be read to the last one to reach the next
            // record. Byte 0 of a block is its length, so the test for 4 comes before byte 4, the
            // transparent index, is read; the low bit of byte 1 says whether that index is in use.
            while (extension) {
                if (code == GRAPHICS_EXT_FUNC_CODE && extension[0] >= 4 && (extension[1] & 1))
                    transparent = extension[4];
                if (DGifGetExtensionNext(gif.get(), &extension) == GIF_ERROR) return nullptr;
            }
            continue;
        }
        // `continue` goes on to the loop's condition, so a terminator record ends the loop here.
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif.get()) == GIF_ERROR) return nullptr;
        const GifImageDesc& desc = gif->Image;
        // A frame's own palette takes precedence over the file's common one; with neither, the
        // frame cannot be drawn.
        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!map || !sizeAllowed(desc.Width, desc.Height) || desc.Left < 0 || desc.Top < 0) return nullptr;
        int width = gif->SWidth, height = gif->SHeight;
        std::vector<GifByteType> line(static_cast<size_t>(desc.Width));
        cairo_surface_t* surface = createSurface(width, height);
        if (!surface) return nullptr;
        std::uint8_t* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        // Draws the row in `line` and clips it: a frame may reach past the right or bottom edge of
        // the screen, and is then cut off there.
        auto putLine = [&](int row) {
            int y = desc.Top + row;
            if (y >= height) return;
            auto* pixels = reinterpret_cast<std::uint32_t*>(data + static_cast<size_t>(y) * stride);
            for (int i = 0; i < desc.Width; ++i) {
                int x = desc.Left + i;
                int index = line[static_cast<size_t>(i)];
                // Transparent pixels are left as the surface had them. Indices beyond a short
                // palette are skipped too, as they would read past its colours.
                if (x >= width || index == transparent || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                // Written as a whole 32-bit value, which is how cairo defines ARGB32. Alpha is
                // full, so nothing has to be premultiplied.
                pixels[x] = 0xFF000000u | std::uint32_t(c.Red) << 16 | std::uint32_t(c.Green) << 8 | c.Blue;
            }
        };
        // Interlaced rows arrive in four passes. For a height of 10 they are 0 and 8, then 4, then
        // 2 and 6, then 1, 3, 5, 7 and 9.
        static const int offsets[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
        bool ok = true;
        if (desc.Interlace) {
            for (int pass = 0; pass < 4 && ok; ++pass)
                for (int row = offsets[pass]; row < desc.Height && ok; row += steps[pass]) {
                    // Rows below the screen are read as well, though putLine drops them, since the
                    // data can only be read in sequence. A failed read ends both loops through
                    // `ok`.
                    ok = DGifGetLine(gif.get(), line.data(), desc.Width) != GIF_ERROR;
                    if (ok) putLine(row);
                }
        } else {
            for (int row = 0; row < desc.Height && ok; ++row) {
                ok = DGifGetLine(gif.get(), line.data(), desc.Width) != GIF_ERROR;
                if (ok) putLine(row);
            }
        }
        // A frame cut short keeps the rows read so far, as with a truncated JPEG.
        cairo_surface_mark_dirty(surface);
        return surface;
    } while (record != TERMINATE_RECORD_TYPE);
    // The terminator came before any image.
    return nullptr;
}

}  // namespace gfx
