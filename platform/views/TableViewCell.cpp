/*
 * Builds and lays out one table row: a content view holding labels and an image made on demand,
 * optional background views beneath it, an accessory on the right and a hairline at the bottom.
 * Setters store a piece and, where geometry depends on it, ask for layout; layoutSubviews then
 * gives the accessory its strip and the content view the rest of the width. The cell's own pieces
 * can go in only once a shared_ptr owns it, so attachPieces is called again from several entry
 * points. Selection and highlight share one look, worked out in updateSelectionLook.
 */
#include "views/TableViewCell.h"

#include <algorithm>

#include "gfx/Path.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/ShapeLayer.h"

namespace views {

namespace {
constexpr double margin = 15;
constexpr double accessoryWidth = 34;
constexpr double defaultHeight = 44;
}  // namespace

// Only creates the content view and the separator. No shared_ptr owns the cell during
// construction, so attachPieces has to add them later.
TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 320, defaultHeight}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(gfx::Color::white());
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(std::nullopt);
    separator_ = std::make_shared<View>();
    separator_->setUserInteractionEnabled(false);
    separator_->setBackgroundColor(gfx::Color(0.78, 0.78, 0.8, 1));
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::attachPieces() {
    // Empty until a shared_ptr owns the cell; returning here leaves the pieces for a later call.
    if (weak_from_this().expired()) return;
    if (contentView_->superview().get() != this) {
        // Above the background views, below the accessory.
        size_t index = (backgroundView_ ? 1 : 0) +
                       (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this);
        // Each condition adds 0 or 1: with both backgrounds in place the content view goes in at
        // 2, with neither at 0. The selected background counts only while attached, since it comes
        // and goes with the selection.
        insertSubview(contentView_, index);
    }
    if (separator_->superview().get() != this) addSubview(separator_);
}

void TableViewCell::willMoveToSuperview(View*) {
    attachPieces();
}

const std::shared_ptr<View>& TableViewCell::contentView() {
    attachPieces();
    return contentView_;
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
        // Goes straight to the member rather than through contentView(). The content view has its
        // own owner, so a label can be added even before the cell itself is owned.
        contentView_->addSubview(textLabel_);
        setNeedsLayout();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>();
        detailTextLabel_->setFont(gfx::Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 12 : 17));
        detailTextLabel_->setTextColor(gfx::Color::gray());
        contentView_->addSubview(detailTextLabel_);
        setNeedsLayout();
    }
    return detailTextLabel_;
}

const std::shared_ptr<ImageView>& TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>();
        contentView_->addSubview(imageView_);
        setNeedsLayout();
    }
    return imageView_;
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> view) {
    if (backgroundView_) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(view);
    // Index 0 pushes an attached selection background and the content view up by one, which keeps
    // the stacking order.
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    // Attaches the new view only if the cell is selected or highlighted now. After a null view, a
    // selected cell gets the default grey one instead.
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    // Remembered even while a custom accessory view is set, so that removing that view can bring
    // the right built-in one back.
    accessoryType_ = type;
    if (builtInAccessory_) {
        builtInAccessory_->removeFromSuperview();
        builtInAccessory_.reset();
    }
    if (!accessoryView_) makeAccessory();
    setNeedsLayout();
}

namespace {

// Draws the path as an outline only. The 2-point stroke reaches 1 point to either side of the
// path, which is why the paths given to it stay 1 point inside their size.
std::shared_ptr<View> shapeView(gfx::Size size, const gfx::Path& path, const gfx::Color& color) {
    auto layer = std::make_shared<ShapeLayer>();
    layer->setPath(path);
    layer->setFillColor(gfx::Color::clear());
    layer->setStrokeColor(color);
    layer->setLineWidth(2);
    layer->lineCap = gfx::LineCap::round;
    layer->lineJoin = gfx::LineJoin::round;
    auto view = std::make_shared<View>(gfx::Rect{{0, 0}, size}, layer);
    view->setUserInteractionEnabled(false);
    return view;
}

// A grey chevron, 8 x 13 points.
std::shared_ptr<View> chevron() {
    gfx::Path path;
    path.moveTo({1, 1});
    path.lineTo({7, 6.5});
    path.lineTo({1, 12});
    return shapeView({8, 13}, path, gfx::Color(0.78, 0.78, 0.8, 1));
}

// A ringed "i", 22 x 22 points.
std::shared_ptr<View> detailButton(const gfx::Color& tint) {
    gfx::Path path = gfx::Path::ellipse({1, 1, 20, 20});
    path.moveTo({11, 10});
    path.lineTo({11, 16});
    // The dot of the "i": a line of only 0.1 points, which the round caps widen to a dot about 2
    // points across.
    path.moveTo({11, 6.5});
    path.lineTo({11, 6.6});
    return shapeView({22, 22}, path, tint);
}

}  // namespace

