/*
 * Checks how images are encoded, decoded, turned, shrunk, looked up by name and cached, mostly by
 * painting a small picture in a BitmapContext and reading it back with pixelAt. markedImage and
 * isRed work as a pair: one red corner on grey shows where a turn or a copy has put it. gifBytes
 * builds GIF files in memory, so the decoder can be tried on both row orders. Some tests touch
 * state shared by the whole process (the shared ScaledImageCache, the memory BitmapMemory keeps,
 * the resource directory), so they compare with a count taken first, clear that state, or set it
 * back.
 */
#include "base/BuiltResources.h"
#include "gfx/BitmapMemory.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageCodec.h"
#include "gfx/ScaledImageCache.h"

#include <gtest/gtest.h>

#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

using namespace gfx;

namespace {

// A `w` x `h` image, grey everywhere except a red pixel at stored (0, 0).
std::shared_ptr<Image> markedImage(int w, int h, double scale = 1) {
    // The context takes points, so the pixel size is divided by the scale: markedImage(40, 10, 2)
    // asks for 20 x 5 points and gets 40 x 10 pixels.
    BitmapContext context(Size{w / scale, h / scale}, scale);
    context.setFillColor(Color::gray());
    context.fillRect(Rect{0, 0, w / scale, h / scale});
    context.setFillColor(Color(1, 0, 0));
    // One pixel in points; at scale 2 this is a square of 0.5 x 0.5.
    context.fillRect(Rect{0, 0, 1 / scale, 1 / scale});
    return context.makeImage();
}

// The margins leave room for rounding and resampling. Grey cannot pass, since its equal parts are
// not both above 0.9 and below 0.1, and the alpha test rules out clear pixels.
bool isRed(const Color& c) {
    return c.red > 0.9 && c.green < 0.1 && c.blue < 0.1 && c.alpha > 0.9;
}

// Encodes a single frame with giflib. Pixel (0, 0) gets index 0 and the rest of row y gets 1 + y %
// 3, so the rows run red, green, blue and repeat.
std::vector<std::uint8_t> gifBytes(int width, int height, bool interlace) {
    std::vector<std::uint8_t> out;
    // giflib hands back the pointer given to EGifOpen as UserData, here the output vector.
    // Returning the full length tells it that the write succeeded.
    auto write = [](GifFileType* gif, const GifByteType* bytes, int length) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
        v->insert(v->end(), bytes, bytes + length);
        return length;
    };
    int error = 0;
    GifFileType* gif = EGifOpen(&out, write, &error);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    // giflib takes only a power of two as the number of colours. The screen descriptor gets its
    // own copy of the map, so this one is freed separately at the end.
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    // Graphic control: index 0 is transparent.
    GifByteType control[4] = {1, 0, 0, 0};
    // A graphic control block applies to the image that follows it, so it has to be written before
    // the image descriptor. Its first byte switches transparency on and its last names the index.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, 0, 0, width, height, interlace, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(width));
    // Rows in file order; interlaced files store rows 0,8,.. then 4,.. then 2,6,.. then odd rows.
    std::vector<int> order;
    if (interlace) {
        // For a height of 11 the passes give 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9.
        // giflib writes lines as they come and does not reorder them itself.
        for (int pass : {0, 1, 2, 3}) {
            static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
            for (int y = start[pass]; y < height; y += step[pass]) order.push_back(y);
        }
    } else {
        for (int y = 0; y < height; ++y) order.push_back(y);
    }
    // The colour follows the picture row y, not the place in the file, so the plain and the
    // interlaced file must decode to the same picture.
    for (int y : order) {
        for (int x = 0; x < width; ++x)
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>(y == 0 && x == 0 ? 0 : 1 + y % 3);
        EGifPutLine(gif, line.data(), width);
    }
    // Closing writes the trailer through the callback, so the bytes are complete only after this
    // call. It also frees the GIF object.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

}  // namespace

