#include "views/LayoutConstraint.h"

#include "views/View.h"

namespace views {

LayoutConstraint::LayoutConstraint(const std::shared_ptr<View>& item, LayoutAttribute attribute, double constant)
    : item_(item), attribute_(attribute), constant_(constant) {}

std::shared_ptr<LayoutConstraint> LayoutConstraint::install(const std::shared_ptr<View>& item, LayoutAttribute attribute,
                                                            double constant, const std::shared_ptr<View>& container) {
    auto constraint = std::make_shared<LayoutConstraint>(item, attribute, constant);
    auto owner = container ? container : (item ? item->superview() : nullptr);
    if (owner) owner->addConstraint(constraint);
    return constraint;
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    if (auto c = container_.lock()) c->setNeedsLayout();
}

void LayoutConstraint::apply(const View& container) const {
    auto item = item_.lock();
    if (!item) return;
    auto superview = item->superview();
    // The container's bounds in the coordinates of the item's superview.
    gfx::Rect area = container.bounds();
    if (superview && superview.get() != &container) area = container.convertRectTo(area, superview.get());
    gfx::Rect frame = item->frame();
    gfx::Point center = item->center();
    switch (attribute_) {
        case LayoutAttribute::Left: center.x += area.x() + constant_ - frame.x(); break;
        case LayoutAttribute::Right: center.x += area.maxX() + constant_ - frame.maxX(); break;
        case LayoutAttribute::CenterX: center.x = area.midX() + constant_; break;
        case LayoutAttribute::Top: center.y += area.y() + constant_ - frame.y(); break;
        case LayoutAttribute::Bottom: center.y += area.maxY() + constant_ - frame.maxY(); break;
        case LayoutAttribute::CenterY: center.y = area.midY() + constant_; break;
    }
    if (center != item->center()) item->setCenter(center);
}

}  // namespace views
