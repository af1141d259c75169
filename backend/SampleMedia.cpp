// The sample archive's photos (with places, people, automatic tags and near-duplicates) and music plays (the
// play history, and one listening evening of an artist heard nowhere else).
#include "SampleGenerator.h"

#include "JpegWriter.h"

#include <ctime>
#include <map>
#include <mutex>

namespace backend::sample {

namespace {

const char* const kAutoTags[] = {"beach", "city", "food", "snow", "party"};

// A photo of the archive. Drawing one takes a while, so the pictures are kept for the life of the process:
// the same archive made again (the tests, the look-book's pages) draws none of them again.
std::string samplePhoto(unsigned seed, int variant) {
    static std::mutex mutex;
    static std::map<std::pair<unsigned, int>, std::string> drawn;
    std::lock_guard lock(mutex);
    auto [it, added] = drawn.try_emplace({seed, variant});
    if (added) {
        try {
            it->second = JpegWriter::photo(kPhotoWidth, kPhotoHeight, seed, variant);
        } catch (...) {
            drawn.erase(it);
            throw;
        }
    }
    return it->second;
}

const char* const kArtists[] = {"The Northern Lights", "Kite Harbour", "Mira Sol", "Paper Oranges",
                                "Velvet Ferry"};
const char* const kAlbums[] = {"Polar Nights", "Harbour Lights", "Sol y Sombra", "Orange Peel",
                               "Ferry Tales"};
const char* const kTracks[] = {"Morning Tide", "Glass City",   "Long Road Home", "Paper Boats",
                               "Slow Orbit",   "Midnight Bus", "Copper Sky",     "Open Window"};

}  // namespace

void Generator::photos() {
    int made = 0;
    for (int i = 0; made < 300; ++i) {
        const Place& place = kPlaces[pick(7)];
        double lat = place.lat + (pick(2000) - 1000) / 50000.0,
               lon = place.lon + (pick(2000) - 1000) / 50000.0;
        std::int64_t date = when();
        std::uint64_t hash = (static_cast<std::uint64_t>(next()) << 32) | next();
        int copies = i % 10 == 0 ? 2 : 1;  // every tenth picture has a near-duplicate taken a moment later
        for (int k = 0; k < copies && made < 300; ++k, ++made) {
            std::uint64_t h = k == 0 ? hash : hash ^ 0x0000000000000005ULL;  // two bits apart
            std::string hashBytes;
            for (int b = 7; b >= 0; --b) hashBytes += static_cast<char>((h >> (b * 8)) & 0xFF);
            std::string jpeg = samplePhoto(100u + static_cast<unsigned>(i), k);
            JsonDocument d =
                base("image", date + k * 3, "Photo in " + std::string(place.name), "image/jpeg", 2);
            location(d, lat, lon);
            token(d, "location", place.name, place.name);
            if (pick(3) == 0) {
                const Person& who = somebody();
                token(d, "person", who.id, who.name);
            }
            if (pick(2) == 0) {
                std::string t = kAutoTags[pick(5)];
                token(d, "tagfenro", t, t, 2);
            }
            tagSome(d);
            setText(d, "perceptualHash",
                    ContentCipher::base64Url(hashBytes));  // URL-safe, as the feed reads it
            set(d, "aspectRatio", JsonValue(static_cast<double>(kPhotoWidth) / kPhotoHeight));
            add(std::move(d), jpeg, "image/jpeg", place.name, false, true);
        }
    }
}

void Generator::music() {
    std::vector<std::string> covers;
    for (unsigned i = 0; i < 5; ++i)
        covers.push_back(archive_.storeContent(JpegWriter::gradient(64, 64, 500u + i), "image/jpeg"));
    int plays = 0;
    while (plays < 300) {
        std::int64_t t = when();
        int length = 5 + pick(10);
        for (int k = 0; k < length && plays < 300; ++k, ++plays) {
            int artist = pick(5);
            std::string track = kTracks[pick(8)];
            play(t, kArtists[artist], kAlbums[artist], track, std::string(1, static_cast<char>(plays)),
                 "Daily Mix " + std::to_string(1 + artist % 3), covers[static_cast<std::size_t>(artist)]);
            t += 180 + pick(90);
        }
    }
}

void Generator::play(std::int64_t t, const std::string& artist, const std::string& album,
                     const std::string& track, const std::string& uriSeed, const std::string& playlist,
                     const std::string& cover) {
    std::string id = ContentCipher::hex(uriSeed + track).substr(0, 22);
    std::string uri = "spotify:track:" + id;
    // A play-history object as the music service writes it: the track with its length, link, artists and
    // album, and the time it was played.
    int milliseconds = 150000 + static_cast<int>(static_cast<unsigned char>(id[3])) * 431 % 150000;
    std::tm played = utc(t);
    char playedAt[32];
    std::strftime(playedAt, sizeof playedAt, "%Y-%m-%dT%H:%M:%SZ", &played);
    std::string json = R"({"track":{"name":)" + quoted(track) + R"(,"uri":")" + uri + R"(","duration_ms":)" +
                       std::to_string(milliseconds) +
                       R"(,"external_urls":{"spotify":"https://open.spotify.com/track/)" + id +
                       R"("},"artists":[{"name":)" + quoted(artist) + R"(}],"album":{"name":)" +
                       quoted(album) + R"(}},"played_at":")" + playedAt + R"("})";
    JsonDocument d = base("music", t, track, "application/x.spotify.play-history-object", 12);
    auto& a = d.GetAllocator();
    JsonValue artists(rapidjson::kArrayType);
    artists.PushBack(Json::string(artist, a), a);
    set(d, "artists", std::move(artists));
    setText(d, "playlist", playlist);
    setText(d, "imageDigest", cover);
    token(d, "artist", artist, artist);
    add(std::move(d), json, "application/x.spotify.play-history-object", track + " " + artist, true);
}

// One short listening session of three songs by an artist heard nowhere else, alone in its evening: a
// search for the artist finds it whole. Made last and without the random sequence, so that every record
// above stays as it is.
void Generator::listeningEvening() {
    const std::string artist = "Lumen Quartet";
    std::string cover = archive_.storeContent(JpegWriter::gradient(64, 64, 777u), "image/jpeg");
    const char* const tracks[] = {"Harbour at Dusk", "Lanterns", "Last Ferry"};
    std::int64_t t = moved(1686427200);  // an evening a year and a half before the end
    for (int k = 0; k < 3; ++k, t += 215)
        play(t, artist, "Evening Pieces", tracks[k], "evening" + std::to_string(k), "Quiet Evenings", cover);
}

}  // namespace backend::sample
