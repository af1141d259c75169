/*
 * Describes the topics screens to the storyboard registry: the factories of the topics scene and
 * its two confirmation boxes, and the segues between them. The unwind action names given here must
 * match those that TopicsViewController::viewDidLoad sets, since a box reaches the controller
 * through the name alone.
 */
#include "ViewControllers/topics/TopicsSetup.h"

#include "ViewControllers/topics/TopicsMessageBoxViewController.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "ViewControllers/wheel/ImageAndTitleChooserViewController.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// A Present segue names a destination and leaves the action empty; an Unwind segue has an empty
// destination and names the action to run.
views::SegueDefinition topicsSegue(const char* identifier, views::SegueKind kind, const char* destination,
                                   const char* unwindAction = "") {
    views::SegueDefinition segue;
    segue.identifier = identifier;
    segue.kind = kind;
    segue.destination = destination;
    segue.unwindAction = unwindAction;
    return segue;
}

// Both boxes are of the same class and differ in their actions;
// TopicsViewController::prepareForSegue fills in their texts.
void confirmationBox(const char* scene, const char* okAction, const char* cancelAction) {
    using K = views::SegueKind;
    const char* board = TopicsViewController::StoryboardName;
    views::Storyboard::registerScene(board, scene,
                                     [] { return std::make_shared<TopicsMessageBoxViewController>(); });
    views::Storyboard::registerSegue(
        board, scene, topicsSegue(TopicsMessageBoxViewController::OKSegue, K::Unwind, "", okAction));
    views::Storyboard::registerSegue(
        board, scene, topicsSegue(TopicsMessageBoxViewController::CancelSegue, K::Unwind, "", cancelAction));
}

}  // namespace

void installTopics() {
    using K = views::SegueKind;
    const char* board = TopicsViewController::StoryboardName;
    const char* scene = TopicsViewController::SceneName;
    // Makes a repeated call harmless: the boxes and segues are registered together with this
    // scene, so its presence stands for all of them. Only the initial scene is set again.
    if (!views::Storyboard::hasScene(board, scene)) {
        views::Storyboard::registerScene(board, scene, [] { return TopicsViewController::create(); });
        views::Storyboard::registerSegue(
            board, scene,
            topicsSegue("EditTopic", K::Present, ImageAndTitleChooserViewController::kSceneIdentifier));
        views::Storyboard::registerSegue(
            board, scene, topicsSegue("SaveSelection", K::Present, TopicsViewController::SaveBoxScene));
        views::Storyboard::registerSegue(
            board, scene, topicsSegue("DeleteSelection", K::Present, TopicsViewController::DeleteBoxScene));
        confirmationBox(TopicsViewController::SaveBoxScene,
                        "unwindToTopicsViewController_SaveOK:", "unwindToTopicsViewController_SaveCancel:");
        confirmationBox(TopicsViewController::DeleteBoxScene, "unwindToTopicsViewController_DeleteOK:",
                        "unwindToTopicsViewController_DeleteCancel:");
    }
    views::Storyboard::setInitialScene(board, scene);
}

}  // namespace murvel
