// The in-app banner for a backend message or a notification that arrives while the application is in front:
// a title, a body and an optional icon on a shadowed card 8 points narrower than the screen on each side. A
// tap runs `onTap`.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/View.h"

namespace murvel {

class FloatingNotificationView : public views::View {
public:
    static constexpr double Height = 88;
    // The card's margin inside the banner, on every side.
    static constexpr double CardInset = 8;
    enum Icon : std::int32_t { NoIcon = 0, Party = 1, Smile = 2, Image = 3 };

    // The banner as its interface file "FloatingNotificationView" lays it out, `width` wide (the host's).
    static std::shared_ptr<FloatingNotificationView> loadFromNib(double width);
    explicit FloatingNotificationView(const gfx::Rect& frame);

    void awakeFromNib();
    std::int32_t notificationIcon() const { return notificationIcon_; }
    void setNotificationIcon(std::int32_t icon);
    void viewTapped(views::View* sender);
    void touchesEnded(const views::TouchSet& touches, const views::Event& event) override;

    std::shared_ptr<views::Label> titleLabel;
    std::shared_ptr<views::Label> bodyLabel;
    std::shared_ptr<views::Label> emojiLabel;
    std::shared_ptr<views::ImageView> iconImageView;
    std::shared_ptr<views::View> shadowView;
    std::shared_ptr<views::LayoutConstraint> noIconConstraint;
    std::shared_ptr<views::LayoutConstraint> widthConstraint;
    std::function<void(FloatingNotificationView&)> onTap;

private:
    void build();
    std::int32_t notificationIcon_ = NoIcon;
};

}  // namespace murvel
