/*
 * Fills the storyboard registry for the record list: one board gets the list scene, marked as its
 * initial scene, two tag editor scenes and the two segues that present those editors over the
 * list. SimpleViewController calls performSegue with the same identifiers, and its prepareForSegue
 * hands the editors their data, so the strings here must stay those of the classes.
 */
#include "ViewControllers/older/OlderSetup.h"

#include "ViewControllers/older/SimpleViewController.h"
#include "ViewControllers/tags/EditMultiTagsViewController.h"
#include "ViewControllers/tags/EditSearchTokensViewController.h"
#include "views/Storyboard.h"

namespace murvel {

void installOlderList() {
    const std::string board = SimpleViewController::StoryboardName;
    views::Storyboard::registerScene(board, "SimpleViewController",
                                     [] { return SimpleViewController::create(); });
    views::Storyboard::setInitialScene(board, "SimpleViewController");
    // The tag editors the cards and the multi-select bar open, presented over the list.
    views::Storyboard::registerScene(board, EditSearchTokensViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditSearchTokensViewController>(); });
    views::Storyboard::registerScene(board, EditMultiTagsViewController::kSceneIdentifier,
                                     [] { return std::make_shared<EditMultiTagsViewController>(); });
    // Builds the definition of a presenting segue; the identifier is what performSegue asks for,
    // the destination a scene identifier registered above.
    auto present = [](const char* identifier, const char* destination) {
        views::SegueDefinition segue;
        segue.identifier = identifier;
        segue.kind = views::SegueKind::Present;
        segue.destination = destination;
        return segue;
    };
    views::Storyboard::registerSegue(board, "SimpleViewController",
                                     present(SimpleViewController::EditSearchTokensSegue,
                                             EditSearchTokensViewController::kSceneIdentifier));
    views::Storyboard::registerSegue(
        board, "SimpleViewController",
        present(SimpleViewController::MultitagSegue, EditMultiTagsViewController::kSceneIdentifier));
}

}  // namespace murvel
