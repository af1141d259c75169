/*
 * Builds a menu bar from stacked layers and marks the selected item by sliding two pairs of masks
 * apart around it. Configuring it rebuilds the content of each item and asks for a layout pass,
 * which derives the width of one item and places everything by it. Layers are found by their
 * position in their holder and buttons by their tag, so the order in which items are added ties
 * them together. The selection is a stored index; refreshing it moves the masks and swaps the
 * icons. The holders and masks must exist before colours, items or a selection are set.
 */
#include "shell/ColoredTabBarView.h"

#include <cmath>

#include "base/SharedSelf.h"
#include "gfx/TextLayout.h"
#include "shell/MenuButtons.h"
#include "ui/Theme.h"
#include "views/Animation.h"
#include "views/BasicAnimation.h"
#include "views/KeyframeAnimation.h"
#include "views/Layer.h"
#include "views/Screen.h"
#include "views/TextLayer.h"

namespace murvel {

using menus::quietly;
using menus::TagBase;

namespace {

// Width of a mask, counted in items. With the first of seven items selected, the right mask has to
// cover the six others.
constexpr double MaskUnits = 6;
constexpr double SlideDuration = 0.6;
constexpr double TrailDelay = 0.12;

std::shared_ptr<views::Layer> fullLayer(views::Layer& parent) {
    auto layer = views::Layer::create();
    layer->setContentsScale(views::Screen::main().scale());
    parent.addSublayer(layer);
    return layer;
}

// With the anchor at the top left corner, a mask's position is its left edge, which is what
// maskLeftX and the slide work with.
std::shared_ptr<views::Layer> maskLayer(views::Layer& parent) {
    auto layer = fullLayer(parent);
    layer->setAnchorPoint({0, 0});
    return layer;
}

}  // namespace

// The constructor alone leaves the layer pointers null; awakeFromNib fills them, so a bar built
// without create needs that call before any other.
std::shared_ptr<ColoredTabBarView> ColoredTabBarView::create(const gfx::Rect& frame) {
    auto bar = std::make_shared<ColoredTabBarView>(frame);
    bar->awakeFromNib();
    return bar;
}

ColoredTabBarView::ColoredTabBarView(const gfx::Rect& frame) : views::View(frame) {}

// The order matters: the colours are computed from the defaults and written to the mask layers.
void ColoredTabBarView::awakeFromNib() {
    setupDefaults();
    setupLayers();
    setupLayerColors();
}

void ColoredTabBarView::setupDefaults() {
    darkenAmount_ = 0.3;
    baseColor_ = Theme::brand();
}

void ColoredTabBarView::setupLayers() {
    auto& own = *layer();
    quietly([&] {
        // The order of creation is the stacking order. The icons lie between the two mask pairs,
        // so the lower pair hides the colour blocks and the upper pair dims the icons; the badges
        // come last and stay undimmed.
        colorLayer_ = fullLayer(own);
        bottomSelectionLayer_ = fullLayer(own);
        iconLayer_ = fullLayer(own);
        topSelectionLayer_ = fullLayer(own);
        badgeLayer_ = fullLayer(own);
        // The masks reach six items beyond the selected one, past the bar's ends: what lies outside the bar
        // would show over whatever is beside it (the side menu, when the content slides away).
        bottomSelectionLayer_->setMasksToBounds(true);
        topSelectionLayer_->setMasksToBounds(true);
        selectionLayerLeft_ = maskLayer(*bottomSelectionLayer_);
        selectionLayerRight_ = maskLayer(*bottomSelectionLayer_);
        selectionLayerTopLeft_ = maskLayer(*topSelectionLayer_);
        selectionLayerTopRight_ = maskLayer(*topSelectionLayer_);
    });
    actions_.reserve(10);
    menuIdArray_.reserve(10);
}

// Divides the base colour by what the upper mask lets through, so that the two masks add up to it
// again. At a darken amount of 0.3 a channel of 0.35 becomes 0.5, and 0.5 * 0.7 under the black
// gives 0.35. Results are capped at 1.
void ColoredTabBarView::setupLayerColors() {
    double keep = 1 - darkenAmount_;
    darkBlueColor_ = gfx::Color(std::min(1.0, baseColor_.red / keep), std::min(1.0, baseColor_.green / keep),
                                std::min(1.0, baseColor_.blue / keep), baseColor_.alpha);
    darkenColor_ = gfx::Color::black().withAlpha(darkenAmount_);
    quietly([&] {
        selectionLayerLeft_->setBackgroundColor(darkBlueColor_);
        selectionLayerRight_->setBackgroundColor(darkBlueColor_);
        selectionLayerTopLeft_->setBackgroundColor(darkenColor_);
        selectionLayerTopRight_->setBackgroundColor(darkenColor_);
    });
}

void ColoredTabBarView::setPrimaryColor(const gfx::Color& color) {
    baseColor_ = color;
    setupLayerColors();
}

void ColoredTabBarView::setDarkenAmount(double amount) {
    darkenAmount_ = amount;
    setupLayerColors();
}

// Empties the three holders with content for each item, the buttons and the id tables. The masks
// and the selected index stay, so the index carries over to the next set of items.
void ColoredTabBarView::clearContent() {
    for (auto* holder : {colorLayer_.get(), iconLayer_.get(), badgeLayer_.get()}) {
        // Loops over a copy, because removing a sublayer changes the holder's own list.
        auto sublayers = holder->sublayers();
        for (auto& sublayer : sublayers) sublayer->removeFromSuperlayer();
    }
    auto subviews = this->subviews();
    for (auto& subview : subviews)
        if (subview->tag() > TagBase - 1) subview->removeFromSuperview();
    actions_.clear();
    menuIds_.clear();
    menuIdArray_.clear();
}

void ColoredTabBarView::configureMenu(const std::vector<TabBarItem>& items, double margins) {
    clearContent();
    margins_ = margins;
    double scale = views::Screen::main().scale();
    quietly([&] {
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            long index = static_cast<long>(i);
            // An item without an id is named by its place, so the first becomes "MenuItem-0". If
            // two items share an id, the map keeps the later index while the array holds both.
            std::string id = item.id.empty() ? "MenuItem-" + std::to_string(index) : item.id;
            menuIds_[id] = index;
            menuIdArray_.push_back(id);

            // Each item adds exactly three sublayers here: icon at 3 * i, selected icon at 3 * i +
            // 1, label at 3 * i + 2. The layout, selection, press and badge code rely on this
            // order.
            auto icon = views::Layer::create();
            icon->setContents(item.image);
            icon->setContentsGravity("resizeAspect");
            icon->setContentsScale(scale);
            iconLayer_->addSublayer(icon);
            auto selectedIcon = views::Layer::create();
            selectedIcon->setContents(item.selectedImage ? item.selectedImage : item.image);
            selectedIcon->setContentsGravity("resizeAspect");
            selectedIcon->setContentsScale(scale);
            selectedIcon->setOpacity(0);
            iconLayer_->addSublayer(selectedIcon);
            auto label = std::make_shared<views::TextLayer>();
            label->setContentsScale(scale);
            label->setString(item.label);
            label->setAlignment(gfx::TextAlignment::center);
            label->setForegroundColor(gfx::Color::white());
            label->setFont(Theme::caption());
            iconLayer_->addSublayer(label);

            // The block is added even without a colour, so that block i still belongs to item i.
            auto block = views::Layer::create();
            if (item.color) block->setBackgroundColor(*item.color);
            colorLayer_->addSublayer(block);

            auto badge = views::Layer::create();
            badge->setContentsScale(scale);
            badge->setBackgroundColor(Theme::color(ColorRole::badge));
            badge->setCornerRadius(3.5);
            badge->setOpacity(0);
            badgeLayer_->addSublayer(badge);

            auto button = menus::itemButton(
                base::strongSelf(this), static_cast<int>(index), &ColoredTabBarView::onButtonDown,
                &ColoredTabBarView::onButtonCancel, &ColoredTabBarView::onButtonUp);
            // The item's id names the button for accessibility (its label is drawn in a layer).
            button->setAccessibilityIdentifier(id);
            addSubview(button);
            // An empty action is replaced by one that does nothing, so onButtonUp can call the
            // entry without testing it.
            actions_.push_back(item.action ? item.action : [] {});
        }
    });
    setNeedsLayout();
}