TEST(ImageTest, OrientationsTurnThePixelsUpright) {
    auto stored = markedImage(3, 2);
    ASSERT_TRUE(stored);
    struct Case {
        ImageOrientation orientation;
        Size size;
        int x, y;  // where the stored top-left pixel is shown
    };
    // In each of the two sizes the red pixel lands once in each of the four corners, so no two
    // cases expect the same picture. For example, right turns 3 x 2 into 2 x 3 and moves the
    // top-left pixel to the top right, (1, 0).
    const Case cases[] = {
        {ImageOrientation::up, {3, 2}, 0, 0},
        {ImageOrientation::upMirrored, {3, 2}, 2, 0},
        {ImageOrientation::down, {3, 2}, 2, 1},
        {ImageOrientation::downMirrored, {3, 2}, 0, 1},
        {ImageOrientation::leftMirrored, {2, 3}, 0, 0},
        {ImageOrientation::right, {2, 3}, 1, 0},
        {ImageOrientation::rightMirrored, {2, 3}, 1, 2},
        {ImageOrientation::left, {2, 3}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        auto oriented = stored->withOrientation(c.orientation);
        EXPECT_EQ(oriented->size(), c.size);
        auto upright = oriented->normalized();
        ASSERT_TRUE(upright);
        EXPECT_EQ(upright->orientation(), ImageOrientation::up);
        EXPECT_EQ(upright->size(), c.size);
        // Looks at the whole picture, so a lost or doubled red pixel fails as well as a misplaced
        // one.
        for (int y = 0; y < c.size.height; ++y)
            for (int x = 0; x < c.size.width; ++x)
                EXPECT_EQ(isRed(upright->pixelAt(x, y)), x == c.x && y == c.y) << x << "," << y;
    }
}

TEST(ImageTest, PngRoundTripKeepsPixelsAndAlpha) {
    BitmapContext context(Size{4, 3}, 1);
    context.setFillColor(Color(0.2, 0.4, 0.6, 0.5));
    context.fillRect(Rect{0, 0, 2, 3});
    context.setFillColor(Color(1, 1, 0, 1));
    context.fillRect(Rect{2, 0, 1, 3});
    auto png = context.makeImage()->pngData();
    ASSERT_TRUE(png);
    // The scale given here only changes the size in points: 4 x 3 pixels at scale 2 are 2 x 1.5
    // points.
    auto decoded = Image::decode(*png, 2);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixelWidth(), 4);
    EXPECT_EQ(decoded->size(), (Size{2, 1.5}));
    Color half = decoded->pixelAt(0, 0);
    // Cairo stores colours multiplied by alpha in 8 bits. Red becomes 0.2 * 0.5 * 255 = 25.5,
    // which has to be rounded, and dividing by alpha again doubles that error, so the colours get
    // a wider tolerance than alpha.
    EXPECT_NEAR(half.alpha, 0.5, 0.01);
    EXPECT_NEAR(half.red, 0.2, 0.02);
    EXPECT_NEAR(half.blue, 0.6, 0.02);
    // Fully opaque and fully clear pixels lose nothing to that rounding, so they are compared
    // exactly.
    EXPECT_EQ(decoded->pixelAt(2, 1), Color(1, 1, 0, 1));
    EXPECT_EQ(decoded->pixelAt(3, 1), Color::clear());
}

TEST(ImageTest, JpegQualityAndExifOrientation) {
    BitmapContext context(Size{64, 32}, 1);
    context.drawLinearGradient(Gradient{{Color(1, 0, 0), Color(0, 0, 1)}, {}}, Point{0, 0}, Point{64, 32});
    auto image = context.makeImage();
    auto low = image->jpegData(0.1), high = image->jpegData(1.0);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    auto decoded = Image::decode(*high);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (Size{64, 32}));
    // Sampled one pixel in from opposite corners, where the gradient is almost at its end colours.
    // The tolerance covers that small step and the loss of JPEG.
    EXPECT_NEAR(decoded->pixelAt(1, 1).red, 1, 0.1);
    EXPECT_NEAR(decoded->pixelAt(62, 30).blue, 1, 0.1);

    // An EXIF block (big-endian TIFF, one IFD entry: orientation 6) right after the start marker.
    const std::uint8_t exif[] = {0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0,    0,    'M', 'M',
                                 0,    42,   0,    0,    0,   8,   0,   1,   0x01, 0x12, 0,   3,
                                 0,    0,    0,    1,    0,   6,   0,   0,   0,    0,    0,   0};
    // The start marker is two bytes long, so the block is spliced in between byte 2 and the rest.
    // Its length field, 0x22 = 34, counts itself but not the two marker bytes before it, which
    // makes 36 bytes in all.
    std::vector<std::uint8_t> rotated(high->begin(), high->begin() + 2);
    rotated.insert(rotated.end(), std::begin(exif), std::end(exif));
    rotated.insert(rotated.end(), high->begin() + 2, high->end());
    EXPECT_EQ(ImageCodec::jpegOrientation(rotated), ImageOrientation::right);
    auto turned = Image::decode(rotated);
    ASSERT_TRUE(turned);
    // The stored pixels are still 64 x 32; orientation 6 swaps the sides of the size shown.
    EXPECT_EQ(turned->size(), (Size{32, 64}));
    // Encoding writes the upright pixels.
    auto again = Image::decode(*turned->jpegData(0.9));
    ASSERT_TRUE(again);
    // If the encoder wrote the turned pixels and also kept the orientation, the picture would be
    // turned twice when read.
    EXPECT_EQ(again->orientation(), ImageOrientation::up);
    EXPECT_EQ(again->size(), (Size{32, 64}));
}

