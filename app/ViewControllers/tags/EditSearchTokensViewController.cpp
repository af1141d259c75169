/*
 * Edits one record's tags and place and lays out the rows for it. Common tags, suggestions and
 * typed text all end in sendTag(), a confirmed delete in sendRemoval(), and a map position in
 * sendLocation(), at once or after a removal. Each of these empties its request slot, stores the
 * new request with a main-queue observation and fetches last, so that no answer comes unobserved;
 * the handler then changes dent() and refreshes the row concerned. loadView() has to run before
 * viewDidLoad(), which fills the views made there. Keyboard notifications set the height that
 * bottomInset() adds.
 */
#include "ViewControllers/tags/EditSearchTokensViewController.h"

#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/tags/TagEditorPlace.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/KeyboardChange.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/AppNotification.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/ScrollView.h"
#include "views/TextField.h"

namespace murvel {

namespace {

constexpr double kEditorSide = 20;

std::string tagEditorText(std::string_view key) {
    return base::Bundle::main().localizedString(key);
}

}  // namespace

EditSearchTokensViewController::EditSearchTokensViewController() = default;

EditSearchTokensViewController::~EditSearchTokensViewController() = default;

// Hemisphere letters replace the signs, so the numbers are printed as absolute values. Latitude
// -33.8688 and longitude 151.2093 give "33.8688° S, 151.2093° E"; zero counts as N and E.
std::string EditSearchTokensViewController::placeText(const Dent& dent) {
    if (!dent.hasLocation()) return "No place yet";
    Coordinate c = dent.coordinate();
    return base::format("%.4f° %@, %.4f° %@", std::fabs(c.latitude), std::string(c.latitude >= 0 ? "N" : "S"),
                        std::fabs(c.longitude), std::string(c.longitude >= 0 ? "E" : "W"));
}

void EditSearchTokensViewController::loadView() {
    DentViewController::loadView();
    tagsTitle_ = sectionLabel("TAGS");
    addTitle_ = sectionLabel("ADD A TAG");
    commonTitle_ = sectionLabel("YOUR COMMON TAGS");
    placeTitle_ = sectionLabel("PLACE");
    noTagsLabel_ = std::make_shared<views::Label>();
    noTagsLabel_->setText("No tags yet");
    noTagsLabel_->setFont(Theme::body());
    noTagsLabel_->setTextColor(Theme::color(ColorRole::quietText));
    tokensView_ = TokensView::create();
    styleTokensView(*tokensView_, true);
    placeButton_ = views::Button::create();
    placeButton_->setBackgroundColor(Theme::color(ColorRole::fieldBackground));
    placeButton_->layer()->setCornerRadius(6);
    placeButton_->setTitleColor(Theme::brand(), views::ControlState::Normal);
    placeButton_->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
    placeButton_->addTarget([this](views::Control&) { showMap(); }, views::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             tagsTitle_, noTagsLabel_, tokensView_, addTitle_, commonTitle_, placeTitle_, placeButton_}) {
        contentView_->addSubview(v);
    }
}

void EditSearchTokensViewController::viewDidLoad() {
    DentViewController::viewDidLoad();
    buildTagEntry(base::strongSelf(this), view());
    // The field goes on top of the rows below it: its suggestion list opens over them.
    contentView_->addSubview(commonTokensView_);
    contentView_->addSubview(tokenField_);
    auto weak = base::weakSelf(this);
    // The tag to delete is read from the button that sent the event, so the handler needs no tag
    // of its own; a sender that is not a TokenButton does nothing.
    tokensView_->templateDeleteButton->addTarget(
        [weak](views::Control& sender) {
            auto* button = dynamic_cast<TokenButton*>(&sender);
            if (auto s = weak.lock(); s && button) s->deleteToken(button->token());
        },
        views::ControlEvent::TouchUpInside);
    refreshTokens();
    refreshPlace();
    bottomMargin_ = 0;
    auto& center = base::NotificationCenter::defaultCenter();
    // The observers hold the screen weakly, so the registration does not keep it alive and a
    // notification after its end does nothing.
    keyboardShowToken_ = center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardWillShow(n);
                                            });
    keyboardHideToken_ = center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto s = weak.lock()) s->keyboardWillHide(n);
                                            });
    if (auto bar = navigationBarView()) bar->setBackgroundColor(Theme::brand());
}

