// The Spotify Web API client against the loopback stand-in: request forms, batches, the cover picture and its
// encoding loop.
#include <gtest/gtest.h>

#include "SpotifyFixture.h"
#include "base/Crypto.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "services/RESTfulJSONService.h"
#include "services/SpotifyV1Endpoints.h"

namespace murvel {
namespace {

std::vector<std::string> uris(int from, int count) {
    std::vector<std::string> out;
    for (int i = from; i < from + count; ++i) out.push_back("spotify:track:" + std::to_string(i));
    return out;
}

// The body must be a JSON object with a "uris" array, as the track requests send it.
std::size_t uriCount(const std::string& body) {
    auto value = base::Json::parse(body);
    return value->getDictionary()->getArray("uris")->size();
}

// A picture of bands of colour along its longer side: `bands` gives each band's length in pixels.
std::shared_ptr<gfx::Image> bands(bool across, std::vector<std::pair<int, gfx::Color>> stripes, int other) {
    int length = 0;
    for (const auto& [size, color] : stripes) length += size;
    // With `across` the bands run from left to right and `other` is the height; otherwise they run
    // from top to bottom and `other` is the width.
    gfx::BitmapContext context(across ? gfx::Size(length, other) : gfx::Size(other, length), 1, true);
    int at = 0;
    for (const auto& [size, color] : stripes) {
        context.setFillColor(color);
        context.fillRect(across ? gfx::Rect(at, 0, size, other) : gfx::Rect(0, at, other, size));
        at += size;
    }
    return context.makeImage();
}

// The margins allow for rounding when the picture is scaled, while a red or blue pixel still fails
// clearly.
bool isGreen(const gfx::Color& c) {
    return c.green > 0.8 && c.red < 0.2 && c.blue < 0.2;
}

class SpotifyWebAPITest : public SpotifyFixture {
protected:
    // Gives back the answer's dictionary, or nothing when the call failed. Counting the calls
    // catches a completion that is run twice as well as one that is forgotten.
    template <class Call>
    auto run(Call call) {
        using Answer = std::optional<base::Dictionary>;
        Answer answer;
        int calls = 0;
        call([&](Answer a) {
            answer = std::move(a);
            ++calls;
        });
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        return answer;
    }
    bool runBool(const std::function<void(SpotifyV1Endpoints::SuccessCompletion)>& call) {
        int calls = 0;
        bool result = false;
        call([&](bool ok) {
            result = ok;
            ++calls;
        });
        runUntilIdle();
        EXPECT_EQ(calls, 1);
        return result;
    }
    // The user id "anna/m" contains a slash on purpose: it has to reach the service as one path
    // segment, written "anna%2Fm".
    std::string makePlaylist() {
        auto playlist = run([](auto done) {
            SpotifyV1Endpoints::createPlaylist("spotify-token", "anna/m", "Mix",
                                               SpotifyV1Endpoints::PrivatePlaylist,
                                               SpotifyV1Endpoints::NotCollaborative, "d", done);
        });
        return playlist->getString("id")->str();
    }
};

TEST_F(SpotifyWebAPITest, TheFiveCallsCarryTheBearerTokenAndTheirForms) {
    auto user = run([](auto done) { SpotifyV1Endpoints::me("spotify-token", done); });
    ASSERT_TRUE(user);
    EXPECT_EQ(SpotifyHelper::userIdFromUser(*user), "anna/m");

    auto id = makePlaylist();
    auto added = run(
        [&](auto done) { SpotifyV1Endpoints::addTracks(uris(1, 3), "spotify-token", "anna/m", id, done); });
    EXPECT_TRUE(added);
    EXPECT_TRUE(
        runBool([&](auto done) { SpotifyV1Endpoints::emptyPlaylist("spotify-token", "anna/m", id, done); }));
    // The playlist still exists after this; only its tracks are gone, replaced by the empty list
    // of the PUT checked below.
    EXPECT_TRUE(spotify.playlist(id)->tracks.empty());

    auto sent = spotifyRequests();
    // The four requests are the profile, the new playlist, the added tracks and the emptying, in
    // the order they were made. Three tracks fit into one request.
    ASSERT_EQ(sent.size(), 4u);
    struct Form {
        const char* method;
        std::string target;
        const char* contentType;
    };
    const Form forms[] = {{"GET", "/v1/me", ""},
                          {"POST", "/v1/users/anna%2Fm/playlists", "application/json"},
                          {"POST", "/v1/users/anna%2Fm/playlists/" + id + "/tracks", "application/json"},
                          {"PUT", "/v1/users/anna%2Fm/playlists/" + id + "/tracks", "application/json"}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].method, forms[i].method);
        EXPECT_EQ(sent[i].target, forms[i].target);
        EXPECT_EQ(sent[i].contentType, forms[i].contentType);
        EXPECT_EQ(sent[i].authorization, "Bearer spotify-token");
    }
    // Compared as parsed values, so the order of the keys in the text does not matter. The private
    // and not collaborative choices both arrive as false.
    EXPECT_EQ(base::Json::parse(sent[1].body).value(),
              base::Value(base::Dictionary{
                  {"name", "Mix"}, {"public", false}, {"collaborative", false}, {"description", "d"}}));
    EXPECT_EQ(sent[3].body, R"({"uris":[]})");

