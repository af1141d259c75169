/*
 * Walks the nested boxes of a HEIF file and collects every image size they declare, without
 * decoding pixels. HeifLayout::read splits the file with boxesOf, then splits each "meta" box the
 * same way and gathers item locations, item types, "idat" bytes and "ispe" sizes from its
 * children. Once all children are read, it follows each grid or overlay item to its description
 * through itemBytes and takes the canvas from canvasOf. Parsing goes through BoxReader, whose
 * failure flag lets callers do several reads and check ok() once. Spans and type names point into
 * the caller's buffer, while the returned sizes are copies.
 */
#include "gfx/HeifLayout.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace gfx {

namespace {

// A big-endian reader over one box's payload; any read past the end marks it failed.
class BoxReader {
public:
    explicit BoxReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    // Zero after a failure, so loops on left() end and any later read of one byte or more fails
    // too.
    std::size_t left() const { return ok_ ? bytes_.size() - at_ : 0; }
    // A width of 0 consumes nothing and returns 0, which lets optional fields be read without a
    // branch. Bytes 01 02 with width 2 give 1 << 8 | 2 = 258.
    std::uint64_t number(std::size_t width) {  // width in bytes: 0 to 8
        if (width > left()) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) value = value << 8 | bytes_[at_++];
        return value;
    }
    std::span<const std::uint8_t> take(std::size_t count) {
        if (count > left()) {
            ok_ = false;
            return {};
        }
        auto part = bytes_.subspan(at_, count);
        at_ += count;
        return part;
    }
    std::span<const std::uint8_t> rest() { return take(left()); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

// Both members are views into the bytes given to boxesOf, so a Box must not outlive that buffer.
struct Box {
    std::string_view type;
    std::span<const std::uint8_t> payload;
};

// The boxes of `bytes`, one after the other; nothing when one does not fit.
std::optional<std::vector<Box>> boxesOf(std::span<const std::uint8_t> bytes) {
    std::vector<Box> boxes;
    BoxReader reader(bytes);
    while (reader.left() > 0) {
        std::uint64_t size = reader.number(4);
        auto type = reader.take(4);
        std::size_t header = 8;
        // A size of 1 means the real size follows the type as 64 bits, making the header 16 bytes.
        // Sizes count the header: a 32-bit size of 20 leaves a payload of 12.
        if (size == 1) {
            size = reader.number(8);
            header = 16;
        } else if (size == 0) {
            size = reader.left() + header;  // to the end
        }
        // ok() comes first because a failed take leaves `type` with no four bytes to view. Testing
        // size < header before subtracting keeps the unsigned difference from wrapping, and
        // comparing the difference with left() avoids an overflowing sum for huge 64-bit sizes.
        if (!reader.ok() || size < header || size - header > reader.left()) return std::nullopt;
        boxes.push_back({std::string_view(reinterpret_cast<const char*>(type.data()), 4),
                         reader.take(static_cast<std::size_t>(size - header))});
    }
    return boxes;
}

struct Extent {
    std::uint64_t offset = 0, length = 0;
};
struct Location {
    int construction = 0;  // 0: in the file, 1: in the "idat" box
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

bool readLocations(std::span<const std::uint8_t> payload, std::map<std::uint32_t, Location>& out) {
    BoxReader r(payload);
    const auto version = r.number(1);
    r.number(3);
    const auto sizes = r.number(2);
    // Field widths are packed four bits each: 0x4400 means 4-byte offsets, 4-byte lengths, no base
    // and no index.
    const std::size_t offsetSize = (sizes >> 12) & 15, lengthSize = (sizes >> 8) & 15,
                      baseSize = (sizes >> 4) & 15;
    const std::size_t indexSize = version == 1 || version == 2 ? (sizes & 15) : 0;
    // More than eight bytes would not fit the 64-bit result of number().
    if (offsetSize > 8 || lengthSize > 8 || baseSize > 8 || indexSize > 8) return false;
    const auto count = r.number(version < 2 ? 2 : 4);
    // The ok() test stops the loop as soon as the payload runs out, whatever count the box
    // declares.
    for (std::uint64_t i = 0; i < count && r.ok(); ++i) {
        const auto id = static_cast<std::uint32_t>(r.number(version < 2 ? 2 : 4));
        Location location;
        if (version == 1 || version == 2) location.construction = static_cast<int>(r.number(2) & 15);
        r.number(2);  // data reference
        location.base = r.number(baseSize);
        const auto extents = r.number(2);
        for (std::uint64_t e = 0; e < extents && r.ok(); ++e) {
            r.number(indexSize);
            Extent extent;
            extent.offset = r.number(offsetSize);
            extent.length = r.number(lengthSize);
            location.extents.push_back(extent);
        }
        // A repeated id replaces the earlier location.
        out[id] = std::move(location);
    }
    return r.ok();
}

// Fills `out` with item types keyed by id; the stored names are views into the payload, so the map
// is usable only while the file bytes live.
bool readItemTypes(std::span<const std::uint8_t> payload, std::map<std::uint32_t, std::string_view>& out) {
    BoxReader r(payload);
    const auto version = r.number(1);
    r.number(3);
    r.number(version == 0 ? 2 : 4);  // entry count: the boxes that follow say it all
    // After its count, the payload is itself a run of boxes, so the same splitter reads it.
    auto entries = boxesOf(r.rest());
    if (!r.ok() || !entries) return false;
    for (const auto& entry : *entries) {
        if (entry.type != "infe") continue;
        BoxReader e(entry.payload);
        const auto infeVersion = e.number(1);
        e.number(3);
        if (infeVersion < 2) continue;  // no item types before version 2
        // Version 2 entries carry a 16-bit id, later ones a 32-bit id; a wrong width would shift
        // the type that follows.
        const auto id = static_cast<std::uint32_t>(e.number(infeVersion == 2 ? 2 : 4));
        e.number(2);  // protection index
        auto type = e.take(4);
        if (!e.ok()) return false;
        out[id] = std::string_view(reinterpret_cast<const char*>(type.data()), 4);
    }
    return true;
}

// The first bytes of an item (a grid or overlay description is a few bytes), from its extents in the file or
// in "idat"; nothing when an extent lies outside them.
std::optional<std::vector<std::uint8_t>> itemBytes(const Location& location,
                                                   std::span<const std::uint8_t> file,
                                                   std::span<const std::uint8_t> idat) {
    // More than canvasOf reads: the longest description it handles is an overlay with 32-bit
    // sizes, 1 + 1 + 8 + 4 + 4 = 18 bytes.
    constexpr std::size_t kEnough = 64;
    if (location.construction != 0 && location.construction != 1) return std::nullopt;
    const auto source = location.construction == 0 ? file : idat;
    std::vector<std::uint8_t> bytes;
    for (const auto& extent : location.extents) {
        // The base is checked first so that source.size() - base cannot wrap; the sum below then
        // stays within the source.
        if (location.base > source.size() || extent.offset > source.size() - location.base)
            return std::nullopt;
        const std::uint64_t start = location.base + extent.offset;
        const std::uint64_t available = source.size() - start;
        // A zero length means up to the end of the source. With 1000 bytes, base 100 and offset
        // 20, start is 120 and 880 bytes are available, of which at most 64 are copied.
        const std::uint64_t length = extent.length == 0 ? available : extent.length;
        if (length > available) return std::nullopt;
        const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(length, kEnough - bytes.size()));
        auto first = source.begin() + static_cast<std::ptrdiff_t>(start);
        bytes.insert(bytes.end(), first, first + static_cast<std::ptrdiff_t>(taken));
        if (bytes.size() == kEnough) break;
    }
    return bytes;
}

// The canvas of a grid (version, flags, rows - 1, columns - 1, width, height) or an overlay (version, flags,
// four 16-bit fill values, width, height); 32-bit sizes when flag bit 0 is set.
std::optional<HeifLayout::Size> canvasOf(std::string_view type,
                                         const std::vector<std::uint8_t>& description) {
    BoxReader r(description);
    r.number(1);
    const auto flags = r.number(1);
    r.number(type == "grid" ? 2 : 8);
    const std::size_t width = (flags & 1) ? 4 : 2;
    // Braced initialization evaluates left to right, so width is read before height.
    HeifLayout::Size size{static_cast<std::int64_t>(r.number(width)),
                          static_cast<std::int64_t>(r.number(width))};
    if (!r.ok()) return std::nullopt;
    return size;
}

}  // namespace

// A file without a "meta" box gives an empty layout rather than nothing. Sizes from several "meta"
// boxes accumulate, but the locations, types and "idat" are kept separately for each.
std::optional<HeifLayout> HeifLayout::read(std::span<const std::uint8_t> file) {
    auto top = boxesOf(file);
    if (!top) return std::nullopt;
    HeifLayout layout;
    for (const auto& box : *top) {
        if (box.type != "meta") continue;
        BoxReader meta(box.payload);
        meta.number(4);  // version and flags
        auto children = boxesOf(meta.rest());
        if (!meta.ok() || !children) return std::nullopt;
        std::map<std::uint32_t, Location> locations;
        std::map<std::uint32_t, std::string_view> types;
        std::span<const std::uint8_t> idat;
        for (const auto& child : *children) {
            if (child.type == "iloc" && !readLocations(child.payload, locations)) return std::nullopt;
            if (child.type == "iinf" && !readItemTypes(child.payload, types)) return std::nullopt;
            if (child.type == "idat") idat = child.payload;
            if (child.type != "iprp") continue;
            auto properties = boxesOf(child.payload);
            if (!properties) return std::nullopt;
            for (const auto& container : *properties) {
                if (container.type != "ipco") continue;
                auto entries = boxesOf(container.payload);
                if (!entries) return std::nullopt;
                for (const auto& property : *entries) {
                    if (property.type != "ispe") continue;
                    BoxReader r(property.payload);
                    // Version and flags come before the two 32-bit sizes.
                    r.number(4);
                    Size size{static_cast<std::int64_t>(r.number(4)), static_cast<std::int64_t>(r.number(4))};
                    if (!r.ok()) return std::nullopt;
                    layout.sizes.push_back(size);
                }
            }
        }
        // Runs after the loop over the children because "iloc", "iinf" and "idat" may come in any
        // order, and a canvas needs all that apply to it.
        for (const auto& [id, type] : types) {
            if (type != "grid" && type != "iovl") continue;
            auto location = locations.find(id);
            if (location == locations.end()) return std::nullopt;
            auto description = itemBytes(location->second, file, idat);
            // A description too short for its fields, including one with no extents, ends here as
            // no canvas and rejects the whole file.
            auto canvas = description ? canvasOf(type, *description) : std::nullopt;
            if (!canvas) return std::nullopt;
            layout.sizes.push_back(*canvas);
        }
    }
    return layout;
}

}  // namespace gfx
