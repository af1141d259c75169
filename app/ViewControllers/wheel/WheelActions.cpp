// The action ring of the wheel: which actions an item gets and when each is enabled, sharing, the add menu,
// playing, and calling, messaging and mailing the numbers and addresses of a contact or a call record.
#include <algorithm>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/wheel/SlidingActionMenuViewController.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "device/ShareSheet.h"
#include "gfx/Image.h"
#include "model/DentContentProvider.h"
#include "model/PeopleVelloRetriever.h"
#include "net/URL.h"
#include "services/MurvelMixpanel.h"
#include "services/SpotifyHelper.h"
#include "services/SpotifyMusicPlayer.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/MurvelWaitViewController.h"
#include "views/Application.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// Used as the subject only for items collected through a completion; an item with a direct
// provider is shared without one.
constexpr const char* kSharedMailSubject = "Shared from Murvel";

// The address that opens a destination: the scheme, ":" and the destination percent-encoded ("+" stays in
// numbers, "@" in mail addresses).
std::string destinationURL(const std::string& scheme, const std::string& destination) {
    // The two sets are kept apart on purpose: a "+" in a mail address is encoded, while in a
    // number it stays as the international prefix.
    return scheme + ":" + net::URL::percentEncode(destination, scheme == "mailto" ? "@" : "+");
}

