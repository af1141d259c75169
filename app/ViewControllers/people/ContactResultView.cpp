/*
 * Fills a result strip with a card for each person and turns presses on the cards into feed
 * filters. Pages of people come from makePageRequest and are laid out by addEntries, with
 * nextPosition_ as the running left edge shared with the "Contacts" card. Whether a card carries
 * data decides what a press does: a tap opens the feed filtered by that person or, without data,
 * goes to the result delegate, and a long press opens the action wheel for a person only.
 */
#include "ViewControllers/people/ContactResultView.h"

#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/PeopleCellData.h"
#include "model/PeopleVelloRetriever.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/Theme.h"

namespace murvel {

ContactResultView::ContactResultView(const gfx::Rect& frame)
    : ResultStripView(frame, Look{gfx::Color::white().withAlpha(0.9), true, 5, 80}) {}

// The strip is initialized only once a shared pointer owns it and its constructor has finished,
// since neither overrides of further subclasses nor shared references to itself work before that.
std::shared_ptr<ContactResultView> ContactResultView::create(const gfx::Rect& frame) {
    auto strip = std::make_shared<ContactResultView>(frame);
    strip->initialize();
    return strip;
}

// Builds a search filter with a single token. A person with id 7 and full name "Ann Lee" gives the
// operation "inSearchTokens" with one token of name "person", value 7 and display value "Ann Lee".
DentFilterPtr ContactResultView::dentFilterFromData(const base::Dictionary& person) {
    base::Dictionary token{
        {"name", "person"}, {"value", person.get("id")}, {"displayValue", person.get("fullName")}};
    auto digest = person.get("imageDigest");
    // Added only when present, so the token never carries a null digest.
    if (!digest.isNull()) token.set("imageDigest", digest);
    return DentFilter::withDictionary(
        base::Dictionary{{"operation", "inSearchTokens"}, {"tokens", base::Array{base::Value(token)}}});
}

std::shared_ptr<FilterListVelloRetriever> ContactResultView::makePageRequest(std::int64_t offset,
                                                                             std::int64_t count) {
    return PeopleVelloRetriever::withDataOffset(offset, count, 1, myFilter());
}

// Removes the people cards only: the "Contacts" card is not kept in cards_, and nextPosition_ is
// not reset here.
void ContactResultView::removeEntries() {
    for (const auto& card : cards_) card->removeFromSuperview();
    cards_.clear();
}

void ContactResultView::reportFinishedEmpty() {
    if (auto d = resultDelegate_.lock()) d->contactResultFinishedEmpty();
}

// This card is given no data, which is how contactCardButtonPressed recognizes it. Advancing
// nextPosition_ makes the delimiter and later cards start to its right.
void ContactResultView::addGoModalButton() {
    auto button = ContactCardButton::initWithTitle(
        "Contacts", "", gfx::Image::imageNamed("open_contacts_button"), cardDelegate());
    button->setFrame({nextPosition_, 5, CardWidth, bounds().height() - 10});
    setGoModalButton(button);
    nextPosition_ += CardWidth;
    addGoModalDelimiter(Theme::color(ColorRole::people), 40);
}

// Appends to the cards already shown, so further pages continue where the last one ended. An entry
// that is not a dictionary is skipped without leaving a gap, because the position advances only
// after a card was added.
void ContactResultView::addEntries(const base::Array& page) {
    const double h = bounds().height();
    for (const auto& entry : page) {
        const auto* person = entry.getDictionary();
        if (!person) continue;
        auto text = [&](const char* key) {
            const auto* value = person->getString(key);
            return value ? value->str() : std::string();
        };
        auto card = ContactCardButton::initWithTitle(text("displayName"), text("abbreviatedName"), nullptr,
                                                     cardDelegate());
        // The frame has to be set before loadImage below, which takes the decoding size from the
        // card's height.
        card->setFrame({nextPosition_, 5, CardWidth, h - 10});
        card->setData(*person);
        addSubview(card);
        cards_.push_back(card);
        const auto* url = person->getString("imageURL");
        const auto* digest = person->getString("imageDigest");
        // Without both the address and the digest no photo is requested, and the initials stay
        // visible.
        if (url && digest) card->loadImage(url->str(), digest->str());
        popIn(card);
        nextPosition_ += CardWidth + CardSpacing;
    }
}

void ContactResultView::contactCardButtonPressed(ContactCardButton& card) {
    if (!card.data()) {
        if (auto d = resultDelegate_.lock()) d->goModalButtonPressedForPeopleResultView(*this);
        return;
    }
    ApplicationHints::getSingletonInstance().didShortPressInViewWithName("Feed");
    auto filter = dentFilterFromData(*card.data());
    // With a filter already active, the person is added to it; otherwise the person's filter is
    // used alone.
    if (auto current = FilterManager::manager().dentFilter())
        filter = current->dentFilterByAddingOperation(filter);
    MurvelMixpanel::trackFilter("taglist", false, "feed", filter);
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("feed", filter);
}

void ContactResultView::contactCardButtonLongPressed(ContactCardButton& card) {
    if (!card.data()) return;
    ApplicationHints::getSingletonInstance().didLongPressInViewWithName("Feed");
    auto item = PeopleCellData::PeopleCellDataWithData(*card.data());
    // The action wheel is opened and tracked only for a person with a text identifier and a full
    // name; the hint above is recorded in either case.
    if (!item->identifier().getString() || !item->fullName()) return;
    MurvelMixpanel::trackFilter("taglist", true, "feed", item->dentFilter());
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        WheelActionView2Controller::wheelActionViewControllerWithItem(item, root);
}

}  // namespace murvel
