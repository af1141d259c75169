#include "ViewControllers/tags/EditMultiTagsViewController.h"

#include <algorithm>

#include "Vello/AnswerDelivery.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/shared/SelectedDentsSource.h"
#include "ViewControllers/tags/TagEditorPlace.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kMultiSide = 20;
constexpr double kMultiBar = 44;

std::string localizedText(std::string_view key) {
    return base::Bundle::main().localizedString(key);
}

}  // namespace

EditMultiTagsViewController::EditMultiTagsViewController() = default;

EditMultiTagsViewController::~EditMultiTagsViewController() = default;

std::string EditMultiTagsViewController::tagNoticeText(const std::string& displayValue, std::size_t count) {
    return base::format(localizedText("notice-multitagging-added"), displayValue,
                        static_cast<unsigned long>(count));
}

std::string EditMultiTagsViewController::locationNoticeText(std::size_t count) {
    return base::format(localizedText("notice-multitagging-added-location"),
                        static_cast<unsigned long>(count));
}

void EditMultiTagsViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    navigationBarView_ = views::View::create();
    barTitle_ = std::make_shared<views::Label>();
    barTitle_->setFont(Theme::barTitle());
    barTitle_->setTextColor(gfx::Color::white());
    barTitle_->setTextAlignment(gfx::TextAlignment::center);
    navigationBarView_->addSubview(barTitle_);
    backButton_ = views::Button::create();
    backButton_->setTitle("Done", views::ControlState::Normal);
    backButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    backButton_->titleLabel()->setFont(Theme::barBoldButton());
    backButton_->addTarget([this](views::Control&) { backButtonPressed(); },
                           views::ControlEvent::TouchUpInside);
    navigationBarView_->addSubview(backButton_);
    infoLabel_ = std::make_shared<views::Label>();
    infoLabel_->setFont(Theme::font(Theme::Regular, 16));
    infoLabel_->setTextColor(Theme::color(ColorRole::bodyText));
    infoLabel_->setNumberOfLines(3);
    addTitle_ = sectionLabel("ADD A TAG TO ALL");
    commonTitle_ = sectionLabel("YOUR COMMON TAGS");
    placeTitle_ = sectionLabel("PLACE");
    placeButton_ = views::Button::create();
    placeButton_->setBackgroundColor(Theme::color(ColorRole::fieldBackground));
    placeButton_->layer()->setCornerRadius(6);
    placeButton_->setTitle("Place all on the map   ›", views::ControlState::Normal);
    placeButton_->setTitleColor(Theme::brand(), views::ControlState::Normal);
    placeButton_->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
    placeButton_->addTarget([this](views::Control&) { showMap(); }, views::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             infoLabel_, addTitle_, commonTitle_, placeTitle_, placeButton_, navigationBarView_}) {
        root->addSubview(v);
    }
    setView(root);
}

void EditMultiTagsViewController::viewDidLoad() {
    buildTagEntry(base::strongSelf(this), view());
    view()->addSubview(commonTokensView_);
    view()->addSubview(tokenField_);
    navigationBarView_->setBackgroundColor(Theme::brand());
    std::size_t n = selectedDents().size();
    barTitle_->setText(n == 1 ? "Tag 1 item" : base::format("Tag %lu items", static_cast<unsigned long>(n)));
    infoLabel_->setText("A tag or a place chosen here is added to every selected item.");
}

std::vector<DentPtr> EditMultiTagsViewController::selectedDents() const {
    if (!dentsSelection_) return selection_;
    std::vector<DentPtr> dents;
    if (auto list = std::dynamic_pointer_cast<SelectedDentsSource>(presentingViewController())) {
        list->enumerateSelectedDentsUsingBlock([&](const DentPtr& dent) { dents.push_back(dent); });
    } else if (!dentsSelection_->isUsingFilter()) {
        dentsSelection_->enumerateDentsUsingBlock([&](const DentPtr& dent, bool&) { dents.push_back(dent); });
    }
    return dents;
}

void EditMultiTagsViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    refreshCommonTokens();
}

