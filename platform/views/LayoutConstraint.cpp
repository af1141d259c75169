/*
 * Turns a linear relation between two views into a move or resize at layout time. The setters
 * store the new value and flag the container through changed(); geometry changes later, when the
 * container calls apply(). That method reads the related side with valueOf() in container
 * coordinates, converts the result to the item's superview and then resizes or shifts the item.
 * Both views are held weakly, so a constraint keeps neither alive, while the container is a plain
 * pointer set through setContainer().
 */
#include "views/LayoutConstraint.h"

#include "views/View.h"

namespace views {

LayoutConstraint::LayoutConstraint(std::shared_ptr<View> item, LayoutAttribute attribute,
                                   std::shared_ptr<View> related, LayoutAttribute relatedAttribute,
                                   double multiplier, double constant)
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
    // With neither a container nor a superview the constraint is still returned, but it belongs to
    // nothing and has no related view.
    if (container) container->addConstraint(constraint);
    return constraint;
}

double LayoutConstraint::valueOf(const View& view, LayoutAttribute attribute, const View& container) {
    // The container measured against itself gives its bounds, a direct child its layout frame, and
    // a view elsewhere has its bounds converted.
    gfx::Rect r = &view == &container                    ? container.bounds()
                  : view.superview().get() == &container ? view.layoutFrame()
                                                         : container.convertRectFrom(view.bounds(), &view);
    switch (attribute) {
        case LayoutAttribute::Left:
            return r.minX();
        case LayoutAttribute::Right:
            return r.maxX();
        case LayoutAttribute::Top:
            return r.minY();
        case LayoutAttribute::Bottom:
            return r.maxY();
        case LayoutAttribute::Width:
            return r.width();
        case LayoutAttribute::Height:
            return r.height();
        case LayoutAttribute::CenterX:
            return r.midX();
        case LayoutAttribute::CenterY:
            return r.midY();
    }
    return 0;
}

void LayoutConstraint::apply(View& container, bool winning) const {
    auto item = item_.lock();
    if (!active_ || !winning || !item || item.get() == &container) return;
    auto related = related_.lock();
    // A related view that is gone counts like none at all. A related right edge of 200, multiplier
    // 0.5 and constant 10 give 110.
    double value = (related ? valueOf(*related, relatedAttribute_, container) * multiplier_ : 0) + constant_;
    // Work in the item's superview (normally the container itself).
    auto parent = item->superview();
    if (!parent) return;
    if (parent.get() != &container) {
        // The one number goes in as both x and y, and the coordinate of the attribute's axis is
        // kept. With the parent's origin at (20, 50) in the container and no scaling, a Left of
        // 100 becomes 80. Widths and heights stay unconverted.
        gfx::Point p = parent->convertPointFrom({value, value}, &container);
        if (attribute_ == LayoutAttribute::Left || attribute_ == LayoutAttribute::Right ||
            attribute_ == LayoutAttribute::CenterX) {
            value = p.x;
        } else if (attribute_ != LayoutAttribute::Width && attribute_ != LayoutAttribute::Height) {
            value = p.y;
        }
    }
    // Constraints place the untransformed frame, so that a transformed item (scaled while it pops in)
    // lands where it rests once the transform is gone.
    gfx::Rect f = item->layoutFrame();
    if (attribute_ == LayoutAttribute::Width || attribute_ == LayoutAttribute::Height) {
        if (attribute_ == LayoutAttribute::Width) {
            f.size.width = std::max(0.0, value);
        } else {
            f.size.height = std::max(0.0, value);
        }
        // An equal frame is not set again, so a settled layout does not touch the item.
        if (!(f == item->layoutFrame())) item->setFrame(f);
        return;
    }
    // Positions move the centre, so that a transformed item keeps its bounds.
    gfx::Point move;
    switch (attribute_) {
        case LayoutAttribute::Left:
            move.x = value - f.minX();
            break;
        case LayoutAttribute::Right:
            move.x = value - f.maxX();
            break;
        case LayoutAttribute::Top:
            move.y = value - f.minY();
            break;
        case LayoutAttribute::Bottom:
            move.y = value - f.maxY();
            break;
        case LayoutAttribute::CenterX:
            move.x = value - f.midX();
            break;
        case LayoutAttribute::CenterY:
            move.y = value - f.midY();
            break;
        default:
            break;
    }
    // The distance from the present edge to the wanted one is added to the centre: Right 200 with
    // maxX at 180 moves it by 20.
    if (move.x != 0 || move.y != 0) item->setCenter(item->center() + move);
}

}  // namespace views
