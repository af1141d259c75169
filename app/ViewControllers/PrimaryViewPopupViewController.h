// The common part of the popups that show a whole primary view over the current screen (the people popup, the
// tag popup): the popup hosts the embedded view in place of the root container. It answers the host's
// questions quietly, passes the embedded view's sub-menu through its own, closes on its close button, and
// on a drill-down closes first and then hands the view id and filter to the root container. The action
// wheel opens from the popup, which closes without an animation of its own once the wheel has drilled down.
// Either way Back from the drill-down opens the same popup again, showing what it showed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/SharedSelf.h"
#include "shell/MainViewBaseViewController.h"
#include "ui/ModalPopupViewController.h"

namespace murvel {

class SubMenuView;

class PrimaryViewPopupViewController : public ModalPopupViewController,
                                       public PrimaryViewControllerDelegate,
                                       public WheelActionViewOriginatorProtocol {
public:
    using DrilldownTarget = std::function<void(const std::string& viewId, DentFilterPtr filter)>;
    // Where a drill-down goes once a popup has closed (the root container, by default).
    static void setDrilldownTarget(DrilldownTarget target);

    void closeButtonPressed();

    // PrimaryViewControllerDelegate.
    void primaryViewChanged(MainViewBaseViewController&) override {}
    void primaryViewDidScroll(double, double, double, MainViewBaseViewController&) override {}
    double primaryViewRequestInsetForScrollToTop() override { return 0; }
    void setWaiting(bool) override {}
    void pushNewPrimaryView(const std::string& viewId, DentFilterPtr newFilter) override;
    void updateMultiSelectButtons() override {}
    void multiSelectCountChanged() override {}
    void multiSelectDone() override {}

    // WheelActionViewOriginatorProtocol.
    void didTeardownWheelActionView() override;

    std::shared_ptr<views::View> swipeToCloseFadeView() override { return view(); }

protected:
    // The popup becomes the embedded view's host; `popupController` is the embedded view's own field.
    std::shared_ptr<PrimaryViewControllerDelegate> asHost() { return base::strongSelf(this); }
    // What opens this popup again from where it was presented (or from the root container), once the
    // drill-down it passed on is popped.
    std::function<void()> wayBack();
    // The sub-menu offers the embedded view's orders, shows its current one and passes a tap on.
    static void connectSubMenu(SubMenuView& menu,
                               const std::shared_ptr<MainViewBaseViewController>& embedded);
};

}  // namespace murvel
