// The movement of the root container's top bars with the scrolling of the primary view, the content insets
// it gives the primary views, the sub-menu, and full screen.
#include "shell/WheelsMenuViewController.h"

#include "shell/WheelsMenuViewController.h"

#include <algorithm>
#include <cmath>

#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/NoticesView.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Renderer.h"
#include "views/Screen.h"

namespace murvel {

namespace {

constexpr double TopBarsSettleDuration = 0.25;
constexpr double MaxScrollOffset = 210;

}  // namespace

// Top bars.

double WheelsMenuViewController::scrollOffset() const {
    return topScrollOffset_;
}
double WheelsMenuViewController::topBarsState() const {
    return appliedTopBarsState_;
}

void WheelsMenuViewController::whenValue(double v, double a, double b, bool clamp,
                                         const std::function<void(double)>& block) {
    if (a <= v && v <= b)
        block((v - a) / (b - a));
    else if (clamp)
        block(v < a ? 0 : 1);
}

void WheelsMenuViewController::setTopBarsState(double s) {
    appliedTopBarsState_ = std::clamp(s, 0.0, 1.0);
    whenValue(s, 0, 0.52, true, [&](double x) { topBarOffset_ = (1 - x) * -55; });
    whenValue(s, 0.3, 0.52, true, [&](double x) {
        topTitle_->setAlpha(x);
        if (isMultiSelecting_) {
            closeButton_->setAlpha(x);
        } else {
            for (views::View* v : {static_cast<views::View*>(multiSelectButton_.get()),
                                   static_cast<views::View*>(backButton_.get()),
                                   static_cast<views::View*>(burgerButton_.get()),
                                   static_cast<views::View*>(tagSearchButton_.get())})
                v->setAlpha(x);
        }
    });
    if (!subMenuHidden_) whenValue(s, 0.52, 1, true, [&](double x) { subMenuOffset_ = (1 - x) * -50 - 16; });
    whenValue(s, 0.04, 1, true, [&](double x) {
        if (activeViewController_) activeViewController_->retractUserInterfaceParts(1 - x);
    });
    layoutScene();
    updateInsets();
}

void WheelsMenuViewController::resetTopPartMovement() {
    topScrollOffset_ = 0;
    lastTopInset_ = 1000000;
    setTopBarsState(1);
}

// Where the filter bar and the content begin: under the sub-menu by the bars' offsets, but never under the
// top bar while the plate shows. A hidden sub-menu (-66) and a sub-menu gone before the top bar follows
// (s <= 0.52) would leave 16 points of the filter bar under the 55-point bar, and with the bar away under the
// plate.
double WheelsMenuViewController::barsBottom() const {
    const double plate = topStatusBarPlateView_->bounds().height();
    const double below = plate + 105 + topBarOffset_ + subMenuOffset_;
    if (topStatusBarPlateView_->alpha() <= 0) return below;
    return std::max({below, plate, plate + TopBarHeight + topBarOffset_});
}

void WheelsMenuViewController::updateInsets() {
    double top = barsBottom() + noticesView_->bounds().height() + dentFiltersView_->bounds().height();
    if (top == lastTopInset_) return;
    if (activeViewController_)
        activeViewController_->setContentInset({top, 0, mainMenuView_->bounds().height(), 0});
    view()->layoutIfNeeded();
    lastTopInset_ = top;
}

void WheelsMenuViewController::primaryViewDidScroll(double d, double T, double B,
                                                    MainViewBaseViewController& source) {
    if (topBarsBusy_ || &source != activeViewController_.get()) return;
    if (T + B <= 200) {
        // Said once for a run of such scrolls, not at every step of each.
        if (!shortContentLogged_)
            log("[WheelsMenuViewController]:primaryViewDidScroll:ignored (too small content height)");
        shortContentLogged_ = true;
        return;
    }
    shortContentLogged_ = false;
    // At the top of the content the bars are whole, whatever steps were missed on the way.
    topScrollOffset_ = T <= 0 ? 0 : std::clamp(topScrollOffset_ + d, 0.0, MaxScrollOffset);
    if (d != 0) {
        lastScrollStep_ = d;
        lastDistanceToTop_ = T;
    }
    if ((d > 0 && T > 100) || d < 0 || T <= 0) {
        topBarsBusy_ = true;
        setTopBarsState(1 - topScrollOffset_ / MaxScrollOffset);
        topBarsBusy_ = false;
    }
}

void WheelsMenuViewController::primaryViewDidEndScrolling(MainViewBaseViewController& source) {
    if (topBarsBusy_ || &source != activeViewController_.get()) return;
    if (appliedTopBarsState_ <= 0 || appliedTopBarsState_ >= 1) return;
    // Towards the end they go, unless the content's top is still near (where scrolling does not move them).
    bool away = lastScrollStep_ > 0 && lastDistanceToTop_ > 100;
    topScrollOffset_ = away ? MaxScrollOffset : 0;
    views::View::animate(TopBarsSettleDuration, [&] {
        topBarsBusy_ = true;
        setTopBarsState(away ? 0 : 1);
        topBarsBusy_ = false;
    });
}

double WheelsMenuViewController::primaryViewRequestInsetForScrollToTop() {
    resetTopPartMovement();
    return topStatusBarPlateView_->bounds().height() + 105 - 16 + noticesView_->bounds().height() +
           dentFiltersView_->bounds().height();
}

void WheelsMenuViewController::hideSubMenu(bool hide) {
    subMenuView_->setAlpha(hide ? 0 : 1);
    subMenuShadowView_->setHidden(hide);
    subMenuOffset_ = hide ? -66 : -16;
    subMenuHidden_ = hide;
    resetTopPartMovement();
}

void WheelsMenuViewController::animateNormalToFullScreen() {
    hideTabBar(true, nullptr);
    views::View::animate(0.5, [&] {
        menuOffset_ = -75;
        topBarOffset_ = -75;
        subMenuOffset_ = -66;
        for (auto* v : {static_cast<views::View*>(dentFiltersView_.get()),
                        static_cast<views::View*>(noticesView_.get()), topStatusBarPlateView_.get()})
            v->setAlpha(0);
        layoutScene();
    });
}

void WheelsMenuViewController::animateFullToNormalScreen() {
    showTabBar(true, nullptr);
    views::View::animate(0.5, [&] {
        menuOffset_ = 0;
        topBarOffset_ = 0;
        subMenuOffset_ = -16;
        for (auto* v : {static_cast<views::View*>(dentFiltersView_.get()),
                        static_cast<views::View*>(noticesView_.get()), topStatusBarPlateView_.get()})
            v->setAlpha(1);
        layoutScene();
    });
}

}  // namespace murvel
