/*
 * Registers a factory for the feed screen and marks that scene as the storyboard's initial one,
 * with the same pair of names in both calls.
 */
#include "ViewControllers/feed/FeedSetup.h"

#include "ViewControllers/feed/FeedV2ViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installFeed() {
    views::Storyboard::registerScene("FeedV2View", "FeedV2ViewController",
                                     [] { return FeedV2ViewController::create(); });
    views::Storyboard::setInitialScene("FeedV2View", "FeedV2ViewController");
}

}  // namespace murvel
