/*
 * Answers questions about one parsed play-history object by walking from the root to its track
 * object and on to a named field. File-local helpers carry a missing step along as an empty
 * optional, so the public methods can chain lookups. The length goes through one shared reader and
 * comes out either as rounded text or as unrounded seconds.
 */
#include "services/SpotifyPlayHistoryObjectExtractor.h"

#include <algorithm>
#include <cstdio>

#include "base/Json.h"

namespace murvel {
namespace {

std::optional<base::Dictionary> track(const base::Value& root) {
    const auto* object = root.getDictionary();
    if (!object) return std::nullopt;
    return object->getDictionary("track");
}

// Takes an optional so that a lookup that found nothing can be passed straight in. An empty string
// in the object is still an answer, not an absence.
std::optional<std::string> text(const std::optional<base::Dictionary>& object, std::string_view key) {
    if (!object) return std::nullopt;
    const auto* value = object->getString(key);
    return value ? std::optional<std::string>(value->str()) : std::nullopt;
}

// "duration_ms" when it is a number.
std::optional<double> durationMs(const base::Value& root) {
    auto t = track(root);
    if (!t) return std::nullopt;
    auto value = t->get("duration_ms");
    // A number written as text, such as "185500", is refused rather than converted.
    if (!value.isInt() && !value.isDouble()) return std::nullopt;
    return value.doubleValue();
}

}  // namespace

SpotifyPlayHistoryObjectExtractor::SpotifyPlayHistoryObjectExtractor(const base::Data& data) {
    if (auto parsed = base::Json::parse(data)) root_ = std::move(*parsed);
}

std::optional<std::string> SpotifyPlayHistoryObjectExtractor::extractTrackName(const base::Value& root) {
    return text(track(root), "name");
}

std::optional<std::string> SpotifyPlayHistoryObjectExtractor::extractAlbumName(const base::Value& root) {
    auto t = track(root);
    return t ? text(t->getDictionary("album"), "name") : std::nullopt;
}

std::optional<std::string> SpotifyPlayHistoryObjectExtractor::extractTrackURI(const base::Value& root) {
    return text(track(root), "uri");
}

std::optional<std::string> SpotifyPlayHistoryObjectExtractor::extractExternalTrackURI(
    const base::Value& root) {
    auto t = track(root);
    return t ? text(t->getDictionary("external_urls"), "spotify") : std::nullopt;
}

// No list gives nothing, while a list in which no artist has a text name gives an empty vector.
// Entries without one are skipped, so positions need not match the source array.
std::optional<std::vector<std::string>> SpotifyPlayHistoryObjectExtractor::extractArtists(
    const base::Value& root) {
    auto t = track(root);
    if (!t) return std::nullopt;
    auto artists = t->getArray("artists");
    if (!artists) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& artist : *artists)
        if (auto name =
                text(artist.getDictionary() ? std::optional(*artist.getDictionary()) : std::nullopt, "name"))
            names.push_back(*name);
    return names;
}

std::string SpotifyPlayHistoryObjectExtractor::durationText(std::int32_t milliseconds) {
    // Wider arithmetic so that the rounding cannot overflow; the division truncates towards zero.
    std::int64_t rounded = static_cast<std::int64_t>(milliseconds) + 500;
    // 185500 becomes 186000: 3 minutes, and 186 - 180 = 6 seconds, so "3:06". Rounding first lets
    // 59500 carry over into "1:00" instead of showing 60 seconds.
    std::int64_t minutes = rounded / 60000;
    std::int64_t seconds = rounded / 1000 - minutes * 60;
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds));
    return buffer;
}

std::optional<std::string> SpotifyPlayHistoryObjectExtractor::extractDuration(const base::Value& root) {
    auto ms = durationMs(root);
    if (!ms) return std::nullopt;
    // Read as a 32-bit integer; lengths beyond its range are clamped rather than wrapped.
    double clamped = std::clamp(*ms, -2147483648.0, 2147483647.0);
    // The clamp must come before this cast: converting a double outside the range of the integer
    // type is undefined.
    return durationText(static_cast<std::int32_t>(clamped));
}

// Neither rounded nor clamped: 185500 gives 185.5.
double SpotifyPlayHistoryObjectExtractor::extractDurationInSeconds(const base::Value& root) {
    auto ms = durationMs(root);
    return ms ? *ms / 1000 : -1;
}

std::string SpotifyPlayHistoryObjectExtractor::artistsStringFromArray(const std::vector<std::string>& names) {
    std::string joined;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) joined += ", ";
        joined += names[i];
    }
    return joined;
}

// Expects plain strings, as extractArtists returns them, not the artist objects of the
// play-history content.
std::string SpotifyPlayHistoryObjectExtractor::artistsStringFromArray(const base::Value& array) {
    std::vector<std::string> names;
    if (const auto* items = array.getArray())
        for (const auto& item : *items)
            if (const auto* name = item.getString()) names.push_back(name->str());
    return artistsStringFromArray(names);
}

}  // namespace murvel
