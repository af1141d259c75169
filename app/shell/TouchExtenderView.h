// A larger touch area for a small control: a touch inside this view goes to `touchDestinationView`; a touch
// outside it reaches whatever lies beneath.
#pragma once

#include <memory>

#include "views/View.h"

namespace murvel {

class TouchExtenderView : public views::View {
public:
    using views::View::View;
    std::weak_ptr<views::View> touchDestinationView;

    std::shared_ptr<views::View> hitTest(gfx::Point point, const views::Event* event) override;
};

}  // namespace murvel
