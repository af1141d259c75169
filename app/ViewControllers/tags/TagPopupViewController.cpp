/*
 * Lays out a dimmed root view with a white box that holds a sub-menu, a close button and an
 * embedded tags view. loadView makes the box and its controls, and viewDidLoad then fills in the
 * tags view and connects the sub-menu to it, so it depends on what loadView created. A tags view
 * controller embedded before the view loads is kept; otherwise one is made at that point.
 */
#include "ViewControllers/tags/TagPopupViewController.h"

#include "ViewControllers/tags/TagViewController.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "shell/SubMenuView.h"
#include "views/Button.h"
#include "views/Layer.h"
#include "views/Screen.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {
constexpr double kBoxMargin = 12;
constexpr double kBoxTop = 56;
constexpr double kMenuHeight = 48;
}  // namespace

std::shared_ptr<TagPopupViewController> TagPopupViewController::create() {
    auto popup = std::make_shared<TagPopupViewController>();
    // Called by hand because the popup is constructed in code here. It runs after make_shared, so
    // a shared pointer already owns the popup.
    popup->awakeFromNib();
    return popup;
}

void TagPopupViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::black().withAlpha(0.55));
    // Sizes are worked out for a 390 by 844 root: the box is 366 wide and 760 high, from 56 down
    // to 28 above the bottom. The autoresizing masks adapt them to the real size.
    boxView_ = views::View::create({kBoxMargin, kBoxTop, 390 - 2 * kBoxMargin, 844 - kBoxTop - 28});
    boxView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    boxView_->setBackgroundColor(gfx::Color::white());
    boxView_->layer()->setCornerRadius(12);
    boxView_->setClipsToBounds(true);
    root->addSubview(boxView_);
    double w = boxView_->bounds().width();
    // The menu gets 366 - 44 = 322 and the close button takes the remaining 44. When the box
    // widens, the menu grows and the button keeps to the right edge.
    subMenuView_ = SubMenuView::create({0, 4, w - 44, kMenuHeight});
    subMenuView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    subMenuView_->setBaseFontSize(15);
    boxView_->addSubview(subMenuView_);
    closeButton_ = views::Button::create();
    closeButton_->setImage(gfx::Image::imageNamed("CloseSearchIcon", {24, 24}, views::Screen::main().scale()),
                           views::ControlState::Normal);
    closeButton_->setFrame({w - 44, 4 + (kMenuHeight - 44) / 2, 44, 44});
    closeButton_->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    boxView_->addSubview(closeButton_);
    setView(root);
}

// The popup must already be owned by a shared pointer, since strongSelf needs one. This sets only
// the links between the two controllers; the view is added in viewDidLoad, so embed before the
// view loads.
void TagPopupViewController::embedTagViewController(const std::shared_ptr<TagViewController>& tags) {
    tagViewController_ = tags;
    tags->setPrimaryHost(asHost());
    tags->popupController = base::strongSelf(this);
}

void TagPopupViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    auto weak = base::weakSelf(this);
    closeButton_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    // The embed segue: the tags view is the storyboard's own scene, as the root container's is.
    if (!tagViewController_) {
        auto tags = std::dynamic_pointer_cast<TagViewController>(
            views::Storyboard(TagViewController::Storyboard).instantiate(TagViewController::SceneIdentifier));
        // If the storyboard gives nothing, or a controller of another class, the tags view is
        // created directly.
        embedTagViewController(tags ? tags : TagViewController::create());
    }
    auto tags = tagViewController_;
    // Containment order: the child is added first, then its view is placed, and didMoveToParent
    // reports the end of the move.
    addChild(tags);
    // The tags view starts below the menu, at 4 + 48 = 52, and takes the rest of the box: 760 - 52
    // = 708 at the initial size.
    double top = 4 + kMenuHeight;
    tags->view()->setFrame({0, top, boxView_->bounds().width(), boxView_->bounds().height() - top});
    tags->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    boxView_->addSubview(tags->view());
    tags->didMoveToParent(this);
    tags->setContentInset({0, 0, 16, 0});

    // Comes last, when both the menu and the embedded controller exist.
    connectSubMenu(*subMenuView_, tags);
}

}  // namespace murvel
