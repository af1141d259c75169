// The people list's pull indicator: fills the gap pulled open above the list, with the logo image growing and
// fading in with the pull, and popping once when reloading starts.
#pragma once

#include <memory>

#include "views/ImageView.h"
#include "views/ScrollView.h"

namespace murvel {

class MurvelReloadView : public views::View {
public:
    // Use create(): the set-up needs the view owned.
    explicit MurvelReloadView(const gfx::Rect& frame = {});
    static std::shared_ptr<MurvelReloadView> create(const gfx::Rect& frame = {});

    const std::shared_ptr<views::ImageView>& superEllipseImageView() const { return superEllipseImageView_; }

    // Follows the scroll view's pull (its content offset above the top).
    void controlDidScroll(const views::ScrollView& scrollView);
    // Reloading starts: the image becomes the full logo and pops (to 70 points high and back to 50).
    void startAnimation();

private:
    std::shared_ptr<views::ImageView> superEllipseImageView_;
};

}  // namespace murvel
