/*
 * Builds a row of selectable words or icons as a mask over coloured layers, with a button per item
 * to take the touches. awakeFromNib makes the layer tree, configureMenu fills it with items, and
 * layoutSubviews turns the view's size into units from which the frames are computed. The mask's
 * sublayers, itemIsIcon_ and the buttons describe the same items in the same order, so they have
 * to be rebuilt together. A press arrives at onButtonDown and ends in onButtonCancel or
 * onButtonUp; the latter moves the selection and calls the tap block.
 */
#include "shell/SubMenuView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gfx/TextLayout.h"

#include "base/SharedSelf.h"
#include "shell/MenuButtons.h"
#include "ui/Theme.h"
#include "views/Layer.h"
#include "views/Screen.h"
#include "views/TextLayer.h"

namespace murvel {

using menus::quietly;
using menus::TagBase;

// The constructor alone leaves the layer pointers null, and configureMenu, setTouchColor and the
// layout go through them, so awakeFromNib has to run before the view is used.
std::shared_ptr<SubMenuView> SubMenuView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<SubMenuView>(frame);
    view->awakeFromNib();
    return view;
}

SubMenuView::SubMenuView(const gfx::Rect& frame) : views::View(frame) {}

void SubMenuView::awakeFromNib() {
    double scale = views::Screen::main().scale();
    auto make = [scale] {
        auto layer = views::Layer::create();
        layer->setContentsScale(scale);
        return layer;
    };
    quietly([&] {
        mainLayer_ = make();
        mainSubLayer_ = make();
        maskLayer_ = make();
        selectionLayer_ = make();
        selectionSubLayer_ = make();
        touchLayer_ = make();
        layer()->addSublayer(mainLayer_);
        // The mask clips what hangs under mainLayer_, so the plain and the selected colours show
        // through the same item shapes. touchLayer_ hangs beside it, unmasked, so the highlight
        // fills a whole cell.
        mainLayer_->setMask(maskLayer_);
        mainLayer_->addSublayer(mainSubLayer_);
        mainLayer_->addSublayer(selectionLayer_);
        selectionLayer_->addSublayer(selectionSubLayer_);
        touchLayer_->setCornerRadius(4);
        touchLayer_->setOpacity(0);
        layer()->addSublayer(touchLayer_);
    });
    selectedItem_ = 0;
    setupLayerColors();
}

// The bottom colours fill the full height and the top colours cover the upper three quarters,
// which leaves a bottom colour visible in the strip of the bars.
void SubMenuView::setupLayerColors() {
    quietly([&] {
        mainLayer_->setBackgroundColor(lightBottomColor_);
        mainSubLayer_->setBackgroundColor(lightTopColor_);
        selectionLayer_->setBackgroundColor(darkBottomColor_);
        selectionSubLayer_->setBackgroundColor(darkTopColor_);
        touchLayer_->setBackgroundColor(touchColor_);
    });
}

void SubMenuView::setTouchColor(const gfx::Color& touch, const gfx::Color& selectedTop,
                                const gfx::Color& selectedBottom, const gfx::Color& unselectedTop,
                                const gfx::Color& unselectedBottom) {
    touchColor_ = touch;
    darkTopColor_ = selectedTop;
    darkBottomColor_ = selectedBottom;
    lightTopColor_ = unselectedTop;
    lightBottomColor_ = unselectedBottom;
    setupLayerColors();
}

// Replaces the items and puts the selection back on item 0 without calling the tap block. The
// units still belong to the former layout here, so the frames become right once setNeedsLayout has
// led to layoutSubviews.
void SubMenuView::configureMenu(const std::vector<SubMenuItem>& items, double margin) {
    margin_ = margin;
    double scale = views::Screen::main().scale();
    quietly([&] {
        // A copy of the list, because removing a layer changes the list it came from.
        auto sublayers = maskLayer_->sublayers();
        for (auto& sublayer : sublayers) sublayer->removeFromSuperlayer();
    });
    auto subviews = this->subviews();
    for (auto& subview : subviews) subview->removeFromSuperview();
    itemIsIcon_.clear();
    quietly([&] {
        for (size_t i = 0; i < items.size(); ++i) {
            const auto& item = items[i];
            if (item.image) {
                auto icon = views::Layer::create();
                icon->setContents(item.image);
                icon->setContentsGravity("resizeAspect");
                icon->setContentsScale(scale);
                maskLayer_->addSublayer(icon);
            } else {
                auto word = std::make_shared<views::TextLayer>();
                word->setContentsScale(scale);
                word->setString(item.text);
                word->setAlignment(gfx::TextAlignment::center);
                // A two-word item ("Most common") stays on its one line.
                word->setWrapped(false);
                word->setTruncationMode(gfx::LineBreakMode::truncateTail);
                word->setForegroundColor(gfx::Color::white());
                word->setFont(Theme::font(Theme::Regular, fontSize_));
                maskLayer_->addSublayer(word);
            }
            auto bar = views::Layer::create();
            bar->setContentsScale(scale);
            bar->setBackgroundColor(gfx::Color::white());
            // The bar is added straight after its item: item i holds places 2i and 2i + 1 of the
            // mask, so item 1 has 2 and 3. layoutSubviews relies on these pairs.
            maskLayer_->addSublayer(bar);
            itemIsIcon_.push_back(item.image != nullptr);

            auto button =
                menus::itemButton(base::strongSelf(this), static_cast<int>(i), &SubMenuView::onButtonDown,
                                  &SubMenuView::onButtonCancel, &SubMenuView::onButtonUp);
            // Its words are drawn through the mask, not by the button: the button is named by them, an icon
            // by its place.
            button->setAccessibilityIdentifier(item.image ? "sub-menu item " + std::to_string(i + 1)
                                                          : item.text);
            addSubview(button);
        }
    });
    selectedItem_ = 0;
    quietly([&] {
        placeSelection(0);
        placeTouch(0);
    });
    setNeedsLayout();
}

