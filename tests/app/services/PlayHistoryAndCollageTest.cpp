// The play-history reader's fields and duration texts, and the cover collage's rectangles.
#include <gtest/gtest.h>

#include "gfx/Context.h"
#include "gfx/Image.h"
#include "services/PhotoCollageRenderer.h"
#include "services/SpotifyPlayHistoryObjectExtractor.h"

namespace murvel {
namespace {

using Reader = SpotifyPlayHistoryObjectExtractor;

Reader reader(const std::string& json) {
    return Reader(base::Data::fromString(json));
}

// An artist entry counts only if its name is a string, so the entry without a name and the one
// named 7 drop out and the rest keep their order. The duration text is rounded, 214.5 s to 3:35,
// while the number of seconds keeps its fraction.
TEST(PlayHistoryReader, ReadsTheTracksFields) {
    auto play = reader(R"({"track": {"name": "Song", "uri": "spotify:track:1", "duration_ms": 214500,
        "album": {"name": "Album"}, "external_urls": {"spotify": "https://open.example/track/1"},
        "artists": [{"name": "Anna"}, {"id": 3}, {"name": 7}, {"name": "Bo"}]}, "played_at": "x"})");
    EXPECT_EQ(play.extractTrackName(), "Song");
    EXPECT_EQ(play.extractAlbumName(), "Album");
    EXPECT_EQ(play.extractTrackURI(), "spotify:track:1");
    EXPECT_EQ(play.extractExternalTrackURI(), "https://open.example/track/1");
    EXPECT_EQ(play.extractArtists(), (std::vector<std::string>{"Anna", "Bo"}));
    EXPECT_EQ(play.extractDuration(), "3:35");
    EXPECT_DOUBLE_EQ(play.extractDurationInSeconds(), 214.5);
}

TEST(PlayHistoryReader, MissingOrMistypedStepsGiveEmptyAnswers) {
    // Each input breaks at a different depth: no JSON at all, an array as the root, a track that
    // is no object, and a track whose fields have the wrong types. A duration given as text is not
    // converted.
    for (const char* json : {"not json", "[1]", R"({"track": 3})", R"({"track": {"duration_ms": "214500",
        "album": "A", "artists": {"name": "x"}, "uri": 5, "external_urls": []}})"}) {
        SCOPED_TRACE(json);
        auto play = reader(json);
        EXPECT_EQ(play.extractTrackName(), std::nullopt);
        EXPECT_EQ(play.extractAlbumName(), std::nullopt);
        EXPECT_EQ(play.extractTrackURI(), std::nullopt);
        EXPECT_EQ(play.extractExternalTrackURI(), std::nullopt);
        EXPECT_EQ(play.extractArtists(), std::nullopt);
        EXPECT_EQ(play.extractDuration(), std::nullopt);
        // A missing duration is -1 here and not an empty optional, so a caller must test for it
        // before calculating with the result.
        EXPECT_EQ(play.extractDurationInSeconds(), -1);
    }
}

TEST(PlayHistoryReader, DurationTextsRoundToTheNearestSecond) {
    // Half a second rounds up: 214499 ms is 214 s, or 3:34, and 214500 ms is 215 s, or 3:35.
    // Rounding comes before the split into minutes, so 59500 ms gives 1:00 and not 0:60. The
    // largest 32-bit value becomes 2147484 s, so adding the half second must not overflow.
    const std::pair<std::int32_t, const char*> cases[] = {
        {214499, "3:34"}, {214500, "3:35"}, {215499, "3:35"}, {215500, "3:36"},
        {59500, "1:00"},  {0, "0:00"},      {-400, "0:00"},   {2147483647, "35791:24"}};
    for (const auto& [ms, text] : cases) EXPECT_EQ(Reader::durationText(ms), text) << ms;
    base::Array names{base::Value("Anna"), base::Value(3), base::Value("Bo")};
    EXPECT_EQ(Reader::artistsStringFromArray(base::Value(names)), "Anna, Bo");
    EXPECT_EQ(Reader::artistsStringFromArray(base::Value(base::Array{})), "");
}

