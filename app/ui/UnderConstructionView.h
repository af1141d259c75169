// The "UnderConstruction" picture at (10, 10) in its own size, laid over screens that are not finished.
// It takes no touches.
#pragma once

#include <memory>

#include "views/ImageView.h"

namespace murvel {

class UnderConstructionView : public views::ImageView {
public:
    UnderConstructionView();
    static std::shared_ptr<UnderConstructionView> create() {
        return std::make_shared<UnderConstructionView>();
    }
};

}  // namespace murvel
