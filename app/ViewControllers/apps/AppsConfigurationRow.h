// What the apps list asks of each stacked view: the height it wants now (the list stacks them top to bottom).
#pragma once

#include "views/View.h"

namespace murvel {

class AppsConfigurationRow : public views::View {
public:
    using views::View::View;
    virtual double preferredHeight() const { return frame().height(); }
};

}  // namespace murvel
