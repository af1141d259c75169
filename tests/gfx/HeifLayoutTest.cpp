// The sizes a HEIF file asks for, read before decoding: a grid whose canvas is far larger than the extent its
// primary image declares is refused before any decoder allocates it.
#include "gfx/HeifLayout.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/Image.h"
#include "gfx/ImageCodec.h"

namespace gfx {
namespace {

std::string be(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
std::string box(const std::string& type, const std::string& payload) {
    return be(8 + payload.size(), 4) + type + payload;
}
std::string fullBox(const std::string& type, int version, const std::string& payload) {
    return box(type, be(version, 1) + be(0, 3) + payload);
}

// A grid picture of one tile as a phone writes it (the grid's description in "idat"), with the given canvas
// and a 64 x 64 extent; `descriptionAt` moves the description's extent (to put it outside "idat").
std::string gridHeif(std::uint32_t width, std::uint32_t height, std::uint32_t descriptionAt = 0) {
    const bool wide = width > 0xFFFF || height > 0xFFFF;
    const std::string description = be(0, 1) + be(wide ? 1 : 0, 1) + be(0, 1) + be(0, 1) +
                                    be(width, wide ? 4 : 2) + be(height, wide ? 4 : 2);
    const std::string infe1 = fullBox("infe", 2, be(1, 2) + be(0, 2) + "grid" + std::string(1, '\0'));
    const std::string infe2 = fullBox("infe", 2, be(2, 2) + be(0, 2) + "hvc1" + std::string(1, '\0'));
    // iloc version 1: offsets and lengths of 4 bytes, no base offset; item 1 in idat, item 2 in the file.
    const std::string iloc = fullBox("iloc", 1,
                                     be(0x4400, 2) + be(2, 2) + be(1, 2) + be(1, 2) + be(0, 2) + be(1, 2) +
                                         be(descriptionAt, 4) + be(description.size(), 4) + be(2, 2) +
                                         be(0, 2) + be(0, 2) + be(1, 2) + be(0, 4) + be(8, 4));
    const std::string ispe = fullBox("ispe", 0, be(64, 4) + be(64, 4));
    const std::string ipma =
        fullBox("ipma", 0, be(2, 4) + be(1, 2) + be(1, 1) + be(0x81, 1) + be(2, 2) + be(1, 1) + be(0x81, 1));
    const std::string meta =
        fullBox("meta", 0,
                fullBox("hdlr", 0, be(0, 4) + "pict" + std::string(13, '\0')) + fullBox("pitm", 0, be(1, 2)) +
                    iloc + fullBox("iinf", 0, be(2, 2) + infe1 + infe2) +
                    box("iref", be(0, 4) + box("dimg", be(1, 2) + be(1, 2) + be(2, 2))) +
                    box("iprp", box("ipco", ispe) + ipma) + box("idat", description));
    return box("ftyp", "heic" + be(0, 4) + "mif1heic") + meta + box("mdat", std::string(8, '\0'));
}

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(HeifLayoutTest, AGridAsksForItsWholeCanvas) {
    struct Case {
        const char* what;
        std::uint32_t width, height;
        bool withinBounds;
    };
    const Case cases[] = {
        {"as declared", 64, 64, true},
        {"a phone's 48 megapixels", 8064, 6048, true},
        {"65,536 x 65,535 behind 64 x 64", 65536, 65535, false},
        {"over 50 megapixels", 8192, 8192, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = gridHeif(c.width, c.height);
        auto layout = HeifLayout::read(bytesOf(file));
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->sizes.size(), 2u);  // the extent and the canvas
        EXPECT_EQ(layout->sizes[0].width, 64);
        EXPECT_EQ(layout->sizes[1].width, c.width);
        EXPECT_EQ(layout->sizes[1].height, c.height);
        if (!c.withinBounds && ImageCodec::canDecode(ImageCodec::Format::heif)) {
            EXPECT_FALSE(ImageCodec::pixelSize(bytesOf(file)));
            EXPECT_FALSE(Image::decode(base::Data(file)));
        }
    }
    // A description that lies outside its data is no description: refused, not guessed.
    EXPECT_FALSE(HeifLayout::read(bytesOf(gridHeif(64, 64, 100))));
    std::string cut = gridHeif(64, 64);
    cut.resize(cut.size() - 20);
    EXPECT_FALSE(HeifLayout::read(bytesOf(cut)));
}

}  // namespace
}  // namespace gfx
