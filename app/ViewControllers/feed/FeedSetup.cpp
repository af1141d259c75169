#include "ViewControllers/feed/FeedSetup.h"

#include "ViewControllers/feed/FeedItemData.h"
#include "ViewControllers/feed/FeedV2ViewController.h"
#include "services/SpotifyHelper.h"
#include "views/Storyboard.h"

namespace murvel {

void installFeed() {
    // A session's plays and track URIs come from the music helper.
    MusicSessionItem::setDentsLoader([](const DentFilterPtr& filter, MusicSessionItem::DentsHandler handler) {
        SpotifyHelper::loadMusicDentsFromFilter(filter, std::move(handler));
    });
    MusicSessionItem::setUrisLoader([](const DentFilterPtr& filter, MusicSessionItem::UrisHandler handler) {
        SpotifyHelper::loadTrackUrisFromFilter(filter,
                                               [handler = std::move(handler)](std::vector<std::string> uris) {
                                                   if (handler) handler(std::move(uris));
                                               });
    });
    views::Storyboard::registerScene("FeedV2View", "FeedV2ViewController",
                                     [] { return FeedV2ViewController::create(); });
    views::Storyboard::setInitialScene("FeedV2View", "FeedV2ViewController");
}

}  // namespace murvel
