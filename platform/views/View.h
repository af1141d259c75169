// A rectangle on screen with its own layer: geometry, look, subviews in order, layout, hit testing,
// conversions, drawing and gestures. Views are held by shared_ptr (create them with std::make_shared or
// View::create); a view holds its subviews, and knows its superview by a plain back-pointer that the
// superview clears when it lets the view go or ends. The back-pointer holds from the moment of addSubview,
// also when the superview adds subviews in its own constructor, before anything owns it: touches, the
// responder chain and the window are found through it.
//
// Geometry and look are the layer's model values (frame, bounds, center = position, transform, alpha =
// opacity, ...). Changes made inside View::animate become animations of the layer's presentation values; the
// model changes at once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/AnimationOptions.h"
#include "views/Layer.h"
#include "views/Responder.h"

namespace views {

class GestureRecognizer;
class ViewController;
class Window;
class LayoutConstraint;
class MotionEffect;

enum class ContentMode {
    ScaleToFill = 0,
    ScaleAspectFit = 1,
    ScaleAspectFill = 2,
    Redraw = 3,
    Center = 4,
    Top = 5,
    Bottom = 6,
    Left = 7,
    Right = 8,
    TopLeft = 9,
    TopRight = 10,
    BottomLeft = 11,
    BottomRight = 12,
};

namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
}  // namespace Autoresizing

class View : public Responder, public std::enable_shared_from_this<View> {
public:
    // `layer` lets subclasses bring a layer of their own kind (shape, gradient, text...).
    explicit View(std::shared_ptr<Layer> layer = nullptr);
    explicit View(const gfx::Rect& frame, std::shared_ptr<Layer> layer = nullptr);
    ~View() override;
    static std::shared_ptr<View> create(const gfx::Rect& frame = {}) { return std::make_shared<View>(frame); }

    const std::shared_ptr<Layer>& layer() const { return layer_; }

