/*
 * Looks up the reveal container of a segue's source screen, gives it the destination as a child
 * and then moves its front view to the matching position. Nothing happens when no container is
 * found.
 */
#include "shell/ContainerSegues.h"

#include "shell/KpRevealViewController.h"

namespace murvel {

void AuxillaryViewControllerSeguePushController::perform(views::StoryboardSegue& segue) {
    auto* inner = revealViewController(segue.source().get());
    // The second lookup starts from the inner container, so it yields the outer one, whose rear
    // child is replaced.
    auto* root = revealViewController(inner);
    if (!root) return;
    root->setRearViewController(segue.destination(), true);
    root->setFrontViewPosition(KpFrontRightFar, true);
}

void AuxillaryViewControllerSegueReplaceController::perform(views::StoryboardSegue& segue) {
    auto* container = revealViewController(segue.source().get());
    if (!container) return;
    container->setRearViewController(segue.destination(), true);
    container->setFrontViewPosition(KpFrontRightFar, true);
}

void PrimaryViewControllerSeguePushController::perform(views::StoryboardSegue& segue) {
    auto* container = revealViewController(segue.source().get());
    if (!container) return;
    // Without a nested container in front, the one found takes the new content itself.
    auto* target = dynamic_cast<KpRevealViewController*>(container->frontViewController().get());
    if (!target) target = container;
    target->setFrontViewController(segue.destination(), false);
    target->setFrontViewPosition(KpFrontHome, false);
    container->setFrontViewPosition(KpFrontHome, true);
}

}  // namespace murvel
