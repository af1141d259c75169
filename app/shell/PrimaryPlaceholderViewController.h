// A primary view that shows only its name and the title of the filter it was given: it stands in for a
// primary view whose storyboard has no scene, as in a shell shown without its screens (tests and look-book
// pages that clear the storyboard registry), so that switching, drill-down and start-up routing run end to
// end. registerPrimaryPlaceholders() registers one as the initial scene of each primary view's storyboard
// that has none; the application installs the real views at start, which take over.
#pragma once

#include <memory>
#include <string>

#include "shell/MainViewBaseViewController.h"

namespace views {
class Label;
}

namespace murvel {

class PrimaryPlaceholderViewController : public MainViewBaseViewController {
public:
    explicit PrimaryPlaceholderViewController(std::string viewName) : viewName_(std::move(viewName)) {}
    void loadView() override;
    void viewDidAppear(bool animated) override;
    std::string queryNavigationBarTitle() override { return viewName_; }
    void updateWithFilter(DentFilterPtr filter, bool zoomToContent) override;
    const std::string& viewName() const { return viewName_; }
    int filterUpdates = 0;
    bool lastZoom = false;

private:
    void refresh();
    std::string viewName_;
    std::shared_ptr<views::Label> nameLabel_, filterLabel_;
};

// Registers the placeholder scenes (storyboard name -> view name) where no scene is registered yet.
void registerPrimaryPlaceholders();

}  // namespace murvel
