#include "ViewControllers/tags/TagsSetup.h"

#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installTagEditors() {
    views::Storyboard::registerScene(EditSearchTokensViewController::kStoryboard, EditSearchTokensViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditSearchTokensViewController>(); });
    views::Storyboard::registerScene(EditMultiTagsViewController::kStoryboard, EditMultiTagsViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditMultiTagsViewController>(); });
}

}  // namespace murvel
