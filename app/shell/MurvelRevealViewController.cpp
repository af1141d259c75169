/*
 * Connects the two reveal containers to the rest of the application. One registers its loaded view
 * with the notification manager; the other posts the menu's state after requested moves and after
 * finished drags.
 */
#include "shell/MurvelRevealViewController.h"

#include "shell/NotificationManager.h"

#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "views/PanGestureRecognizer.h"

namespace murvel {

void PrimaryRevealViewController::viewDidLoad() {
    KpRevealViewController::viewDidLoad();
    NotificationManager::getSingletonInstance().registerForNotificationDestination(view());
}

void MurvelRevealViewController::loadView() {
    KpRevealViewController::loadView();
    // Asking for the recognizer makes the menu draggable; this target runs after the container's own.
    auto weak = base::weakSelf(this);
    panGestureRecognizer()->addTarget([weak](views::GestureRecognizer& r) {
        if (auto s = weak.lock()) s->notifyOnGestureEnded(r);
    });
}

void MurvelRevealViewController::setFrontViewPosition(int position, bool animated) {
    KpRevealViewController::setFrontViewPosition(position, animated);
    // Posted from the requested position without comparing it to the previous one, so asking for
    // the position already held posts again.
    postSideMenuAction(position != KpFrontHome);
}

void MurvelRevealViewController::notifyOnGestureEnded(views::GestureRecognizer& recognizer) {
    if (recognizer.state() != views::GestureState::Ended) return;
    // Read after the container's own target has handled the same event, so it reflects what that
    // handling made of the drag.
    postSideMenuAction(frontViewPosition() != KpFrontHome);
}

void MurvelRevealViewController::postSideMenuAction(bool open) {
    base::NotificationCenter::defaultCenter().post(SideMenuActionNotification, nullptr,
                                                   base::Dictionary{{"action", open ? MenuOpen : MenuClose}});
}

}  // namespace murvel