void EditMultiTagsViewController::viewDidLayoutSubviews() {
    auto bounds = view()->bounds();
    double top = std::max(20.0, view()->safeAreaInsets().top);
    double inner = bounds.width() - 2 * kMultiSide;
    navigationBarView_->setFrame({0, 0, bounds.width(), top + kMultiBar});
    barTitle_->setFrame({90, top, bounds.width() - 180, kMultiBar});
    backButton_->setFrame({8, top, 80, kMultiBar});
    double y = top + kMultiBar + 20;
    infoLabel_->setFrame({kMultiSide, y, inner, 44});
    y += 64;
    addTitle_->setFrame({kMultiSide, y, inner, 16});
    y += 24;
    gfx::Rect field = tokenField_->frame();
    tokenField_->setFrame(
        {kMultiSide, y, inner, field.height() > 0 ? field.height() : tokenField_->preferredHeight()});
    y += AutocompleteView::RowHeight + 22;
    commonTitle_->setFrame({kMultiSide, y, inner, 16});
    y += 24;
    y += placeCommonTokens(kMultiSide, y, inner) + 22;
    placeTitle_->setFrame({kMultiSide, y, inner, 16});
    y += 24;
    placeButton_->setFrame({kMultiSide, y, inner, 44});
}

void EditMultiTagsViewController::tokenClicked(const SearchTokenPtr& token) {
    addTokenToAllDents(token);
}

void EditMultiTagsViewController::didAddToken(AutocompleteView&, const SearchTokenPtr& token) {
    clearFieldLater();
    addTokenToAllDents(token);
}

void EditMultiTagsViewController::executeSearchWithString(AutocompleteView& view,
                                                          const std::optional<std::string>& text) {
    if (text) textFieldShouldReturnWithText(view, *text);
}

bool EditMultiTagsViewController::textFieldShouldReturnWithText(AutocompleteView&, const std::string& text) {
    if (!text.empty()) {
        addTokenToAllDents(std::make_shared<DeetSearchToken>(
            base::Dictionary{{"displayValue", text}, {"name", "tag"}, {"value", text}}));
    }
    clearFieldLater();
    return true;
}

void EditMultiTagsViewController::addTokenToAllDents(const SearchTokenPtr& token) {
    auto deet = deetToken(token);
    retire(addTokenRetrievers_);
    addCount_ = 0;
    for (const auto& dent : selectedDents()) {
        if (!dent || dent->hasSearchToken(*deet)) continue;
        addTokenToDent(deet, dent);
    }
}

void EditMultiTagsViewController::addTokenToDent(const SearchTokenPtr& token, const DentPtr& dent) {
    auto deet = deetToken(token);
    if (!deet->deetType() || !deet->value()) return;  // a tag without type or value cannot be sent
    auto request =
        BackendCommands::addTagToDent(dent->dentId().stringValue(), *deet->deetType(), *deet->value());
    if (!request) return;
    request->setUserInfo(base::Dictionary{{"deetType", *deet->deetType()},
                                          {"value", *deet->value()},
                                          {"displayValue", deet->displayValue().value_or(*deet->value())}});
    // The record travels with its request; the user data carries the texts.
    auto observation = deliverOnMain(
        request, base::strongSelf(this), firstAnswer,
        [dent](EditMultiTagsViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            const auto& info = r->userInfo();
            if (answer && info) {
                dent->addSearchTokenWithDeetType(userText(info, "deetType"), userText(info, "value"),
                                                 userText(info, "displayValue"));
            }
            s.tagAnswered(r, answer.has_value());
        });
    addTokenRetrievers_.push_back({request, std::move(observation)});
    request->fetch();
}

bool EditMultiTagsViewController::takePending(std::vector<Pending>& list,
                                              const std::shared_ptr<StringVelloRetriever>& request) {
    auto take = [&](std::vector<Pending>& from) {
        auto it =
            std::find_if(from.begin(), from.end(), [&](const Pending& p) { return p.request == request; });
        if (it == from.end()) return false;
        it->observation.cancel();
        from.erase(it);
        return true;
    };
    if (take(list)) return true;
    take(retired_);
    return false;
}