long ColoredTabBarView::indexForId(const std::string& id) const {
    auto it = menuIds_.find(id);
    return it == menuIds_.end() ? -1 : it->second;
}

// The index is stored unchecked. An unknown id arrives as -1, which leaves no item uncovered and
// makes selectedMenuId answer NoSelection.
void ColoredTabBarView::selectMenuItem(long index, bool animated) {
    selectedItem_ = index;
    refreshSelection(animated);
}

void ColoredTabBarView::selectMenuItemWithId(const std::string& id, bool animated) {
    selectMenuItem(indexForId(id), animated);
}

std::string ColoredTabBarView::selectedMenuId() const {
    if (selectedItem_ < 0 || selectedItem_ >= static_cast<long>(menuIdArray_.size())) return NoSelection;
    return menuIdArray_[static_cast<size_t>(selectedItem_)];
}

void ColoredTabBarView::layoutSubviews() {
    views::View::layoutSubviews();
    double W = bounds().width(), H = bounds().height();
    long n = static_cast<long>(menuIdArray_.size());
    quietly([&] {
        for (auto* holder : {colorLayer_.get(), bottomSelectionLayer_.get(), iconLayer_.get(),
                             topSelectionLayer_.get(), badgeLayer_.get()})
            holder->setFrame(bounds());
    });
    // Without items there is nothing to place, and the division below would be by zero.
    if (n == 0) return;
    // A bar 375 wide with no margins and five items gives 75 for each. The label size and all
    // positions below depend on this value, so it comes first.
    unitWidth_ = (W - 2 * margins_) / static_cast<double>(n);
    labelFontSize_ = fittingLabelSize();
    double u = unitWidth_;
    quietly([&] {
        // The masks take their height from the icon holder, whose frame was set above.
        for (auto* mask : {selectionLayerLeft_.get(), selectionLayerRight_.get(),
                           selectionLayerTopLeft_.get(), selectionLayerTopRight_.get()})
            mask->setBounds({0, 0, MaskUnits * u, iconLayer_->bounds().height()});
        for (long i = 0; i < n; ++i) {
            gfx::Rect cell{margins_ + i * u, 0, u, H};
            colorLayer_->sublayers()[static_cast<size_t>(i)]->setFrame(cell);
            badgeLayer_->sublayers()[static_cast<size_t>(i)]->setFrame({margins_ + i * u + 12, 9, 7, 7});
        }
    });
    // The tag minus TagBase is the item's index; subviews with lower tags keep their frames.
    for (auto& subview : subviews())
        if (subview->tag() >= TagBase)
            subview->setFrame({margins_ + (subview->tag() - TagBase) * u, 0, u, H});
    // Also places the icons and labels, through layoutButton.
    refreshSelection(false);
}

