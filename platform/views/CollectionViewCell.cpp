/*
 * Builds a cell from a content view and two optional backgrounds stacked beneath it. The content
 * view exists from construction but joins the cell later, through attachPieces, because a cell can
 * take subviews here only once a shared_ptr owns it. Selection and highlight both feed
 * updateSelectionLook, which alone adds the selected background or takes it out when neither flag
 * is set.
 */
#include "views/CollectionViewCell.h"

namespace views {

CollectionViewCell::CollectionViewCell(const gfx::Rect& frame) : CollectionReusableView(frame) {
    contentView_ = std::make_shared<View>(gfx::Rect{{0, 0}, frame.size});
    contentView_->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
}

CollectionViewCell::~CollectionViewCell() = default;

void CollectionViewCell::attachPieces() {
    // weak_from_this is expired inside the constructor, hence the late attaching; the superview
    // test makes repeated calls harmless.
    if (weak_from_this().expired() || contentView_->superview().get() == this) return;
    contentView_->setFrame(bounds());
    addSubview(contentView_);
}

void CollectionViewCell::willMoveToSuperview(View*) {
    attachPieces();
}

const std::shared_ptr<View>& CollectionViewCell::contentView() {
    attachPieces();
    return contentView_;
}

void CollectionViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    if (backgroundView_ && !weak_from_this().expired()) {
        backgroundView_->setFrame(bounds());
        insertSubview(backgroundView_, 0);
    }
}

void CollectionViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionLook();
}

void CollectionViewCell::setSelected(bool selected) {
    selected_ = selected;
    updateSelectionLook();
}

void CollectionViewCell::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
    updateSelectionLook();
}

void CollectionViewCell::updateSelectionLook() {
    if (!selectedBackgroundView_ || weak_from_this().expired()) return;
    if (selected_ || highlighted_) {
        selectedBackgroundView_->setFrame(bounds());
        if (selectedBackgroundView_->superview().get() != this) {
            // Index 1 lands just above the background view and index 0 at the very bottom, so the
            // content view stays in front either way.
            insertSubview(selectedBackgroundView_,
                          backgroundView_ && backgroundView_->superview().get() == this ? 1 : 0);
        }
    } else {
        selectedBackgroundView_->removeFromSuperview();
    }
}

// Goes through the virtual setters, so a subclass that overrides them also sees the reset; once
// both flags are off the selected background is gone.
void CollectionViewCell::prepareForReuse() {
    setHighlighted(false);
    setSelected(false);
}

void CollectionViewCell::layoutSubviews() {
    attachPieces();
    contentView_->setFrame(bounds());
    if (backgroundView_) backgroundView_->setFrame(bounds());
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(bounds());
}

}  // namespace views
