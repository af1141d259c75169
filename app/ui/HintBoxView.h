// The application's tooltip and small message box. It covers a host view completely (catching every
// touch), optionally shows a blurred or tinted picture of the host, and puts in front a rounded box with a
// markdown message, an optional picture at the left, a row of buttons, an optional close button and an
// optional pointer towards a rectangle of the host. The box goes above or below that rectangle, or is
// centred at a given height.
//
//   auto hint = HintBoxView::hintBoxView("**Long press** any content and see what happens!", {"OK"});
//   hint->pointAtRect(cell->frame());
//   hint->showInView(screen->view(), [](int index) { ... });  // 0, 1, ... per button; -1 close or cancel
//
// A button, the close button or (when allowed) a touch anywhere removes the box and reports once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/AttributedString.h"
#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "views/ImageView.h"

namespace views {
class Control;
}

namespace murvel {

class HintBoxView : public views::ImageView {
public:
    using ButtonHandler = std::function<void(int index)>;

    static constexpr double NoFixedCenter = -1000000;
    static constexpr double NoPointer = -1;
    static constexpr int FirstButtonTag = 1000;
    static constexpr int CloseButtonTag = 2000;
    static constexpr int RevealPop = 0;
    static constexpr int RevealFade = 1;

    static std::shared_ptr<HintBoxView> hintBoxView(std::string message,
                                                    std::vector<std::string> buttonLabels);

    // Configuration, before showInView.
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    gfx::TextAlignment textAlignment() const { return textAlignment_; }
    void setTextAlignment(gfx::TextAlignment alignment) { textAlignment_ = alignment; }
    const std::vector<std::string>& buttonLabels() const { return buttonLabels_; }
    void setButtonLabels(std::vector<std::string> labels) { buttonLabels_ = std::move(labels); }
    const ButtonHandler& onButton() const { return onButton_; }
    // The box's colour; the pointers take it too.
    const gfx::Color& boxColor() const { return boxColor_; }
    void setBoxColor(const gfx::Color& color) { boxColor_ = color; }
    // The tint of the blurred background, or the plain background colour without blur.
    const std::optional<gfx::Color>& myTintColor() const { return myTintColor_; }
    const std::shared_ptr<views::ImageView>& leftImage() const { return leftImage_; }

    // Points at `rect` (host coordinates): the box goes above or below it with a pointer.
    void pointAtRect(const gfx::Rect& rect);
    const gfx::Rect& pointAtRect() const { return pointAtRect_; }
    // Explicit pointers on the top and bottom edges: a fraction 0...1 of the stretch that keeps 35 points
    // from either side of the box, or NoPointer. Turns the automatic pointer off.
    void topPointer(double top, double bottom);
    // The box's centre at `y` in the host, with explicit pointers; turns automatic placement off.
    void centerAt(double y, double top, double bottom);
    double centerAtY() const { return centerAtY_; }
    double topPointerPosition() const { return topPointerPosition_; }
    double bottomPointerPosition() const { return bottomPointerPosition_; }
    bool showAutoPointer() const { return showAutoPointer_; }
    void setShowAutoPointer(bool show) { showAutoPointer_ = show; }
    bool autoPosition() const { return autoPosition_; }
    void setAutoPosition(bool automatic) { autoPosition_ = automatic; }

    void allowTouchAnywhereToCancel(bool allow) { cancelAnywhereOk_ = allow; }
    bool cancelAnywhereOk() const { return cancelAnywhereOk_; }
    void setCloseButtonVisisble(bool visible) { closeButtonVisible_ = visible; }
    void setCloseButtonVisible(bool visible) { closeButtonVisible_ = visible; }
    bool closeButtonVisible() const { return closeButtonVisible_; }
    // A blurred picture of the host behind the box (radius 0: none), its saturation factor and tint.
    void backgroundBlurRadius(double radius, double saturationDelta, std::optional<gfx::Color> tintColor);
    double backgroundBlurRadius() const { return backgroundBlurRadius_; }
    double backgroundSaturationDelta() const { return backgroundSaturationDelta_; }
    void setFontScale(double scale) { fontScale_ = scale; }
    double fontScale() const { return fontScale_; }
    // 0 pop, 1 fade, anything else shows the box at once.
    void setRevealMethod(int method) { revealMethod_ = method; }
    int revealMethod() const { return revealMethod_; }
    // Margins of the box as fractions of the host's width.
    void setSpacingLeft(double left, double right);
    double spacingLeft() const { return spacingLeft_; }
    double spacingRight() const { return spacingRight_; }
    // A picture at the left of the message, `width` points wide with the image's proportions.
    void useImage(const std::shared_ptr<gfx::Image>& image, double width);
    void allowUserInteractionOnAnimation(bool allow);
    views::AnimationOptions animationOptions() const { return animationOptions_; }

    // Lays the box out over `view` and shows it on top.
    void showInView(const std::shared_ptr<views::View>& view, ButtonHandler onButton);
    // Fades out in 0.3 s (or at once), then leaves the host and calls `completion`.
    void removeFromViewAnimated(bool animated, std::function<void()> completion = nullptr);
    void buttonPressed(views::Control& sender);
    void closeButtonPressed();
    void touchesEnded(const views::TouchSet& touches, const views::Event& event) override;

    // The message as markdown in the regular face at 18 x fontScale.
    gfx::AttributedString formatText(const std::string& text) const;
    // A pointer of 39 x 14 points on the top (`bottom` false, pointing up) or bottom edge of a box of
    // `frameSize`, its centre at 35 + position x (width - 70).
    static std::shared_ptr<views::View> makePointerView(bool bottom, gfx::Size frameSize, double position,
                                                        const gfx::Color& color);

    // The box, once shown.
    const std::shared_ptr<views::View>& boxView() const { return box_; }

private:
    // Removes the box and reports `index` once.
    void finish(int index);
    static std::shared_ptr<views::View> pointerView(const gfx::Color& color);

    std::string message_;
    gfx::TextAlignment textAlignment_ = gfx::TextAlignment::left;
    std::vector<std::string> buttonLabels_;
    ButtonHandler onButton_;
    gfx::Color boxColor_;
    std::optional<gfx::Color> myTintColor_;
    std::shared_ptr<views::ImageView> leftImage_;
    gfx::Rect pointAtRect_;
    double centerAtY_ = NoFixedCenter;
    bool showAutoPointer_ = false;
    bool autoPosition_ = false;
    bool cancelAnywhereOk_ = true;
    bool closeButtonVisible_ = false;
    double backgroundBlurRadius_ = 0;
    double backgroundSaturationDelta_ = 0.5;
    double topPointerPosition_ = NoPointer;
    double bottomPointerPosition_ = NoPointer;
    double spacingLeft_ = 0.1;
    double spacingRight_ = 0.1;
    double fontScale_ = 1.0;
    int revealMethod_ = RevealPop;
    views::AnimationOptions animationOptions_ = views::AnimationOption::None;
    std::shared_ptr<views::View> box_;
    bool reported_ = false;
};

}  // namespace murvel