// Places one item's icons and label. At a height of 50 without an inset, an unselected icon spans
// 10 to 30 and its label starts at 32.5. When selected, the icon grows to span 11 to 38.5 and the
// label moves to 50, just below the bar's edge.
void ColoredTabBarView::layoutButton(long i) {
    if (i < 0 || 3 * static_cast<size_t>(i) + 2 >= iconLayer_->sublayers().size()) return;
    double H = bounds().height(), u = unitWidth_, m = margins_;
    bool selected = i == selectedItem_;
    bool inset = bottomSafeInset_ > 0;
    double iconY = selected ? H * (inset ? 0.17 : 0.22) : H * (inset ? 0.13 : 0.20);
    double iconH = selected ? H * 0.55 : H * 0.40;
    double labelY = selected ? H : H * (inset ? 0.58 : 0.65);
    const auto& sub = iconLayer_->sublayers();
    size_t base = 3 * static_cast<size_t>(i);
    sub[base]->setFrame({m + i * u + 6, iconY, u - 12, iconH});
    sub[base + 1]->setFrame({m + i * u + 6, iconY, u - 12, iconH});
    sub[base + 2]->setFrame({m + i * u + 4, labelY, u - 8, H * 0.35});
    if (auto* text = dynamic_cast<views::TextLayer*>(sub[base + 2].get()))
        text->setFont(Theme::font(Theme::Regular, labelFontSize_));
}

