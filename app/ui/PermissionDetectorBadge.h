// The small warning icon beside one on-device app's row: it shows (alpha 1) while a problem of its watched
// set is present and hides (alpha 0) otherwise, and reports its count (1 or 0) to the burger badge with
// "UpdateBurgerBadgeNotification" under the name "PermissionDetectorBadge-<watched bits in hex>". The row
// sets the watched set from its "monitor" value. It follows the application's becoming active,
// "UpdatedCredentials" and "UpdatedProvidersNotification".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "base/NotificationCenter.h"
#include "views/ImageView.h"

namespace murvel {

class PermissionDetectorBadge : public views::ImageView {
public:
    static std::shared_ptr<PermissionDetectorBadge> create(const gfx::Rect& frame);
    explicit PermissionDetectorBadge(const gfx::Rect& frame);

    // Starts following the notifications and updates once.
    void awakeFromNib();

    unsigned watchProblems() const { return watchProblems_; }
    // Stores the set and updates at once (posts and shows or hides).
    void setWatchProblems(unsigned problems);
    void updateViewVisibility();
    void applicationDidBecomeActiveNotification();

    // Observers of the three notifications that may change a permission problem; each hands `update` to the
    // main queue. The warning strip follows the same ones.
    static std::vector<base::ObserverToken> followPermissionChanges(std::function<void()> update);

private:
    std::vector<base::ObserverToken> observers_;
    unsigned watchProblems_ = 0;
};

}  // namespace murvel
