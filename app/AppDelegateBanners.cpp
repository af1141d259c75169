// The application delegate's two status banners: the connectivity banner while the backend host cannot be
// reached (fades after 15 s, leaves when the host is back) and the cancelled-request banner (fades after 2 s,
// leaves when the cancelled flag clears, never shows while a connectivity banner exists).
#include <memory>
#include <vector>

#include "AppDelegate.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "services/ConnectivityManager.h"
#include "shell/StatusBannerViewController.h"
#include "shell/StatusConstraints.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/View.h"

namespace murvel {

namespace {

// The banner keeps its constraints object alive as long as it is in the container.
struct BannerState {
    std::shared_ptr<StatusConstraints> constraints;
};

// A rectangle without size, from which a banner grows and into which it shrinks again. For bounds
// that start at 0 and are 400 wide it is {200, 0, 0, 0}.
gfx::Rect pointAtTopMiddle(const views::View& container) {
    return {container.bounds().midX(), 0, 0, 0};
}

}  // namespace

// May be called again while a banner is already up or while none exists; both cases end without a
// change. The views themselves are touched only in the blocks queued on the main queue.
void AppDelegate::showConnectivityStatus() {
    auto weak = base::weakSelf(this);
    if (ConnectivityManager::manager().canReachVello()) {
        if (connectivityViewController) {
            base::DispatchQueue::main()->async([weak] {
                if (auto self = weak.lock()) self->animateConnectivityViewOut();
            });
        }
        return;
    }
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        // Tested here and not before queueing: two quick changes queue two blocks, and the second
        // one must find the banner that the first one made.
        if (self && !self->connectivityViewController) self->animateConnectivityViewIn();
    });
}

void AppDelegate::showBackendCancelStatus() {
    auto weak = base::weakSelf(this);
    if (ConnectivityManager::manager().backendDidCancelRequest()) {
        // A connectivity banner takes precedence, and a cancelled-request banner that is already
        // there is not made twice, even if it has faded.
        if (connectivityViewController || backendViewController) return;
        base::DispatchQueue::main()->async([weak] {
            auto self = weak.lock();
            if (self && !self->backendViewController) self->animateBackendCancelViewIn();
        });
        return;
    }
    if (backendViewController) {
        base::DispatchQueue::main()->async([weak] {
            if (auto self = weak.lock()) self->animateBackendViewOut();
        });
    }
}

void AppDelegate::animateConnectivityViewIn() {
    // The fade after 15 s happens only if the host is still unreachable by then; otherwise
    // animateConnectivityViewOut takes the banner away. A null result leaves the member empty, so
    // the next report of an unreachable host tries again.
    connectivityViewController = animateBannerIn(
        StatusBannerViewController::ConnectivityScene, "NetworkUnreachable", backendViewController, 15,
        [] { return !ConnectivityManager::manager().canReachVello(); });
}

void AppDelegate::animateBackendCancelViewIn() {
    // Nothing can cancel this fade except the banner's removal, as its condition is constantly
    // true.
    backendViewController = animateBannerIn(StatusBannerViewController::BackendScene, "BackendDoesntRespond",
                                            connectivityViewController, 2, [] { return true; });
}

void AppDelegate::animateConnectivityViewOut() {
    // The member is emptied before the animation starts. A new banner can therefore come in while
    // the old one is still leaving, and a second call passes null, which animateBannerOut ignores.
    animateBannerOut(std::exchange(connectivityViewController, nullptr));
}

void AppDelegate::animateBackendViewOut() {
    animateBannerOut(std::exchange(backendViewController, nullptr));
}

std::shared_ptr<views::ViewController> AppDelegate::animateBannerIn(
    const char* scene, const char* resource, const std::shared_ptr<views::ViewController>& other,
    double fadeAfter, std::function<bool()> stillDue) {
    auto root = rootViewController();
    if (!root) return nullptr;
    auto container = root->view();
    auto banner = views::Storyboard("Main").instantiate(scene);
    if (!banner || !container) return nullptr;
    auto view = banner->view();
    view->layer()->setCornerRadius(4);
    view->setFrame(pointAtTopMiddle(*container));
    // Starts invisible and without size, so that the animation below has something to grow and
    // fade in from.
    view->setAlpha(0);
    if (auto label =
            std::dynamic_pointer_cast<views::Label>(view->viewWithTag(StatusBannerViewController::TextTag))) {
        label->setText(StatusBannerViewController::textResource(resource));
    }
    // Settles the starting layout now, so that the animated layout pass begins from the point and
    // not from an older frame.
    view->layoutIfNeeded();
    container->addSubview(view);
    auto state = std::make_shared<BannerState>();
    state->constraints =
        std::make_shared<StatusConstraints>(view, container, StatusBannerViewController::Height);
    std::weak_ptr<views::View> otherView;
    if (other && other->isViewLoaded()) otherView = other->view();
    std::weak_ptr<views::View> weakView = view;
    std::weak_ptr<views::View> weakContainer = container;
    // The first block captures locals by reference and so relies on animate() running it before
    // returning. The completion outlives this function and therefore captures by value, with the
    // views held weakly.
    views::View::animate(
        0.3,
        [&] {
            state->constraints->moveViewIn();
            view->setAlpha(1);
            container->layoutIfNeeded();
            // The other banner is only made transparent. It stays in the container, and its member
            // stays set until its own way out.
            if (auto hidden = otherView.lock()) hidden->setAlpha(0);
        },
        [state, weakView, weakContainer, fadeAfter, stillDue](bool) {
            // The delay counts from the end of the 0.3 s entrance, so a banner with 15 begins to
            // fade about 15.3 s after it started to appear.
            base::DispatchQueue::main()->asyncAfter(fadeAfter, [state, weakView, weakContainer, stillDue] {
                auto view = weakView.lock();
                // A banner taken out in the meantime has left its container: nothing to fade.
                if (!view || !view->superview() || !stillDue()) return;
                views::View::animate(0.3, [&] {
                    state->constraints->moveViewOut();
                    // The fade clears the background and the subviews but leaves the view in the
                    // container and its controller in the member. That is why a faded banner still
                    // counts as existing and no second one is made.
                    view->setBackgroundColor(gfx::Color::clear());
                    for (const auto& subview : view->subviews()) subview->setAlpha(0);
                    if (auto container = weakContainer.lock()) container->layoutIfNeeded();
                });
            });
        });
    return banner;
}

void AppDelegate::animateBannerOut(const std::shared_ptr<views::ViewController>& banner) {
    if (!banner || !banner->isViewLoaded()) return;
    auto view = banner->view();
    // Its constraints live in the container; they go first, so that the banner can shrink to its point.
    if (auto superview = view->superview()) {
        // Collected first and removed afterwards, because removing a constraint inside the first
        // loop would change the list it is walking.
        std::vector<const views::LayoutConstraint*> mine;
        for (const auto& constraint : superview->constraints()) {
            if (constraint->item() == view) mine.push_back(constraint.get());
        }
        for (const auto* constraint : mine) superview->removeConstraint(constraint);
    }
    // The completion owns the banner and its view, since the delegate has already let go of them;
    // they stay alive until the view has left its container.
    views::View::animate(
        0.3,
        [&] {
            if (auto superview = view->superview()) view->setFrame(pointAtTopMiddle(*superview));
            view->setAlpha(0);
            view->layoutIfNeeded();
        },
        [banner, view](bool) { view->removeFromSuperview(); });
}

}  // namespace murvel
