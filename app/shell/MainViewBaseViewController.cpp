/*
 * Gives primary views their way to a host, their notification observers and the shared rule for
 * moving the top bars. A host set on the view wins; without a living one, the lookup shared by all
 * views is asked.
 */
#include "shell/MainViewBaseViewController.h"

#include <cmath>

#include "views/ScrollView.h"

namespace murvel {

namespace {
// Built on first use, so it can be set however early the caller runs.
std::function<PrimaryViewControllerDelegate*()>& defaultHostLookup() {
    static std::function<PrimaryViewControllerDelegate*()> lookup;
    return lookup;
}
}  // namespace

MainViewBaseViewController::~MainViewBaseViewController() = default;

void MainViewBaseViewController::setDefaultHostLookup(
    std::function<PrimaryViewControllerDelegate*()> lookup) {
    defaultHostLookup() = std::move(lookup);
}

PrimaryViewControllerDelegate* MainViewBaseViewController::primaryHost() const {
    // The lock ends on return, so callers get a plain pointer to use at once and not to keep.
    if (auto host = host_.lock()) return host.get();
    auto& lookup = defaultHostLookup();
    return lookup ? lookup() : nullptr;
}

void MainViewBaseViewController::observe(std::string name, base::NotificationCenter::Callback callback) {
    observers_.push_back(
        base::NotificationCenter::defaultCenter().addObserver(std::move(name), nullptr, std::move(callback)));
}

bool MainViewBaseViewController::topBarsFollowStep(const views::ScrollView& scrollView, double step) {
    // At rest, a step of -49 moves the bars and one of 50 does not.
    return std::abs(step) < 50 || scrollView.isDragging() || scrollView.isDecelerating();
}

void MainViewBaseViewController::reportScrollingEnded() {
    if (auto* host = primaryHost()) host->primaryViewDidEndScrolling(*this);
}

}  // namespace murvel
