/*
 * Places a running activity indicator, with an optional glow behind it, over a superview. A modal
 * view covers the whole superview and takes touches; otherwise it is a centred box that lets them
 * through. It is created hidden, and each layout pass positions it, centres its contents and shows
 * it.
 */
#include "ui/MurvelWaitView.h"

namespace murvel {

std::shared_ptr<MurvelWaitView> MurvelWaitView::create(bool glow, bool modal) {
    auto view = std::make_shared<MurvelWaitView>();
    view->initWithGlow(glow, modal);
    return view;
}

void MurvelWaitView::initWithGlow(bool glow, bool modal) {
    setFrame({});
    makeModal_ = modal;
    setUserInteractionEnabled(modal);
    if (glow) {
        glowView_ = std::make_shared<views::ImageView>(gfx::Image::imageNamed("WhiteGlow"));
        glowView_->setFrame({0, 0, 90, 90});
        addSubview(glowView_);
    }
    activityIndicator_ = MurvelActivityIndicator::create({0, 0, 45, 45});
    addSubview(activityIndicator_);
    activityIndicator_->startAnimating();
    setHidden(true);  // until it is laid out in a superview
}

// Falls back to this view itself when no target was set or the target no longer exists.
std::shared_ptr<views::View> MurvelWaitView::centerView() const {
    if (hasCenterView_)
        if (auto view = centerView_.lock()) return view;
    return std::const_pointer_cast<views::View>(shared_from_this());
}

void MurvelWaitView::positionInSuperview(const views::View& view) {
    gfx::Rect b = view.bounds();
    if (makeModal_) {
        setFrame(b);
        return;
    }
    // An indicator size of 45 x 45 makes a 90 x 90 box, which a 320 x 480 superview holds at (115,
    // 195).
    double w = indicatorSize_.width * 2, h = indicatorSize_.height * 2;
    setFrame({b.minX() + (b.width() - w) / 2, b.minY() + (b.height() - h) / 2, w, h});
}

void MurvelWaitView::centerInParentFrame() {
    // The frame has to be set first, because the conversion below depends on where this view lies.
    if (auto parent = superview()) positionInSuperview(*parent);
    auto target = centerView();
    auto targetParent = target->superview();
    // A view's centre is given in its parent's coordinates, so the conversion starts from the
    // target's superview, not the target.
    gfx::Point center = convertPointFrom(target->center(), targetParent.get());
    if (glowView_) glowView_->setCenter(center);
    activityIndicator_->setCenter(center);
    setHidden(false);
}

void MurvelWaitView::centerOnView(const std::shared_ptr<views::View>& view) {
    centerView_ = view;
    hasCenterView_ = static_cast<bool>(view);
    setNeedsLayout();
}

// Changes the bounds about the present centres; the view's own frame follows when it is next
// positioned.
void MurvelWaitView::setSize(gfx::Size size) {
    indicatorSize_ = size;
    if (glowView_) glowView_->setBounds({0, 0, size.width * 2, size.height * 2});
    activityIndicator_->setBounds({0, 0, size.width, size.height});
}

void MurvelWaitView::removeWaitView() {
    activityIndicator_->stopAnimating();
    removeFromSuperview();
}

void MurvelWaitView::willMoveToSuperview(views::View* newSuperview) {
    // The new superview is null on removal, when there is nothing to fit into.
    if (newSuperview) positionInSuperview(*newSuperview);
}

void MurvelWaitView::layoutSubviews() {
    View::layoutSubviews();
    centerInParentFrame();
}

}  // namespace murvel
