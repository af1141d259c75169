#include "ViewControllers/tags/TagsSetup.h"

#include "views/Storyboard.h"
#include "ViewControllers/tags/TagPopupViewController.h"
#include "ViewControllers/tags/TagViewController.h"

namespace murvel {

void installTags() {
    views::Storyboard::registerScene(TagViewController::Storyboard, TagViewController::SceneIdentifier,
                                     [] { return TagViewController::create(); });
    views::Storyboard::setInitialScene(TagViewController::Storyboard, TagViewController::SceneIdentifier);
    views::Storyboard::registerScene(TagViewController::Storyboard, TagPopupViewController::SceneIdentifier,
                                     [] { return std::make_shared<TagPopupViewController>(); });
}

}  // namespace murvel
