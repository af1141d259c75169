/*
 * Turns badge notifications into one number and shows it. A notification is passed to the main
 * queue, stored under its sender's name in activeItems, and the sum of that map then decides what
 * is visible. The label and the icon lie on top of each other in one container, and their alpha
 * values choose between them. awakeFromNib has to run before the views are used.
 */
#include "shell/MasterBurgerBadge.h"

#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "ui/Theme.h"

namespace murvel {

std::shared_ptr<MasterBurgerBadge> MasterBurgerBadge::create(const gfx::Rect& frame) {
    // awakeFromNib takes a weak pointer to the badge, so it runs once make_shared owns the object
    // and not from the constructor.
    auto badge = std::make_shared<MasterBurgerBadge>(frame);
    badge->awakeFromNib();
    return badge;
}

MasterBurgerBadge::MasterBurgerBadge(const gfx::Rect& frame) : views::View(frame) {}

void MasterBurgerBadge::awakeFromNib() {
    auto weak = base::weakSelf(this);
    observer_ = base::NotificationCenter::defaultCenter().addObserver(
        UpdateBurgerBadgeNotification, nullptr, [weak](const base::Notification& notification) {
            // Views and activeItems are touched on the main queue, whichever thread posts. The
            // weak pointer lets a badge that has gone by then be skipped.
            base::DispatchQueue::main()->async([weak, notification] {
                if (auto self = weak.lock()) self->notificationReceived(notification);
            });
        });
    setUserInteractionEnabled(false);

    containerView = views::View::create(bounds());
    addSubview(containerView);

    double side = bounds().height();
    countLabel = std::make_shared<views::Label>();
    countLabel->setFrame(bounds());
    countLabel->setAlpha(0);
    countLabel->setTextColor(gfx::Color::white());
    countLabel->setBackgroundColor(Theme::color(ColorRole::menuBadge));
    countLabel->setFont(Theme::caption());
    countLabel->setLineBreakMode(gfx::LineBreakMode::clip);
    countLabel->setTextAlignment(gfx::TextAlignment::center);
    containerView->addSubview(countLabel);

    exclamationImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_note_small"));
    exclamationImageView->setFrame({(bounds().width() - side) / 2, 0, side, side});
    exclamationImageView->setAlpha(0);
    containerView->addSubview(exclamationImageView);

    activeItems.clear();
    updateViewVisibility();
}

void MasterBurgerBadge::layoutSubviews() {
    views::View::layoutSubviews();
    // A layout pass may come before awakeFromNib has made the subviews.
    if (!containerView) return;
    containerView->setFrame(bounds());
    countLabel->setFrame(bounds());
    double side = bounds().height();
    // The icon is a centred square as high as the badge: in 40 by 20 it sits at x = 10, 20 points
    // wide.
    exclamationImageView->setFrame({(bounds().width() - side) / 2, 0, side, side});
    countLabel->layer()->setCornerRadius(side / 2);
    countLabel->setClipsToBounds(true);
}

void MasterBurgerBadge::notificationReceived(const base::Notification& notification) {
    const auto* name = notification.userInfo.getString("badgeName");
    auto count = notification.userInfo.get("badgeCount");
    // A bad message leaves the stored counts and the display as they were.
    if (!name || !count.isNumber()) {
        base::Log::error("INTERNAL ERROR: Bad badge value received.");
        return;
    }
    // Replaces the sender's earlier count and does not add to it; reporting 0 takes the sender out
    // of the sum.
    activeItems[*name] = count.intValue();
    updateViewVisibility();
}

void MasterBurgerBadge::updateViewVisibility() {
    long long sum = 0;
    for (const auto& [name, count] : activeItems) sum += count;
    // The block refers to the local sum, so it must run before this method returns. Counts of 2
    // and 1 from two senders show "3".
    views::View::animate(0.5, [&] {
        if (sum <= 0) {
            // Label and icon keep their state, so whatever was showing fades out with the
            // container.
            containerView->setAlpha(0);
        } else if (sum == 1) {
            containerView->setAlpha(1);
            countLabel->setAlpha(0);
            exclamationImageView->setAlpha(1);
        } else {
            containerView->setAlpha(1);
            countLabel->setAlpha(1);
            exclamationImageView->setAlpha(0);
            countLabel->setText("  " + std::to_string(sum) + "  ");
        }
    });
}

}  // namespace murvel
