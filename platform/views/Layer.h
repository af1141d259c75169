// A node of the layer tree: geometry, look and animations, with Core-Animation semantics.
//
// Setting a property changes the model value at once. Inside a view animation block (on a view's own layer),
// or for a stand-alone layer that is part of a tree (an implicit animation of the transaction's duration,
// unless the transaction disables actions), the change also adds an animation from the value on screen to
// the new one under the property's key path. `presentation()` gives the values with the running animations
// applied at the clock's current time; the renderer draws those.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/Animation.h"
#include "views/FrameClient.h"
#include "views/LayerState.h"

namespace gfx {
class Context;
class Image;
}  // namespace gfx

namespace views {

class View;

class Layer : public FrameClient, public std::enable_shared_from_this<Layer> {
public:
    Layer();
    ~Layer() override;
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }

    // Model values.
    const LayerState& model() const { return model_; }
    // Values on screen now.
    LayerState presentation() const;

    gfx::Rect bounds() const { return model_.bounds; }
    void setBounds(const gfx::Rect& r) { setValue("bounds", r); }
    gfx::Point position() const { return model_.position; }
    void setPosition(gfx::Point p) { setValue("position", p); }
    gfx::Point anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(gfx::Point p) { setValue("anchorPoint", p); }
    // The bounds placed in the superlayer (bounding box through the transform). Setting it sets the bounds'
    // size and the position, not the transform.
    gfx::Rect frame() const { return model_.frame(); }
    void setFrame(const gfx::Rect& frame);
    double zPosition() const { return model_.zPosition; }
    void setZPosition(double z) { setValue("zPosition", z); }
    const gfx::Transform3D& transform() const { return model_.transform; }
    void setTransform(const gfx::Transform3D& t) { setValue("transform", t); }
    gfx::AffineTransform affineTransform() const { return model_.transform.toAffine(); }
    void setAffineTransform(const gfx::AffineTransform& t) { setTransform(gfx::Transform3D::makeAffine(t)); }
    const gfx::Transform3D& sublayerTransform() const { return model_.sublayerTransform; }
    void setSublayerTransform(const gfx::Transform3D& t) { setValue("sublayerTransform", t); }
    double opacity() const { return model_.opacity; }
    void setOpacity(double o) { setValue("opacity", o); }
    gfx::Color backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(const gfx::Color& c) { setValue("backgroundColor", c); }
    double cornerRadius() const { return model_.cornerRadius; }
    void setCornerRadius(double r) { setValue("cornerRadius", r); }
    double borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(double w) { setValue("borderWidth", w); }
    gfx::Color borderColor() const { return model_.borderColor; }
    void setBorderColor(const gfx::Color& c) { setValue("borderColor", c); }
    gfx::Color shadowColor() const { return model_.shadowColor; }
    void setShadowColor(const gfx::Color& c) { setValue("shadowColor", c); }
    double shadowOpacity() const { return model_.shadowOpacity; }
    void setShadowOpacity(double o) { setValue("shadowOpacity", o); }
    gfx::Size shadowOffset() const { return model_.shadowOffset; }
    void setShadowOffset(gfx::Size s) { setValue("shadowOffset", s); }
    double shadowRadius() const { return model_.shadowRadius; }
    void setShadowRadius(double r) { setValue("shadowRadius", r); }
    gfx::Rect contentsRect() const { return model_.contentsRect; }
    void setContentsRect(const gfx::Rect& r) { setValue("contentsRect", r); }