// One flat colour per picture lets a single sampled pixel tell which picture covers that spot,
// however it was scaled or cropped.
std::shared_ptr<gfx::Image> solid(gfx::Color color, double side = 10) {
    gfx::BitmapContext context(gfx::Size(side, side), 1, false);
    context.setFillColor(color);
    context.fillRect(gfx::Rect(0, 0, side, side));
    return context.makeImage();
}

TEST(PhotoCollage, RectanglesAndPicturesForOneToFour) {
    gfx::Size size(100, 80);
    EXPECT_TRUE(PhotoCollageRenderer::rectangles(1, size).empty());
    // With two pictures each rectangle has the full size and is shifted by half the width, so only
    // the right half of the first and the left half of the second fall inside the 100 by 80 area.
    EXPECT_EQ(PhotoCollageRenderer::rectangles(2, size),
              (std::vector<gfx::Rect>{{-50, 0, 100, 80}, {50, 0, 100, 80}}));
    EXPECT_EQ(PhotoCollageRenderer::rectangles(3, size),
              (std::vector<gfx::Rect>{{-50, 0, 100, 80}, {50, 0, 50, 40}, {50, 40, 50, 40}}));
    // Four quarters are listed column by column: top left, bottom left, top right, bottom right.
    // The sample indexes further down depend on this order.
    EXPECT_EQ(PhotoCollageRenderer::rectangles(4, size),
              (std::vector<gfx::Rect>{{0, 0, 50, 40}, {0, 40, 50, 40}, {50, 0, 50, 40}, {50, 40, 50, 40}}));

    // At scale 1 a point is one pixel, so the sample points below can be used directly as pixel
    // positions.
    PhotoCollageRenderer::setScale(1);
    const gfx::Color colors[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    std::vector<std::shared_ptr<gfx::Image>> pictures;
    for (const auto& c : colors) pictures.push_back(solid(c));

    EXPECT_EQ(PhotoCollageRenderer::renderPhotoCollageOfImages({}, size), nullptr);
    EXPECT_EQ(PhotoCollageRenderer::renderPhotoCollageOfImages({pictures[0]}, size),
              pictures[0]);  // unscaled
    // One null picture makes the whole merge fail instead of leaving a gap.
    EXPECT_EQ(PhotoCollageRenderer::mergePhotos(size, {pictures[0], nullptr}), nullptr);

    struct Case {
        std::size_t count;
        std::vector<std::pair<gfx::Point, int>> samples;  // point -> picture index
    };
    // The samples lie well inside their areas, away from edges where neighbours could blend. Five
    // pictures give the same result as four: the fifth is not drawn.
    const Case cases[] = {{2, {{{10, 40}, 0}, {{90, 40}, 1}}},
                          {3, {{{10, 40}, 0}, {{90, 10}, 1}, {{90, 70}, 2}}},
                          {4, {{{10, 10}, 0}, {{10, 70}, 1}, {{90, 10}, 2}, {{90, 70}, 3}}},
                          {5, {{{10, 10}, 0}, {{10, 70}, 1}, {{90, 10}, 2}, {{90, 70}, 3}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        auto collage = PhotoCollageRenderer::renderPhotoCollageOfImages(
            std::vector(pictures.begin(), pictures.begin() + static_cast<std::ptrdiff_t>(c.count)),
            gfx::Size(100.7, 80));
        ASSERT_TRUE(collage);
        EXPECT_EQ(collage->pixelWidth(), 100);  // cut to whole points
        for (const auto& [point, index] : c.samples)
            EXPECT_EQ(collage->pixelAt(static_cast<int>(point.x), static_cast<int>(point.y))
                          .toPremultipliedARGB32(),
                      colors[index].toPremultipliedARGB32())
                << point.x << "," << point.y;
    }
    // The scale is static and outlives this test, so a leftover 1 would change what later tests
    // render.
    PhotoCollageRenderer::setScale(3);
}

}  // namespace
}  // namespace murvel
