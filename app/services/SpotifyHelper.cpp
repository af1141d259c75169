/*
 * Turns music dents into Spotify track URIs and puts those into playlists. A filter is walked into
 * dents, each dent's content yields at most one URI, and the collected list goes through
 * createPlaylist() to addTracksToPlaylist(). Playlist calls first need an access token and the
 * signed-in user, which withSignedInUser() obtains on the main queue. Their completions get code
 * -1 without a token and 0 otherwise, so success shows in the playlist id and the `complete` flag,
 * not in the code. Shared state is the installed content loader, guarded by loaderLock, and the
 * temporary playlist's id in the user defaults.
 */
#include "services/SpotifyHelper.h"

#include <cstdio>

#include <map>
#include <mutex>
#include <unordered_set>
#include "base/Log.h"

#include "base/DispatchQueue.h"
#include "base/UserDefaults.h"
#include "gfx/Image.h"
#include "model/DentBlockEnumerator.h"
#include "services/SpotifyMusicPlayer.h"
#include "services/SpotifyPlayHistoryObjectExtractor.h"
#include "services/SpotifyV1Endpoints.h"

namespace murvel {
namespace {

std::mutex loaderLock;
// Returns a reference to the one shared loader, so loaderLock must be held for as long as the
// reference is used.
SpotifyHelper::ContentLoader& installedLoader() {
    static SpotifyHelper::ContentLoader loader;
    return loader;
}

void onMain(std::function<void()> task) {
    base::DispatchQueue::main()->async(std::move(task));
}

void answerOnMain(const SpotifyHelper::PlaylistCompletion& completion, int code,
                  std::optional<std::string> playlistId, bool complete) {
    // Captures copies, because the referenced completion may be gone by the time the main queue
    // runs the task.
    onMain([=] { completion(code, playlistId, complete); });
}

// On the main queue: the access token from the music player, then the signed-in user. Without a token the
// completion gets (-1, nothing) after `missingTokenLog`; without a user (0, nothing). `before`, when given,
// runs once the token is known and may take over (answer true).
void withSignedInUser(const char* missingTokenLog, SpotifyHelper::PlaylistCompletion completion,
                      std::function<void(const std::string& token, const std::string& userId)> next,
                      std::function<bool()> before = nullptr) {
    // `missingTokenLog` is captured as a bare pointer and read later, so it has to outlive the
    // call, as a string literal does.
    onMain([=] {
        SpotifyMusicPlayer::getSingletonInstance().loadAccessTokenIfNeeded(
            [=](std::optional<std::string> token) {
                if (!token) {
                    base::Log::warning("%s", missingTokenLog);
                    answerOnMain(completion, -1, std::nullopt, false);
                    return;
                }
                if (before && before()) return;
                SpotifyV1Endpoints::me(*token, [=](std::optional<base::Dictionary> user) {
                    // A failed request and a user without a usable id both end as code 0.
                    auto userId = user ? SpotifyHelper::userIdFromUser(*user) : std::nullopt;
                    if (!userId) {
                        answerOnMain(completion, 0, std::nullopt, false);
                        return;
                    }
                    next(*token, *userId);
                });
            });
    });
}

// Missing content and content without a track URI look the same to the caller: nothing.
std::optional<std::string> uriFromContent(const std::optional<base::Data>& content) {
    if (!content) return std::nullopt;
    return SpotifyPlayHistoryObjectExtractor(*content).extractTrackURI();
}

}  // namespace

// Applies to loads that start afterwards; a load that has already copied the earlier loader goes
// on with it. Installing an empty loader sends loads back to the dent's own content request.
void SpotifyHelper::setContentLoader(ContentLoader loader) {
    std::lock_guard guard(loaderLock);
    installedLoader() = std::move(loader);
}

// Takes what follows the last colon: "spotify:user:abc" has it at index 12 and gives "abc". A text
// without a colon is used whole, and "spotify:user:" gives nothing because the rest is empty.
std::optional<std::string> SpotifyHelper::userIdFromUser(const base::Dictionary& user) {
    const auto* uri = user.getString("uri");
    if (!uri) return std::nullopt;
    auto text = uri->str();
    auto colon = text.rfind(':');
    auto id = colon == std::string::npos ? text : text.substr(colon + 1);
    if (id.empty()) return std::nullopt;
    return id;
}

// ---- Records to URIs ----

void SpotifyHelper::loadMusicDentsFromFilter(const DentFilterPtr& filter, DentsCompletion completion) {
    auto narrowed =
        (filter ? filter : DentFilter::emptyFilter())->dentFilterByNarrowingWithCategories({"music"});
    // Shared by the two callbacks below: one fills the list, the other moves it out at the end of
    // the walk.
    auto dents = std::make_shared<std::vector<DentPtr>>();
    DentBlockEnumerator::withDentFilter(narrowed)->enumerateDentsWithChunkSize(
        1000,
        [dents](const DentPtr& dent) {
            dents->push_back(dent);
            return true;
        },
        [dents, completion] { completion(std::move(*dents)); });
}

// A null dent or one that already has content is answered before this call returns, on the
// caller's thread. Otherwise the content is loaded first and the answer comes on the main queue,
// so callers must cope with both.
void SpotifyHelper::loadTrackUriFromDent(const DentPtr& dent, UriCompletion completion) {
    if (!dent) {
        completion(std::nullopt);
        return;
    }
    if (dent->contentData()) {
        completion(uriFromContent(dent->contentData()));
        return;
    }
    ContentLoader loader;
    {
        // The loader is copied so that it runs without the lock, which setContentLoader() also
        // needs.
        std::lock_guard guard(loaderLock);
        loader = installedLoader();
    }
    // Ignores the data it is handed and reads the dent's own content on the main queue. That is
    // why the loader branch stores its data in the dent before calling this.
    auto answer = [dent, completion](std::optional<base::Data>) {
        onMain([dent, completion] { completion(uriFromContent(dent->contentData())); });
    };
    if (loader) {
        loader(dent, [dent, answer](std::optional<base::Data> data) {
            if (data) dent->setContentData(data);
            answer(data);
        });
        return;
    }
    dent->requestContentWithCompletion(
        Dent::DentContentCompletion([answer](const std::optional<base::Data>& data, std::shared_ptr<Dent>,
                                             const std::optional<std::string>&) { answer(data); }));
}

// Collects the URIs by position, since the loads may finish in any order. With "a" at position 0,
// nothing at 1 and "c" at 2, the result is "c", "a": dents without a URI leave no gap.
void SpotifyHelper::loadTrackUrisFromDentList(const std::vector<DentPtr>& dents, UrisCompletion completion) {
    if (dents.empty()) {
        completion({});
        return;
    }
    struct Collection {
        std::mutex lock;
        std::map<std::size_t, std::string> byPosition;
        std::size_t remaining;
        UrisCompletion completion;
    };
    auto collection = std::make_shared<Collection>();
    // The full count is set before the first load starts, because a load can answer at once and
    // would otherwise bring the count to zero too early.
    collection->remaining = dents.size();
    collection->completion = std::move(completion);
    for (std::size_t position = 0; position < dents.size(); ++position) {
        loadTrackUriFromDent(dents[position], [collection, position](std::optional<std::string> uri) {
            std::vector<std::string> uris;
            {
                std::lock_guard guard(collection->lock);
                if (uri)
                    collection->byPosition[position] = *uri;
                else
                    base::Log::warning("[Spotify Helper]: Unexpected dent received!");
                // A dent without a URI is counted down as well, or the completion would never run.
                // Only the last answer gets past this line.
                if (--collection->remaining > 0) return;
                // Highest position first.
                for (auto it = collection->byPosition.rbegin(); it != collection->byPosition.rend(); ++it)
                    uris.push_back(it->second);
            }
            // Called after the lock is released, on whatever thread brought the last answer. That
            // can be the caller's own, within this call, when all contents were already present.
            collection->completion(std::move(uris));
        });
    }
}

void SpotifyHelper::loadTrackUrisFromFilter(const DentFilterPtr& filter, UrisCompletion completion) {
    loadMusicDentsFromFilter(
        filter, [completion](std::vector<DentPtr> dents) { loadTrackUrisFromDentList(dents, completion); });
}

// ---- Playlists ----

void SpotifyHelper::createPlaylistFromFilter(const std::string& name, const DentFilterPtr& filter,
                                             std::shared_ptr<gfx::Image> image,
                                             FilterPlaylistCompletion completion) {
    // State of one walk: the dents kept so far and the digests already seen.
    struct Walk {
        std::vector<DentPtr> dents;
        std::unordered_set<std::string> digests;
    };
    auto walk = std::make_shared<Walk>();
    DentBlockEnumerator::withDentFilter(filter ? filter : DentFilter::emptyFilter())
        ->enumerateDentsWithChunkSize(
            100,
            [walk](const DentPtr& dent) {
                // The digest is checked before the category, so a dent without one is logged and
                // skipped whether it is music or not.
                auto digest = dent->digest();
                if (!digest || digest->empty()) {
                    // The digest carries the content key: only its presence is logged.
                    base::Log::warning("ERROR: dent = %s, digest = (null)", dent->description().c_str());
                    return true;
                }
                if (dent->category() != "music") return true;
                // insert() reports true only for a new digest, so the first dent of each digest is
                // kept. Digests A, B, A keep two dents.
                if (walk->digests.insert(*digest).second) walk->dents.push_back(dent);
                return true;
            },
            [walk, name, image, completion] {
                if (walk->dents.empty()) {
                    // Nothing to make a playlist of: answered at once rather than never.
                    onMain([completion] { completion(std::nullopt, false); });
                    return;
                }
                loadTrackUrisFromDentList(walk->dents, [name, image,
                                                        completion](std::vector<std::string> uris) {
                    createPlaylist(name, GeneratedPlaylistDescription, image, std::move(uris),
                                   [completion](int, std::optional<std::string> playlistId, bool complete) {
                                       completion(std::move(playlistId), complete);
                                   });
                });
            });
}

void SpotifyHelper::createPlaylist(const std::string& name, const std::string& description,
                                   std::shared_ptr<gfx::Image> image, std::vector<std::string> uris,
                                   PlaylistCompletion completion) {
    // Held by pointer so that the nested callbacks, which are copied into std::function objects,
    // share one list. It is moved out once, when the playlist exists.
    auto tracks = std::make_shared<std::vector<std::string>>(std::move(uris));
    withSignedInUser("[Spotify Helper]: ERROR: Can't create playlist without access token.", completion,
                     [=](const std::string& token, const std::string& userId) {
                         SpotifyV1Endpoints::createPlaylist(
                             token, userId, name, SpotifyV1Endpoints::PrivatePlaylist,
                             SpotifyV1Endpoints::NotCollaborative, description,
                             [=](std::optional<base::Dictionary> playlist) {
                                 const auto* id = playlist ? playlist->getString("id") : nullptr;
                                 // A failed request and an answer without an id are treated alike,
                                 // and no tracks are sent.
                                 if (!id || id->empty()) {
                                     answerOnMain(completion, 0, std::nullopt, false);
                                     return;
                                 }
                                 addTracksToPlaylist(id->str(), token, userId, std::move(*tracks), image,
                                                     completion);
                             });
                     });
}

// Uploads the cover first, then adds the tracks. A failed cover does not stop the tracks, but
// `complete` needs both: a failed cover with added tracks answers code 0, the playlist's id and
// `false`.
void SpotifyHelper::addTracksToPlaylist(const std::string& playlistId, const std::string& accessToken,
                                        const std::string& userId, std::vector<std::string> uris,
                                        std::shared_ptr<gfx::Image> image, PlaylistCompletion completion) {
    // Mutable because the URIs are moved out of the capture; it must therefore run only once.
    auto addTracks = [=, uris = std::move(uris)](bool coverArrived) mutable {
        auto done = [=](bool tracksArrived) {
            answerOnMain(completion, 0, playlistId, coverArrived && tracksArrived);
        };
        // With nothing to add no request is sent and the tracks count as arrived.
        if (uris.empty()) {
            done(true);
            return;
        }
        SpotifyV1Endpoints::addTracks(
            std::move(uris), accessToken, userId, playlistId,
            [done](std::optional<base::Dictionary> answer) { done(answer.has_value()); });
    };
    if (!image) {
        // No cover was asked for, so it counts as arrived and the outcome depends on the tracks
        // alone.
        addTracks(true);
        return;
    }
    SpotifyV1Endpoints::uploadPlaylistCoverImage(image, accessToken, userId, playlistId,
                                                 std::move(addTracks));
}

// Reuses the saved temporary playlist by emptying and refilling it, and makes a new one if none is
// saved or the emptying fails. Each of these paths moves the tracks out, and only one of them runs
// per call.
void SpotifyHelper::createTemporaryPlaylistWithUris(std::vector<std::string> uris,
                                                    PlaylistCompletion completion) {
    auto tracks = std::make_shared<std::vector<std::string>>(std::move(uris));
    // Filled by the last callback below, which withSignedInUser() runs before the user is read. It
    // returns false only with an id present, so `**saved` is valid in the callback above it.
    auto saved = std::make_shared<std::optional<std::string>>();
    withSignedInUser(
        "[Spotify Helper]: ERROR: Can't create temporary playlist without access token.", completion,
        [=](const std::string& token, const std::string& userId) {
            SpotifyV1Endpoints::emptyPlaylist(token, userId, **saved, [=](bool emptied) {
                if (!emptied) {
                    // The saved playlist is gone (or cannot be changed): make a new one in its place.
                    onMain([=] { createNewTemporaryPlaylistWithUris(std::move(*tracks), completion); });
                    return;
                }
                addTracksToPlaylist(**saved, token, userId, std::move(*tracks), nullptr, completion);
            });
        },
        // With a token but no saved playlist, a new one is made without reading the user first.
        [=] {
            *saved = getTemporaryPlaylistId();
            if (*saved) return false;
            createNewTemporaryPlaylistWithUris(std::move(*tracks), completion);
            return true;
        });
}

void SpotifyHelper::createNewTemporaryPlaylistWithUris(std::vector<std::string> uris,
                                                       PlaylistCompletion completion) {
    createPlaylist(TemporaryPlaylistName, TemporaryPlaylistDescription, nullptr, std::move(uris),
                   [completion](int code, std::optional<std::string> playlistId, bool complete) {
                       // Saved whenever a playlist was created, even if its tracks did not arrive,
                       // so the next call empties and refills that one instead of making another.
                       if (playlistId) saveTemporaryPlaylistId(*playlistId);
                       completion(code, std::move(playlistId), complete);
                   });
}

std::optional<std::string> SpotifyHelper::getTemporaryPlaylistId() {
    auto id = base::UserDefaults::standard().stringForKey(TemporaryPlaylistIdKey);
    // An empty stored text counts as no playlist, so callers never get an empty id.
    if (id && id->empty()) return std::nullopt;
    return id;
}

void SpotifyHelper::saveTemporaryPlaylistId(const std::string& playlistId) {
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(TemporaryPlaylistIdKey, playlistId);
    defaults.synchronize();
}

}  // namespace murvel
