// What the message-box pop animator animates in a presented controller: the box that pops and the view
// behind it that fades in (or a visual-effect view whose blur comes in). Either may be nil.
#pragma once

#include <memory>

namespace views {
class View;
}

namespace murvel {

class PopupMessageBoxAnimatorProtocol {
public:
    virtual ~PopupMessageBoxAnimatorProtocol() = default;
    virtual std::shared_ptr<views::View> messageBoxView() = 0;
    virtual std::shared_ptr<views::View> messageBoxFadeView() = 0;
};

}  // namespace murvel
