// Music records (category "music", each holding one play-history object) to Spotify track URIs, and those
// URIs to Spotify playlists: a named playlist made from a filter, and the one temporary playlist per
// installation that the music player refills before it plays a list. Class operations only; the one
// persistent item is the temporary playlist's id in user defaults ("SpotifyTemporaryPlaylistId").
//
// Every completion runs exactly once. Playlist results come on the main queue as (code, playlist id,
// complete): code -1 when there was no access token (nothing was sent), else 0 with the id when the
// playlist exists; `complete` is false when its cover or a batch of its tracks did not arrive.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "model/Dent.h"
#include "model/DentFilter.h"

namespace gfx {
class Image;
}

namespace murvel {

class SpotifyHelper {
public:
    static constexpr const char* TemporaryPlaylistIdKey = "SpotifyTemporaryPlaylistId";
    static constexpr const char* GeneratedPlaylistDescription = "Murvel generated playlist";
    static constexpr const char* TemporaryPlaylistName = "Murvel Music Session";
    static constexpr const char* TemporaryPlaylistDescription = "Your last played session in Murvel";

    using DentsCompletion = std::function<void(std::vector<DentPtr> dents)>;
    using UriCompletion = std::function<void(std::optional<std::string> uri)>;
    using UrisCompletion = std::function<void(std::vector<std::string> uris)>;
    using PlaylistCompletion =
        std::function<void(int code, std::optional<std::string> playlistId, bool complete)>;
    using FilterPlaylistCompletion =
        std::function<void(std::optional<std::string> playlistId, bool complete)>;

    // The filter's music records, every one, in the order received (main queue).
    static void loadMusicDentsFromFilter(const DentFilterPtr& filter, DentsCompletion completion);
    // From content the record holds: at once, on the caller's thread; else after fetching it, on the main
    // queue.
    static void loadTrackUriFromDent(const DentPtr& dent, UriCompletion completion);
    // The URIs in the reverse order of the list, whatever order the contents arrive in; records without a URI
    // are left out. An empty list is answered at once with no URIs.
    static void loadTrackUrisFromDentList(const std::vector<DentPtr>& dents, UrisCompletion completion);
    static void loadTrackUrisFromFilter(const DentFilterPtr& filter, UrisCompletion completion);

    // A playlist named `name` of the filter's music records (one per digest); no playlist when none remains.
    static void createPlaylistFromFilter(const std::string& name, const DentFilterPtr& filter,
                                         std::shared_ptr<gfx::Image> image,
                                         FilterPlaylistCompletion completion);
    static void createPlaylist(const std::string& name, const std::string& description,
                               std::shared_ptr<gfx::Image> image, std::vector<std::string> uris,
                               PlaylistCompletion completion);
    // The cover first (when there is one), then the tracks; always answers (0, playlist id, complete).
    static void addTracksToPlaylist(const std::string& playlistId, const std::string& accessToken,
                                    const std::string& userId, std::vector<std::string> uris,
                                    std::shared_ptr<gfx::Image> image, PlaylistCompletion completion);
    static void createTemporaryPlaylistWithUris(std::vector<std::string> uris, PlaylistCompletion completion);
    static void createNewTemporaryPlaylistWithUris(std::vector<std::string> uris,
                                                   PlaylistCompletion completion);

    static std::optional<std::string> getTemporaryPlaylistId();
    static void saveTemporaryPlaylistId(const std::string& playlistId);

    // The user id: the last ":"-separated part of the user object's "uri".
    static std::optional<std::string> userIdFromUser(const base::Dictionary& user);

    // How a record's content is fetched (tests hold the answers back to choose their order). The completion
    // may run on any queue.
    using ContentLoader =
        std::function<void(const DentPtr& dent, std::function<void(std::optional<base::Data>)>)>;
    static void setContentLoader(ContentLoader loader);  // nullptr: the record's own request
};

}  // namespace murvel