void EditSearchTokensViewController::viewWillAppear(bool animated) {
    DentViewController::viewWillAppear(animated);
    refreshCommonTokens();
}

void EditSearchTokensViewController::viewWillDisappear(bool animated) {
    DentViewController::viewWillDisappear(animated);
    TagEditorPlace::hide(*this);
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->setFeedTagMode(false, nullptr);
}

// Without a record the view is emptied. The number of tags changes the height of their row, so
// everything below has to be laid out again; that is asked for only once the view is loaded.
void EditSearchTokensViewController::refreshTokens() {
    std::vector<SearchTokenPtr> tokens;
    if (dent()) {
        for (const auto& t : dent()->searchTokens()) tokens.push_back(t);
    }
    tokensView_->setTokens(std::move(tokens));
    if (isViewLoaded()) view()->setNeedsLayout();
}

void EditSearchTokensViewController::refreshPlace() {
    placeButton_->setTitle(dent() ? placeText(*dent()) + "   ›" : "", views::ControlState::Normal);
}

// Stacks the rows with y as the running position and returns the content height, 20 below the
// place button. A width of 320 leaves rows of 280. A row added here has to advance y, or the later
// rows overlap it.
double EditSearchTokensViewController::layoutContent(double y, double width) {
    double inner = width - 2 * kEditorSide;
    y += 6;
    tagsTitle_->setFrame({kEditorSide, y, inner, 16});
    y += 24;
    bool none = tokensView_->tokens().empty();
    noTagsLabel_->setHidden(!none);
    noTagsLabel_->setFrame({kEditorSide, y, inner, 22});
    y += placeTokensView(*tokensView_, kEditorSide, y, inner, 22) + 22;
    addTitle_->setFrame({kEditorSide, y, inner, 16});
    y += 24;
    // A field that already has a height keeps it, so a layout pass does not fold one that has
    // grown with its suggestions. y then moves on by one row height, not by the field's height,
    // which keeps the rows below in place while the list lies over them.
    gfx::Rect field = tokenField_->frame();
    tokenField_->setFrame(
        {kEditorSide, y, inner, field.height() > 0 ? field.height() : tokenField_->preferredHeight()});
    y += AutocompleteView::RowHeight + 22;
    commonTitle_->setFrame({kEditorSide, y, inner, 16});
    y += 24;
    y += placeCommonTokens(kEditorSide, y, inner) + 22;
    placeTitle_->setFrame({kEditorSide, y, inner, 16});
    y += 24;
    placeButton_->setFrame({kEditorSide, y, inner, 44});
    return y + 44 + 20;
}

void EditSearchTokensViewController::tokenClicked(const SearchTokenPtr& token) {
    auto deet = deetToken(token);
    if (dent() && !dent()->hasSearchToken(*deet)) sendTag(deet);
}

// The field is cleared even when the record has the tag already and nothing is sent; a typed
// duplicate, in contrast, keeps its text.
void EditSearchTokensViewController::didAddToken(AutocompleteView&, const SearchTokenPtr& token) {
    auto deet = deetToken(token);
    clearFieldLater();
    if (dent() && !dent()->hasSearchToken(*deet)) sendTag(deet);
}

void EditSearchTokensViewController::executeSearchWithString(AutocompleteView& view,
                                                             const std::optional<std::string>& text) {
    if (text) textFieldShouldReturnWithText(view, *text);
}

// The typed text serves unchanged as both value and display value of a token named "tag". Empty
// text or a missing record returns true without sending anything.
bool EditSearchTokensViewController::textFieldShouldReturnWithText(AutocompleteView&,
                                                                   const std::string& text) {
    if (text.empty() || !dent()) return true;
    auto token = std::make_shared<DeetSearchToken>(
        base::Dictionary{{"displayValue", text}, {"name", "tag"}, {"value", text}});
    if (dent()->hasSearchToken(*token)) return false;
    clearFieldLater();
    auto weak = base::weakSelf(this);
    // Sending waits for a later turn of the main queue, after this callback has returned to the
    // field. sendTag() checks dent() again because the record may be gone by then.
    base::DispatchQueue::main()->async([weak, token] {
        if (auto s = weak.lock()) s->sendTag(token);
    });
    return true;
}