TEST(ImageTest, GifFirstFrameWithTransparency) {
    for (bool interlace : {false, true}) {
        SCOPED_TRACE(interlace);
        // Eleven rows give every interlace pass at least one row. A decoder that kept the file
        // order would show picture row 8, which is blue, at row 1, where green is expected below.
        auto bytes = gifBytes(5, 11, interlace);
        auto image = Image::decode(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), (Size{5, 11}));
        EXPECT_EQ(image->pixelAt(0, 0), Color::clear());
        EXPECT_EQ(image->pixelAt(1, 0), Color(1, 0, 0));
        EXPECT_EQ(image->pixelAt(0, 1), Color(0, 1, 0));
        EXPECT_EQ(image->pixelAt(4, 10), Color(0, 1, 0));  // row 10: 1 + 10 % 3 = 2
        EXPECT_EQ(image->pixelAt(3, 5), Color(0, 0, 1));
    }
}

// Undecodable input has to come back as an empty result from both decode and decodesWhole, and
// sizes beyond the limits have to be refused before any picture is made.
TEST(ImageTest, BadInputGivesNullNeverACrash) {
    auto png = markedImage(8, 8)->pngData().value();
    auto jpeg = markedImage(32, 32)->jpegData(0.8).value();
    auto gif = gifBytes(6, 6, false);
    // A GIF screen of 60000 x 60000 pixels.
    std::vector<std::uint8_t> hugeGif = gif;
    // Bytes 6 to 9 of a GIF hold the screen width and height, low byte first: 0x60, 0xEA reads as
    // 0xEA60 = 60000.
    hugeGif[6] = hugeGif[8] = 0x60;
    hugeGif[7] = hugeGif[9] = 0xEA;
    // A lossless WebP header of 16384 x 16384 pixels, and containers with no picture in them.
    std::vector<std::uint8_t> hugeWebp = {'R', 'I', 'F', 'F', 30, 0, 0, 0,    'W',  'E',  'B',  'P', 'V',
                                          'P', '8', 'L', 18,  0,  0, 0, 0x2F, 0xFF, 0xFF, 0xFF, 0x0F};
    // The RIFF header states 30 bytes after its first 8, so padding to 38 makes the container
    // length agree. What is left to refuse is the picture size.
    hugeWebp.resize(38, 0);
    EXPECT_FALSE(Image::pixelCount(hugeWebp));
    std::vector<std::vector<std::uint8_t>> inputs = {
        hugeWebp,
        {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'E', 'B', 'P'},
        {0, 0, 0, 16, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0},
        {},
        {0xFF, 0xD8, 0xFF},
        {'G', 'I', 'F', '8', '9', 'a'},
        std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
        std::vector<std::uint8_t>(png.begin(), png.begin() + static_cast<long>(png.size()) - 20),
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40),
        std::vector<std::uint8_t>(gif.begin(), gif.begin() + 20),
        hugeGif,
        std::vector<std::uint8_t>(100, 0x42),
    };
    // The index in the message is the only way to tell which entry of the list failed.
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_FALSE(Image::decode(inputs[i])) << "input " << i;
        EXPECT_FALSE(Image::decodesWhole(inputs[i])) << "input " << i;
    }
    // A damaged byte in the middle of every format: some decode, none crash.
    for (auto* bytes : {&png, &jpeg, &gif})
        for (size_t at = 8; at < bytes->size(); at += 7) {
            auto copy = *bytes;
            // XOR with a value other than zero changes the byte whatever it was, so each round
            // tries input that really differs from the original.
            copy[at] ^= 0x5A;
            // The result is ignored on purpose: a changed byte may hit pixel data, which still
            // decodes, or the structure, which does not.
            Image::decode(copy);
        }
    EXPECT_FALSE(Image::create(Image::kMaxSide + 1, 1));
    // A hundred million pixels would take 400 MB at four bytes each.
    EXPECT_FALSE(Image::create(10000, 10000));
    EXPECT_FALSE(BitmapContext(Size{0, 10}).makeImage());
}

