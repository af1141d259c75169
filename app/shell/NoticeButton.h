// The notice button that the notice controller puts into a screen's navigation item: it carries the notice
// that a tap opens.
#pragma once

#include "model/Notice.h"
#include "views/Button.h"

namespace murvel {

class NoticeButton : public views::Button {
public:
    NoticePtr notice;
};

}  // namespace murvel
