// Spotify tests: the request objects' fixture (manual clock, scripted backend) with the Spotify Web API
// stand-in behind it. Requests to the stand-in's host go to it over loopback TLS, synchronously, so a test
// still runs everything with runUntilIdle(). The backend answers "accesstoken" with the stand-in's token and
// "query" with the records in `records` (page by page).
#pragma once

#include <string>
#include <vector>

#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "base/Json.h"
#include "base/Settings.h"
#include "base/UserDefaults.h"
#include "net/HttpSession.h"
#include "services/SpotifyHelper.h"
#include "services/SpotifyMusicPlayer.h"
#include "support/SpotifyStandIn.h"
#include "support/TestHttpClient.h"

namespace murvel {

class SpotifyFixture : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        spotify.start();
        net::HttpSession::setExtraCAFile(spotify_certificates());
        base::Settings::setForTesting(base::Dictionary{{"spotifyWebAPIBaseURL", spotify.baseSetting()}});
        base::UserDefaults::install(base::UserDefaults::inMemory());
        SpotifyMusicPlayer::getSingletonInstance().reset();
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            if (request.url.host() == "127.0.0.1") return support::TestHttpClient("").send(request);
            auto parts = testing_support::pathComponents(request.url.path());
            if (parts.size() == 5 && parts[2] == "accesstoken" && parts[4] == "12") {
                ++tokenRequests;
                return backendToken ? support::FakeTransport::answer(200, *backendToken)
                                    : support::FakeTransport::answer(500, "failed");
            }
            if (parts.size() == 7 && parts[2] == "query")
                return queryPage(std::stoi(parts[5]), std::stoi(parts[6]));
            return std::nullopt;
        });
    }
    void TearDown() override {
        SpotifyHelper::setContentLoader(nullptr);
        SpotifyMusicPlayer::getSingletonInstance().reset();
        base::Settings::setForTesting(base::Dictionary{});
        VelloFixture::TearDown();
    }
    static std::string spotify_certificates() { return support::TestCertificates::shared().caFile; }

    // A music record with its play-history content (no content when `uri` is empty).
    static base::Dictionary musicRecord(int id, const std::string& digest,
                                        const std::string& category = "music") {
        return base::Dictionary{{"id", id},
                                {"dentId", id},
                                {"category", base::Value(category)},
                                {"digest", base::Value(digest)},
                                {"title", base::Value("song " + std::to_string(id))}};
    }
    static std::string playHistory(const std::string& uri) {
        return R"({"track": {"uri": ")" + uri + R"(", "name": "n", "duration_ms": 1000}})";
    }
    // Content for every record by id, handed over at once.
    void answerContents(std::map<std::int64_t, std::string> contents) {
        SpotifyHelper::setContentLoader(
            [contents](const DentPtr& dent, std::function<void(std::optional<base::Data>)> done) {
                auto it = contents.find(dent->dentId().intValue());
                done(it == contents.end() ? std::nullopt : std::optional(base::Data::fromString(it->second)));
            });
    }

    std::vector<support::SpotifyStandIn::Exchange> spotifyRequests() const { return spotify.journal(); }

    support::SpotifyStandIn spotify{"spotify-token", "anna/m"};
    std::vector<base::Dictionary> records;
    std::optional<std::string> backendToken = "spotify-token";  // nothing: "accesstoken" fails
    int tokenRequests = 0;

private:
    net::Result queryPage(int offset, int count) const {
        base::Array page;
        for (int i = offset; i < offset + count && i < static_cast<int>(records.size()); ++i)
            page.push_back(base::Value(records[static_cast<std::size_t>(i)]));
        return support::FakeTransport::answer(200, *base::Json::write(base::Value(page)));
    }
};

}  // namespace murvel
