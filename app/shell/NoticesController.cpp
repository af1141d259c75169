/*
 * Runs a notice strip made of views that a screen supplies, and keeps the screen's indicators and
 * bar button in step with the queue. create() subscribes to the queue; the screen then sets the
 * outlets and finally the view, which schedules the first refresh. Every refresh of the base class
 * ends in didRefresh(), where the indicators and the navigation item follow.
 */
#include "shell/NoticesController.h"

#include <algorithm>

#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "services/NoticesManager.h"

namespace murvel {

std::shared_ptr<NoticesController> NoticesController::create(std::shared_ptr<NoticesManager> manager) {
    auto controller = std::make_shared<NoticesController>();
    controller->initialManager_ = std::move(manager);
    // Called here and not in a constructor, because shared_from_this() needs an object that a
    // shared_ptr already owns.
    controller->awakeFromNib();
    return controller;
}

void NoticesController::awakeFromNib() {
    observeNotices(initialManager_, shared_from_this());
}

void NoticesController::setView(const std::shared_ptr<views::View>& view) {
    view_ = view;
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak] {
        auto self = weak.lock();
        if (!self) return;
        self->refresh();
        self->setupNavigationItemForCategory(1);
    });
}

void NoticesController::setOpen(bool open) {
    // The constraint stays in place and only its priority changes, so the shut position is settled
    // by the constraints it competes with.
    if (noticeConstraint) noticeConstraint->setPriority(open ? OpenPriority : ShutPriority);
}

void NoticesController::didRefresh() {
    for (const auto& indicator : noticeIndicators)
        if (indicator) indicator->setHidden(noticesManager().noticesForCategory(indicator->tag()).empty());
    if (navigationItem) setupNavigationItemForCategory(1);
}

// Keeps at most one bar item per category, with navigationBarItems as the record. An item goes
// when its category has emptied and comes when there are notices but no item yet; the other two
// cases change nothing, so repeated calls add no second button.
void NoticesController::setupNavigationItemForCategory(std::int64_t category) {
    if (!navigationItem) return;
    auto notices = noticesManager().noticesForCategory(category);
    auto existing = navigationBarItems.find(category);
    if (notices.empty() && existing != navigationBarItems.end()) {
        auto items = navigationItem->leftBarButtonItems();
        // Takes out this one item by pointer, leaving the other left-hand items in place.
        std::erase(items, existing->second);
        navigationItem->setLeftBarButtonItems(std::move(items), true);
        navigationBarItems.erase(existing);
    } else if (!notices.empty() && existing == navigationBarItems.end()) {
        std::shared_ptr<gfx::Image> image = category == 0   ? gfx::Image::imageNamed("empty")
                                            : category == 1 ? gfx::Image::imageNamed("account_note_small")
                                                            : nullptr;
        gfx::Size size = image ? image->size() : gfx::Size{0, 0};
        auto button = views::Button::createAs<NoticeButton>();
        button->setFrame({0, 0, size.width, size.height});
        button->setBackgroundImage(image, views::ControlState::Normal);
        button->notice = notices.front();
        auto weak = base::weakSelf(this);
        button->addTarget(
            [weak](views::Control& sender) {
                auto self = weak.lock();
                if (auto* noticeButton = dynamic_cast<NoticeButton*>(&sender); self && noticeButton)
                    self->noticeClicked(*noticeButton);
            },
            views::ControlEvent::TouchUpInside);
        auto holder = views::View::create({0, 0, size.width, 30});
        // A centre at x 0 puts half of the button left of the holder: a 20 by 20 picture spans x
        // -10 to 10 and y -5 to 15.
        button->setCenter({0, 5});
        holder->addSubview(button);
        auto item = std::make_shared<views::BarButtonItem>(holder);
        auto items = navigationItem->leftBarButtonItems();
        items.push_back(item);
        navigationItem->setLeftBarButtonItems(std::move(items), true);
        navigationBarItems[category] = item;
    }
}

void NoticesController::noticeClicked(NoticeButton& sender) {
    if (!sender.notice || !sender.notice->onClick()) return;
    // The block receives the view that contains the strip, or null while no view is set.
    sender.notice->onClick()(view_ ? view_->superview().get() : nullptr);
}

}  // namespace murvel
