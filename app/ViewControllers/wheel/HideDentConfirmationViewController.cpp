/*
 * Builds the box in code, sends the ids of the selected records in one tagging request, and turns
 * the answer into either a closed box or a chance to retry. A press on Hide locks both buttons and
 * goes through tagDents to answered, which compares the reply with the count stored just before
 * sending and ends in hideSucceeded or hideFailed. hideRequest_ ties the steps together: while it
 * holds a request, another press does nothing. The selection has to be set before the view loads,
 * because the question's text is made from it once, there.
 */
#include "ViewControllers/wheel/HideDentConfirmationViewController.h"

#include <cstdio>

#include "base/Log.h"

#include "Vello/DataRetriever.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"

namespace murvel {
namespace {

constexpr double kHideBoxWidth = 300;
constexpr double kBoxHeight = 214;

}  // namespace

std::string HideDentConfirmationViewController::confirmText(std::size_t count) {
    if (count == 1) return "Hide 1 item?";
    return "Hide " + std::to_string(count) + " items?";
}

bool HideDentConfirmationViewController::isCompleteAnswer(const std::optional<std::string>& answer,
                                                          int count) {
    // The comparison is on exact text: for a count of 3 only "3" passes, while "2", "03" or no
    // answer at all counts as a failure.
    return answer && *answer == std::to_string(count);
}

void HideDentConfirmationViewController::viewDidLoad() {
    ModalMessageBoxViewController::viewDidLoad();
    auto root = view();
    dimBackground(0.55);

    auto box = wheel::box({(root->bounds().width() - kHideBoxWidth) / 2,
                           (root->bounds().height() - kBoxHeight) / 2, kHideBoxWidth, kBoxHeight},
                          10);
    placeMessageBox(box);

    confirmLabel = wheel::label({20, 34, kHideBoxWidth - 40, 30}, confirmText(selection.size()), 22, true);
    box->addSubview(confirmLabel);
    auto detail =
        wheel::label({20, 68, kHideBoxWidth - 40, 40}, "Hidden items no longer show in your archive.", 14,
                     false, gfx::Color::white().withAlpha(0.7));
    detail->setNumberOfLines(2);
    box->addSubview(detail);
    // The error mark (y 108 to 128) and the spinner (y 104 to 134) share one strip of the box, so
    // the code that shows one hides the other.
    errorMark = wheel::label({20, 108, kHideBoxWidth - 40, 20}, "Could not hide all items. Try again.", 14,
                             true, Theme::color(ColorRole::dialogError));
    errorMark->setAlpha(0);
    box->addSubview(errorMark);

    activityIndicator = MurvelActivityIndicator::create({kHideBoxWidth / 2 - 15, 104, 30, 30});
    activityIndicator->useSolidColor(gfx::Color::white());
    activityIndicator->stopAnimating();
    box->addSubview(activityIndicator);

    // Margins of 20 and a gap of 12 leave (300 - 40 - 12) / 2 = 124 for each button: Cancel spans
    // 20 to 144 and Hide 156 to 280.
    double buttonWidth = (kHideBoxWidth - 20 * 2 - 12) / 2;
    cancelButton = wheel::button({20, 148, buttonWidth, 44}, "Cancel", false);
    hideButton = wheel::button({20 + buttonWidth + 12, 148, buttonWidth, 44}, "Hide", true);
    auto weak = base::weakSelf(this);
    cancelButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->pressedCancelButton();
        },
        views::ControlEvent::TouchUpInside);
    hideButton->addTarget(
        [weak](views::Control&) {
            if (auto self = weak.lock()) self->pressedHideButton();
        },
        views::ControlEvent::TouchUpInside);
    box->addSubview(cancelButton);
    box->addSubview(hideButton);

    // The fades soften the box's top and bottom edges into the base colour.
    topFadeView = views::View::create({0, 0, kHideBoxWidth, 24});
    // This fade starts at 214 - 12 = 202, below the buttons, which end at 192, so it does not
    // cover them although it is added later.
    bottomFadeView = views::View::create({0, kBoxHeight - 12, kHideBoxWidth, 12});
    wheel::addFade(*topFadeView, wheel::FadeEdge::top, 0.15);
    wheel::addFade(*bottomFadeView, wheel::FadeEdge::bottom, 0.15);
    box->addSubview(topFadeView);
    box->addSubview(bottomFadeView);
}

void HideDentConfirmationViewController::viewDidLayoutSubviews() {
    ModalMessageBoxViewController::viewDidLayoutSubviews();
    if (topFadeView) wheel::fitFade(*topFadeView);
    if (bottomFadeView) wheel::fitFade(*bottomFadeView);
}

void HideDentConfirmationViewController::setButtonsEnabled(bool enabled) {
    cancelButton->setEnabled(enabled);
    hideButton->setEnabled(enabled);
}

void HideDentConfirmationViewController::pressedHideButton() {
    // The buttons, mark and spinner exist only after viewDidLoad, so a direct call has to load the
    // view first.
    loadViewIfNeeded();
    if (hideRequest_.request) return;  // one request at a time
    setButtonsEnabled(false);
    errorMark->setAlpha(0);
    activityIndicator->startAnimating();
    tagDents(selection, HideTag);
}

void HideDentConfirmationViewController::pressedCancelButton() {
    dismiss(true);
}

void HideDentConfirmationViewController::tagDents(const std::vector<DentPtr>& dents, const std::string& tag) {
    base::Array ids;
    for (const auto& dent : dents)
        if (dent) ids.push_back(dent->dentId());
    // Null entries are left out above, so this is the number of ids actually sent, not of records
    // confirmed; answered compares the reply with it, so it must be set before the fetch.
    numberOfTaggedDents_ = static_cast<int>(ids.size());
    auto retriever = BackendCommands::hideDents(DentFilter::withDentIds(ids, ""), tag);
    // Without a request no answer can come, so the failure is shown at once; the slot is still
    // empty and Hide can be pressed again.
    if (!retriever) {
        hideFailed();
        return;
    }
    hideRequest_.request = retriever;
    // A failure (reported by the request layer) ends without an answer.
    hideRequest_.observation =
        deliverOnMain(retriever, base::strongSelf(this), &HideDentConfirmationViewController::hideRequest_,
                      &HideDentConfirmationViewController::answered);
    // The fetch starts last, once the slot is filled and the delivery to answered is in place.
    retriever->fetch();
}

void HideDentConfirmationViewController::answered(const std::shared_ptr<StringVelloRetriever>& request) {
    // Emptying the slot lets pressedHideButton send again after a failure.
    hideRequest_.reset();
    const auto answer = request->response();
    if (isCompleteAnswer(answer, numberOfTaggedDents_)) {
        hideSucceeded();
        return;
    }
    base::Log::warning("Failed to hide. Tried %d elements, got %s.", numberOfTaggedDents_,
                       answer ? answer->c_str() : "(null)");
    hideFailed();
}

void HideDentConfirmationViewController::hideSucceeded() {
    activityIndicator->stopAnimating();
    // The weak delegate is copied so that the callback doesn't need this controller; a delegate
    // that is gone by then is simply not told.
    auto listener = delegate;
    dismiss(true, [listener] {
        if (auto target = listener.lock()) target->hideDentCompleted();
    });
}

void HideDentConfirmationViewController::hideFailed() {
    setButtonsEnabled(true);
    errorMark->setAlpha(1);
    activityIndicator->stopAnimating();
}

}  // namespace murvel