// Takes an unsigned char because bytes of a UTF-8 sequence would be negative in a signed char and
// miss the first test. The dot is accepted here like any other sign, so its place in the local
// part is not checked.
bool isAtext(unsigned char c) {
    if (c >= 0x80) return true;  // an address in UTF-8; it is percent-encoded
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+/=?^_`{|}~-.").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isDomainCharacter(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
}

// One plain address: a local part and a domain of letters, digits and the few signs an address may hold.
bool isPlainMailAddress(const std::string& address) {
    // Exactly one "@" is needed, with something on both sides: "@b.de", "a@" and "a@b@c" all end
    // here. The later reads at at + 1 and back() rely on this check.
    auto at = address.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= address.size() ||
        address.find('@', at + 1) != std::string::npos)
        return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!isAtext(static_cast<unsigned char>(address[i]))) return false;
    for (std::size_t i = at + 1; i < address.size(); ++i)
        if (!isDomainCharacter(static_cast<unsigned char>(address[i]))) return false;
    // The domain may neither begin nor end with a dot, which turns away "a@.de" and "a@b.".
    return address[at + 1] != '.' && address.back() != '.';
}

// Reads a list from an answer without trusting its shape: anything but an array gives an empty
// list, and entries that are not strings are skipped while the others keep their order.
std::vector<std::string> textsOf(const base::Value& value) {
    std::vector<std::string> texts;
    if (!value.isArray()) return texts;
    for (const auto& entry : value.array())
        if (entry.isString()) texts.push_back(entry.string().str());
    return texts;
}

}  // namespace

// ---- Specs ----

std::int64_t WheelActionView2Controller::countOf(const std::string& filterId) const {
    // A filter without an entry counts as zero, and so does a negative count, so callers can
    // compare with 1 directly.
    auto found = filterTypeCounts_.find(filterId);
    return found == filterTypeCounts_.end() ? 0 : std::max<std::int64_t>(found->second, 0);
}

std::vector<WheelActionView2Controller::ActionSpec> WheelActionView2Controller::buildActionSpecs() const {
    // The specs are stored in the controller itself, so a strong pointer in their closures would
    // keep it alive for good. The const is cast away because the checks are not const: those for
    // phone, message and mail refresh the stored lists.
    std::weak_ptr<WheelActionView2Controller> weak =
        std::const_pointer_cast<WheelActionView2Controller>(base::strongSelf(this));
    // Wraps a check so that it can be asked at any later time; once the controller is gone it
    // answers false.
    auto enable = [weak](bool (WheelActionView2Controller::*check)()) {
        return [weak, check] {
            auto s = weak.lock();
            return s && ((*s).*check)();
        };
    };
    auto run = [weak](void (WheelActionView2Controller::*action)()) {
        return [weak, action] {
            if (auto s = weak.lock()) ((*s).*action)();
        };
    };
    using W = WheelActionView2Controller;
    // The first value of a spec falls by 50 from one disc to the next. The order of this list also
    // becomes the order of the discs.
    std::vector<ActionSpec> specs{
        {0, "action_share", ShareTag, enable(&W::hasExportAction), run(&W::onExportAction)},
        {-50, "plus_button", AddTag, enable(&W::hasAddAction), run(&W::onAddAction)},
    };
    bool play = countOf("music") >= 1;
    if (play)
        specs.push_back({-100, "playbutton_actionwheel", PlayTag, enable(&W::hasPlayMusicAction),
                         run(&W::onPlayMusicAction)});
    // Closes the gap when there is no play disc. With play the values run 0, -50, -100, -150,
    // -200, -250; without it the call disc takes -100 and the last one is -200.
    double u = play ? -150 : -100;
    // The counts decide whether these discs exist at all, their checks whether they are enabled. A
    // contact whose numbers are still being looked up therefore gets disabled discs that can be
    // enabled later.
    if (countOf("contact") >= 1 || countOf("message") >= 1) {
        specs.push_back({u, "action_call", CallTag, enable(&W::hasPhoneAction), run(&W::onPhoneAction)});
        specs.push_back(
            {u - 50, "action_sms", SmsTag, enable(&W::hasMessageAction), run(&W::onMessageAction)});
        specs.push_back({u - 100, "action_mail", MailTag, enable(&W::hasMailAction), run(&W::onMailAction)});
    }
    return specs;
}

// Builds one disc for each spec, in the same order, since other methods pair actionButtons_ and
// actionButtonSpecs_ by index. The specs are replaced but the discs are appended, so
// actionButtons_ has to be empty on entry.
void WheelActionView2Controller::setupActionsStage2() {
    actionButtonSpecs_ = buildActionSpecs();
    auto weak = base::weakSelf(this);
    for (const auto& spec : actionButtonSpecs_) {
        // Asking the check here also fills phoneNumbers, smsNumbers and emailAddresses from the
        // item, as those checks store what they find.
        auto disc = ActionWheelButton::create({0, 0, 85 * scaleFactor_, 85 * scaleFactor_},
                                              gfx::Image::imageNamed(spec.image),
                                              spec.enable ? spec.enable() : false);
        disc->setCenter(middleCenter());
        disc->setTag(spec.tag);
        disc->setHidden(true);
        // The controller owns the disc and the disc owns this handler, so the handler holds the
        // controller weakly to avoid a cycle.
        disc->addTarget(
            [weak](views::Control& sender) {
                if (auto s = weak.lock()) s->actionButtonPressed(static_cast<ActionWheelButton&>(sender));
            },
            views::ControlEvent::TouchUpInside);
        // Placed below the middle button, so the discs, which all start at its centre, lie behind
        // it.
        view()->insertSubviewBelow(disc, middleAnimationButton.get());
        actionButtons_.push_back(disc);
    }
    middleAnimationButton->animate(false);
    if (peopleRetriever_.request) setActionButtonsAnimation(true);  // the contact lookup still runs
    if (actionViewMode_ == 2) showActions(true);
}

// Gives null when the item has no such disc, which is normal for play, call, message and mail;
// callers have to test for it.
std::shared_ptr<ActionWheelButton> WheelActionView2Controller::actionButtonWithTag(int tag) const {
    for (const auto& disc : actionButtons_)
        if (disc->tag() == tag) return disc;
    return nullptr;
}

// Finds the spec by the position of the disc, not by its tag. The action is copied before it runs,
// so it stays valid even if running it replaces the specs.
void WheelActionView2Controller::actionButtonPressed(ActionWheelButton& disc) {
    for (std::size_t i = 0; i < actionButtons_.size() && i < actionButtonSpecs_.size(); ++i) {
        if (actionButtons_[i].get() != &disc) continue;
        if (auto action = actionButtonSpecs_[i].action) action();
        return;
    }
}

void WheelActionView2Controller::setActionButtonsAnimation(bool on) {
    for (int tag : {CallTag, SmsTag, MailTag})
        if (auto disc = actionButtonWithTag(tag)) disc->animate(on);
}

// Asks the checks again for call, message and mail, the discs whose state depends on the contact
// lookup. Share, add and play keep the state they were given at creation.
void WheelActionView2Controller::updateActionButtonsState() {
    for (std::size_t i = 0; i < actionButtons_.size() && i < actionButtonSpecs_.size(); ++i) {
        int tag = actionButtonSpecs_[i].tag;
        if (tag != CallTag && tag != SmsTag && tag != MailTag) continue;
        auto enable = actionButtonSpecs_[i].enable;
        actionButtons_[i]->enableButton(enable && enable());
    }
}

// ---- Share, add, play ----

bool WheelActionView2Controller::hasExportAction() {
    // Sharing is offered for 1 to 99 records over all filter types: 60 and 39 make 99 and pass, 60
    // and 40 make 100 and do not. Negative counts are taken as zero so they cannot lower the sum.
    std::int64_t total = 0;
    for (const auto& [id, count] : filterTypeCounts_) total += std::max<std::int64_t>(count, 0);
    if (total <= 0 || total >= 100 || !item_) return false;
    return item_->respondsTo(WheelActionItem::Optional::ActivityItemProvider) ||
           item_->respondsTo(WheelActionItem::Optional::ActivityItemProviderWithCompletion);
}

void WheelActionView2Controller::onExportAction() {
    shareItem(item_, base::strongSelf(this), "wheel-action", "act", nullptr);
}

void WheelActionView2Controller::shareItem(const WheelActionItemPtr& item,
                                           const std::shared_ptr<views::ViewController>& presenter,
                                           const std::string& mixpanelView, const std::string& mixpanelType,
                                           std::function<void()> completion) {
    // Several callbacks can end the sharing, and each holds a copy of this pointer to one
    // function. Swapping it for null before the call means the completion runs at most once,
    // whichever comes first.
    auto finish = std::make_shared<std::function<void()>>(std::move(completion));
    auto sheetDone = [finish](device::ShareSheet::Result,
                              const std::vector<device::ShareSheet::SharedItem>&) {
        if (auto done = std::exchange(*finish, nullptr)) done();
    };
    // Turns the wheel's providers into those the share sheet takes; any that is not also a
    // device::ActivityItemProvider is left out without a message.
    auto deviceItems = [](const std::vector<ActivityItemProviderPtr>& items) {
        std::vector<std::shared_ptr<device::ActivityItemProvider>> providers;
        for (const auto& item : items)
            if (auto provider = std::dynamic_pointer_cast<device::ActivityItemProvider>(item))
                providers.push_back(provider);
        return providers;
    };
    // The completion is run even when there is nothing to share, so that a caller waiting for it
    // can go on.
    if (!item || !presenter) {
        if (auto done = std::exchange(*finish, nullptr)) done();
        return;
    }
    // The direct provider wins when an item offers both ways: it needs no wait screen, and the
    // sheet opens at once.
    if (item->respondsTo(WheelActionItem::Optional::ActivityItemProvider)) {
        auto providers = deviceItems({item->activityItemProvider()});
        MurvelMixpanel::trackActOnContent(mixpanelView, mixpanelType);
        device::ShareSheet::present(std::move(providers), sheetDone);
        return;
    }
    if (!item->respondsTo(WheelActionItem::Optional::ActivityItemProviderWithCompletion)) {
        if (auto done = std::exchange(*finish, nullptr)) done();
        return;
    }
    std::shared_ptr<views::ViewController> wait = MurvelWaitViewController::createInstanceForDarkAppearance();
    if (wait) presenter->present(wait, true);
    // The items may arrive after the screens have closed, so the callback keeps neither of them
    // alive. If no wait screen could be made, weakWait is empty and the sheet is shown directly.
    std::weak_ptr<views::ViewController> weakPresenter = presenter, weakWait = wait;
    item->activityItemProviderWithCompletion([=](std::optional<std::vector<ActivityItemProviderPtr>> items) {
        // Copies what it needs, because it may run after the dismissal has ended, when the
        // callback's own arguments are gone.
        auto showSheet = [=] {
            // Too many records give no share items: the wait screen goes and nothing is shared.
            if (!items) {
                base::Log::info("[WheelActionView2Controller]: nothing to share (too many records)");
                if (auto done = std::exchange(*finish, nullptr)) done();
                return;
            }
            MurvelMixpanel::trackActOnContent(mixpanelView, mixpanelType);
            device::ShareSheet::present(deviceItems(*items), sheetDone, kSharedMailSubject);
        };
        auto host = weakPresenter.lock();
        auto waitScreen = weakWait.lock();
        // The sheet has to wait until the wait screen has left, so it is passed as the dismissal's
        // completion. If the presenter is gone or now shows something else, there is nothing of
        // ours to dismiss and showSheet runs at once.
        if (host && waitScreen && host->presentedViewController() == waitScreen) {
            host->dismiss(true, showSheet);
        } else {
            showSheet();
        }
    });
}

void WheelActionView2Controller::onAddAction() {
    // A missing scene, or one of another class, leaves this null and the tap has no effect. The
    // menu gets its filter and tracking name before it is presented.
    std::shared_ptr<SlidingActionMenuViewController> menu;
    if (views::Storyboard::hasScene(kStoryboard, SlidingActionMenuViewController::kSceneIdentifier))
        menu = std::dynamic_pointer_cast<SlidingActionMenuViewController>(
            views::Storyboard(kStoryboard).instantiate(SlidingActionMenuViewController::kSceneIdentifier));
    if (!menu) return;
    menu->setFilter(dentFilterMergedWithGlobalFilter(item_->dentFilter()));
    menu->mixpanelView = "wheel-action";
    present(menu, true);
}

void WheelActionView2Controller::onPlayMusicAction() {
    // The callback captures nothing of the controller, so the wheel may close while the tracks
    // load. It moves to the main queue before it touches the player. The tap is tracked right
    // away, without waiting for the tracks.
    SpotifyHelper::loadTrackUrisFromFilter(
        dentFilterMergedWithGlobalFilter(item_->dentFilter()), [](std::vector<std::string> uris) {
            base::DispatchQueue::main()->async(
                [uris = std::move(uris)] { SpotifyMusicPlayer::getSingletonInstance().startPlaylist(uris); });
        });
    MurvelMixpanel::trackActOnContent("wheel-action", "play");
}

// ---- Contacts ----

void WheelActionView2Controller::loadExtendedContactInfo() {
    // A lookup is needed just for items that can tell whether they have contact data and say that
    // they have none.
    if (!item_ || !item_->respondsTo(WheelActionItem::Optional::HasContactData) ||
        !item_->respondsTo(WheelActionItem::Optional::SearchTokens) || item_->hasContactData())
        return;
    auto dent = std::dynamic_pointer_cast<Dent>(item_);
    if (!dent) return;
    // Other categories have no person to look up, so their discs are settled at once from what the
    // item itself holds.
    if (dent->category() != "contact") {
        updateActionButtonsState();
        return;
    }
    auto weak = base::weakSelf(this);
    // Does nothing if the discs are not built yet; setupActionsStage2 then starts the turning
    // itself when it sees that the request is set.
    base::DispatchQueue::main()->async([weak] {
        if (auto s = weak.lock()) s->setActionButtonsAnimation(true);
    });
    auto filter = DentFilter::withDentIds(base::Array{dent->dentId()}, "Contact");
    // The old observation goes before the request it belongs to is replaced, and the new one is
    // attached before fetch, so no answer can slip by unobserved.
    peopleRetriever_.observation = {};
    peopleRetriever_.request = PeopleVelloRetriever::withDataOffset(0, 1, 2, filter);
    peopleRetriever_.observation =
        deliverOnMain(peopleRetriever_.request, weak, &WheelActionView2Controller::peopleRetriever_,
                      parseOff(&PeopleVelloRetriever::response),
                      [](WheelActionView2Controller& s, const std::optional<base::Value>& answer) {
                          // Not a list: the discs keep turning as they are.
                          if (!answer || !answer->isArray()) return;
                          s.contactLookupAnswered(*answer);
                      });
    peopleRetriever_.request->fetch();
}

// Ends the lookup and takes over the person's details. Clearing the request also tells
// setupActionsStage2 that no lookup is running any more. The lists are filled before the discs are
// updated, because the checks read them.
void WheelActionView2Controller::contactLookupAnswered(const base::Value& answer) {
    if (!answer.isArray()) return;
    peopleRetriever_.observation = {};
    peopleRetriever_.request.reset();
    setActionButtonsAnimation(false);
    // Only the first entry is used. With an empty list the earlier addresses and numbers stay, and
    // the discs are still brought up to date.
    if (!answer.array().empty() && answer.array()[0].isDictionary()) {
        const auto& person = answer.array()[0].dictionary();
        auto emails = person.get("emails");
        if (emails.isArray()) emailAddresses = getValidMailAddresses(textsOf(emails), "mailto");
        auto phones = person.get("phones");
        // The same numbers are tested once for each scheme, as a device may be able to send
        // messages but not to call.
        if (phones.isArray()) {
            phoneNumbers = getValidPhoneNumbers(textsOf(phones), "tel");
            smsNumbers = getValidPhoneNumbers(textsOf(phones), "sms");
        }
    }
    updateActionButtonsState();
}

// Not a plain question: valid addresses of the item replace the stored ones. When the item has
// none, those from the contact lookup remain and still enable the disc.
bool WheelActionView2Controller::hasMailAction() {
    if (item_ && item_->respondsTo(WheelActionItem::Optional::Emails)) {
        auto valid = getValidMailAddresses(item_->emails(), "mailto");
        if (!valid.empty()) emailAddresses = valid;
    }
    return !emailAddresses.empty();
}

namespace {

// The numbers of an item for `scheme`: its "phones" when it has any valid one, else the number a call or
// message record names, reduced and checked like the others.
void takeNumbers(const WheelActionItemPtr& item, const std::string& scheme, std::vector<std::string>& into) {
    // Writes to `into` just when a valid number was found, so numbers from an earlier contact
    // lookup survive an item that has none of its own. An item that offers phones does not go on
    // to the record's number.
    if (!item) return;
    if (item->respondsTo(WheelActionItem::Optional::Phones)) {
        auto valid = WheelActionView2Controller::getValidPhoneNumbers(item->phones(), scheme);
        if (!valid.empty()) into = valid;
        return;
    }
    if (auto dent = std::dynamic_pointer_cast<Dent>(item)) {
        if (auto number = dent->fromPhoneNumber()) {
            auto valid = WheelActionView2Controller::getValidPhoneNumbers({*number}, scheme);
            if (!valid.empty()) into = valid;
        }
    }
}

}  // namespace

// Refreshes phoneNumbers as a side effect; onPhoneAction later uses the list that the last check
// left behind. hasMessageAction does the same for smsNumbers.
bool WheelActionView2Controller::hasPhoneAction() {
    takeNumbers(item_, "tel", phoneNumbers);
    return !phoneNumbers.empty();
}

bool WheelActionView2Controller::hasMessageAction() {
    takeNumbers(item_, "sms", smsNumbers);
    return !smsNumbers.empty();
}

void WheelActionView2Controller::onPhoneAction() {
    if (!phoneNumbers.empty()) executeActionForDestinations(phoneNumbers, "tel", "Choose number", "");
}

void WheelActionView2Controller::onMessageAction() {
    if (!smsNumbers.empty()) executeActionForDestinations(smsNumbers, "sms", "Choose number", "");
}

void WheelActionView2Controller::onMailAction() {
    if (!emailAddresses.empty()) executeActionForDestinations(emailAddresses, "mailto", "Choose address", "");
}

// ---- Destinations ----

void WheelActionView2Controller::executeActionForDestinations(const std::vector<std::string>& destinations,
                                                              const std::string& scheme,
                                                              const std::string& promptTitle,
                                                              const std::string& promptMessage) {
    // A single destination is opened without asking. With two or more, a sheet lists them and
    // opens the one chosen.
    if (destinations.empty()) return;
    if (destinations.size() == 1) {
        views::Application::shared().openURL(destinationURL(scheme, destinations.front()));
        return;
    }
    auto sheet = AlertController::alertControllerWithTitle(promptTitle, promptMessage, 0);
    sheet->setMessage(promptMessage);
    for (const auto& destination : destinations) {
        // Scheme and destination are captured by copy, since the choice is made long after this
        // method and its arguments are gone.
        sheet->addAction(AlertAction::actionWithTitle(
            destination, AlertAction::Default, [scheme, destination](AlertAction&) {
                views::Application::shared().openURL(destinationURL(scheme, destination));
            }));
    }
    sheet->addAction(AlertAction::actionWithTitle("Cancel", AlertAction::Cancel));
    sheet->present();
}

// Reduces a written number to digits, "+" and "-": "+49 (30) 12-34" becomes "+493012-34". Letters,
// spaces, brackets, "*" and "#" are dropped, and a text without digits or those two signs gives an
// empty string.
std::string WheelActionView2Controller::removeUnwantedCharactersInNumber(const std::string& number) {
    std::string reduced;
    for (char c : number)
        if (c == '+' || c == '-' || (c >= '0' && c <= '9')) reduced.push_back(c);
    return reduced;
}

std::vector<std::string> WheelActionView2Controller::getValidPhoneNumbers(
    const std::vector<std::string>& numbers, const std::string& scheme) {
    std::vector<std::string> valid;
    // Keeps the order and any duplicates. The reduced form is returned, so what was tested is also
    // what is shown in the sheet and opened.
    for (const auto& number : numbers) {
        auto reduced = removeUnwantedCharactersInNumber(number);
        if (views::Application::shared().canOpenURL(destinationURL(scheme, reduced)))
            valid.push_back(reduced);
    }
    return valid;
}

std::vector<std::string> WheelActionView2Controller::getValidMailAddresses(
    const std::vector<std::string>& addresses, const std::string& scheme) {
    std::vector<std::string> valid;
    for (auto address : addresses) {
        if (address.rfind("mailto:", 0) == 0) address.erase(0, 7);
        if (!isPlainMailAddress(address)) continue;
        if (views::Application::shared().canOpenURL(destinationURL(scheme, address)))
            valid.push_back(address);
    }
    return valid;
}

}  // namespace murvel
