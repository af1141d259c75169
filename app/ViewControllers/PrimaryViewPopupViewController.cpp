/*
 * Hosts an embedded primary view in a popup and turns its drill-downs into screens of the root
 * container. A drill-down closes the popup and passes the view id and filter on; the closure from
 * wayBack() is stored with the new screen so that Back presents the same popup object again.
 */
#include "ViewControllers/PrimaryViewPopupViewController.h"

#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"

namespace murvel {
namespace {

// A function-local static is built on first use, so one target serves all popups; while it is
// empty, the root container is used.
PrimaryViewPopupViewController::DrilldownTarget& popupDrilldownTarget() {
    static PrimaryViewPopupViewController::DrilldownTarget target;
    return target;
}

}  // namespace

void PrimaryViewPopupViewController::setDrilldownTarget(DrilldownTarget target) {
    popupDrilldownTarget() = std::move(target);
}

void PrimaryViewPopupViewController::closeButtonPressed() {
    dismiss(true);
}

std::function<void()> PrimaryViewPopupViewController::wayBack() {
    // The presenter has to be read while the popup is still up, so callers ask for the way back
    // before they dismiss. The strong popup pointer keeps the embedded view's state alive.
    std::weak_ptr<views::ViewController> presenter = presentingViewController();
    auto popup = shared_from_this();
    return [presenter, popup] {
        if (popup->presentingViewController()) return;
        std::shared_ptr<views::ViewController> from = presenter.lock();
        // A presenter that is gone, unloaded or out of a window gives way to the root.
        if (!from || !from->isViewLoaded() || !from->view()->window())
            from = WheelsMenuViewController::getSingletonInstance();
        if (from) from->present(popup, true);
    };
}

// The wheel has drilled down into the feed already: Back from there opens the popup again.
void PrimaryViewPopupViewController::didTeardownWheelActionView() {
    auto back = wayBack();
    dismiss(false);
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->setWayBackForLastDrilldown(std::move(back));
}

// Back from the drill-down opens the popup again, as it was: its order, its place in the list.
void PrimaryViewPopupViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) {
    auto back = wayBack();
    dismiss(true, [viewId, newFilter, back] {
        if (auto& target = popupDrilldownTarget()) {
            target(viewId, newFilter);
        } else if (auto root = WheelsMenuViewController::getSingletonInstance()) {
            // The way back is attached only if the push really grew the stack, say from 2 to 3;
            // otherwise it would land on an older entry.
            const auto depth = root->viewControllerStack().size();
            root->pushNewPrimaryView(viewId, newFilter);
            if (root->viewControllerStack().size() > depth) root->setWayBackForLastDrilldown(back);
        }
    });
}

void PrimaryViewPopupViewController::connectSubMenu(
    SubMenuView& menu, const std::shared_ptr<MainViewBaseViewController>& embedded) {
    auto items = embedded->querySubMenuItems();
    if (!items || items->empty()) return;
    menu.configureMenu(*items);
    std::weak_ptr<MainViewBaseViewController> weak = embedded;
    menu.onButtonTap([weak](long index) {
        if (auto view = weak.lock()) view->subMenuItemSelected(index);
    });
    menu.selectMenuItem(embedded->querySelectedSubMenuItem());
}

}  // namespace murvel