double ColoredTabBarView::fittingLabelSize() const {
    // The size follows the bar's width. Where a label would not fit its item whole, every label of the bar
    // shrinks alike, so that the row reads as one.
    const double u = unitWidth_;
    // A bar 375 wide gives a size of 12.
    double size = bounds().width() / 375 * 12;
    const auto& sub = iconLayer_->sublayers();
    for (size_t i = 2; i < sub.size(); i += 3) {
        const auto* text = dynamic_cast<const views::TextLayer*>(sub[i].get());
        if (!text) continue;
        double wide = gfx::TextLayout::measure(text->string(), Theme::font(Theme::Regular, size)).width;
        // Scales by the overshoot and rounds down to a quarter point. A label 80 wide in an item
        // of 75 has 67 to fit in: 12 * 67 / 80 is 10.05, which becomes 10. Later labels are
        // measured at the reduced size, so it can only go down.
        if (wide > u - 8 && wide > 0) size = std::floor(size * (u - 8) / wide * 4) / 4;
    }
    return size;
}

// Puts the mask's right edge on the left edge of item t. With items of 75, no margins and t = 2,
// it starts at -300 and, being 450 wide, ends at 150. For -1 the clamp makes it end at the margin,
// where the right mask then starts, so the two meet.
double ColoredTabBarView::maskLeftX(long t) const {
    return static_cast<double>(t < 0 ? 0 : t) * unitWidth_ - MaskUnits * unitWidth_ + margins_;
}

// Only the masks slide; the icons' opacity and frames change at once in both cases.
void ColoredTabBarView::refreshSelection(bool animated) {
    long s = selectedItem_;
    if (animated) {
        slideAnimateTo(s, *selectionLayerLeft_, *selectionLayerRight_);
        slideAnimateTo(s, *selectionLayerTopLeft_, *selectionLayerTopRight_);
    }
    quietly([&] {
        if (!animated) {
            for (auto* left : {selectionLayerLeft_.get(), selectionLayerTopLeft_.get()})
                left->setPosition({maskLeftX(s), 0});
            for (auto* right : {selectionLayerRight_.get(), selectionLayerTopRight_.get()})
                right->setPosition({static_cast<double>(s + 1) * unitWidth_ + margins_, 0});
        }
        const auto& sub = iconLayer_->sublayers();
        for (size_t i = 0; 3 * i + 2 < sub.size(); ++i) {
            bool selected = static_cast<long>(i) == s;
            sub[3 * i]->setOpacity(selected ? 0 : 1);
            sub[3 * i + 1]->setOpacity(selected ? 1 : 0);
            layoutButton(static_cast<long>(i));
        }
    });
}

void ColoredTabBarView::slideAnimateTo(long t, views::Layer& left, views::Layer& right) {
    double xL = maskLeftX(t);
    double xR = static_cast<double>(t + 1) * unitWidth_ + margins_;
    // Uses the unclamped target, so going from the first item to no selection also counts as a
    // move to the left.
    bool leftward =
        left.position().x > static_cast<double>(t) * unitWidth_ - MaskUnits * unitWidth_ + margins_;
    // Both masks share this one start time, which keeps the gap between them at exactly
    // TrailDelay.
    double now = left.localTime(views::currentMediaTime());
    auto slide = [&](views::Layer& mask, double x, bool trailing) {
        auto animation = views::BasicAnimation::withKeyPath("position");
        animation->duration = SlideDuration;
        animation->timingFunction = views::TimingFunction(0.8, 0, 0.2, 1);
        // Read before the position below jumps to the target, so a slide that interrupts another
        // starts from where the mask is seen.
        animation->fromValue = mask.presentation().position;
        animation->toValue = gfx::Point{x, 0};
        if (trailing) {
            animation->beginTime = now + TrailDelay;
            // Holds the start value during the delay; otherwise the mask would already show at its
            // target and then jump back.
            animation->fillMode = views::FillMode::Backwards;
        } else {
            animation->beginTime = now;
        }
        quietly([&] { mask.setPosition({x, 0}); });
        mask.addAnimation(animation, "position");
    };
    // The mask on the side of the movement leads. Going right, the right mask clears the way first
    // and the left one follows, so the opening widens and then narrows instead of closing.
    slide(left, xL, !leftward);
    slide(right, xR, leftward);
}

