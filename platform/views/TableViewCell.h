// A row of a table view. Its content goes into `contentView`; the built-in styles also offer a text label,
// a detail label and an image view, made on first use. The table sets the selection and the touch
// highlight; `prepareForReuse` runs when the table hands a kept cell out again.
#pragma once

#include <memory>
#include <string>

#include "views/View.h"

namespace views {

class ImageView;
class Label;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType {
    None,
    DisclosureIndicator,
    DetailDisclosureButton,
    Checkmark,
    DetailButton
};
enum class TableViewCellSelectionStyle { None, Blue, Gray, Default };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default,
                           std::string reuseIdentifier = {});
    ~TableViewCell() override;

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Set by the table for cells made from a registered identifier.
    void setReuseIdentifier(std::string identifier) { reuseIdentifier_ = std::move(identifier); }
    TableViewCellStyle style() const { return style_; }

    const std::shared_ptr<View>& contentView();
    const std::shared_ptr<Label>& textLabel();
    // Null in the default style, which has no detail.
    std::shared_ptr<Label> detailTextLabel();
    const std::shared_ptr<ImageView>& imageView();
    std::shared_ptr<View> backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> view);
    std::shared_ptr<View> selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> view);

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType type);
    std::shared_ptr<View> accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> view);
    TableViewCellSelectionStyle selectionStyle = TableViewCellSelectionStyle::Default;

    // The hairline along the bottom edge, inset from the sides (the table sets these from its own).
    gfx::EdgeInsets separatorInset() const { return separatorInset_; }
    void setSeparatorInset(gfx::EdgeInsets inset);
    bool isSeparatorHidden() const { return separatorHidden_; }
    void setSeparatorHidden(bool hidden);
    void setSeparatorColor(const gfx::Color& color);
    // The built-in accessory drawn for the accessory type (null for none, or when an accessory view is set).
    const std::shared_ptr<View>& builtInAccessory() const { return builtInAccessory_; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    virtual void prepareForReuse();

    void layoutSubviews() override;
    void willMoveToSuperview(View* newSuperview) override;
    // The height a self-sizing row takes for the width: the labels' needs with margins, at least 44.
    gfx::Size sizeThatFits(gfx::Size size) const override;

private:
    // Puts the content view and the built-in parts in the cell (not possible before it is owned).
    void attachPieces();
    void updateSelectionLook();
    void makeAccessory();
    void layoutSeparator();

    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_;
    std::shared_ptr<Label> detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    std::shared_ptr<View> backgroundView_;
    std::shared_ptr<View> selectedBackgroundView_;
    std::shared_ptr<View> accessoryView_;
    std::shared_ptr<View> builtInAccessory_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> separator_;
    gfx::EdgeInsets separatorInset_{0, 15, 0, 0};
    bool separatorHidden_ = false;
    bool selected_ = false;
    bool highlighted_ = false;
};

}  // namespace views
