// Base of every message box: a small box in the middle of the screen over a background that fades in or
// blurs. It names the box and its background for the animators and for swipe-to-close, and keeps the box at
// least 20 points above the keyboard while it is on screen.
#pragma once

#include <memory>

#include "base/NotificationCenter.h"
#include "ui/PopupMessageBoxAnimatorProtocol.h"
#include "ui/SwipeToCloseViewController.h"

namespace views {
class LayoutConstraint;
}

namespace murvel {

class MessageBoxViewController : public SwipeToCloseViewController, public PopupMessageBoxAnimatorProtocol {
public:
    static constexpr double kKeyboardMargin = 20;

    // Outlets, held weakly (the scene's hierarchy owns them).
    std::shared_ptr<views::View> messageBoxView() override { return messageBoxView_.lock(); }
    std::shared_ptr<views::View> messageBoxFadeView() override { return messageBoxFadeView_.lock(); }
    std::shared_ptr<views::LayoutConstraint> keyboardAdjustmentConstraint() const {
        return keyboardAdjustmentConstraint_.lock();
    }
    void setMessageBoxView(const std::shared_ptr<views::View>& view) { messageBoxView_ = view; }
    void setMessageBoxFadeView(const std::shared_ptr<views::View>& view) { messageBoxFadeView_ = view; }
    void setKeyboardAdjustmentConstraint(const std::shared_ptr<views::LayoutConstraint>& c) {
        keyboardAdjustmentConstraint_ = c;
    }

    // Scenes made in code: the view turns clear over a black fade of `alpha` (the fade view), and the box
    // (its frame already set) goes on top, held in the middle where the keyboard adjustment moves it.
    std::shared_ptr<views::View> dimBackground(double alpha);
    void placeMessageBox(const std::shared_ptr<views::View>& box);

    // The background fades during a drag (the whole view when there is none); the box is dragged.
    std::shared_ptr<views::View> swipeToCloseFadeView() override;
    std::shared_ptr<views::View> swipeToCloseSwipeView() override;

    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    virtual void keyboardWillShow(const base::Notification& notification);
    virtual void keyboardWillHide(const base::Notification& notification);

protected:
    // A finished box of `width` x `height` placed in the middle of the view, as placeMessageBox does.
    void installCenteredBox(const std::shared_ptr<views::View>& box, double width, double height);

private:
    void animateLayout(const base::Notification& notification);

    std::weak_ptr<views::View> messageBoxView_;
    std::weak_ptr<views::View> messageBoxFadeView_;
    std::weak_ptr<views::LayoutConstraint> keyboardAdjustmentConstraint_;
    base::ObserverToken keyboardShowToken_;
    base::ObserverToken keyboardHideToken_;
};

}  // namespace murvel