TEST(ImageTest, ThumbnailBoundsTheLargestSide) {
    auto image = markedImage(40, 10, 2)->withOrientation(ImageOrientation::right);
    // Other tests in the process may have filled the shared cache already, so the check compares
    // with this count and not with zero.
    std::size_t copies = ScaledImageCache::shared().usedBytes();
    auto thumb = image->thumbnail(8);
    // Made once, from a source mostly let go of at once: no scaled copy of it is kept besides.
    EXPECT_EQ(ScaledImageCache::shared().usedBytes(), copies);
    ASSERT_TRUE(thumb);
    // The bound counts pixels of the upright picture. 40 x 10 turned right is shown as 10 x 40,
    // and bringing 40 down to 8 gives the factor 0.2, hence 2 x 8 at scale 1, although the source
    // has scale 2.
    EXPECT_EQ(thumb->scale(), 1);
    EXPECT_EQ(thumb->pixelWidth(), 2);
    EXPECT_EQ(thumb->pixelHeight(), 8);
    // Never enlarged.
    EXPECT_EQ(image->thumbnail(1000)->pixelHeight(), 40);
    EXPECT_FALSE(image->thumbnail(0));
}

TEST(ImageTest, ImageNamedPrefersTheLargestScale) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("gfx-images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    markedImage(4, 4)->writePng(dir / "dot.png");
    markedImage(8, 8)->writePng(dir / "dot@2x.png");
    markedImage(2, 2)->writePng(dir / "plain.png");
    std::ofstream(dir / "broken.png") << "not a png";
    Image::setResourceDirectory(dir);

    auto dot = Image::imageNamed("dot");
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->scale(), 2);
    EXPECT_EQ(dot->size(), (Size{4, 4}));
    // Compares pointers: the second lookup must return the very same image object.
    EXPECT_EQ(Image::imageNamed("dot"), dot);  // cached
    EXPECT_EQ(Image::imageNamed("plain.png")->scale(), 1);
    EXPECT_FALSE(Image::imageNamed("missing"));
    EXPECT_FALSE(Image::imageNamed("broken"));
    EXPECT_FALSE(Image::imageNamed("../etc/passwd"));

    // The directory is a setting for the whole process, so it goes back to the built resources
    // before the temporary folder disappears.
    Image::setResourceDirectory(base::builtResourcesDirectory() / "images");
    std::filesystem::remove_all(dir);
}

// An image shown smaller than it is, at a size and place off the pixel grid, is its copy at the shown size
// rounded, pixel for pixel on the nearest whole pixels, not that copy stretched again by the fraction.
TEST(ImageTest, AnImageShownSmallerIsItsScaledCopyOnWholePixels) {
    BitmapContext source(Size{40, 40});
    Gradient gradient;
    gradient.colors = {Color(0.9, 0.1, 0.2), Color(0.1, 0.7, 0.9)};
    gradient.locations = {0, 1};
    // The slanted gradient changes along both axes and the ellipse adds edges, so a copy placed
    // one pixel off would show.
    source.drawLinearGradient(gradient, {0, 0}, {40, 25});
    source.setFillColor(Color(1, 1, 1, 0.7));
    source.fillEllipse(Rect{9, 14, 17, 11});
    auto image = source.makeImage();
    // 20.2 x 19.8 rounds to 20 x 20, the size of the copy that drawImage is expected to use.
    auto copy = ScaledImageCache::shared().scaled(*image, 20, 20);
    ASSERT_TRUE(copy);
    for (Point origin : {Point{2.3, 3.6}, Point{1.5, 2.45}, Point{3, 3}}) {
        BitmapContext target(Size{30, 30});
        target.drawImage(*image, Rect{origin, Size{20.2, 19.8}});
        auto shown = target.makeImage();
        // std::round takes halves away from zero, so an origin of 1.5 goes to pixel 2, while 2.45
        // goes down to 2.
        int left = int(std::round(origin.x)), top = int(std::round(origin.y));
        // The pixels the rectangle covers wholly.
        for (int y = int(std::ceil(origin.y)); y + 1 <= origin.y + 19.8; ++y)
            for (int x = int(std::ceil(origin.x)); x + 1 <= origin.x + 20.2; ++x) {
                // At x = 2.3 the rectangle ends at 22.5, so x runs from 3 to 21 and, with left at
                // 2, reads columns 1 to 19 of the copy.
                int cx = std::clamp(x - left, 0, 19), cy = std::clamp(y - top, 0, 19);
                ASSERT_EQ(shown->pixelAt(x, y), copy->pixelAt(cx, cy))
                    << "at " << x << ", " << y << " from " << origin.x << ", " << origin.y;
            }
    }
}

