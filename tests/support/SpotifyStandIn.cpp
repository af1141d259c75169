/*
 * Plays the playlist part of the Spotify Web API over loopback HTTPS for tests. The GET, POST and
 * PUT handlers funnel into handle(), which tries the scripted failures first, then the bearer
 * token, and only then lets answer() look at the path and change the playlists. One mutex guards
 * rules, playlists and journal, so a test thread can set up and inspect while the server's threads
 * work. The journal entry is made under the same lock as the change it records.
 */
#include "support/SpotifyStandIn.h"

#include <openssl/evp.h>

#include "base/Json.h"
#include "base/Text.h"

namespace support {
namespace {

// Starts at 1 to skip the leading slash: "/v1/me" gives "v1" and "me". A trailing slash gives an
// empty last part, so "/v1/me/" has three parts and does not match "/v1/me".
std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 1;
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two characters after the '%'; a cut-off one at the end, as in "ab%4", is
        // copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Strict base64 (no line breaks); nothing when the text is not base64.
std::optional<std::string> base64Decode(const std::string& text) {
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '/' || c == '='))
            return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    int n =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts padding as decoded zero bytes, so these are taken off again: "TQ=="
    // decodes to 3 bytes, 2 of them padding, which leaves the single byte "M".
    std::size_t padding =
        text.size() >= 2 && text[text.size() - 1] == '=' ? (text[text.size() - 2] == '=' ? 2 : 1) : 0;
    out.resize(static_cast<std::size_t>(n) - padding);
    return out;
}

// Nothing when the body is not a JSON object, has no "uris" array, or holds an entry that is not a
// string. An empty array is a valid, empty list: that is how a PUT empties a playlist.
std::optional<std::vector<std::string>> urisOf(const std::string& body) {
    auto value = base::Json::parse(body);
    const auto* object = value ? value->getDictionary() : nullptr;
    auto uris = object ? object->getArray("uris") : std::nullopt;
    if (!uris) return std::nullopt;
    std::vector<std::string> out;
    for (const auto& uri : *uris) {
        if (!uri.getString()) return std::nullopt;
        out.push_back(uri.getString()->str());
    }
    return out;
}

}  // namespace

SpotifyStandIn::SpotifyStandIn(std::string token, std::string user)
    : token_(std::move(token)), user_(std::move(user)) {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_.http().Get(".*", handler);
    server_.http().Post(".*", handler);
    server_.http().Put(".*", handler);
}

// server_ is the first member and so is destroyed last; it is stopped here, while the lock,
// journal and playlists that its handlers use still exist.
SpotifyStandIn::~SpotifyStandIn() {
    server_.stop();
}

void SpotifyStandIn::start() {
    server_.start();
}

// Call after start(), which is what binds the port that goes into the URL.
std::string SpotifyStandIn::baseSetting() const {
    return server_.baseURL() + "/v1/";
}

// Counting starts when the rule is added; earlier requests do not count towards `nth`.
void SpotifyStandIn::failRequest(std::string method, std::string suffix, int nth, int status) {
    std::lock_guard guard(lock_);
    rules_.push_back(Rule{std::move(method), std::move(suffix), nth, status});
}

void SpotifyStandIn::addPlaylist(const std::string& id, Playlist playlist) {
    std::lock_guard guard(lock_);
    playlists_[id] = std::move(playlist);
}

void SpotifyStandIn::removePlaylist(const std::string& id) {
    std::lock_guard guard(lock_);
    playlists_.erase(id);
}

// Hands out a copy, so the caller can go through it without the lock while more requests come in.
std::vector<SpotifyStandIn::Exchange> SpotifyStandIn::journal() const {
    std::lock_guard guard(lock_);
    return journal_;
}

std::optional<SpotifyStandIn::Playlist> SpotifyStandIn::playlist(const std::string& id) const {
    std::lock_guard guard(lock_);
    auto it = playlists_.find(id);
    if (it == playlists_.end()) return std::nullopt;
    return it->second;
}

// In the map's text order, not the order of creation: "pl10" comes before "pl2".
std::vector<std::string> SpotifyStandIn::playlistIds() const {
    std::lock_guard guard(lock_);
    std::vector<std::string> ids;
    for (const auto& [id, playlist] : playlists_) ids.push_back(id);
    return ids;
}

