#include "views/TableViewCell.h"

#include <algorithm>

#include "gfx/Path.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/ShapeLayer.h"

namespace views {

namespace {
constexpr double margin = 15;
constexpr double accessoryWidth = 34;
constexpr double defaultHeight = 44;
}  // namespace

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(gfx::Rect{0, 0, 320, defaultHeight}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    setBackgroundColor(gfx::Color::white());
    contentView_ = std::make_shared<View>(bounds());
    contentView_->setBackgroundColor(std::nullopt);
}

TableViewCell::~TableViewCell() = default;

void TableViewCell::attachParts() {
    if (weak_from_this().expired()) return;
    if (contentView_->superview().get() != this) {
        // Above the background views, below the accessory.
        size_t index = (backgroundView_ ? 1 : 0) + (selectedBackgroundView_ && selectedBackgroundView_->superview().get() == this);
        insertSubview(contentView_, index);
    }
}

void TableViewCell::willMoveToSuperview(View*) { attachParts(); }

const std::shared_ptr<View>& TableViewCell::contentView() {
    attachParts();
    return contentView_;
}

const std::shared_ptr<Label>& TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>();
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
    if (backgroundView_) insertSubview(backgroundView_, 0);
    setNeedsLayout();
}

void TableViewCell::setSelectedBackgroundView(std::shared_ptr<View> view) {
    if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
    selectedBackgroundView_ = std::move(view);
    updateSelectionLook();
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType type) {
    accessoryType_ = type;
    if (builtInAccessory_) {
        builtInAccessory_->removeFromSuperview();
        builtInAccessory_.reset();
    }
    if (!accessoryView_ && type == TableViewCellAccessoryType::DisclosureIndicator) makeDisclosure();
    setNeedsLayout();
}

void TableViewCell::makeDisclosure() {
    // A grey chevron, 8 x 13 points.
    auto layer = std::make_shared<ShapeLayer>();
    gfx::Path path;
    path.moveTo({1, 1});
    path.lineTo({7, 6.5});
    path.lineTo({1, 12});
    layer->setPath(path);
    layer->setFillColor(gfx::Color::clear());
    layer->setStrokeColor(gfx::Color(0.78, 0.78, 0.8, 1));
    layer->setLineWidth(2);
    builtInAccessory_ = std::make_shared<View>(gfx::Rect{0, 0, 8, 13}, layer);
    builtInAccessory_->setUserInteractionEnabled(false);
    addSubview(builtInAccessory_);
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> view) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(view);
    if (accessoryView_) {
        if (builtInAccessory_) {
            builtInAccessory_->removeFromSuperview();
            builtInAccessory_.reset();
        }
        addSubview(accessoryView_);
    } else {
        setAccessoryType(accessoryType_);
    }
    setNeedsLayout();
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
        if (selectedBackgroundView_) selectedBackgroundView_->removeFromSuperview();
        return;
    }
    if (!selectedBackgroundView_) {
        selectedBackgroundView_ = std::make_shared<View>(bounds());
        selectedBackgroundView_->setBackgroundColor(gfx::Color(0.85, 0.85, 0.85, 1));
    }
    if (selectedBackgroundView_->superview().get() != this && !weak_from_this().expired()) {
        insertSubview(selectedBackgroundView_, backgroundView_ ? 1 : 0);
    }
    selectedBackgroundView_->setFrame(bounds());
}

void TableViewCell::prepareForReuse() { setHighlighted(false); }

void TableViewCell::layoutSubviews() {
    attachParts();
    gfx::Rect b = bounds();
    std::shared_ptr<View> accessory = accessoryView_ ? accessoryView_ : builtInAccessory_;
    double contentWidth = b.width();
    if (accessory) {
        contentWidth = std::max(0.0, b.width() - accessoryWidth);
        accessory->setCenter({contentWidth + (b.width() - contentWidth) / 2, b.height() / 2});
    }
    contentView_->setFrame({0, 0, contentWidth, b.height()});
    if (backgroundView_) backgroundView_->setFrame(b);
    if (selectedBackgroundView_) selectedBackgroundView_->setFrame(b);

    double x = margin;
    double h = b.height();
    if (imageView_ && imageView_->image()) {
        gfx::Size s = imageView_->sizeThatFits({h, h});
        double side = std::min(s.height, h);
        double w = s.height > 0 ? s.width * side / s.height : 0;
        imageView_->setFrame({x, (h - side) / 2, w, side});
        x += w + margin;
    } else if (imageView_) {
        imageView_->setFrame({x, 0, 0, 0});
    }
    double width = std::max(0.0, contentWidth - x - margin);
    bool hasDetail = detailTextLabel_ && !detailTextLabel_->text().empty();
    if (style_ == TableViewCellStyle::Subtitle && hasDetail) {
        double th = textLabel_ ? textLabel_->sizeThatFits({width, 0}).height : 0;
        double dh = detailTextLabel_->sizeThatFits({width, 0}).height;
        double top = (h - th - dh) / 2;
        if (textLabel_) textLabel_->setFrame({x, top, width, th});
        detailTextLabel_->setFrame({x, top + th, width, dh});
    } else if ((style_ == TableViewCellStyle::Value1 || style_ == TableViewCellStyle::Value2) && hasDetail) {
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
    if (detailTextLabel_ && style_ == TableViewCellStyle::Subtitle) {
        needed += detailTextLabel_->sizeThatFits({textWidth, 0}).height;
    }
    return {width, std::max(defaultHeight, needed + 22)};
}

}  // namespace views
