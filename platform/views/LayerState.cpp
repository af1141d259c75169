/*
 * Maps animatable key paths such as "position.x" to reads and writes of a layer's state, and works
 * out the rectangles the layer takes up in its superlayer. LayerState::value and setValue look the
 * path up in one shared table of getter and setter pairs, and fall back to the state's `extra` map
 * for names the table lacks. Table setters check the type held by the value before they write, so
 * a mismatch leaves the state as it was and is reported as false. The frame functions share one
 * helper that places the bounds around the anchor point.
 */
#include "views/LayerState.h"

#include <functional>
#include <unordered_map>

namespace views {
namespace {

// One table entry. `set` returns false, with the state untouched, when the value holds another
// type than the property's.
struct Accessor {
    std::function<AnimatableValue(const LayerState&)> get;
    std::function<bool(LayerState&, const AnimatableValue&)> set;
};

// Builds the entry for a property stored whole in a member. T is deduced from the member, so the
// accepted type follows its declaration; nothing is converted.
template <class T>
Accessor field(T LayerState::*member) {
    return {[member](const LayerState& s) -> AnimatableValue { return s.*member; },
            [member](LayerState& s, const AnimatableValue& v) {
                if (auto p = std::get_if<T>(&v)) {
                    s.*member = *p;
                    return true;
                }
                return false;
            }};
}

// Entry for a number inside a larger value, such as one coordinate. The type check lives here, so
// the setters passed in receive a plain double.
Accessor number(std::function<double(const LayerState&)> get, std::function<void(LayerState&, double)> set) {
    return {[get](const LayerState& s) -> AnimatableValue { return get(s); },
            [set](LayerState& s, const AnimatableValue& v) {
                if (auto p = std::get_if<double>(&v)) {
                    set(s, *p);
                    return true;
                }
                return false;
            }};
}

// Components of the transform: reading decomposes the 2D part, writing replaces that component.
Accessor transformComponent(std::function<double(const TransformComponents&)> get,
                            std::function<void(TransformComponents&, double)> set) {
    return number([get](const LayerState& s) { return get(TransformComponents::of(s.transform.toAffine())); },
                  [set](LayerState& s, double v) {
                      // The components are taken from the current matrix at each write, so the
                      // others keep their values: with scale 2 and translation 10, writing 30 to
                      // "transform.translation.x" leaves the scale at 2.
                      TransformComponents parts = TransformComponents::of(s.transform.toAffine());
                      set(parts, v);
                      gfx::Transform3D t = gfx::Transform3D::makeAffine(parts.recompose());
                      // The matrix is rebuilt from its 2D part alone, so these two entries must be
                      // copied over from the old one before it is replaced.
                      t.m33 = s.transform.m33;
                      t.m43 = s.transform.m43;
                      s.transform = t;
                  });
}

// The table is built on the first call and shared by all layers. Its keys are views, which is
// sound because they point at string literals; a key made from a temporary string would dangle.
const std::unordered_map<std::string_view, Accessor>& accessors() {
    // "transform.scale" reads the mean of both axes but writes both: scales 1 and 3 read as 2, and
    // writing that 2 back makes both axes 2.
    static const std::unordered_map<std::string_view, Accessor> table = {
        {"bounds", field(&LayerState::bounds)},
        {"bounds.size",
         {[](const LayerState& s) -> AnimatableValue { return s.bounds.size; },
          [](LayerState& s, const AnimatableValue& v) {
              // Replaces the size only; the origin of the bounds stays.
              auto p = std::get_if<gfx::Size>(&v);
              if (p) s.bounds.size = *p;
              return p != nullptr;
          }}},
        {"bounds.origin",
         {[](const LayerState& s) -> AnimatableValue { return s.bounds.origin; },
          [](LayerState& s, const AnimatableValue& v) {
              auto p = std::get_if<gfx::Point>(&v);
              if (p) s.bounds.origin = *p;
              return p != nullptr;
          }}},
        {"bounds.size.width", number([](const LayerState& s) { return s.bounds.size.width; },
                                     [](LayerState& s, double v) { s.bounds.size.width = v; })},
        {"bounds.size.height", number([](const LayerState& s) { return s.bounds.size.height; },
                                      [](LayerState& s, double v) { s.bounds.size.height = v; })},
        {"position", field(&LayerState::position)},
        {"position.x", number([](const LayerState& s) { return s.position.x; },
                              [](LayerState& s, double v) { s.position.x = v; })},
        {"position.y", number([](const LayerState& s) { return s.position.y; },
                              [](LayerState& s, double v) { s.position.y = v; })},
        {"anchorPoint", field(&LayerState::anchorPoint)},
        {"zPosition", field(&LayerState::zPosition)},
        {"transform", field(&LayerState::transform)},
        {"sublayerTransform", field(&LayerState::sublayerTransform)},
        {"transform.scale", transformComponent([](const TransformComponents& p) { return (p.sx + p.sy) / 2; },
                                               [](TransformComponents& p, double v) { p.sx = p.sy = v; })},
        {"transform.scale.x", transformComponent([](const TransformComponents& p) { return p.sx; },
                                                 [](TransformComponents& p, double v) { p.sx = v; })},
        {"transform.scale.y", transformComponent([](const TransformComponents& p) { return p.sy; },
                                                 [](TransformComponents& p, double v) { p.sy = v; })},
        {"transform.rotation", transformComponent([](const TransformComponents& p) { return p.angle; },
                                                  [](TransformComponents& p, double v) { p.angle = v; })},
        {"transform.rotation.z", transformComponent([](const TransformComponents& p) { return p.angle; },
                                                    [](TransformComponents& p, double v) { p.angle = v; })},
        {"transform.translation.x", transformComponent([](const TransformComponents& p) { return p.tx; },
                                                       [](TransformComponents& p, double v) { p.tx = v; })},
        {"transform.translation.y", transformComponent([](const TransformComponents& p) { return p.ty; },
                                                       [](TransformComponents& p, double v) { p.ty = v; })},
        {"opacity", field(&LayerState::opacity)},
        {"backgroundColor", field(&LayerState::backgroundColor)},
        {"cornerRadius", field(&LayerState::cornerRadius)},
        {"borderWidth", field(&LayerState::borderWidth)},
        {"borderColor", field(&LayerState::borderColor)},
        {"shadowColor", field(&LayerState::shadowColor)},
        {"shadowOpacity", field(&LayerState::shadowOpacity)},
        {"shadowOffset", field(&LayerState::shadowOffset)},
        {"shadowRadius", field(&LayerState::shadowRadius)},
        {"contentsRect", field(&LayerState::contentsRect)},
        {"fillColor", field(&LayerState::fillColor)},
        {"strokeColor", field(&LayerState::strokeColor)},
        {"lineWidth", field(&LayerState::lineWidth)},
        {"strokeStart", field(&LayerState::strokeStart)},
        {"strokeEnd", field(&LayerState::strokeEnd)},
    };
    return table;
}

}  // namespace

namespace {
// The bounds' size placed so that the anchor point falls on (0, 0), the point transforms act
// around. Anchor (0.5, 0.5) with size 100 x 40 gives (-50, -20, 100, 40). The bounds' origin plays
// no part.
gfx::Rect localRect(const LayerState& s) {
    return {-s.anchorPoint.x * s.bounds.size.width, -s.anchorPoint.y * s.bounds.size.height,
            s.bounds.size.width, s.bounds.size.height};
}
}  // namespace

// The transform must come before the move to `position`, so that scaling and rotation happen
// around the anchor point. With the rectangle (-50, -20, 100, 40), scale 2 and position (200,
// 100), the frame is (100, 60, 200, 80).
gfx::Rect LayerState::frame() const {
    gfx::Rect local = localRect(*this);
    gfx::Rect placed = transform.isIdentity() ? local : transform.apply(local);
    return placed.offsetBy(position.x, position.y);
}

// The frame as it would be without the transform.
gfx::Rect LayerState::layoutFrame() const {
    return localRect(*this).offsetBy(position.x, position.y);
}

AnimatableValue LayerState::value(std::string_view keyPath) const {
    auto& table = accessors();
    // The table wins over `extra`, so a built-in property cannot be shadowed by an extra value of
    // the same name.
    if (auto it = table.find(keyPath); it != table.end()) return it->second.get(*this);
    if (auto it = extra.find(keyPath); it != extra.end()) return it->second;
    // An unknown path yields a default-constructed value, not an error.
    return {};
}

bool LayerState::setValue(std::string_view keyPath, const AnimatableValue& v) {
    auto& table = accessors();
    // A wrong type for a known path ends here with false and is not stored in `extra`.
    if (auto it = table.find(keyPath); it != table.end()) return it->second.set(*this, v);
    // An unknown path with a dot names a component that no entry can reach, so it is refused; a
    // plain unknown name is kept as a custom property of whatever type it comes with.
    if (keyPath.find('.') != std::string_view::npos) return false;
    extra.insert_or_assign(std::string(keyPath), v);
    return true;
}

}  // namespace views