    // Geometry.
    gfx::Rect frame() const { return layer_->frame(); }
    // The frame without the transform: what constraints place and setFrame sets.
    gfx::Rect layoutFrame() const { return layer_->model().layoutFrame(); }
    void setFrame(const gfx::Rect& frame);
    gfx::Rect bounds() const { return layer_->bounds(); }
    void setBounds(const gfx::Rect& bounds);
    gfx::Point center() const { return layer_->position(); }
    void setCenter(gfx::Point center) { layer_->setPosition(center); }
    gfx::AffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const gfx::AffineTransform& t) { layer_->setAffineTransform(t); }

    // Look.
    double alpha() const { return layer_->opacity(); }
    void setAlpha(double alpha) { layer_->setOpacity(alpha); }
    bool isHidden() const { return layer_->isHidden(); }
    void setHidden(bool hidden) { layer_->setHidden(hidden); }
    std::optional<gfx::Color> backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<gfx::Color> color);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque) { opaque_ = opaque; }
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode);
    // The tint colour: the view's own, else the superview's, else the system blue.
    gfx::Color tintColor() const;
    void setTintColor(std::optional<gfx::Color> color);
    virtual void tintColorDidChange() {}
    // A view's own mask view (its layer becomes the layer's mask).
    const std::shared_ptr<View>& maskView() const { return maskView_; }
    void setMaskView(std::shared_ptr<View> mask);

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    std::shared_ptr<View> viewWithTag(int tag);
    const std::string& accessibilityIdentifier() const { return identifier_; }
    void setAccessibilityIdentifier(std::string id) { identifier_ = std::move(id); }

    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }

    // Hierarchy.
    // Null also while the superview is still being constructed (nothing owns it yet).
    std::shared_ptr<View> superview() const {
        return superview_ ? superview_->weak_from_this().lock() : nullptr;
    }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviews(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOf(const View* view) const;
    // The window the view is in (null when not in one).
    virtual Window* window() const;

    virtual void willMoveToSuperview(View* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* /*subview*/) {}
    virtual void willRemoveSubview(View* /*subview*/) {}

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view now if it needs it, then its subviews, top down.
    void layoutIfNeeded();
    virtual void layoutSubviews();
    virtual gfx::Size sizeThatFits(gfx::Size size) const;
    void sizeToFit();
    // The natural size, or -1 in a dimension without one.
    virtual gfx::Size intrinsicContentSize() const { return {-1, -1}; }
    // Constraints this view applies to its subviews after layoutSubviews (see LayoutConstraint).
    void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
    void removeConstraint(const LayoutConstraint* constraint);
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }

    // Safe area: the part of the bounds that reaches into the window's unsafe edges (the screen's status bar
    // and home indicator), plus a view controller's additionalSafeAreaInsets on its root view. Zero outside a
    // window and for a view wholly inside the safe area; an edge where the superview has no inset has none.
    // Recomputed on layout and when the frame or the hierarchy changes; safeAreaInsetsDidChange follows a
    // change.
    gfx::EdgeInsets safeAreaInsets() const { return safeAreaInsets_; }
    virtual void safeAreaInsetsDidChange() {}

    // Hit testing (model geometry). A hidden view, one with interaction disabled or alpha below 0.01 is
    // never hit, nor are its subviews; neither is a view whose non-interactive animation still runs.
    virtual std::shared_ptr<View> hitTest(gfx::Point point, const Event* event);
    virtual bool pointInside(gfx::Point point, const Event* event) const;

    // Conversions between views through their transforms; null stands for the window.
    gfx::Point convertPointTo(gfx::Point p, const View* to) const;
    gfx::Point convertPointFrom(gfx::Point p, const View* from) const;
    gfx::Rect convertRectTo(const gfx::Rect& r, const View* to) const;
    gfx::Rect convertRectFrom(const gfx::Rect& r, const View* from) const;

    // Drawing: override drawRect to draw the view's content (in bounds coordinates). The drawing is kept
    // until setNeedsDisplay.
    virtual void drawRect(gfx::Context& context, const gfx::Rect& rect);
    void setNeedsDisplay() { layer_->setNeedsDisplay(); }
    // Called by the layer: draws through drawRect and notes whether the view draws anything at all.
    void drawLayerContent(gfx::Context& context);
    bool drawsContent() const { return drawsContent_; }
    // True when drawRect reads nothing but this view, so that it may run on another thread while the main
    // thread waits.
    virtual bool drawsConcurrently() const { return false; }
    // False until drawRect has been tried once (the renderer tries it on a tiny context first).
    bool drawsContentKnown() const { return drawsContentKnown_; }

    // Gestures.
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

    // Motion effects (tilt-driven; see MotionEffect).
    void addMotionEffect(std::shared_ptr<MotionEffect> effect);
    void removeMotionEffect(const MotionEffect* effect);
    const std::vector<std::shared_ptr<MotionEffect>>& motionEffects() const { return motionEffects_; }

    // The view controller whose view this is (it is the next responder).
    ViewController* viewController() const { return controller_; }
    Responder* nextResponder() const override;
    View* asView() override { return this; }

    // Animation blocks.
    static void animate(double duration, double delay, AnimationOptions options,
                        const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr);
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool finished)> completion = nullptr);
    // A damped spring (ratio 1 critical, less bounces) with the initial velocity in whole distances per
    // second.
    static void animateWithSpring(double duration, double delay, double dampingRatio, double initialVelocity,
                                  AnimationOptions options, const std::function<void()>& animations,
                                  std::function<void(bool finished)> completion = nullptr);
    // Keyframes: inside `animations`, addKeyframe(relativeStart, relativeDuration, changes) splits the run.
    static void animateKeyframes(double duration, double delay, AnimationOptions options,
                                 const std::function<void()>& animations,
                                 std::function<void(bool finished)> completion = nullptr);
    static void addKeyframe(double relativeStart, double relativeDuration,
                            const std::function<void()>& changes);
    static void performWithoutAnimation(const std::function<void()>& changes);
    // Runs `animations` (a cross-dissolve of `view` is not drawn; the changes animate as usual).
    static void transition(const std::shared_ptr<View>& view, double duration, AnimationOptions options,
                           const std::function<void()>& animations,
                           std::function<void(bool finished)> completion = nullptr);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);

protected:
    // The insets the subviews' safe areas are measured against (a scroll view keeps those it adds to its
    // content inset to itself).
    virtual gfx::EdgeInsets safeAreaInsetsForSubviews() const { return safeAreaInsets_; }
    // Lays out the subviews after the bounds' size changed (autoresizing).
    void resizeSubviews(gfx::Size oldSize);

private:
    friend class ViewController;
    friend class Window;
    void attach(const std::shared_ptr<View>& view, size_t index);
    void propagateTintChange();
    void notifyWindowChange(Window* oldWindow, Window* newWindow, bool after);
    void applyConstraints();
    // Recomputes this view's safe-area insets (true when they changed).
    bool refreshSafeAreaInsets();
    // The same, then the subviews' where this view's insets or `geometryChanged` say theirs may have moved.
    void updateSafeAreaInsets(bool geometryChanged);

    std::shared_ptr<Layer> layer_;
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<MotionEffect>> motionEffects_;
    std::optional<gfx::Color> backgroundColor_;
    gfx::EdgeInsets safeAreaInsets_;
    std::optional<gfx::Color> tintColor_;
    std::shared_ptr<View> maskView_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    std::string identifier_;
    int tag_ = 0;
    unsigned autoresizingMask_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool opaque_ = true;
    bool needsLayout_ = true;
    bool drawsContent_ = true;
    bool drawsContentKnown_ = false;
    bool drawing_ = false;
    ViewController* controller_ = nullptr;
};

}  // namespace views
