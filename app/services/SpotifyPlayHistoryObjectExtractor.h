// Reads one play-history object (the content of a music-play record): the played track's name, album,
// artists, length and its two addresses. Every step checks the kind of value it finds; a missing or mistyped
// step gives the empty answer of that question.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace murvel {

class SpotifyPlayHistoryObjectExtractor {
public:
    // Bytes that are not JSON leave the reader without a root: every question is answered empty.
    explicit SpotifyPlayHistoryObjectExtractor(const base::Data& data);
    explicit SpotifyPlayHistoryObjectExtractor(base::Value root) : root_(std::move(root)) {}

    std::optional<std::string> extractTrackName() const { return extractTrackName(root_); }
    std::optional<std::string> extractAlbumName() const { return extractAlbumName(root_); }
    std::optional<std::string> extractDuration() const { return extractDuration(root_); }
    double extractDurationInSeconds() const { return extractDurationInSeconds(root_); }
    std::optional<std::string> extractTrackURI() const { return extractTrackURI(root_); }
    std::optional<std::string> extractExternalTrackURI() const { return extractExternalTrackURI(root_); }
    std::optional<std::vector<std::string>> extractArtists() const { return extractArtists(root_); }

    static std::optional<std::string> extractTrackName(const base::Value& root);
    static std::optional<std::string> extractAlbumName(const base::Value& root);
    // "m:ss" of the rounded length: ("duration_ms" + 500) split into whole minutes and remaining seconds.
    static std::optional<std::string> extractDuration(const base::Value& root);
    static double extractDurationInSeconds(const base::Value& root);  // -1 when unknown
    static std::optional<std::string> extractTrackURI(const base::Value& root);
    static std::optional<std::string> extractExternalTrackURI(const base::Value& root);
    static std::optional<std::vector<std::string>> extractArtists(const base::Value& root);

    // The text entries of `array` joined with ", " (others skipped); "" for none.
    static std::string artistsStringFromArray(const base::Value& array);
    static std::string artistsStringFromArray(const std::vector<std::string>& names);
    // "%d:%02d" of a length in milliseconds, rounded to the nearest second.
    static std::string durationText(std::int32_t milliseconds);

private:
    base::Value root_;
};

}  // namespace murvel
