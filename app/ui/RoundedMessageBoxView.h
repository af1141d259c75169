// The box of a message box, its corners rounded by 10 points.
#pragma once

#include "views/View.h"

namespace murvel {

class RoundedMessageBoxView : public views::View {
public:
    using View::View;

    void awakeFromNib();
};

}  // namespace murvel
