/*
 * Shows columns of rows as wheels. A wheel stands at selected_ plus turned_, its offset in rows: a
 * drag changes only turned_, while a new selection changes both so that their sum, and so the
 * picture, stays the same. settle then brings turned_ to 0, at once or in an animation. Row counts
 * come from the data source on first use or on a reload, whereas titles, widths and row heights
 * are asked of the delegate whenever they are needed.
 */
#include "views/PickerView.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/TextLayout.h"
#include "views/Tween.h"

namespace views {

PickerView::~PickerView() = default;

void PickerView::ensureLoaded() {
    if (!loaded_) reloadAllComponents();
}

int PickerView::numberOfRowsInComponent(int component) const {
    return component >= 0 && component < numberOfComponents() ? rows_[component] : 0;
}

void PickerView::reloadAllComponents() {
    // Set before the data source is called, so that a source calling selectRow from there does not
    // start another load.
    loaded_ = true;
    auto source = dataSource.lock();
    int components = source ? std::max(0, source->numberOfComponents(*this)) : 0;
    rows_.resize(components, 0);
    selected_.resize(components, 0);
    turned_.resize(components, 0);
    settling_.resize(components);
    for (int c = 0; c < components; ++c) reloadComponent(c);
    setNeedsDisplay();
}

void PickerView::reloadComponent(int component) {
    if (component < 0 || component >= numberOfComponents()) return;
    auto source = dataSource.lock();
    rows_[component] = source ? std::max(0, source->numberOfRows(*this, component)) : 0;
    // A selection beyond the new end moves to the last row: row 7 becomes 3 when 4 rows are left.
    // With no rows it is 0, which selectedRowInComponent reports as -1.
    selected_[component] = std::clamp(selected_[component], 0, std::max(0, rows_[component] - 1));
    settle(component, false);
}

int PickerView::selectedRowInComponent(int component) const {
    if (component < 0 || component >= numberOfComponents() || rows_[component] == 0) return -1;
    return selected_[component];
}

// Clamps the row and does not tell the delegate; only a touch does that.
void PickerView::selectRow(int row, int component, bool animated) {
    ensureLoaded();
    if (component < 0 || component >= numberOfComponents() || rows_[component] == 0) return;
    double standing = displayedRowInComponent(component);
    selected_[component] = std::clamp(row, 0, rows_[component] - 1);
    // The wheel starts from where it stood: going from row 2 to 5 gives 2 - 5 = -3, which settle
    // eases to 0.
    turned_[component] = standing - selected_[component];
    settle(component, animated);
}

double PickerView::displayedRowInComponent(int component) const {
    if (selectedRowInComponent(component) < 0) return -1;
    return selected_[component] + turned_[component];
}

void PickerView::settle(int component, bool animated) {
    // An earlier animation has to go first, or both would write turned_.
    settling_[component].reset();
    double from = turned_[component];
    // Held weakly so that a running animation does not keep the picker alive; if there is nothing
    // to hold, the wheel jumps to its row instead.
    auto weak = base::weakSelf(this);
    if (!animated || from == 0 || !View::areAnimationsEnabled() || weak.expired()) {
        turned_[component] = 0;
        setNeedsDisplay();
        return;
    }
    settling_[component] = Tween::start(settleDuration, Tween::smoothStep, [weak, component, from](double p) {
        auto self = weak.lock();
        // A reload during the animation may have left fewer components.
        if (!self || component >= self->numberOfComponents()) return;
        self->turned_[component] = from * (1 - p);
        self->setNeedsDisplay();
    });
}

double PickerView::rowHeightForComponent(int component) const {
    auto d = delegate.lock();
    double h = d ? d->rowHeightForComponent(const_cast<PickerView&>(*this), component) : 32;
    // Callers divide by the height, so zero or less falls back to 32.
    return h > 0 ? h : 32;
}

// Components with a width of zero or less share what the fixed ones leave. In a width of 320,
// widths of 100, 0 and 0 give a share of 110, and the third column starts at 210. If the fixed
// widths use up all the room, the share is 0.
gfx::Rect PickerView::rectForComponent(int component) const {
    gfx::Size size = bounds().size;
    int n = numberOfComponents();
    if (component < 0 || component >= n) return {};
    auto d = delegate.lock();
    std::vector<double> widths(n, 0);
    double fixed = 0;
    int flexible = 0;
    for (int c = 0; c < n; ++c) {
        widths[c] = d ? std::max(0.0, d->widthForComponent(const_cast<PickerView&>(*this), c)) : 0;
        fixed += widths[c];
        if (widths[c] == 0) ++flexible;
    }
    double share = flexible ? std::max(0.0, size.width - fixed) / flexible : 0;
    double x = 0;
    for (int c = 0; c < component; ++c) x += widths[c] > 0 ? widths[c] : share;
    return {x, 0, widths[component] > 0 ? widths[component] : share, size.height};
}

int PickerView::componentAt(gfx::Point p) const {
    for (int c = 0; c < numberOfComponents(); ++c) {
        if (rectForComponent(c).contains(p)) return c;
    }
    return -1;
}

void PickerView::touchesBegan(const TouchSet& touches, const Event&) {
    ensureLoaded();
    if (touches.empty()) return;
    gfx::Point p = touches.front()->locationInView(this);
    dragComponent_ = componentAt(p);
    dragStartY_ = p.y;
    dragMoved_ = false;
    if (dragComponent_ < 0) return;
    // A finger on a settling wheel holds it where it stands.
    settling_[dragComponent_].reset();
    // Read after the animation is stopped, so the drag goes on from the position on screen.
    dragStartTurn_ = turned_[dragComponent_];
}

void PickerView::touchesMoved(const TouchSet& touches, const Event&) {
    if (touches.empty() || dragComponent_ < 0 || dragComponent_ >= numberOfComponents()) return;
    double dy = touches.front()->locationInView(this).y - dragStartY_;
    // Stays set for the rest of the touch, so a drag that returns to its start is not taken for a
    // tap.
    if (std::abs(dy) > 4) dragMoved_ = true;
    // Dragging down brings earlier rows: 64 points at a height of 32 turn the wheel back by 2. It
    // may go past either end, as the row is clamped only when the touch ends.
    turned_[dragComponent_] = dragStartTurn_ - dy / rowHeightForComponent(dragComponent_);
    setNeedsDisplay();
}

void PickerView::touchesEnded(const TouchSet& touches, const Event& event) {
    int c = dragComponent_;
    if (touches.empty() || c < 0 || c >= numberOfComponents() || rows_[c] == 0) {
        touchesCancelled(touches, event);
        return;
    }
    double standing = displayedRowInComponent(c);
    double target = standing;
    if (!dragMoved_) {
        // A tap on a row above or below the middle band turns the wheel to it.
        double middle = bounds().height() / 2;
        // With the middle at 100 and rows of 32, a tap at 140 on a wheel standing at 3 gives 3 +
        // 40 / 32 = 4.25, so row 4.
        target += (touches.front()->locationInView(this).y - middle) / rowHeightForComponent(c);
    }
    int row = std::clamp(static_cast<int>(std::lround(target)), 0, rows_[c] - 1);
    dragComponent_ = -1;
    bool changed = row != selected_[c];
    selected_[c] = row;
    // Makes up for the new selection, so the wheel settles from where it was let go.
    turned_[c] = standing - row;
    settle(c, true);
    if (!changed) return;
    // The delegate is called last, with the selection already in place, and may let go of the
    // picker; this keeps it alive until the call returns.
    auto keep = shared_from_this();
    if (auto d = delegate.lock()) d->didSelectRow(*this, row, c);
}

void PickerView::touchesCancelled(const TouchSet&, const Event&) {
    int c = dragComponent_;
    dragComponent_ = -1;
    // The selection was not touched by the drag, so the wheel returns to it.
    if (c >= 0 && c < numberOfComponents()) settle(c, true);
}

void PickerView::drawRect(gfx::Context& context, const gfx::Rect&) {
    ensureLoaded();
    gfx::Size size = bounds().size;
    auto d = delegate.lock();
    double middle = size.height / 2;
    for (int c = 0; c < numberOfComponents(); ++c) {
        gfx::Rect column = rectForComponent(c);
        double h = rowHeightForComponent(c);
        double turned = selected_[c] + turned_[c];
        // Rows that can reach into view, plus one more at each end for titles partly shown.
        // Standing at row 3 with a middle of 100 and rows of 32, these are rows 0 to 8, if there
        // are that many.
        int first = std::max(0, static_cast<int>(std::floor(turned - middle / h)) - 1);
        int last = std::min(rows_[c] - 1, static_cast<int>(std::ceil(turned + middle / h)) + 1);
        for (int row = first; row <= last; ++row) {
            std::string title = d ? d->titleForRow(*this, row, c) : std::string();
            if (title.empty()) continue;
            double y = middle + (row - turned) * h;
            // Full strength at the middle, fading towards the edges but not below 0.2; the added 1
            // keeps the divisor above zero in a view without height.
            double fade = std::max(0.2, 1 - std::abs(y - middle) / (size.height / 2 + 1));
            gfx::TextLayout layout(title, font, textColor.withAlpha(textColor.alpha * fade));
            layout.setWidth(std::max(1.0, column.width() - 8));
            layout.setMaxLines(1);
            layout.setAlignment(gfx::TextAlignment::center);
            context.drawText(layout, {column.x() + 4, y - layout.size().height / 2});
        }
    }
    context.setStrokeColor(gfx::Color::fromWhite(0.8));
    context.setLineWidth(0.5);
    // One band crosses all the columns, so its height is that of the first component's rows.
    double band = numberOfComponents() > 0 ? rowHeightForComponent(0) : 32;
    for (double y : {middle - band / 2, middle + band / 2}) {
        context.beginPath();
        context.moveTo({0, y});
        context.lineTo({size.width, y});
        context.strokePath();
    }
}

}  // namespace views