    // Not animatable.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) {
        hidden_ = hidden;
        setNeedsRedraw();
    }
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m) {
        masksToBounds_ = m;
        contentChanged();
    }
    // Moved or scaled by its owner frame by frame rather than by animations (a disc growing in): while set,
    // the layer is shown from the bitmap it has, transformed, as an animated layer is, and gets an exact one
    // once it rests.
    bool isDrivenFrameByFrame() const { return drivenFrameByFrame_; }
    void setDrivenFrameByFrame(bool driven) {
        if (driven == drivenFrameByFrame_) return;
        drivenFrameByFrame_ = driven;
        setNeedsRedraw();
    }
    // Drawn as one bitmap with its sublayers, kept until something in it changes.
    bool shouldRasterize() const { return shouldRasterize_; }
    void setShouldRasterize(bool r) {
        shouldRasterize_ = r;
        setNeedsRedraw();
    }
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> mask);
    const std::shared_ptr<gfx::Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<gfx::Image> image) {
        contents_ = std::move(image);
        contentChanged();
    }
    // "resize" (default), "resizeAspect", "resizeAspectFill", "center", "top", "bottom", "left", "right", ...
    const std::string& contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(std::string g) {
        contentsGravity_ = std::move(g);
        contentChanged();
    }
    double contentsScale() const { return contentsScale_; }
    void setContentsScale(double s) { contentsScale_ = s; }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Timing: the layer's local time, which its animations run on, is (parent time - beginTime) x speed +
    // timeOffset, where the parent time is the superlayer's local time (media time at the root). Speed 0
    // holds the layer's animations still.
    double speed() const { return speed_; }
    void setSpeed(double speed) {
        speed_ = speed;
        timingChanged();
    }
    double timeOffset() const { return timeOffset_; }
    void setTimeOffset(double offset) {
        timeOffset_ = offset;
        timingChanged();
    }
    double beginTime() const { return beginTime_; }
    void setBeginTime(double time) {
        beginTime_ = time;
        timingChanged();
    }
    // Time `t` of `from`'s local time line (media time for null) on this layer's time line.
    double convertTime(double t, const Layer* from) const;
    double localTime(double mediaTime) const;
    // The media time at which this layer's local time reaches `t` (infinity when it never does).
    double mediaTimeAtLocal(double t) const;

    // Any animatable key path (see LayerState); may start an animation as described above.
    AnimatableValue value(std::string_view keyPath) const { return model_.value(keyPath); }
    void setValue(std::string_view keyPath, const AnimatableValue& value);

    // Tree.
    std::shared_ptr<Layer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<Layer>& layer);
    void insertSublayer(const std::shared_ptr<Layer>& layer, size_t index);
    void insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling);
    void replaceSublayer(const Layer* old, const std::shared_ptr<Layer>& replacement);
    void removeFromSuperlayer();
    // Sublayers in drawing order: by zPosition, then by position in the list.
    std::vector<std::shared_ptr<Layer>> sublayersInDrawingOrder() const;
    bool isDescendantOf(const Layer* ancestor) const;

    // Conversions through positions, anchor points and transforms (model values). A null layer stands for
    // the root of this layer's tree; layers of different trees share their roots' coordinates.
    gfx::Point convertPointTo(gfx::Point p, const Layer* to) const;
    gfx::Point convertPointFrom(gfx::Point p, const Layer* from) const;
    gfx::Rect convertRectTo(const gfx::Rect& r, const Layer* to) const;
    gfx::Rect convertRectFrom(const gfx::Rect& r, const Layer* from) const;
    // One step: from this layer's bounds to its superlayer and back.
    gfx::Point pointToSuperlayer(gfx::Point p) const;
    gfx::Point pointFromSuperlayer(gfx::Point p) const;
    bool containsPoint(gfx::Point p) const { return model_.bounds.contains(p); }

    // Animations.
    void addAnimation(const std::shared_ptr<Animation>& animation, const std::string& key);
    std::shared_ptr<Animation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // True while an added animation has not yet ended (repeating ones for ever).
    bool hasRunningAnimations(double now) const;
    // The same, leaving out those that do not begin by `until` (what they show holds until they begin).
    bool hasAnimationsInProgress(double now, double until) const;
    // True when a running animation asks that touches wait for its end.
    bool blocksInteraction(double now) const;

    // Drawing.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    // Draws the layer's own content (not the background, border or sublayers) in bounds coordinates. The
    // base asks the owning view; subclasses draw shapes, gradients and text.
    virtual void drawInContext(gfx::Context& context);
    // True when drawInContext draws something (a view with its own drawing, a shape, gradient or text layer).
    virtual bool drawsContent() const;
    // False for layers whose drawing follows animated values (drawn anew each frame, not kept).
    virtual bool cachesContent() const { return true; }
    // True when the layer's own look may be drawn on another thread while the main thread waits (it reads
    // nothing but the layer and its view): contents images, text, and views that say so.
    virtual bool drawsConcurrently() const;
    // True for a layer that shows nothing but its contents image stretched over its bounds and wants it drawn
    // from the image itself on every frame, with no bitmap of its own (one made anew with every new image
    // would cost more than the frames that show it).
    virtual bool showsContentsUnstored() const { return false; }
    // What lies behind the layer, blurred, shows through its bounds (frosted glass) with `amount` of the
    // blur on screen (0..1, the rest is the unblurred backdrop). None for ordinary layers.
    struct Backdrop {
        double radius = 0;  // points
        std::optional<gfx::Color> tint;
        double saturation = 1;
        double amount = 1;
    };
    virtual std::optional<Backdrop> backdrop() const { return std::nullopt; }
    // Content drawn by the renderer, kept until setNeedsDisplay (the renderer's own object).
    std::shared_ptr<void> contentCache;
    // The compositor's backing store of the layer's own look, and of its subtree when drawn as one bitmap.
    std::shared_ptr<void> backingStore;
    std::shared_ptr<void> groupStore;
    // Grows whenever the layer's own drawing must be made again (setNeedsDisplay, contents, gravity,
    // clipping).
    uint64_t contentVersion() const { return contentVersion_; }
    // Counts changes that need a new frame on screen (renderers compare it).
    static uint64_t redrawCounter();

    // The view whose backing layer this is (null for stand-alone layers).
    View* view() const { return view_; }

    // FrameClient.
    double nextEventTime() const override;
    void processFrame(double now, std::vector<std::function<void()>>& events) override;

protected:
    static void setNeedsRedraw();
    void contentChanged() {
        ++contentVersion_;
        setNeedsRedraw();
    }

private:
    friend class View;
    struct Entry {
        std::string key;
        std::shared_ptr<Animation> animation;
        bool started = false;
        bool stopped = false;
    };
    std::shared_ptr<Animation> actionFor(std::string_view keyPath, const AnimatableValue& from,
                                         const AnimatableValue& to);
    void detachEntry(Entry& entry, bool finished, std::vector<std::function<void()>>* events);
    void adopt(const std::shared_ptr<Layer>& layer);
    void timingChanged();
    // The time an animation of this layer measures its begin time on, at media time `now`.
    double animationTime(const Animation& animation, double now) const;

    LayerState model_;
    bool hidden_ = false;
    bool masksToBounds_ = false;
    bool needsDisplay_ = true;
    bool shouldRasterize_ = false;
    bool drivenFrameByFrame_ = false;
    uint64_t contentVersion_ = 0;
    std::shared_ptr<Layer> mask_;
    std::shared_ptr<gfx::Image> contents_;
    std::string contentsGravity_ = "resize";
    double contentsScale_ = 1;
    double speed_ = 1;
    double timeOffset_ = 0;
    double beginTime_ = 0;
    std::string name_;
    std::weak_ptr<Layer> superlayer_;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    std::vector<Entry> animations_;
    View* view_ = nullptr;
};

}  // namespace views