void ColoredTabBarView::showBadgeForItem(long index, bool visible) {
    const auto& dots = badgeLayer_->sublayers();
    if (index < 0 || index >= static_cast<long>(dots.size())) return;
    auto& dot = *dots[static_cast<size_t>(index)];
    // Read before the dot is switched on, since it decides between a dot that merely shakes and
    // one that has yet to appear.
    double previous = dot.opacity();
    quietly([&] { dot.setOpacity(visible ? 1 : 0); });
    if (!visible) return;
    quietly([&] {
        dot.setTransform(gfx::Transform3D::identity());
        dot.setOpacity(1);
    });
    double now = dot.localTime(views::currentMediaTime());
    auto shake = [&](views::Layer& target) {
        auto animation = views::KeyframeAnimation::withKeyPath("transform.translation.y");
        animation->duration = 0.6;
        for (double v : {-6.0, 6.0, -6.0, 6.0, -3.0, 3.0, -1.5, 1.5, 0.0}) animation->values.push_back(v);
        animation->beginTime = now;
        target.addAnimation(animation, "shake");
    };
    if (previous > 0.99) {
        shake(dot);
        return;
    }
    // For a new dot the icon shakes for 0.6 s while the dot fades in from 0.3 s and grows from 0.4
    // s, so all three end together. Filling backwards keeps the dot invisible until its fade
    // starts.
    shake(*iconLayer_->sublayers()[3 * static_cast<size_t>(index)]);
    auto fade = views::BasicAnimation::withKeyPath("opacity");
    fade->fromValue = 0.0;
    fade->toValue = 1.0;
    fade->duration = 0.3;
    fade->beginTime = now + 0.3;
    fade->fillMode = views::FillMode::Backwards;
    dot.addAnimation(fade, "fadeIn");
    auto grow = views::KeyframeAnimation::withKeyPath("transform");
    grow->values = {gfx::Transform3D::makeScale(0.1, 0.1, 1), gfx::Transform3D::identity()};
    grow->duration = 0.2;
    grow->beginTime = now + 0.4;
    grow->fillMode = views::FillMode::Backwards;
    dot.addAnimation(grow, "grow");
}

void ColoredTabBarView::onButtonDown(long index) {
    // An index of -1 wraps to a huge number here, so the single test below rejects it as well.
    size_t i = 3 * static_cast<size_t>(index);
    if (i >= iconLayer_->sublayers().size()) return;
    auto lift = gfx::Transform3D::makeTranslation(0, -2, 0).concat(gfx::Transform3D::makeScale(1.1, 1.1, 1));
    quietly([&] { iconLayer_->sublayers()[i]->setTransform(lift); });
}

void ColoredTabBarView::onButtonCancel(long index) {
    size_t i = 3 * static_cast<size_t>(index);
    if (i >= iconLayer_->sublayers().size()) return;
    quietly([&] { iconLayer_->sublayers()[i]->setTransform(gfx::Transform3D::identity()); });
}

void ColoredTabBarView::onButtonUp(long index) {
    onButtonCancel(index);
    // Compared before the item's action runs, because that action may change the selection. The
    // general tap block comes last.
    if (index == selectedItem_ && onSameTap_) onSameTap_(index);
    if (index >= 0 && index < static_cast<long>(actions_.size())) actions_[static_cast<size_t>(index)]();
    if (onTap_) onTap_(index);
}

}  // namespace murvel