// At the edges a rectangle off the pixel grid covers pixels in part: they show the copy's edge pixels
// repeated, at that coverage, under a rounded clip as on their own, pixel for pixel as the copy drawn with
// its edges extended.
TEST(ImageTest, AnImageShownSmallerRepeatsItsEdgePixelsUnderARoundedClip) {
    BitmapContext source(Size{40, 40});
    Gradient gradient;
    // The second colour is translucent, so the copies differ in alpha as well as in colour.
    gradient.colors = {Color(0.9, 0.1, 0.2), Color(0.1, 0.7, 0.9, 0.8)};
    gradient.locations = {0, 1};
    source.drawLinearGradient(gradient, {0, 0}, {40, 25});
    auto image = source.makeImage();
    auto copy = ScaledImageCache::shared().scaled(*image, 20, 20);
    ASSERT_TRUE(copy);
    for (double radius : {0.0, 4.0})
        for (Point origin : {Point{2.3, 3.6}, Point{1.5, 2.45}, Point{2.7, 1.2}}) {
            Rect rect{origin, Size{20.2, 19.8}};
            // Both contexts get the clip from the same code, so the soft pixels of its rounded
            // corners are alike and a difference can only come from the drawing. Radius 0 leaves
            // the context without a clip.
            auto clipped = [&](BitmapContext& context) {
                if (radius > 0) {
                    context.addRoundedRect(rect, radius);
                    context.clip();
                }
            };
            BitmapContext shown(Size{30, 30});
            clipped(shown);
            shown.drawImage(*image, rect);
            BitmapContext expected(Size{30, 30});
            clipped(expected);
            cairo_t* cr = expected.cairo();
            // The path keeps the fractions, so cairo works out the partial coverage at the edges;
            // only the picture inside is moved to whole pixels.
            cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
            cairo_set_source_surface(cr, copy->surface(), std::round(origin.x), std::round(origin.y));
            // From x = 2.3 the copy lies at 2 and ends at 22, but the rectangle reaches 22.5.
            // Padding fills that half column with the last column of the copy, where there would
            // otherwise be nothing. Extend and filter belong to the current source, so they are
            // set after it.
            cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
            cairo_fill(cr);
            auto a = shown.makeImage(), b = expected.makeImage();
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 30; ++x)
                    ASSERT_EQ(a->pixelAt(x, y), b->pixelAt(x, y))
                        << "at " << x << ", " << y << " from " << origin.x << ", " << origin.y << " radius "
                        << radius;
        }
}

// Scaled copies are kept per image and pixel size: a new image (even one made where an old one lay, or the
// same pixels turned) and a new size each get a copy of their own. The copies of an image go with it.
TEST(ImageTest, ScaledCopiesFollowTheImageAndTheSize) {
    // A cache of its own keeps the byte counts below free of what other tests leave in the shared
    // one.
    ScaledImageCache cache(1 << 20);
    auto solid = [](const Color& color) {
        BitmapContext context(Size{32, 32});
        context.setFillColor(color);
        context.fillRect(Rect{0, 0, 32, 32});
        return context.makeImage();
    };
    auto red = solid(Color(1, 0, 0));
    auto copy = cache.scaled(*red, 10, 10);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->pixelWidth(), 10);
    EXPECT_EQ(copy->pixelHeight(), 10);
    EXPECT_TRUE(isRed(copy->pixelAt(5, 5)));
    EXPECT_EQ(cache.scaled(*red, 10, 10), copy);

    // The size is taken as asked, without keeping the aspect: the 32 x 32 square becomes 20 x 6.
    auto other = cache.scaled(*red, 20, 6);
    ASSERT_TRUE(other);
    EXPECT_EQ(other->pixelWidth(), 20);
    EXPECT_EQ(other->pixelHeight(), 6);

    auto green = solid(Color(0, 1, 0));
    // This copy of a second image has to survive, which shows that only the copies of the image
    // let go of are dropped.
    ASSERT_TRUE(cache.scaled(*green, 4, 4));
    std::size_t kept = cache.usedBytes();
    // This was the last reference to the image, so the cache must not hold one itself. The count
    // falls by (100 + 120) * 4 = 880 bytes.
    red.reset();
    EXPECT_EQ(cache.usedBytes(), kept - (10 * 10 + 20 * 6) * 4) << "the copies of the image let go of";
    EXPECT_EQ(copy->pixelWidth(), 10) << "a copy still in use stays whole";
    copy.reset();
    // An image of the same size may well be placed at the address just freed. A cache that went by
    // address alone would answer with the old red copy.
    auto blue = solid(Color(0, 0, 1));
    Color shown = cache.scaled(*blue, 10, 10)->pixelAt(5, 5);
    EXPECT_GT(shown.blue, 0.9);
    EXPECT_LT(shown.red, 0.1);

    BitmapContext halves(Size{16, 8});
    halves.setFillColor(Color(1, 0, 0));
    halves.fillRect(Rect{0, 0, 8, 8});
    auto leftRed = halves.makeImage();
    EXPECT_TRUE(isRed(cache.scaled(*leftRed, 8, 4)->pixelAt(1, 2)));
    // The red half fills columns 0 to 3 of the 8 x 4 copy; turned upside down it moves to columns
    // 4 to 7, so column 6 is red and column 1 is not.
    auto rightRed = leftRed->withOrientation(ImageOrientation::down);  // the same pixels, turned
    auto turned = cache.scaled(*rightRed, 8, 4);
    EXPECT_TRUE(isRed(turned->pixelAt(6, 2)));
    EXPECT_FALSE(isRed(turned->pixelAt(1, 2)));

    EXPECT_EQ(cache.scaled(*leftRed, 0, 4), nullptr);
}

