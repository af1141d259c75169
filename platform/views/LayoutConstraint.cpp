#include "views/LayoutConstraint.h"

#include "views/View.h"

namespace views {

LayoutConstraint::LayoutConstraint(std::shared_ptr<View> item, LayoutAttribute attribute, std::shared_ptr<View> related,
                                   LayoutAttribute relatedAttribute, double multiplier, double constant)
    : item_(item),
      attribute_(attribute),
      related_(related),
      relatedAttribute_(relatedAttribute),
      multiplier_(multiplier),
      constant_(constant) {}

void LayoutConstraint::changed() {
    if (container_) container_->setNeedsLayout();
}

void LayoutConstraint::setConstant(double constant) {
    constant_ = constant;
    changed();
}

void LayoutConstraint::setPriority(double priority) {
    priority_ = priority;
    changed();
}

void LayoutConstraint::setActive(bool active) {
    active_ = active;
    changed();
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::install(const std::shared_ptr<View>& item,
                                                             LayoutAttribute attribute, double constant,
                                                             std::shared_ptr<View> container) {
    if (!container && item) container = item->superview();
    auto constraint = create(item, attribute, container, attribute, 1, constant);
    if (container) container->addConstraint(constraint);
    return constraint;
}

double LayoutConstraint::valueOf(const View& view, LayoutAttribute attribute, const View& container) {
    gfx::Rect r = &view == &container ? container.bounds() : view.superview().get() == &container
                                                                 ? view.frame()
                                                                 : container.convertRectFrom(view.bounds(), &view);
    switch (attribute) {
        case LayoutAttribute::Left: return r.minX();
        case LayoutAttribute::Right: return r.maxX();
        case LayoutAttribute::Top: return r.minY();
        case LayoutAttribute::Bottom: return r.maxY();
        case LayoutAttribute::Width: return r.width();
        case LayoutAttribute::Height: return r.height();
        case LayoutAttribute::CenterX: return r.midX();
        case LayoutAttribute::CenterY: return r.midY();
    }
    return 0;
}

void LayoutConstraint::apply(View& container, bool winning) const {
    auto item = item_.lock();
    if (!active_ || !winning || !item || item.get() == &container) return;
    auto related = related_.lock();
    double value = (related ? valueOf(*related, relatedAttribute_, container) * multiplier_ : 0) + constant_;
    // Work in the item's superview (normally the container itself).
    auto parent = item->superview();
    if (!parent) return;
    if (parent.get() != &container) {
        gfx::Point p = parent->convertPointFrom({value, value}, &container);
        if (attribute_ == LayoutAttribute::Left || attribute_ == LayoutAttribute::Right || attribute_ == LayoutAttribute::CenterX) {
            value = p.x;
        } else if (attribute_ != LayoutAttribute::Width && attribute_ != LayoutAttribute::Height) {
            value = p.y;
        }
    }
    gfx::Rect f = item->frame();
    switch (attribute_) {
        case LayoutAttribute::Left: f.origin.x = value; break;
        case LayoutAttribute::Right: f.origin.x = value - f.width(); break;
        case LayoutAttribute::Top: f.origin.y = value; break;
        case LayoutAttribute::Bottom: f.origin.y = value - f.height(); break;
        case LayoutAttribute::Width: f.size.width = std::max(0.0, value); break;
        case LayoutAttribute::Height: f.size.height = std::max(0.0, value); break;
        case LayoutAttribute::CenterX: f.origin.x = value - f.width() / 2; break;
        case LayoutAttribute::CenterY: f.origin.y = value - f.height() / 2; break;
    }
    if (!(f == item->frame())) item->setFrame(f);
}

}  // namespace views
