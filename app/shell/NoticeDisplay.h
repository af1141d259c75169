// What the notice strip and the notice controller share: they follow the notice queue's "notices", show its
// most important notice (the last by Notice::compare: highest priority, then newest) on a coloured plate with
// its text, icon and close button(s), and open and shut as notices come and go. Every change of the queue
// shuts the display and opens it again, even to show the same notice.
//
// The queue may announce changes on any thread; every refresh runs on the main queue.
#pragma once

#include <memory>
#include <vector>

#include "base/Subscription.h"
#include "model/Notice.h"
#include "views/Button.h"
#include "views/GestureRecognizer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

class NoticesManager;

class NoticeDisplay : public views::GestureRecognizerDelegate {
public:
    static constexpr double AnimationDuration = 0.3;

    std::shared_ptr<views::Label> noticeMessage;  // its superview is the plate
    std::shared_ptr<views::ImageView> noticeIconView;
    NoticePtr displayedNotice;
    std::shared_ptr<views::TapGestureRecognizer> tapGestureRecognizer;

    void setupForNotice(const NoticePtr& notice);
    // The close button's action: the queue drops the shown notice and runs its close block.
    void closeNotice();
    void handleTap(views::GestureRecognizer& recognizer);
    bool shouldReceiveTouch(views::GestureRecognizer& recognizer, const views::Touch& touch) override;
    void refresh();

    // Whether the display is open now (the model value, animations aside).
    virtual bool isOpen() const = 0;

protected:
    NoticeDisplay() = default;
    // Follows "notices" of `manager` (the shared queue when null); `self` receives the taps and refreshes.
    void observeNotices(std::shared_ptr<NoticesManager> manager, const std::shared_ptr<NoticeDisplay>& self);
    NoticesManager& noticesManager() const;

    // Sets the constraint that opens or shuts the display; called inside the animation, which then lays out
    // the display's superview.
    virtual void setOpen(bool open) = 0;
    virtual views::View* displayView() const = 0;
    virtual std::vector<std::shared_ptr<views::Button>> closeButtonList() const = 0;
    virtual void didRefresh() {}

private:
    void animateOpen(bool open, std::function<void()> completion = nullptr);

    std::shared_ptr<NoticesManager> manager_;
    base::Subscription noticesObservation_;
};

}  // namespace murvel
