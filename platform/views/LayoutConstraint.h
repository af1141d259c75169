// A small stand-in for layout constraints: "item.attribute = related.attribute x multiplier + constant",
// owned by a container view (usually the items' common superview) and applied, in the order added, each
// time the container lays itself out (after its layoutSubviews). Values are in the container's bounds
// coordinates; with no related item the right side is just the constant. Setting the constant or the
// priority asks the container for a new layout, so that a layoutIfNeeded inside an animation block moves
// the item with the animation. Where several active constraints set the same attribute of the same item,
// the one with the highest priority wins (the first of equals). Position attributes move the item and keep
// its size; width and height resize it about its left or top edge.
#pragma once

#include <memory>

namespace views {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };

class LayoutConstraint {
public:
    static constexpr double required = 1000;

    LayoutConstraint(std::shared_ptr<View> item, LayoutAttribute attribute, std::shared_ptr<View> related,
                     LayoutAttribute relatedAttribute, double multiplier, double constant);
    static std::shared_ptr<LayoutConstraint> create(std::shared_ptr<View> item, LayoutAttribute attribute,
                                                    std::shared_ptr<View> related,
                                                    LayoutAttribute relatedAttribute, double multiplier = 1,
                                                    double constant = 0) {
        return std::make_shared<LayoutConstraint>(std::move(item), attribute, std::move(related),
                                                  relatedAttribute, multiplier, constant);
    }

    // "item.attribute = container.attribute + constant", added to `container` (by default the item's
    // superview at the time of the call).
    static std::shared_ptr<LayoutConstraint> install(const std::shared_ptr<View>& item,
                                                     LayoutAttribute attribute, double constant = 0,
                                                     std::shared_ptr<View> container = nullptr);

    double constant() const { return constant_; }
    void setConstant(double constant);
    double priority() const { return priority_; }
    void setPriority(double priority);
    bool isActive() const { return active_; }
    void setActive(bool active);

    std::shared_ptr<View> item() const { return item_.lock(); }
    LayoutAttribute attribute() const { return attribute_; }

    // Called by the container during layout.
    void apply(View& container, bool winning) const;
    void setContainer(View* container) { container_ = container; }

    // The value of `attribute` of `view`'s frame expressed in `container`'s bounds coordinates.
    static double valueOf(const View& view, LayoutAttribute attribute, const View& container);

private:
    void changed();
    std::weak_ptr<View> item_;
    LayoutAttribute attribute_;
    std::weak_ptr<View> related_;
    LayoutAttribute relatedAttribute_;
    double multiplier_;
    double constant_;
    double priority_ = required;
    bool active_ = true;
    View* container_ = nullptr;
};

}  // namespace views