// The slot is emptied before the checks, so even a token without type or value, which sends
// nothing, ends the following of an earlier request.
void EditSearchTokensViewController::sendTag(const DeetSearchTokenPtr& token) {
    addTag_.reset();
    if (!dent() || !token->deetType() || !token->value()) return;
    auto request =
        BackendCommands::addTagToDent(dent()->dentId().stringValue(), *token->deetType(), *token->value());
    if (!request) return;
    // The request carries the tag it was made for, so the handler needs no capture and applies
    // exactly what was sent. A token without a display value is shown by its value.
    request->setUserInfo(base::Dictionary{{"deetType", *token->deetType()},
                                          {"value", *token->value()},
                                          {"displayValue", token->displayValue().value_or(*token->value())}});
    addTag_.request = request;
    addTag_.observation = deliverOnMain(
        request, base::strongSelf(this), &EditSearchTokensViewController::addTag_,
        [](EditSearchTokensViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            s.addTag_.reset();
            // Only a tag the backend accepted is shown as the record's.
            const auto& info = r->userInfo();
            if (!answer || !info || !s.dent()) return;
            s.dent()->addSearchTokenWithDeetType(userText(info, "deetType"), userText(info, "value"),
                                                 userText(info, "displayValue"));
            s.refreshTokens();
        });
    request->fetch();
}

// Nothing is sent from here: only the Delete action leads to sendRemoval(). The token is captured,
// so the choice concerns the tag that was tapped even if the list has been rebuilt meanwhile.
void EditSearchTokensViewController::deleteToken(const SearchTokenPtr& token) {
    auto deet = deetToken(token);
    auto alert = AlertController::alertControllerWithTitle(
        tagEditorText("Delete tag?"), tagEditorText("Are you sure you want to delete this tag?"), 1);
    alert->addAction(AlertAction::actionWithTitle(tagEditorText("Cancel"), AlertAction::Cancel));
    auto weak = base::weakSelf(this);
    alert->addAction(AlertAction::actionWithTitle(tagEditorText("Delete"), AlertAction::Destructive,
                                                  [weak, deet](AlertAction&) {
                                                      if (auto s = weak.lock()) s->sendRemoval(deet);
                                                  }));
    alert->present();
}

// Works like sendTag() but with a slot of its own, so an addition and a removal can be under way
// together. Type and value identify the tag to take off, so no display value is stored.
void EditSearchTokensViewController::sendRemoval(const DeetSearchTokenPtr& token) {
    removeTag_.reset();
    if (!dent() || !token->deetType() || !token->value()) return;
    auto request = BackendCommands::removeTagFromDent(dent()->dentId().stringValue(), *token->deetType(),
                                                      *token->value());
    if (!request) return;
    request->setUserInfo(base::Dictionary{{"deetType", *token->deetType()}, {"value", *token->value()}});
    removeTag_.request = request;
    removeTag_.observation = deliverOnMain(
        request, base::strongSelf(this), &EditSearchTokensViewController::removeTag_,
        [](EditSearchTokensViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            s.removeTag_.reset();
            const auto& info = r->userInfo();
            if (!answer || !info || !s.dent()) return;
            s.dent()->removeSearchTokenWithDeetType(userText(info, "deetType"), userText(info, "value"));
            s.refreshTokens();
        });
    request->fetch();
}

void EditSearchTokensViewController::showMap() {
    tokenField_->resignFirstResponder();
    auto weak = base::weakSelf(this);
    TagEditorPlace::show(*this, dent(), [weak](Coordinate c) {
        if (auto s = weak.lock()) s->setDentCoordinate(c);
    });
}

