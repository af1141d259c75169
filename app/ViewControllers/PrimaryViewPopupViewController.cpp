#include "ViewControllers/PrimaryViewPopupViewController.h"

#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"

namespace murvel {
namespace {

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

void PrimaryViewPopupViewController::didTeardownWheelActionView() {
    dismiss(false);
}

void PrimaryViewPopupViewController::pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) {
    dismiss(true, [viewId, newFilter] {
        if (auto& target = popupDrilldownTarget()) {
            target(viewId, newFilter);
        } else if (auto root = WheelsMenuViewController::getSingletonInstance()) {
            root->pushNewPrimaryView(viewId, newFilter);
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
