// The badge on the burger button: components report a count under their own name with
// "UpdateBurgerBadgeNotification" ({"badgeName", "badgeCount"}); the badge keeps the latest count per name
// and shows the sum: an exclamation icon for one item, a red count for several, nothing for none.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "base/NotificationCenter.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/View.h"

namespace murvel {

class MasterBurgerBadge : public views::View {
public:
    static constexpr const char* UpdateBurgerBadgeNotification = "UpdateBurgerBadgeNotification";

    static std::shared_ptr<MasterBurgerBadge> create(const gfx::Rect& frame);
    explicit MasterBurgerBadge(const gfx::Rect& frame);

    void awakeFromNib();
    void layoutSubviews() override;
    void notificationReceived(const base::Notification& notification);
    void updateViewVisibility();

    std::shared_ptr<views::View> containerView;
    std::shared_ptr<views::Label> countLabel;
    std::shared_ptr<views::ImageView> exclamationImageView;
    std::map<std::string, long long> activeItems;

private:
    base::ObserverToken observer_;
};

}  // namespace murvel