// A cell is an item's 14 units plus half of the one-unit gap on both sides, so neighbouring cells
// touch. With margin 2 and a unit of 10, item 0 spans 20 to 160 and its cell 15 to 165.
gfx::Rect SubMenuView::cellFrame(long index) const {
    return {unitWidth_ * (margin_ - 0.5) + 15 * unitWidth_ * static_cast<double>(index), 0, 15 * unitWidth_,
            bounds().height()};
}

void SubMenuView::placeSelection(long index) {
    gfx::Rect cell = cellFrame(index);
    // Set outside `quietly`, so that the transaction of selectMenuItem can animate the slide;
    // other callers wrap the whole call in `quietly`. The sub-layer lies in this layer's own
    // coordinates and travels with it.
    selectionLayer_->setFrame(cell);
    quietly([&] { selectionSubLayer_->setFrame({0, 0, cell.width(), 75 * unitHeight_}); });
}

void SubMenuView::placeTouch(long index) {
    gfx::Rect cell = cellFrame(index);
    quietly([&] { touchLayer_->setFrame({cell.x(), 4, cell.width(), bounds().height() - 7}); });
}

void SubMenuView::layoutSubviews() {
    views::View::layoutSubviews();
    double W = bounds().width(), H = bounds().height();
    double n = static_cast<double>(subviews().size());
    // The width is two margins, 14 units per item and a one-unit gap between items: 2 * margin +
    // 14n + (n - 1). With margin 2 and three items that is 48 units, so a width of 480 gives a
    // unit of 10.
    unitWidth_ = W / (2 * margin_ + 15 * n - 1);
    unitHeight_ = H / 100;
    double u = unitWidth_, v = unitHeight_;
    bool anyIcon = false;
    quietly([&] {
        const auto& mask = maskLayer_->sublayers();
        for (size_t i = 0; i < itemIsIcon_.size() && 2 * i + 1 < mask.size(); ++i) {
            double x = (margin_ + 15 * static_cast<double>(i)) * u;
            if (itemIsIcon_[i]) {
                anyIcon = true;
                mask[2 * i]->setFrame({x, 20 * v, 14 * u, 45 * v});
            } else {
                mask[2 * i]->setFrame({x, 20 * v, 14 * u, 55 * v});
                if (auto* word = dynamic_cast<views::TextLayer*>(mask[2 * i].get())) {
                    // A word wider than its place ("Most common") is set smaller until it fits.
                    double size = W / 375 * fontSize_;
                    const double room = 14 * u;
                    const double wide =
                        gfx::TextLayout::measure(word->string(), Theme::font(Theme::Regular, size)).width;
                    // Scales the size by the ratio of room to width and rounds down to a tenth, so
                    // that rounding can't make the word too wide again: size 17, room 100 and
                    // width 130 give 13.07, hence 13.0. Below 9 it shrinks no further.
                    if (wide > room && wide > 0)
                        size = std::max(9.0, std::floor(size * room / wide * 10) / 10);
                    word->setFont(Theme::font(Theme::Regular, size));
                }
            }
            mask[2 * i + 1]->setFrame({x, 75 * v, 14 * u, 10 * v});
        }
        // With an icon in the row the top areas are hidden, so icons and bars both take the bottom
        // colours.
        mainSubLayer_->setHidden(anyIcon);
        selectionSubLayer_->setHidden(anyIcon);
        mainLayer_->setFrame(bounds());
        maskLayer_->setFrame(bounds());
        mainSubLayer_->setFrame({0, 0, W, 75 * v});
        placeSelection(selectedItem_);
    });
    for (auto& subview : subviews())
        subview->setFrame({(margin_ + 15 * static_cast<double>(subview->tag() - TagBase)) * u, 0, 14 * u, H});
    placeTouch(selectedItem_);
}

void SubMenuView::selectMenuItem(long index) {
    views::Transaction::begin();
    views::Transaction::setAnimationDuration(0.3);
    selectedItem_ = index;
    placeSelection(index);
    views::Transaction::commit();
}

void SubMenuView::onButtonDown(long index) {
    placeTouch(index);
    quietly([&] { touchLayer_->setOpacity(1); });
}

void SubMenuView::onButtonCancel(long) {
    quietly([&] { touchLayer_->setOpacity(0); });
}

// The highlight goes first and the selection is stored before the block runs, so a block that
// reads selectedItem() gets the new index. Tapping the item already selected reports it again.
void SubMenuView::onButtonUp(long index) {
    onButtonCancel(index);
    selectMenuItem(index);
    if (onTap_) onTap_(index);
}

}  // namespace murvel
