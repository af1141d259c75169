// Vector images: SVG documents rendered at the size and scale asked for, and named images preferring them.
#include "base/BuiltResources.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageComparison.h"
#include "gfx/SvgDocument.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

using namespace gfx;

namespace {

// A 20 x 10 point picture: a red square on the left, a blue disc on the right.
constexpr std::string_view kSquareAndDisc =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10">)"
    R"(<rect width="10" height="10" fill="#FF0000"/><circle cx="15" cy="5" r="4" fill="#0000FF"/></svg>)";

std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The same picture drawn directly, fitted into `size` points (aspect kept, centred) at `scale`.
std::shared_ptr<Image> drawnSquareAndDisc(Size size, double scale) {
    BitmapContext context(size, scale);
    double k = std::min(size.width / 20, size.height / 10);
    Point origin{(size.width - 20 * k) / 2, (size.height - 10 * k) / 2};
    context.setFillColor(Color(1, 0, 0));
    context.fillRect(Rect{origin.x, origin.y, 10 * k, 10 * k});
    context.setFillColor(Color(0, 0, 1));
    context.fillEllipse(Rect{origin.x + 11 * k, origin.y + 1 * k, 8 * k, 8 * k});
    return context.makeImage();
}

void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct TempFolder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("gfx-svg-" + std::to_string(::getpid()));
    TempFolder() { std::filesystem::create_directories(path); }
    ~TempFolder() {
        Image::setResourceDirectory(base::builtResourcesDirectory() / "images");
        Image::setNamedImageScale(3);
        std::filesystem::remove_all(path);
    }
};

}  // namespace

TEST(SvgImage, RendersLikeTheSameShapesDrawnDirectly) {
    struct Case {
        std::optional<Size> size;
        double scale;
        int pixelWidth, pixelHeight;
    } cases[] = {
        {std::nullopt, 1, 20, 10},
        {std::nullopt, 3, 60, 30},
        {Size{40, 40}, 2, 80, 80},  // fitted: the picture sits in the middle band
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        std::string error;
        auto image = Image::fromSvg(bytes(kSquareAndDisc), c.size, c.scale, &error);
        ASSERT_TRUE(image) << error;
        EXPECT_EQ(image->scale(), c.scale);
        EXPECT_EQ(image->pixelWidth(), c.pixelWidth);
        EXPECT_EQ(image->pixelHeight(), c.pixelHeight);
        auto expected = drawnSquareAndDisc(c.size.value_or(Size{20, 10}), c.scale);
        auto result = ImageComparison::compare(*image, *expected, 40);
        EXPECT_TRUE(ImageComparison::matches(*image, *expected, 40, 0.03)) << result.description();
    }
}

TEST(SvgImage, BadDocumentsGiveAReasonAndNoImage) {
    struct Case {
        const char* what;
        std::string_view text;
    } cases[] = {
        {"empty", ""},
        {"not xml", "this is no picture"},
        {"cut short", R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width=)"},
        {"no size", R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>)"},
        {"beyond the bounds", R"(<svg xmlns="http://www.w3.org/2000/svg" width="900000" height="900000"/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(Image::fromSvg(bytes(c.text), std::nullopt, 3, &error));
        EXPECT_FALSE(error.empty());
    }
    // A document parsed once renders at any size.
    auto document = SvgDocument::parse(bytes(kSquareAndDisc));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->intrinsicSize(), (Size{20, 10}));
    EXPECT_EQ(document->render(Size{5, 5}, 2)->pixelWidth(), 10);
}

TEST(SvgImage, NamedImagesPreferSvgAndFallBackToPng) {
    TempFolder dir;
    BitmapContext green(Size{4, 4}, 1);
    green.setFillColor(Color(0, 1, 0));
    green.fillRect(Rect{0, 0, 4, 4});
    write(dir.path / "logo.svg", kSquareAndDisc);
    green.makeImage()->writePng(dir.path / "logo@3x.png");
    write(dir.path / "broken.svg", "<svg");
    green.makeImage()->writePng(dir.path / "broken@2x.png");
    write(dir.path / "bad.svg",
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"><g></svg>");
    Image::setResourceDirectory(dir.path);

    auto logo = Image::imageNamed("logo");
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->scale(), 3);
    EXPECT_EQ(logo->size(), (Size{20, 10}));
    EXPECT_EQ(logo->pixelAt(5, 5), Color(1, 0, 0));

    // Each size and scale is rendered once and kept.
    auto small = Image::imageNamed("logo", Size{10, 5}, 2);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->pixelWidth(), 20);
    EXPECT_EQ(Image::imageNamed("logo", Size{10, 5}, 2), small);
    EXPECT_NE(Image::imageNamed("logo", Size{10, 5}, 3), small);
    EXPECT_EQ(Image::imageNamed("logo"), logo);

    // A malformed SVG falls back to the PNG; without one there is no image, and no crash.
    auto broken = Image::imageNamed("broken");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->scale(), 2);
    EXPECT_EQ(broken->pixelAt(0, 0), Color(0, 1, 0));
    EXPECT_FALSE(Image::imageNamed("bad"));
    EXPECT_FALSE(Image::imageNamed("bad", Size{10, 10}, 3));

    // Vector images asked for without a scale follow the named-image scale.
    Image::setNamedImageScale(2);
    EXPECT_EQ(Image::imageNamed("logo")->pixelWidth(), 40);
    EXPECT_EQ(Image::fromFile(dir.path / "logo.svg")->scale(), 2);
}
