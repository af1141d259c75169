// A view with corners rounded by 8 points that clips its content.
#pragma once

#include "views/View.h"

namespace murvel {

class RoundRectView : public views::View {
public:
    using View::View;

    void awakeFromNib();
};

}  // namespace murvel
