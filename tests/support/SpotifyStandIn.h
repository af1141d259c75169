// A loopback TLS stand-in of the five Spotify Web API calls the application makes: "/v1/me", playlist
// creation, cover upload, adding tracks and emptying a playlist. It checks each request's form (bearer
// token, content type, body) and answers as the service does, keeps the playlists it made, and records every
// request. A rule can make the n-th request to a path answer with another status.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/TlsTestServer.h"

namespace support {

class SpotifyStandIn {
public:
    struct Exchange {
        std::string method;
        std::string target;  // the path as sent, escapes kept
        std::string authorization;
        std::string contentType;
        std::string body;
        int status = 0;
    };
    struct Playlist {
        std::string user;
        std::string name;
        std::string description;
        bool isPublic = true;
        bool collaborative = true;
        std::vector<std::string> tracks;
        std::string coverJpeg;  // the decoded cover bytes
    };

    explicit SpotifyStandIn(std::string token = "spotify-token", std::string user = "anna");
    ~SpotifyStandIn();

    void start();
    // "https://127.0.0.1:<port>/v1/", the form of the application's setting.
    std::string baseSetting() const;

    // The `nth` (1-based) request whose method is `method` and whose path ends in `suffix` answers `status`.
    void failRequest(std::string method, std::string suffix, int nth, int status);
    // A playlist that already exists (for example the saved temporary one).
    void addPlaylist(const std::string& id, Playlist playlist);
    void removePlaylist(const std::string& id);

    std::vector<Exchange> journal() const;
    std::optional<Playlist> playlist(const std::string& id) const;
    std::vector<std::string> playlistIds() const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    int answer(const std::string& method, const std::vector<std::string>& parts,
               const httplib::Request& request, std::string& body);

    struct Rule {
        std::string method;
        std::string suffix;
        int nth;
        int status;
        int seen = 0;
    };

    TlsTestServer server_;
    std::string token_;
    std::string user_;
    mutable std::mutex lock_;
    std::vector<Exchange> journal_;
    std::vector<Rule> rules_;
    std::map<std::string, Playlist> playlists_;
    int nextId_ = 1;
};

}  // namespace support
