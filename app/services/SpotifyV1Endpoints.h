// The Spotify Web API calls the application makes: read the signed-in user, create a playlist, give it a
// cover, add tracks (in batches of at most 100, one after another) and empty it. Each call takes the access
// token first and answers exactly once, on the HTTP session's callback queue. The token travels only in the
// "Authorization" header and is never logged.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"

namespace gfx {
class Image;
}

namespace murvel {

class SpotifyV1Endpoints {
public:
    using DictionaryCompletion = std::function<void(std::optional<base::Dictionary> answer)>;
    using SuccessCompletion = std::function<void(bool succeeded)>;

    static constexpr int CoverSide = 686;
    static constexpr std::size_t CoverByteLimit = 197'100;  // the JPEG must be smaller than this
    static constexpr std::size_t TracksPerRequest = 100;

    // Scheme, host and port of the "spotifyWebAPIBaseURL" setting; the call paths carry "/v1".
    static std::string hostUrl();

    // GET "/v1/me": the user object on 200.
    static void me(const std::string& accessToken, DictionaryCompletion completion);
    // POST "/v1/users/<user>/playlists": the playlist object on 200 or 201.
    static void createPlaylist(const std::string& accessToken, const std::string& userId,
                               const std::string& name, bool isPublic, bool collaborative,
                               const std::string& description, DictionaryCompletion completion);
    // createPlaylist()'s flags, by name.
    static constexpr bool PublicPlaylist = true, PrivatePlaylist = false;
    static constexpr bool Collaborative = true, NotCollaborative = false;
    // PUT "/v1/users/<user>/playlists/<id>/images" with the Base64 text of the cover JPEG; true on 202.
    // Without an image nothing is sent and the answer is false.
    static void uploadPlaylistCoverImage(std::shared_ptr<gfx::Image> image, const std::string& accessToken,
                                         const std::string& userId, const std::string& playlistId,
                                         SuccessCompletion completion);
    // POST "/v1/users/<user>/playlists/<id>/tracks", 100 URIs per request, each batch after the previous one
    // answered 201: the last batch's answer, or nothing when a batch failed (later batches are not sent).
    static void addTracks(std::vector<std::string> uris, const std::string& accessToken,
                          const std::string& userId, const std::string& playlistId,
                          DictionaryCompletion completion);
    // PUT "/v1/users/<user>/playlists/<id>/tracks" with no URIs; true on 201.
    static void emptyPlaylist(const std::string& accessToken, const std::string& userId,
                              const std::string& playlistId, SuccessCompletion completion);

    // The 686 x 686 opaque cover: the picture scaled to fill (the middle kept across, a third of the excess
    // cut from the top and two thirds from the bottom), with the watermark at (5, 5), 110 x 110.
    static std::shared_ptr<gfx::Image> formatPlaylistImage(const gfx::Image& image);

    // The JPEG encodings tried for a cover: quality 0.95 and down in steps of 0.05 while above 0.1; the first
    // under the byte limit, else the one at 0.15. Nothing when no encoding could be made.
    struct EncodedCover {
        std::vector<std::uint8_t> jpeg;
        double quality = 0;
    };
    using Encoder = std::function<std::optional<std::vector<std::uint8_t>>(double quality)>;
    static std::optional<EncodedCover> encodeCover(const Encoder& encode);
    // The picture as sent: unchanged when square and at most 686 points wide, else formatted.
    static std::optional<EncodedCover> coverForUpload(const gfx::Image& image);
};

}  // namespace murvel
