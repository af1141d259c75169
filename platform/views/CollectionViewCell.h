// A cell of a collection view: content goes into `contentView`, which fills the cell. The view sets the
// selection and the touch highlight; a selected background view, when given, shows while either is on.
#pragma once

#include <memory>

#include "views/CollectionReusableView.h"

namespace views {

class CollectionViewCell : public CollectionReusableView {
public:
    explicit CollectionViewCell(const gfx::Rect& frame = {});
    ~CollectionViewCell() override;

    const std::shared_ptr<View>& contentView();
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);

    void prepareForReuse() override;
    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;

private:
    // Puts the content view in the cell (not possible before the cell is owned).
    void attachPieces();
    void updateSelectionLook();

    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace views