    // A token the service refuses gives nothing.
    EXPECT_FALSE(run([](auto done) { SpotifyV1Endpoints::me("expired", done); }));
}

TEST_F(SpotifyWebAPITest, TracksGoInBatchesOfAHundredAndAFailedBatchStopsTheRest) {
    auto id = makePlaylist();
    EXPECT_TRUE(run([&](auto done) {
        SpotifyV1Endpoints::addTracks(uris(1, 250), "spotify-token", "anna/m", id, done);
    }));
    // 250 tracks go out as 100, 100 and 50. Comparing the whole list also proves that the batches
    // arrive in order, since a swapped pair would change it.
    EXPECT_EQ(spotify.playlist(id)->tracks, uris(1, 250));

    auto second = makePlaylist();
    // Only the second track request for this playlist fails. The first hundred stay in the
    // playlist, nothing is rolled back, and the last fifty are not sent.
    spotify.failRequest("POST", "/" + second + "/tracks", 2, 500);
    EXPECT_FALSE(run([&](auto done) {
        SpotifyV1Endpoints::addTracks(uris(1, 250), "spotify-token", "anna/m", second, done);
    }));
    EXPECT_EQ(spotify.playlist(second)->tracks, uris(1, 100));

    // Covers both playlists: 100, 100 and 50 for the first, then 100 and the refused 100 for the
    // second. The filter on "/tracks" leaves out the requests that created the playlists.
    std::vector<std::size_t> batches;
    for (const auto& exchange : spotifyRequests())
        if (exchange.target.ends_with("/tracks")) batches.push_back(uriCount(exchange.body));
    EXPECT_EQ(batches, (std::vector<std::size_t>{100, 100, 50, 100, 100}));
}

TEST_F(SpotifyWebAPITest, CoversAreSentAsBase64JpegAt686OrTheirOwnSmallerSquare) {
    auto id = makePlaylist();
    // Each pair is the side of the square picture and the side expected in the upload: 500 is not
    // enlarged, 1000 is reduced to 686.
    const std::pair<int, int> cases[] = {{500, 500}, {1000, 686}};
    for (const auto& [side, sent] : cases) {
        SCOPED_TRACE(side);
        auto picture = bands(true, {{side, gfx::Color::fromRGB255(0, 200, 0)}}, side);
        EXPECT_TRUE(runBool([&](auto done) {
            SpotifyV1Endpoints::uploadPlaylistCoverImage(picture, "spotify-token", "anna/m", id, done);
        }));
        auto request = spotifyRequests().back();
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.target, "/v1/users/anna%2Fm/playlists/" + id + "/images");
        EXPECT_EQ(request.contentType, "image/jpeg");
        // The base64 text must be one unbroken line.
        EXPECT_EQ(request.body.find('\n'), std::string::npos);
        // The size is read from the picture the service ended up with, so this also shows that the
        // upload decodes as an image.
        auto cover = gfx::Image::decode(base::Data::fromString(spotify.playlist(id)->coverJpeg));
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->pixelWidth(), sent);
        EXPECT_EQ(cover->pixelHeight(), sent);
    }
    // A null picture fails before anything is sent, which the unchanged request count shows.
    auto count = spotifyRequests().size();
    EXPECT_FALSE(runBool(
        [&](auto done) { SpotifyV1Endpoints::uploadPlaylistCoverImage(nullptr, "t", "anna/m", id, done); }));
    EXPECT_EQ(spotifyRequests().size(), count);
    // A refusal by the service, here status 413, reaches the caller as false.
    spotify.failRequest("PUT", "/images", 1, 413);
    EXPECT_FALSE(runBool([&](auto done) {
        SpotifyV1Endpoints::uploadPlaylistCoverImage(
            bands(true, {{40, gfx::Color::fromRGB255(0, 200, 0)}}, 40), "spotify-token", "anna/m", id, done);
    }));
}

