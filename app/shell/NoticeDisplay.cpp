/*
 * Turns changes of the notice queue into what a strip shows. A change hops to the main queue,
 * where refresh() picks the notice, animateOpen() runs the subclass's setOpen() inside an
 * animation and setupForNotice() fills the outlets. observeNotices() has to run first, because it
 * creates the tap recognizer that setupForNotice() attaches. Closing only informs the queue; the
 * display itself changes with a later refresh.
 */
#include "shell/NoticeDisplay.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "services/NoticesManager.h"
#include "views/Control.h"
#include "views/Touch.h"

namespace murvel {

void NoticeDisplay::observeNotices(std::shared_ptr<NoticesManager> manager,
                                   const std::shared_ptr<NoticeDisplay>& self) {
    manager_ = manager ? std::move(manager) : NoticesManager::manager().shared_from_this();
    // The callbacks hold the display weakly, so neither the queue nor the recognizer keeps it
    // alive.
    std::weak_ptr<NoticeDisplay> weak = self;
    noticesObservation_ = manager_->observe("notices", [weak] {
        base::DispatchQueue::main()->async([weak] {
            if (auto display = weak.lock()) display->refresh();
        });
    });
    tapGestureRecognizer =
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            if (auto display = weak.lock()) display->handleTap(recognizer);
        });
    tapGestureRecognizer->numberOfTapsRequired = 1;
    tapGestureRecognizer->setCancelsTouchesInView(false);
    tapGestureRecognizer->delegate = std::static_pointer_cast<views::GestureRecognizerDelegate>(self);
}

NoticesManager& NoticeDisplay::noticesManager() const {
    return manager_ ? *manager_ : NoticesManager::manager();
}

void NoticeDisplay::refresh() {
    auto notices = noticesManager().notices().value_or(std::vector<NoticePtr>{});
    // The order is ascending, so the notice to show ends up at the back; of two that rank equal,
    // the stable sort leaves the later one there.
    std::stable_sort(notices.begin(), notices.end(), Notice::ordersBefore);
    NoticePtr next = notices.empty() ? nullptr : notices.back();
    if (next) {
        // Read before displayedNotice is overwritten, since it decides between shutting first and
        // opening straight away.
        bool wasShowing = displayedNotice != nullptr;
        displayedNotice = next;
        if (wasShowing) {
            // The new content goes in once the strip has shut, so the old notice does not change
            // while it can be seen.
            animateOpen(false, [this, next] {
                setupForNotice(next);
                animateOpen(true);
            });
        } else {
            setupForNotice(next);
            animateOpen(true);
        }
    } else {
        // Cleared while the strip is still sliding shut, so a tap or a close during the animation
        // finds no notice and does nothing.
        displayedNotice.reset();
        animateOpen(false);
    }
    didRefresh();
}

void NoticeDisplay::animateOpen(bool open, std::function<void()> completion) {
    views::View* view = displayView();
    // Without a display view this pointer is empty and counts as expired, so the completion is
    // skipped.
    std::weak_ptr<views::View> weakView = view ? view->weak_from_this() : std::weak_ptr<views::View>();
    views::View::animate(
        AnimationDuration,
        [this, open, view] {
            setOpen(open);
            if (view && view->superview()) {
                // A changed constraint moves nothing until the next layout; forcing that layout
                // inside the block makes the movement part of the animation.
                view->superview()->setNeedsLayout();
                view->superview()->layoutIfNeeded();
            }
        },
        [weakView, completion = std::move(completion)](bool) {
            // The display went away meanwhile: nothing to set up.
            if (completion && !weakView.expired()) completion();
        });
}

void NoticeDisplay::setupForNotice(const NoticePtr& notice) {
    if (!notice) return;
    for (const auto& button : closeButtonList())
        if (button) button->setHidden(!notice->closableByUser());
    if (noticeMessage) {
        // The label's font and colour wherever the notice's text does not set its own.
        gfx::AttributedString text = notice->message();
        for (const auto& run : notice->message().runs()) {
            gfx::TextAttributes attributes{.font = noticeMessage->font(),
                                           .foregroundColor = noticeMessage->textColor()};
            attributes.merge(run.attributes);
            text.setAttributes(attributes, run.range);
        }
        noticeMessage->setAttributedText(text);
        if (auto plate = noticeMessage->superview()) plate->setBackgroundColor(notice->color());
    }
    if (noticeIconView) noticeIconView->setImage(notice->icon());
    if (auto* view = displayView()) view->setNeedsLayout();
    if (notice->onClick() && noticeMessage) {
        auto plate = noticeMessage->superview();
        // The recognizer stays on the plate when a later notice has no click block; handleTap()
        // checks for one itself.
        if (plate && tapGestureRecognizer->view() != plate) plate->addGestureRecognizer(tapGestureRecognizer);
    }
}

void NoticeDisplay::closeNotice() {
    // The local copy holds the notice for the whole call, whatever happens to displayedNotice
    // meanwhile.
    if (auto notice = displayedNotice) noticesManager().suppressNotice(notice);
}

void NoticeDisplay::handleTap(views::GestureRecognizer& recognizer) {
    if (recognizer.state() != views::GestureState::Ended || !displayedNotice) return;
    if (const auto& onClick = displayedNotice->onClick()) onClick(recognizer.view().get());
}

bool NoticeDisplay::shouldReceiveTouch(views::GestureRecognizer&, const views::Touch& touch) {
    // Controls (the close button) take their own touches.
    for (auto view = touch.view.lock(); view; view = view->superview()) {
        // The walk starts at the touched view, so a touch on something inside a button is refused
        // too. It ends at the display view; controls further out do not count.
        if (dynamic_cast<views::Control*>(view.get())) return false;
        if (view.get() == displayView()) break;
    }
    return true;
}

}  // namespace murvel
