// Music records to track URIs and playlists, against the scripted backend and the Spotify stand-in.
#include <gtest/gtest.h>

#include "SpotifyFixture.h"
#include "gfx/Context.h"
#include "gfx/Image.h"

namespace murvel {
namespace {

// Collects what a completion handler reports, so a test can check it after the work has run. The
// starting values stand for "not answered yet": code 99 matches none of the codes the tests
// expect, and calls lets a test tell one answer from none or from two. Handlers that report no
// code leave it at 99.
struct PlaylistOutcome {
    int calls = 0;
    int code = 99;
    std::optional<std::string> id;
    bool complete = false;
};

class SpotifyHelperTest : public SpotifyFixture {
protected:
    // Runs the whole operation before returning, so callers can read the outcome straight away.
    // The handler holds the outcome by shared pointer, which keeps it alive even if an answer came
    // after this function had returned.
    std::shared_ptr<PlaylistOutcome> temporary(std::vector<std::string> uris) {
        auto outcome = std::make_shared<PlaylistOutcome>();
        SpotifyHelper::createTemporaryPlaylistWithUris(
            std::move(uris), [outcome](int code, std::optional<std::string> id, bool complete) {
                ++outcome->calls;
                outcome->code = code;
                outcome->id = id;
                outcome->complete = complete;
            });
        runUntilIdle();
        return outcome;
    }
    // The handler used here carries no code, so outcome->code says nothing after this call; tests
    // judge success by id and complete.
    std::shared_ptr<PlaylistOutcome> fromFilter(std::shared_ptr<gfx::Image> image = nullptr) {
        auto outcome = std::make_shared<PlaylistOutcome>();
        SpotifyHelper::createPlaylistFromFilter("Summer", DentFilter::withCategories({"music"}), image,
                                                [outcome](std::optional<std::string> id, bool complete) {
                                                    ++outcome->calls;
                                                    outcome->id = id;
                                                    outcome->complete = complete;
                                                });
        runUntilIdle();
        return outcome;
    }
};

// The loader only stores each answer as a closure, which lets the test choose the order in which
// contents arrive.
TEST_F(SpotifyHelperTest, UrisComeInReverseListOrderWhateverOrderTheContentsArriveIn) {
    std::vector<std::function<void()>> held;
    SpotifyHelper::setContentLoader(
        [&](const DentPtr& dent, std::function<void(std::optional<base::Data>)> done) {
            auto id = dent->dentId().intValue();
            // done and id are copied because the loader's parameters are gone by the time the
            // closure runs.
            held.push_back([done, id] {
                done(id == 4 ? std::nullopt
                             : std::optional(base::Data::fromString(playHistory("t" + std::to_string(id)))));
            });
        });
    std::vector<DentPtr> dents;
    for (int id = 1; id <= 4; ++id) dents.push_back(Dent::withDictionary(musicRecord(id, "d")));
    std::optional<std::vector<std::string>> answer;
    SpotifyHelper::loadTrackUrisFromDentList(dents, [&](std::vector<std::string> uris) { answer = uris; });
    // One load per record is requested before any has answered; the indexing below relies on all
    // four being there.
    ASSERT_EQ(held.size(), 4u);
    // Indexes count from zero, so this answers records 3, 4 and 1, where record 4 answers with no
    // content.
    for (int index : {2, 3, 0}) held[static_cast<std::size_t>(index)]();
    runUntilIdle();
    EXPECT_FALSE(answer);  // the second record has not answered
    held[1]();
    runUntilIdle();
    // Arrival order was 3, 4, 1, 2, which would give t3, t1, t2; reversing the list 1 to 4 and
    // dropping 4 gives t3, t2, t1.
    EXPECT_EQ(answer, (std::vector<std::string>{"t3", "t2", "t1"}));  // record 4 has no URI

    // Content the record holds is read at once, on the caller's thread; an empty list is answered at once.
    auto holding = Dent::withDictionary(musicRecord(9, "d"));
    holding->setContentData(base::Data::fromString(playHistory("t9")));
    std::optional<std::string> uri;
    SpotifyHelper::loadTrackUriFromDent(holding, [&](std::optional<std::string> u) { uri = u; });
    // Checked without runUntilIdle(), so the handler must have run inside the call.
    EXPECT_EQ(uri, "t9");
    bool answered = false;
    SpotifyHelper::loadTrackUrisFromDentList({},
                                             [&](std::vector<std::string> uris) { answered = uris.empty(); });
    EXPECT_TRUE(answered);
}

TEST_F(SpotifyHelperTest, APlaylistFromAFilterHasOneTrackPerDigestOfItsMusic) {
    // Records 1 and 2 share a digest, 4 is of another category and 5 has no digest. The scripted
    // backend returns them all whatever the filter says, so leaving out record 4 is up to the
    // helper.
    records = {musicRecord(1, "d1"), musicRecord(2, "d1"), musicRecord(3, "d3"),
               musicRecord(4, "d4", "media"), musicRecord(5, "")};
    answerContents(
        {{1, playHistory("t1")}, {2, playHistory("t2")}, {3, playHistory("t3")}, {4, playHistory("t4")}});
    auto outcome = fromFilter();
    EXPECT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->id);
    EXPECT_TRUE(outcome->complete);
    auto playlist = spotify.playlist(*outcome->id);
    ASSERT_TRUE(playlist);
    EXPECT_EQ(playlist->name, "Summer");
    EXPECT_EQ(playlist->description, "Murvel generated playlist");
    EXPECT_FALSE(playlist->isPublic);
    EXPECT_FALSE(playlist->collaborative);
    // The first record of a shared digest supplies the track, so t1 stands for d1 and t2 is
    // dropped; the order is again the reverse of the records'.
    EXPECT_EQ(playlist->tracks, (std::vector<std::string>{"t3", "t1"}));
}

TEST_F(SpotifyHelperTest, NothingToSendIsAnsweredAtOnceAndMissingPiecesAreReported) {
    // No record with a digest: no playlist, answered.
    records = {musicRecord(1, ""), musicRecord(2, "")};
    auto none = fromFilter();
    EXPECT_EQ(none->calls, 1);
    EXPECT_FALSE(none->id);
    EXPECT_TRUE(spotifyRequests().empty());

    // Records without URIs give an empty playlist.
    records = {musicRecord(1, "d1")};
    // The record has a digest, so it counts as music to send, but no content is found for it.
    answerContents({});
    auto empty = fromFilter();
    ASSERT_TRUE(empty->id);
    EXPECT_TRUE(spotify.playlist(*empty->id)->tracks.empty());

    // A cover that does not arrive leaves the playlist, reported as incomplete.
    answerContents({{1, playHistory("t1")}});
    spotify.failRequest("PUT", "/images", 1, 500);
    gfx::BitmapContext picture(gfx::Size(20, 20), 1, true);
    auto partial = fromFilter(picture.makeImage());
    ASSERT_TRUE(partial->id);
    EXPECT_FALSE(partial->complete);
    EXPECT_EQ(spotify.playlist(*partial->id)->tracks, (std::vector<std::string>{"t1"}));

    // So does a batch of tracks that does not arrive.
    spotify.failRequest("POST", "/tracks", 1, 500);
    // No picture is passed this time, so the lost batch alone accounts for the incomplete result.
    auto batchLost = fromFilter();
    ASSERT_TRUE(batchLost->id);
    EXPECT_FALSE(batchLost->complete);
    EXPECT_TRUE(spotify.playlist(*batchLost->id)->tracks.empty());
}

TEST_F(SpotifyHelperTest, WithoutAnAccessTokenNothingIsSent) {
    // With no token set, the scripted backend answers "accesstoken" with a 500.
    backendToken.reset();
    auto outcome = std::make_shared<PlaylistOutcome>();
    // Called directly rather than through fromFilter(), whose handler would not show the code.
    SpotifyHelper::createPlaylist("x", "y", nullptr, {"t"},
                                  [outcome](int code, std::optional<std::string> id, bool) {
                                      ++outcome->calls;
                                      outcome->code = code;
                                      outcome->id = id;
                                  });
    runUntilIdle();
    auto temporaryOutcome = temporary({"t"});
    for (const auto& o : {outcome, temporaryOutcome}) {
        EXPECT_EQ(o->calls, 1);
        EXPECT_EQ(o->code, -1);
        EXPECT_FALSE(o->id);
    }
    EXPECT_TRUE(spotifyRequests().empty());
}

// The three calls build on each other through the playlist id the helper remembers between them.
TEST_F(SpotifyHelperTest, TheTemporaryPlaylistIsRefilledOrReplacedWhenItIsGone) {
    auto first = temporary({"a", "b"});
    ASSERT_TRUE(first->id);
    EXPECT_EQ(first->code, 0);
    EXPECT_EQ(SpotifyHelper::getTemporaryPlaylistId(), first->id);
    EXPECT_EQ(spotify.playlist(*first->id)->name, "Murvel Music Session");
    EXPECT_EQ(spotify.playlist(*first->id)->description, "Your last played session in Murvel");

    auto refilled = temporary({"c"});
    EXPECT_EQ(refilled->id, first->id);
    EXPECT_TRUE(refilled->complete);
    // Refilling replaces the tracks: c alone, not a, b, c.
    EXPECT_EQ(spotify.playlist(*first->id)->tracks, (std::vector<std::string>{"c"}));
    EXPECT_EQ(spotify.playlistIds().size(), 1u);

    spotify.removePlaylist(*first->id);
    auto replaced = temporary({"d"});
    ASSERT_TRUE(replaced->id);
    EXPECT_NE(replaced->id, first->id);
    EXPECT_EQ(SpotifyHelper::getTemporaryPlaylistId(), replaced->id);
    EXPECT_EQ(spotify.playlist(*replaced->id)->tracks, (std::vector<std::string>{"d"}));
}

}  // namespace
}  // namespace murvel