void EditMultiTagsViewController::retire(std::vector<Pending>& list) {
    // An older batch's requests are still followed: their answers apply, and count toward the newer batch.
    for (auto& p : list) retired_.push_back(std::move(p));
    list.clear();
}

void EditMultiTagsViewController::tagAnswered(const std::shared_ptr<StringVelloRetriever>& request,
                                              bool accepted) {
    bool current = takePending(addTokenRetrievers_, request);
    // An answer of an older batch still counts toward the current one.
    if (accepted) ++addCount_;
    if (!current || !addTokenRetrievers_.empty()) return;
    const auto& info = request->userInfo();
    postNotice(tagNoticeText(userText(info, "displayValue"), addCount_));
}

void EditMultiTagsViewController::showMap() {
    tokenField_->resignFirstResponder();
    auto weak = base::weakSelf(this);
    TagEditorPlace::show(*this, Dent::withDictionary(base::Dictionary{}), [weak](Coordinate c) {
        if (auto s = weak.lock()) s->setDentCoordinate(c);
    });
}

void EditMultiTagsViewController::addLocationToAllDents(Coordinate coordinate) {
    retire(addLocationRetrievers_);
    retire(removeLocationRetrievers_);
    addLocationCount_ = 0;
    if (!coordinate.isValid()) return;
    for (const auto& dent : selectedDents()) {
        if (dent) addLocationToDent(dent, coordinate.latitude, coordinate.longitude);
    }
}

void EditMultiTagsViewController::addLocationToDent(const DentPtr& dent, double latitude, double longitude) {
    Coordinate coordinate{latitude, longitude};
    if (!dent->hasLocation()) return sendLocation(dent, coordinate);
    Coordinate old = dent->coordinate();
    if (old == coordinate) return;  // already there: nothing to send
    // The old place goes first; the new one follows once the backend has accepted the removal.
    auto request =
        BackendCommands::removeLocationFromDent(dent->dentId().stringValue(), old.latitude, old.longitude);
    if (!request) return;
    auto observation = deliverOnMain(
        request, base::strongSelf(this), firstAnswer,
        [dent, coordinate](EditMultiTagsViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            bool current = s.takePending(s.removeLocationRetrievers_, r);
            if (answer) return s.sendLocation(dent, coordinate);
            // Not removed: the record keeps its place, and the batch may be complete now.
            if (current) s.locationAnswered(nullptr, false);
        });
    removeLocationRetrievers_.push_back({request, std::move(observation)});
    request->fetch();
}

void EditMultiTagsViewController::sendLocation(const DentPtr& dent, Coordinate coordinate) {
    auto request = BackendCommands::addLocationToDent(dent->dentId().stringValue(), coordinate.latitude,
                                                      coordinate.longitude);
    if (!request) return;
    request->setUserInfo(base::Dictionary{{"location", base::Dictionary{{"longitude", coordinate.longitude},
                                                                        {"latitude", coordinate.latitude}}}});
    auto observation = deliverOnMain(
        request, base::strongSelf(this), firstAnswer,
        [dent, coordinate](EditMultiTagsViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
            auto answer = r->response();
            if (answer) dent->setCoordinate(coordinate);
            s.locationAnswered(r, answer.has_value());
        });
    addLocationRetrievers_.push_back({request, std::move(observation)});
    request->fetch();
}

void EditMultiTagsViewController::locationAnswered(const std::shared_ptr<StringVelloRetriever>& request,
                                                   bool accepted) {
    bool current = !request || takePending(addLocationRetrievers_, request);
    if (accepted) ++addLocationCount_;
    if (!current || !addLocationRetrievers_.empty() || !removeLocationRetrievers_.empty()) return;
    postNotice(locationNoticeText(addLocationCount_));
}

void EditMultiTagsViewController::postNotice(const std::string& text) {
    auto notice = Notice::noticeWithMessage(gfx::AttributedString(text));
    notice->setPriority(Notice::RaisedPriority);
    auto& notices = NoticesManager::manager();
    notices.postNotice(notice);
    notices.dismissNoticeAfter(notice, 5);
}

void EditMultiTagsViewController::backButtonPressed() {
    if (onDone_) onDone_();
    dismiss(true);
}

}  // namespace murvel