void TableViewCell::makeAccessory() {
    gfx::Color tint = tintColor();
    switch (accessoryType_) {
        case TableViewCellAccessoryType::None:
            // Leaves builtInAccessory_ null and skips the addSubview at the end, which needs a
            // view.
            return;
        case TableViewCellAccessoryType::DisclosureIndicator:
            builtInAccessory_ = chevron();
            break;
        case TableViewCellAccessoryType::Checkmark: {
            gfx::Path path;
            path.moveTo({1, 6});
            path.lineTo({5, 10});
            path.lineTo({13, 1});
            builtInAccessory_ = shapeView({14, 11}, path, tint);
            break;
        }
        case TableViewCellAccessoryType::DetailButton:
            builtInAccessory_ = detailButton(tint);
            break;
        case TableViewCellAccessoryType::DetailDisclosureButton: {
            builtInAccessory_ = std::make_shared<View>(gfx::Rect{0, 0, 38, 22});
            builtInAccessory_->setUserInteractionEnabled(false);
            builtInAccessory_->addSubview(detailButton(tint));
            auto arrow = chevron();
            // The chevron is 8 points wide, so centred at 34 it covers 30 to 38: 8 points after
            // the 22-point button and flush with the right edge.
            arrow->setCenter({34, 11});
            builtInAccessory_->addSubview(arrow);
            break;
        }
    }
    addSubview(builtInAccessory_);
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        // A custom view replaces the built-in accessory; the two are not shown together.
        if (builtInAccessory_) {
            builtInAccessory_->removeFromSuperview();
            builtInAccessory_.reset();
        }
        addSubview(accessoryView_);
    } else {
        // Rebuilds the built-in accessory from the stored type, now that accessoryView_ is null.
        setAccessoryType(accessoryType_);
    }
    setNeedsLayout();
}

void TableViewCell::setSeparatorInset(gfx::EdgeInsets inset) {
    separatorInset_ = inset;
    setNeedsLayout();
}

void TableViewCell::setSeparatorHidden(bool hidden) {
    separatorHidden_ = hidden;
    separator_->setHidden(hidden);
}

void TableViewCell::setSeparatorColor(const gfx::Color& color) {
    separator_->setBackgroundColor(color);
}

void TableViewCell::layoutSeparator() {
    gfx::Rect b = bounds();
    // One device pixel in points: 0.5 at scale 2, which puts the line at y 43.5 in a 44-point row.
    // The lower bound of 1 also keeps a zero scale from dividing.
    double hairline = 1 / std::max(1.0, Screen::main().scale());
    separator_->setFrame({separatorInset_.left, b.height() - hairline,
                          std::max(0.0, b.width() - separatorInset_.left - separatorInset_.right), hairline});
    // Views added since the last layout would otherwise cover the line.
    bringSubviewToFront(separator_.get());
}

void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    updateSelectionLook();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    updateSelectionLook();
}

void TableViewCell::updateSelectionLook() {
    bool show = (selected_ || highlighted_) && selectionStyle != TableViewCellSelectionStyle::None;
    if (!show) {
        // Only detached, not dropped, so the same view returns with the next selection.
        if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
        return;
    }
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = std::make_shared<View>(bounds());
        selectedBackgroundView_->setBackgroundColor(gfx::Color(0.85, 0.85, 0.85, 1));
    }
    if (selectedBackgroundView_->superview().get() != this && !weak_from_this().expired()) {
        // Just above the background view if there is one, and below the content view.
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    }
    selectedBackgroundView_->setFrame(bounds());
}

