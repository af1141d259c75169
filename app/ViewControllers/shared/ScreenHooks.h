// What the screens get from the application around them at start (murvel::startUp hands them in): the
// action wheel opened over an item (one presenter for every screen that opens it), the share of a topics
// selection, the root container's tab bar and the window's status bar, and a music session's plays and
// tracks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/StartUpHook.h"
#include "model/Dent.h"
#include "model/DentFilter.h"
#include "model/WheelActionItem.h"

namespace views {
class ViewController;
}

namespace murvel {

struct ScreenHooks {
    // A long press on a disc or a band of the timeline, on a tag (of the tags view, the tag popup or the
    // feed's strip), on a topic, or on a cluster or the range button of the places map opens the wheel on
    // the item over `presenter`.
    base::StartUpHook<void(WheelActionItemPtr item, views::ViewController& presenter)> openWheel{
        "The action wheel: its presenter"};
    // The share sheet of the topics' multi-select; `done` runs once it has closed.
    base::StartUpHook<void(WheelActionItemPtr item, views::ViewController& presenter,
                           std::function<void()> done)>
        shareTopics{"Topics: the selection's share"};
    // The map panel hides the root container's tab bar while it shows.
    base::StartUpHook<void()> hideTabBar{"The map panel: the tab bar's hider"};
    base::StartUpHook<void()> showTabBar{"The map panel: the tab bar's shower"};
    // The viewers hide the window's status bar while they show.
    base::StartUpHook<void(bool visible)> setStatusBarVisible{"The viewers: the status bar's switch"};
    // A music session's plays, and its tracks' URIs (nothing when they could not be had).
    base::StartUpHook<void(const DentFilterPtr& filter,
                           std::function<void(std::vector<DentPtr> dents)> handler)>
        musicPlaysOf{"The feed: a music session's plays"};
    base::StartUpHook<void(const DentFilterPtr& filter,
                           std::function<void(std::optional<std::vector<std::string>> uris)> handler)>
        musicTrackUrisOf{"The feed: a music session's track URIs"};

    static ScreenHooks& installed() { return base::installedHooks<ScreenHooks>(); }
};

}  // namespace murvel