TEST(ImageTest, BitmapsOfTheSameSizeReuseTheMemoryLetGoOfAndStartClear) {
    // Starts with nothing kept, so a block left by an earlier test cannot be handed out in place
    // of the one followed here.
    BitmapMemory::releaseKept();
    auto pixels = [](const Image& image) { return cairo_image_surface_get_data(image.surface()); };
    // Memory from the allocator, and pages mapped for a bitmap of their own.
    static_assert(200 * 100 * 4 >= BitmapMemory::kMappedFrom && 40 * 30 * 4 < BitmapMemory::kMappedFrom);
    // The two sizes take 4800 and 80000 bytes, one on each side of kMappedFrom, so both kinds of
    // memory go through the same steps.
    for (auto [w, h] : {std::pair{40, 30}, std::pair{200, 100}}) {
        SCOPED_TRACE(w);
        auto painted = markedImage(w, h);  // grey with a red corner: nothing of it may show in the next one
        // Noted while the image is alive and afterwards only compared, never read through.
        unsigned char* memory = pixels(*painted);
        size_t kept = BitmapMemory::keptBytes();
        painted.reset();
        // The rows have no padding: 40 x 30 pixels add exactly 40 * 4 * 30 = 4800 bytes.
        EXPECT_EQ(BitmapMemory::keptBytes(), kept + size_t(w) * 4 * h);
        auto next = Image::create(w, h);
        ASSERT_TRUE(next);
        EXPECT_EQ(pixels(*next), memory) << "the same memory again";
        // Memory handed out again no longer counts as kept.
        EXPECT_EQ(BitmapMemory::keptBytes(), kept);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(next->pixelAt(x, y).alpha, 0) << x << ", " << y;
        // A slightly smaller bitmap takes it too; a much smaller one does not.
        next.reset();
        // 38 x 29 pixels need 4408 of the 4800 bytes.
        auto smaller = Image::create(w - 2, h - 1);
        EXPECT_EQ(pixels(*smaller), memory);
        smaller.reset();
        // 10 x 7 pixels need only 280 bytes, too few to tie up a block of 4800.
        auto small = Image::create(w / 4, h / 4);
        EXPECT_NE(pixels(*small), memory);
        // The block counts at its full size again, although the last bitmap in it was smaller.
        EXPECT_EQ(BitmapMemory::keptBytes(), kept + size_t(w) * 4 * h);
    }

    // What is kept stays within the budget, the least recently let go of dropped first.
    std::vector<std::shared_ptr<Image>> large;
    // All eight are alive together, so none can take over the memory of another, and clearing the
    // list lets go of about 68 MB at once.
    for (int i = 0; i < 8; ++i) large.push_back(Image::create(2000 + i * 40, 1000));
    large.clear();
    EXPECT_LE(BitmapMemory::keptBytes(), BitmapMemory::kKeptBudget);
    BitmapMemory::releaseKept();
    EXPECT_EQ(BitmapMemory::keptBytes(), 0u);
}