// An invalid position or a missing record does nothing, a record without a place goes straight to
// sendLocation(), and a different place runs the removal and then the addition.
void EditSearchTokensViewController::setDentCoordinate(Coordinate coordinate) {
    if (!dent() || !coordinate.isValid()) return;
    if (!dent()->hasLocation()) return sendLocation(coordinate);
    Coordinate old = dent()->coordinate();
    if (old == coordinate) return;  // the same place: nothing to change
    // The old place goes first; the new one is added once the backend has accepted the removal.
    removeLocation_.reset();
    // An addition still under way from an earlier pick is dropped too, or its answer could write
    // that older place after this one was chosen.
    addLocation_.reset();
    auto request =
        BackendCommands::removeLocationFromDent(dent()->dentId().stringValue(), old.latitude, old.longitude);
    if (!request) return;
    removeLocation_.request = request;
    // The new coordinate travels in the capture because the record holds the old one until
    // sendLocation() gets its answer.
    removeLocation_.observation = deliverOnMain(
        request, base::strongSelf(this), &EditSearchTokensViewController::removeLocation_,
        [coordinate](EditSearchTokensViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            s.removeLocation_.reset();
            if (!answer) {
                base::Log::info(
                    "[EditSearchTokensViewController] the old place was not removed; the new one is not "
                    "sent");
                return;
            }
            s.sendLocation(coordinate);
        });
    request->fetch();
}

// A record must be set before the call, since dent() is used at once. The coordinate reaches the
// record and the place row only in the handler.
void EditSearchTokensViewController::sendLocation(Coordinate coordinate) {
    addLocation_.reset();
    auto request = BackendCommands::addLocationToDent(dent()->dentId().stringValue(), coordinate.latitude,
                                                      coordinate.longitude);
    if (!request) return;
    request->setUserInfo(base::Dictionary{{"location", base::Dictionary{{"longitude", coordinate.longitude},
                                                                        {"latitude", coordinate.latitude}}}});
    addLocation_.request = request;
    addLocation_.observation = deliverOnMain(
        request, base::strongSelf(this), &EditSearchTokensViewController::addLocation_,
        [coordinate](EditSearchTokensViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            s.addLocation_.reset();
            if (!answer || !s.dent()) return;
            s.dent()->setCoordinate(coordinate);
            s.refreshPlace();
        });
    request->fetch();
}

// onDone_ runs in a later main-queue turn after the dismissal has finished, not during it, and is
// skipped if the screen has been destroyed by then.
void EditSearchTokensViewController::backButtonPressed() {
    auto weak = base::weakSelf(this);
    dismiss(true, [weak] {
        base::DispatchQueue::main()->async([weak] {
            auto s = weak.lock();
            if (s && s->onDone_) s->onDone_();
        });
    });
}

// keyboardHeight_ has to be set before the animation, because the layout forced inside the block
// depends on it through bottomInset(). Forcing the layout there makes the rows move along with the
// keyboard.
void EditSearchTokensViewController::keyboardWillShow(const base::Notification& notification) {
    auto change = KeyboardChange::from(notification);
    keyboardHeight_ = change.height;
    auto root = view();
    auto weak = base::weakSelf(this);
    views::View::animate(
        change.duration, 0, change.curve,
        [root] {
            root->setNeedsLayout();
            root->layoutIfNeeded();
        },
        [weak](bool) {
            auto s = weak.lock();
            if (!s) return;
            auto& scroll = *s->scrollView();
            // A one-point rectangle at the very end of the content brings the bottom into view:
            // with a content height of 600 it starts at y 599. This waits for the end of the
            // animation, when the new inset is in place.
            scroll.scrollRectToVisible({0, scroll.contentSize().height - 1, 1, 1}, true);
        });
}

// The height goes back to 0 first, so the animated layout takes the extra inset away; no scrolling
// follows.
void EditSearchTokensViewController::keyboardWillHide(const base::Notification& notification) {
    auto change = KeyboardChange::from(notification);
    keyboardHeight_ = 0;
    auto root = view();
    views::View::animate(change.duration, 0, change.curve, [root] {
        root->setNeedsLayout();
        root->layoutIfNeeded();
    });
}

}  // namespace murvel