void TableViewCell::prepareForReuse() {
    // Clears the highlight only; selected_ keeps its value. The call ends in the virtual overload,
    // so a subclass's override runs too.
    setHighlighted(false);
}

void TableViewCell::layoutSubviews() {
    attachPieces();
    gfx::Rect b = bounds();
    std::shared_ptr<View> accessory = accessoryView_ ? accessoryView_ : builtInAccessory_;
    double contentWidth = b.width();
    if (accessory) {
        // The strip is at least 34 points, or the accessory plus 10 on each side. In a 320-point
        // row an 8-point chevron leaves 286 for content; the 38-point pair needs 58 and leaves
        // 262. The accessory is centred in its strip.
        contentWidth =
            std::max(0.0, b.width() - std::max(accessoryWidth, accessory->bounds().width() + 2 * 10));
        accessory->setCenter({contentWidth + (b.width() - contentWidth) / 2, b.height() / 2});
    }
    contentView_->setFrame({0, 0, contentWidth, b.height()});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);
    layoutSeparator();

    double x = margin;
    double h = b.height();
    if (imageView_ && imageView_->image()) {
        gfx::Size s = imageView_->sizeThatFits({h, h});
        // The image is scaled down to the row height in proportion: a fitted size of 60 x 88 in a
        // 44-point row becomes 30 x 44, and the text then starts at 15 + 30 + 15 = 60.
        double side = std::min(s.height, h);
        double w = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame({x, (h - side) / 2, w, side});
        x += w + margin;
    } else if (imageView_) {
        // Without a picture the view collapses and x stays at the margin, so the text does not
        // shift.
        imageView_->setFrame({x, 0, 0, 0});
    }
    double width = std::max(0.0, contentWidth - x - margin);
    // An empty detail counts as none, so the text label then gets the full height of the row.
    bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
    if (style_ == TableViewCellStyle::Subtitle && hasDetail) {
        double th = textLabel_ ? textLabel_->sizeThatFits({width, 0}).height : 0;
        double dh = detailTextLabel_->sizeThatFits({width, 0}).height;
        // Centres the two labels as one block: heights 20 and 14 in a 44-point row give a top of
        // 5, with the detail starting at 25.
        double top = (h - th - dh) / 2;
        if (textLabel_) textLabel_->setFrame({x, top, width, th});
        detailTextLabel_->setFrame({x, top + th, width, dh});
    } else if ((style_ == TableViewCellStyle::Value1 || style_ == TableViewCellStyle::Value2) && hasDetail) {
        // The detail takes its own width but at most half: of 256 points, one that wants 200 gets
        // 128, and the text label keeps 120 after the 8-point gap.
        double dw = std::min(width / 2, detailTextLabel_->sizeThatFits({0, 0}).width);
        detailTextLabel_->setFrame({x + width - dw, 0, dw, h});
        if (textLabel_) textLabel_->setFrame({x, 0, width - dw - 8, h});
    } else if (textLabel_) {
        textLabel_->setFrame({x, 0, width, h});
    }
}

gfx::Size TableViewCell::sizeThatFits(gfx::Size size) const {
    double width = size.width > 0 ? size.width : bounds().width();
    double needed = 0;
    double textWidth = std::max(0.0, width - 2 * margin);
    if (textLabel_) needed += textLabel_->sizeThatFits({textWidth, 0}).height;
    // Only the subtitle style stacks the detail under the text; in the value styles it sits beside
    // it and adds no height.
    if (detailTextLabel_ && style_ == TableViewCellStyle::Subtitle) {
        needed += detailTextLabel_->sizeThatFits({textWidth, 0}).height;
    }
    // A 20-point label needs 42 and so gets the minimum of 44; labels of 20 and 14 points give 56.
    return {width, std::max(defaultHeight, needed + 22)};
}

}  // namespace views