void SpotifyStandIn::handle(const httplib::Request& request, httplib::Response& response) {
    // The target as sent, so that escapes in the path can be checked.
    std::string target = request.target.empty() ? request.path : request.target;
    // The query is cut off, so rule suffixes and the journal see the path alone.
    auto query = target.find('?');
    if (query != std::string::npos) target.resize(query);
    std::string body;
    int status = 0;
    {
        std::lock_guard guard(lock_);
        // No early exit: each rule counts its own matches even when another has already fired, and
        // the later rule wins if two fire on one request. With nth = 2 the first match passes, the
        // second gets the status, and the third passes again.
        for (auto& rule : rules_) {
            bool matches =
                rule.method == request.method && target.size() >= rule.suffix.size() &&
                target.compare(target.size() - rule.suffix.size(), rule.suffix.size(), rule.suffix) == 0;
            if (matches && ++rule.seen == rule.nth) status = rule.status;
        }
        // Zero means that no rule fired. A scripted status skips both the token check and
        // answer(), so the playlists stay as they were.
        if (status == 0) {
            if (request.get_header_value("Authorization") != "Bearer " + token_) {
                status = 401;
                body = R"({"error": {"status": 401, "message": "Invalid access token"}})";
            } else {
                status = answer(request.method, split(target), request, body);
            }
        } else if (status >= 400) {
            body = "{\"error\": {\"status\": " + std::to_string(status) +
                   ", \"message\": \"Scripted failure\"}}";
        }
        journal_.push_back(Exchange{request.method, target, request.get_header_value("Authorization"),
                                    request.get_header_value("Content-Type"), request.body, status});
    }
    response.status = status;
    if (!body.empty()) response.set_content(body, "application/json");
}

// Runs with lock_ already held by handle(), so it uses playlists_ and nextId_ directly; calling a
// public method that locks would deadlock. Returns the status and leaves `body` empty where the
// answer has none.
int SpotifyStandIn::answer(const std::string& method, const std::vector<std::string>& parts,
                           const httplib::Request& request, std::string& body) {
    auto contentType = request.get_header_value("Content-Type");
    if (parts.size() == 2 && parts[0] == "v1" && parts[1] == "me" && method == "GET") {
        body = "{\"uri\": \"spotify:user:" + user_ + "\", \"id\": \"" + user_ + "\"}";
        return 200;
    }
    if (parts.size() < 4 || parts[0] != "v1" || parts[1] != "users" || parts[3] != "playlists") return 404;
    // The path is split before it is decoded, so an escaped slash (%2F) in a user name or id stays
    // inside its part.
    if (percentDecode(parts[2]) != user_) return 403;
    if (parts.size() == 4 && method == "POST") {
        auto value = base::Json::parse(request.body);
        const auto* object = value ? value->getDictionary() : nullptr;
        if (contentType != "application/json" || !object || !object->getString("name")) return 400;
        Playlist playlist;
        playlist.user = user_;
        playlist.name = object->getString("name")->str();
        if (const auto* description = object->getString("description"))
            playlist.description = description->str();
        playlist.isPublic = object->get("public").boolValue();
        playlist.collaborative = object->get("collaborative").boolValue();
        std::string id = "pl" + std::to_string(nextId_++);
        playlists_[id] = playlist;
        // The name goes through the JSON writer because it comes from the request and may hold
        // quotes; the id is made here and needs no escaping.
        body = "{\"id\": \"" + id + "\", \"name\": " + *base::Json::write(base::Value(playlist.name)) + "}";
        return 201;
    }
    // Six parts are v1, users, the user, playlists, the playlist id and the action, as in
    // "/v1/users/anna/playlists/pl1/tracks".
    if (parts.size() != 6) return 404;
    auto found = playlists_.find(percentDecode(parts[4]));
    if (found == playlists_.end()) {
        body = R"({"error": {"status": 404, "message": "Not found."}})";
        return 404;
    }
    Playlist& playlist = found->second;
    if (parts[5] == "images" && method == "PUT") {
        auto jpeg = base64Decode(request.body);
        // The limit is on the base64 text as sent: 262144 characters, which is at most 196608
        // bytes of picture.
        if (contentType != "image/jpeg" || !jpeg || request.body.size() > 256 * 1024) {
            body = R"({"error": {"status": 400, "message": "Bad image"}})";
            return 400;
        }
        playlist.coverJpeg = *jpeg;
        return 202;
    }
    if (parts[5] == "tracks" && (method == "POST" || method == "PUT")) {
        auto uris = urisOf(request.body);
        // At most 100 URIs in one request: 100 pass, 101 get a 400 and change nothing. A longer
        // playlist has to arrive in several POSTs.
        if (contentType != "application/json" || !uris || uris->size() > 100) return 400;
        // PUT replaces the whole list, while POST appends in order and keeps duplicates.
        if (method == "PUT")
            playlist.tracks = *uris;
        else
            playlist.tracks.insert(playlist.tracks.end(), uris->begin(), uris->end());
        // The snapshot id is built from the new track count, "s3" for three tracks, so replacing
        // tracks by equally many gives the same id again.
        body = R"({"snapshot_id": "s)" + std::to_string(playlist.tracks.size()) + "\"}";
        return 201;
    }
    return 404;
}

}  // namespace support
