// The discs of the action wheel. BaseWheelActionButton draws the disc pictures and runs the busy dot;
// CategoryWheelButton counts the records of one category in its filter ("querycount") and shows the number,
// lighting up when there is at least one; ActionWheelButton is an action that is enabled or disabled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "model/DentFilter.h"
#include "views/Control.h"

namespace gfx {
class Image;
}
namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class StringVelloRetriever;

class BaseWheelActionButton : public views::Control {
public:
    static constexpr int OverlayTag = 1001;
    static constexpr int BusyDotTag = 1002;

    using views::Control::Control;

    // A busy dot turning once a second around the disc (repeated calls with the same value do nothing).
    void animate(bool on);
    bool isAnimating() const { return isAnimating_; }
    void setIsAnimating(bool animating) { isAnimating_ = animating; }
    void setLargeAnimationDot(bool large) { largeAnimationDot_ = large; }
    bool largeAnimationDot() const { return largeAnimationDot_; }

    // An image `dotDiameter` points larger than `size` each way, clear but for one white dot that the busy
    // animation turns around the image's centre.
    static std::shared_ptr<gfx::Image> createAnimationDotWithSize(gfx::Size size, double dotDiameter);
    // A white ring 4 points wide with a clear centre.
    static std::shared_ptr<gfx::Image> createOverlayDisc(gfx::Size size);
    // A ring of the colour 4 points wide with a dark translucent centre, the icon 27 x 27 centred across, its
    // centre 0.3 of the height from the top. Every disc image is cut to whole points.
    static std::shared_ptr<gfx::Image> createDisabledDiscWithColor(const gfx::Color& color,
                                                                   const std::string& icon, gfx::Size size);
    // The lit disc: a disc of the colour with the icon (a glyph) in the middle; with a photo,
    // the photo fills the disc inside a 4-point ring of the colour, under the icon.
    static std::shared_ptr<gfx::Image> createPhotoDiscWithColor(const gfx::Color& color,
                                                                const std::string& icon,
                                                                const std::shared_ptr<gfx::Image>& photo,
                                                                gfx::Size size);

protected:
    // Touch down and drag enter run `press`; touch up, drag exit and cancel run `release`.
    void attachPressActions(std::function<void(BaseWheelActionButton&)> press,
                            std::function<void(BaseWheelActionButton&)> release);

private:
    bool isAnimating_ = false;
    bool largeAnimationDot_ = false;
};

class CategoryWheelButton : public BaseWheelActionButton {
public:
    using CountBlock = std::function<void(std::int64_t count)>;

    CategoryWheelButton(const gfx::Rect& frame, std::string filterId, const DentFilterPtr& filter,
                        std::string color, std::string icon);
    // Made, laid out, and counting 0.5 s later.
    static std::shared_ptr<CategoryWheelButton> create(const gfx::Rect& frame, std::string filterId,
                                                       const DentFilterPtr& filter, std::string color,
                                                       std::string icon);
    ~CategoryWheelButton() override;

    const std::string& filterId() const { return filterId_; }
    const DentFilterPtr& dentFilter() const { return dentFilter_; }
    std::int64_t countResult() const { return countResult_; }
    bool countSet() const { return countSet_; }
    bool shouldTakeAction() const { return countResult_ > 0; }
    // The count at once when known; else the block waits for it (a later block replaces a waiting one).
    void dentsInFilter(CountBlock block);
    void queryDentCount();

    std::shared_ptr<views::ImageView> discView;
    std::shared_ptr<views::Label> countLabel;

private:
    void build();
    void applyAnswer(std::optional<std::string> answer);
    void press();
    void release();
    gfx::Size discSize() const;

    std::string filterId_;
    DentFilterPtr dentFilter_;
    std::string color_;
    std::string icon_;
    RequestSlot<StringVelloRetriever> countRequest_;
    std::int64_t countResult_ = -1;
    bool countSet_ = false;
    CountBlock completionBlock_;
};

class ActionWheelButton : public BaseWheelActionButton {
public:
    ActionWheelButton(const gfx::Rect& frame, std::shared_ptr<gfx::Image> image, bool enabled);
    static std::shared_ptr<ActionWheelButton> create(const gfx::Rect& frame,
                                                     std::shared_ptr<gfx::Image> image, bool enabled);
    void awakeFromNib();
    void enableButton(bool enabled);
    bool enabledButton() const { return enabledButton_; }

    std::shared_ptr<views::ImageView> discView;

private:
    void attachActions();
    void press();
    void release();
    bool enabledButton_ = true;
};

}  // namespace murvel
