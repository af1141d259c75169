/*
 * Registers a factory for each of three scenes under one storyboard name, so that they can be made
 * by name. It has to run before a merge is started: without its scene, the people view returns
 * without opening the merge screen.
 */
#include "ViewControllers/people/PeopleSetup.h"

#include "ViewControllers/people/MergeContactViewController.h"
#include "ViewControllers/people/PeoplePopupViewController.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installPeople() {
    const std::string storyboard = PeopleViewController::StoryboardName;
    // Made through create(), which also subscribes to credential renewals.
    views::Storyboard::registerScene(storyboard, PeopleViewController::SceneName,
                                     [] { return PeopleViewController::create(); });
    views::Storyboard::setInitialScene(storyboard, PeopleViewController::SceneName);
    views::Storyboard::registerScene(storyboard, MergeContactViewController::kSceneIdentifier,
                                     [] { return std::make_shared<MergeContactViewController>(); });
    views::Storyboard::registerScene(storyboard, PeoplePopupViewController::kSceneIdentifier,
                                     [] { return std::make_shared<PeoplePopupViewController>(); });
}

}  // namespace murvel
