/*
 * Keeps a row of titled segments, each with its own enabled flag, and one selected index that is
 * either noSegment or a valid position in the list. Edits to the list adjust that index so it goes
 * on naming the same segment. A lifted finger is turned into a segment by dividing the bounds into
 * equal widths, the same division the drawing uses, so hit areas and pictures must change
 * together. Only the touch path sends ValueChanged; changes made from code just ask for a redraw.
 */
#include "views/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "gfx/Context.h"
#include "gfx/TextLayout.h"

namespace views {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    for (auto& t : titles) segments_.push_back({std::move(t), true});
}

void SegmentedControl::insertSegment(const std::string& title, int index, bool) {
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, {title, true});
    // A selection at or after the insertion point moves along with its segment: with 1 selected,
    // inserting at 1 makes it 2. noSegment is below any clamped index, so it stays.
    if (selected_ >= index) ++selected_;
    setNeedsDisplay();
}

void SegmentedControl::removeSegment(int index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment selects nothing rather than a neighbour; removing an earlier
    // one shifts the index, so 2 becomes 1.
    if (selected_ == index) {
        selected_ = noSegment;
    } else if (selected_ > index) {
        --selected_;
    }
    setNeedsDisplay();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = noSegment;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() ? segments_[index].title : std::string();
}

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].title = title;
    setNeedsDisplay();
}

bool SegmentedControl::isEnabledForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() && segments_[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].enabled = enabled;
    setNeedsDisplay();
}

void SegmentedControl::setSelectedSegmentIndex(int index) {
    // Only the range is checked, so code may select a disabled segment, which a touch cannot.
    if (index < 0 || index >= numberOfSegments()) index = noSegment;
    if (selected_ == index) return;
    selected_ = index;
    setNeedsDisplay();
}

int SegmentedControl::segmentAt(gfx::Point p) const {
    gfx::Size size = bounds().size;
    if (segments_.empty() || size.width <= 0 || p.x < 0 || p.x >= size.width || p.y < 0 ||
        p.y >= size.height) {
        return noSegment;
    }
    // In a 300 wide control with 3 segments, x = 250 gives 2.5 and so segment 2. The min keeps a
    // quotient rounded up at the right edge from naming a segment past the last.
    return std::min(numberOfSegments() - 1,
                    static_cast<int>(std::floor(p.x / (size.width / numberOfSegments()))));
}

void SegmentedControl::endTracking(const Touch* touch) {
    if (!touch || !isTouchInside()) return;
    int index = segmentAt(touch->locationInView(this));
    // Also stops noSegment, which counts as not enabled.
    if (!isEnabledForSegment(index)) return;
    // A momentary control leaves selected_ alone, so handlers cannot learn the touched segment
    // from it.
    if (isMomentary) {
        sendActionsForControlEvents(ControlEvent::ValueChanged);
        return;
    }
    if (index == selected_) return;
    // Stored before the event goes out, so handlers already read the new index.
    selected_ = index;
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEvent::ValueChanged);
}

gfx::Size SegmentedControl::sizeThatFits(gfx::Size) const {
    double widest = 0;
    for (auto& s : segments_) widest = std::max(widest, gfx::TextLayout::measure(s.title, font, 0, 1).width);
    // All segments get the widest title's width plus 20: a widest title of 40 and 3 segments give
    // 180 by 32. An empty control measures as one segment.
    return {(widest + 20) * std::max(1, numberOfSegments()), 32};
}

void SegmentedControl::drawRect(gfx::Context& context, const gfx::Rect&) {
    gfx::Size size = bounds().size;
    if (segments_.empty() || size.width <= 0) return;
    gfx::Color tint = tintColor();
    double w = size.width / numberOfSegments();
    for (int i = 0; i < numberOfSegments(); ++i) {
        gfx::Rect r{i * w, 0, w, size.height};
        bool selected = i == selected_ && !isMomentary;
        if (selected) {
            context.setFillColor(tint);
            context.fillRect(r);
        }
        gfx::Color text = selected ? gfx::Color::white() : tint;
        if (!segments_[i].enabled || !isEnabled()) text = text.withAlpha(0.4);
        gfx::TextLayout layout(segments_[i].title, font, text);
        layout.setWidth(w - 8);
        layout.setMaxLines(1);
        layout.setAlignment(gfx::TextAlignment::center);
        context.drawText(layout, {r.x() + 4, (size.height - layout.size().height) / 2});
    }
    context.setStrokeColor(tint);
    context.setLineWidth(1);
    // Inset by half the line width so the whole stroke falls inside the bounds.
    context.strokeRect(gfx::Rect{{0, 0}, size}.insetBy(0.5, 0.5));
    for (int i = 1; i < numberOfSegments(); ++i) {
        context.beginPath();
        context.moveTo({i * w, 0});
        context.lineTo({i * w, size.height});
        context.strokePath();
    }
}

}  // namespace views