TEST_F(SpotifyWebAPITest, TheCoverKeepsTheMiddleAcrossAndCutsAThirdOfTheExcessFromTheTop) {
    // The green band is exactly the part that should survive and the other two are exactly what is
    // cut. A crop shifted by a few pixels therefore brings red or blue to the edge of the cover,
    // where the points below look.
    auto red = gfx::Color::fromRGB255(255, 0, 0), green = gfx::Color::fromRGB255(0, 255, 0),
         blue = gfx::Color::fromRGB255(0, 0, 255);
    // 1372 x 686: 343 columns cut on each side. 686 x 1372: 226 rows cut at the top, 460 at the bottom.
    auto wide =
        SpotifyV1Endpoints::formatPlaylistImage(*bands(true, {{343, red}, {686, green}, {343, blue}}, 686));
    auto tall =
        SpotifyV1Endpoints::formatPlaylistImage(*bands(false, {{226, red}, {686, green}, {460, blue}}, 686));
    // Both covers must be full 686 squares, whichever side was the longer one.
    for (const auto& cover : {wide, tall}) {
        ASSERT_TRUE(cover);
        EXPECT_EQ(cover->pixelWidth(), 686);
        EXPECT_EQ(cover->pixelHeight(), 686);
        // Away from the watermark in the top-left corner.
        for (auto [x, y] : {std::pair{1, 685}, {685, 685}, {685, 1}, {343, 343}, {200, 684}, {684, 200}})
            EXPECT_TRUE(isGreen(cover->pixelAt(x, y))) << x << "," << y;
    }
}

TEST_F(SpotifyWebAPITest, CoverQualityFallsByFiveHundredthsUntilUnderTheLimit) {
    struct Case {
        std::size_t smallFrom;  // qualities at or below this give a small enough JPEG (0: none does)
        std::size_t encodings;
        double sentQuality;
    };
    // Qualities start at 0.95. For 80 the tries are 0.95, 0.90, 0.85 and 0.80, so four encodings.
    // Down to 0.15 there are (95 - 15) / 5 + 1 = 17. With 0 no try is small enough, and the last
    // one, at 0.15, is given back all the same.
    const Case cases[] = {{95, 1, 0.95}, {80, 4, 0.80}, {15, 17, 0.15}, {0, 17, 0.15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.smallFrom);
        std::vector<double> tried;
        auto cover = SpotifyV1Endpoints::encodeCover([&](double quality) {
            tried.push_back(quality);
            // Rounded to whole hundredths, because steps of 0.05 are not exact in binary and a
            // quality just beside 0.80 must still count as 80.
            bool small = std::lround(quality * 100) <= static_cast<long>(c.smallFrom);
            // The large answer has exactly the limit's size, so a JPEG must be strictly smaller
            // than the limit to be taken.
            return std::optional(
                std::vector<std::uint8_t>(small ? 1000 : SpotifyV1Endpoints::CoverByteLimit));
        });
        ASSERT_TRUE(cover);
        EXPECT_EQ(tried.size(), c.encodings);
        EXPECT_DOUBLE_EQ(cover->quality, c.sentQuality);
        // The loop ends before it tries 0.10.
        EXPECT_GT(tried.back(), 0.1);
    }
}

TEST_F(SpotifyWebAPITest, RequestPathsAndEmptyAnswers) {
    RESTfulJSONService service("https://h.example");
    // A slash is put between host and path only when the path lacks one, and an empty path adds
    // nothing.
    EXPECT_EQ(service.urlForParameterString(""), "https://h.example");
    EXPECT_EQ(service.urlForParameterString("/v1/me"), "https://h.example/v1/me");
    EXPECT_EQ(service.urlForParameterString("v1/me"), "https://h.example/v1/me");

    fake->respond("PUT", "/empty", 201);
    // The starting values are the opposite of what is expected, so a completion that never runs
    // fails the checks below.
    long status = -1;
    bool hadValue = true, hadError = true;
    RESTfulJSONService::withHost("https://h.example")
        ->sendCommand("PUT", "empty", {}, {},
                      [&](long s, std::optional<base::Value> v, std::optional<base::Error> e) {
                          status = s;
                          hadValue = v.has_value();
                          hadError = e.has_value();
                      });
    runUntilIdle();
    // A success without a body is neither a value nor an error; the caller has only the status to
    // go by.
    EXPECT_EQ(status, 201);
    EXPECT_FALSE(hadValue);
    EXPECT_FALSE(hadError);
}

}  // namespace
}  // namespace murvel
