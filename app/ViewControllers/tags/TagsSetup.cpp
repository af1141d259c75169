/*
 * Fills the storyboard registry with the scenes of the tags feature. Each registration pairs a
 * storyboard and scene identifier with a factory that captures nothing and makes a fresh
 * controller whenever it is called. The two functions share no state and cover different
 * storyboards, the tag view's own and the editors'.
 */
#include "ViewControllers/tags/TagsSetup.h"

#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "ViewControllers/tags/TagPopupViewController.h"
#include "ViewControllers/tags/TagViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installTags() {
    views::Storyboard::registerScene(TagViewController::Storyboard, TagViewController::SceneIdentifier,
                                     [] { return TagViewController::create(); });
    // Names the scene by the same storyboard and identifier pair as the registration above, so the
    // two must change together.
    views::Storyboard::setInitialScene(TagViewController::Storyboard, TagViewController::SceneIdentifier);
    views::Storyboard::registerScene(TagViewController::Storyboard, TagPopupViewController::SceneIdentifier,
                                     [] { return std::make_shared<TagPopupViewController>(); });
}

void installTagEditors() {
    // Both editor scenes take their storyboard name from their own controller class.
    views::Storyboard::registerScene(EditSearchTokensViewController::kStoryboard,
                                     EditSearchTokensViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditSearchTokensViewController>(); });
    views::Storyboard::registerScene(EditMultiTagsViewController::kStoryboard,
                                     EditMultiTagsViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditMultiTagsViewController>(); });
}

}  // namespace murvel
