// The tag popup: a second tags view in a box, with its own order sub-menu and a close button. The feed opens
// it from the tag strip's open button. A tap on a tag closes the popup and then opens the feed on the tag in
// the root container; the action wheel opened from it closes it when the wheel leaves for a feed or an
// overview.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/PrimaryViewPopupViewController.h"

namespace views {
class Button;
}

namespace murvel {

class SubMenuView;
class TagViewController;

class TagPopupViewController : public PrimaryViewPopupViewController {
public:
    static constexpr const char* SceneIdentifier = "TagPopupViewController";

    static std::shared_ptr<TagPopupViewController> create();

    // What the embed segue does: the tags view shows in the popup and reports to it.
    void embedTagViewController(const std::shared_ptr<TagViewController>& tags);
    const std::shared_ptr<TagViewController>& tagViewController() const { return tagViewController_; }
    const std::shared_ptr<SubMenuView>& subMenuView() const { return subMenuView_; }
    const std::shared_ptr<views::View>& boxView() const { return boxView_; }

    void loadView() override;
    void viewDidLoad() override;
    std::shared_ptr<views::View> swipeToCloseSwipeView() override { return boxView_; }

private:
    std::shared_ptr<TagViewController> tagViewController_;
    std::shared_ptr<SubMenuView> subMenuView_;
    std::shared_ptr<views::View> boxView_;
    std::shared_ptr<views::Button> closeButton_;
};

}  // namespace murvel
