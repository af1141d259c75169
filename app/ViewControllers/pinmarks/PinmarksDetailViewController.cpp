/*
 * Shows one pinmark: picture, name, a line of details, dent count, phrases and the grid of its
 * provider types, with buttons to edit or delete it. The pinmark handed over is displayed as soon
 * as the view loads, and each appearance asks the backend for a fresh copy that replaces it. The
 * names of the provider types come from a separate request, so the grid stays empty until that one
 * is answered. Both answers end in reloadProviderTypes, which measures the grid and asks for a new
 * layout. Requests sit in slots that are emptied when the answer arrives, and the delete slot also
 * blocks a second delete.
 */
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"

#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/pinmarks/PinmarkCell.h"
#include "ViewControllers/pinmarks/PinmarksCreateViewController.h"
#include "ViewControllers/pinmarks/ProviderTypeCollectionViewCell.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "ViewControllers/tags/TagEntry.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/Locale.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "model/BackendCommands.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/Theme.h"
#include "ui/TokensView.h"
#include "ui/UnderConstructionView.h"
#include "views/Button.h"
#include "views/CollectionViewFlowLayout.h"
#include "views/Label.h"
#include "views/ScrollView.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// Left and right margin of the rows; at a width of 390 it leaves 350 for the content.
constexpr double kDetailSide = 20;

std::string detailLocalized(std::string_view key) {
    return base::Bundle::main().localizedString(key);
}

std::shared_ptr<views::Button> actionButton(const std::string& title, ColorRole colour) {
    auto b = views::Button::create();
    b->setTitle(title, views::ControlState::Normal);
    b->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    b->titleLabel()->setFont(Theme::font(Theme::Bold, 16));
    b->setBackgroundColor(Theme::color(colour));
    // Half of the height of 44 set in viewDidLayoutSubviews, so the ends are round; change both
    // together.
    b->layer()->setCornerRadius(22);
    return b;
}

}  // namespace

PinmarksDetailViewController::PinmarksDetailViewController() = default;

PinmarksDetailViewController::~PinmarksDetailViewController() = default;

// Nothing when the code is missing or empty. A code the locale has no name for is shown as it
// stands, so a present code yields some text.
std::optional<std::string> PinmarksDetailViewController::countryName(const Pinmark& pinmark) {
    auto code = pinmark.countryCode();
    if (!code || code->empty()) return std::nullopt;
    return base::Locale::current().displayNameForCountryCode(*code).value_or(*code);
}

// The line below the name, or an empty text, for which the layout reserves no row. A vehicle needs
// its number: with "AB 123" and Austria it reads "Austria - AB 123", but with a country alone it
// stays empty.
std::string PinmarksDetailViewController::infoText(const Pinmark& pinmark) {
    auto category = pinmark.pinmarkCategory();
    auto country = countryName(pinmark);
    if (category == "vehicle") {
        auto number = pinmark.registrationNumber();
        if (!number) return "";
        return country ? base::format("%@ - %@", *country, *number) : *number;
    }
    if (category == "residence") {
        std::vector<std::string> parts;
        // Missing parts are skipped together with their separator: without a thoroughfare, "Graz"
        // and "Austria" give "Graz, Austria". A part that is present but empty is still joined.
        for (const auto& part : {pinmark.thoroughfare(), pinmark.locality(), country}) {
            if (part) parts.push_back(*part);
        }
        return base::join(parts, ", ");
    }
    return "";
}

// 1 has its own text, 11 and more share one without the number, and the rest, 0 included, put the
// number into the plural text.
std::string PinmarksDetailViewController::providerTypeCountText(std::size_t count) {
    if (count == 1) return detailLocalized("provider-type-singular");
    if (count > 10) return detailLocalized("provider-type-over10");
    return base::format(detailLocalized("provider-type-plural"), static_cast<int>(count));
}

// A missing category equals neither string, so it ends at the general editor just like an unknown
// one.
const char* PinmarksDetailViewController::editSegueForCategory(const std::optional<std::string>& category) {
    if (category == "vehicle") return EditVehicleSegue;
    if (category == "residence") return EditResidenceSegue;
    return EditSegue;
}

// Builds the tree without final frames; viewDidLayoutSubviews places the views. The pinmark's own
// texts are filled in later by displayPinmark.
void PinmarksDetailViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    bar_ = views::View::create();
    bar_->setBackgroundColor(Theme::brand());
    barTitle_ = std::make_shared<views::Label>();
    barTitle_->setText("Pinmark");
    barTitle_->setFont(Theme::barTitle());
    barTitle_->setTextColor(gfx::Color::white());
    barTitle_->setTextAlignment(gfx::TextAlignment::center);
    bar_->addSubview(barTitle_);
    closeButton_ = views::Button::create();
    closeButton_->setTitle("Close", views::ControlState::Normal);
    closeButton_->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    closeButton_->titleLabel()->setFont(Theme::barButton());
    closeButton_->addTarget([this](views::Control&) { cancel(); }, views::ControlEvent::TouchUpInside);
    bar_->addSubview(closeButton_);
    scrollView_ = views::ScrollView::create();
    scrollView_->alwaysBounceVertical = true;

    thumbnailView_ = views::Button::create();
    thumbnailView_->setUserInteractionEnabled(false);
    // Half of the 120 point side given in the layout, which together with clipping makes the
    // picture a circle.
    thumbnailView_->layer()->setCornerRadius(60);
    thumbnailView_->setClipsToBounds(true);
    auto label = [](double size, bool bold, gfx::Color colour, int lines = 1) {
        auto l = std::make_shared<views::Label>();
        l->setFont(Theme::font(bold ? Theme::Bold : Theme::Regular, size));
        l->setTextColor(colour);
        l->setTextAlignment(gfx::TextAlignment::center);
        l->setNumberOfLines(lines);
        return l;
    };
    nameView_ = label(24, true, Theme::color(ColorRole::titleText));
    infoView_ = label(15, false, Theme::color(ColorRole::detailText), 2);
    // A count to read, not a control: in the text's own grey, not the colour of what can be tapped.
    dentsView_ = label(15, true, Theme::color(ColorRole::bodyText));
    phrasesTitle_ = TagEntry::sectionLabel("PHRASES");
    sourcesTitle_ = TagEntry::sectionLabel("SOURCES");
    providerTypeCountView_ = std::make_shared<views::Label>();
    providerTypeCountView_->setFont(Theme::font(Theme::Regular, 14));
    providerTypeCountView_->setTextColor(Theme::color(ColorRole::detailText));
    phrasesView_ = TokensView::create();
    TagEntry::styleTokensView(*phrasesView_, false);
    phrasesView_->setColorScheme(2);  // phrases are plain texts: no type icon
    auto flow = std::make_shared<views::CollectionViewFlowLayout>();
    // At an inner width of 350 a row holds four items: they need 4 * 72 + 3 * 6 = 306, while five
    // would need 384.
    flow->itemSize = {72, 60};
    flow->minimumInteritemSpacing = 6;
    flow->minimumLineSpacing = 8;
    flow->packsLines = true;
    providerTypesView_ = views::CollectionView::create({}, flow);
    providerTypesView_->setBackgroundColor(gfx::Color::white());
    providerTypesView_->registerClass<ProviderTypeCollectionViewCell>(
        ProviderTypeCollectionViewCell::ReuseIdentifier);
    // The grid is framed at its full content height, and the outer scroll view does the scrolling.
    providerTypesView_->setScrollEnabled(false);
    editButton_ = actionButton("Edit", ColorRole::brand);
    // Editing waits for the first successful refresh in viewWillAppear, so the editor starts from
    // a pinmark the backend has sent, not from the one handed over.
    editButton_->setEnabled(false);
    editButton_->addTarget([this](views::Control& sender) { edit(&sender); },
                           views::ControlEvent::TouchUpInside);
    deleteButton_ = actionButton("Delete", ColorRole::callToAction);
    deleteButton_->addTarget([this](views::Control&) { deleteAction(); }, views::ControlEvent::TouchUpInside);
    for (const auto& v : std::initializer_list<std::shared_ptr<views::View>>{
             thumbnailView_, nameView_, infoView_, dentsView_, phrasesTitle_, phrasesView_, sourcesTitle_,
             providerTypeCountView_, providerTypesView_, editButton_, deleteButton_}) {
        scrollView_->addSubview(v);
    }
    root->addSubview(scrollView_);
    root->addSubview(bar_);
    setView(root);
}

void PinmarksDetailViewController::viewDidLoad() {
    // Must come before displayPinmark, which reloads the grid and thereby asks the data source for
    // its items.
    providerTypesView_->dataSource = base::strongSelf(this);
    displayPinmark();
    auto request = BackendCommands::getAllProviderTypesWithoutSession();
    if (request) {
        providerTypesRetriever_.observation = deliverOnMain(
            request, base::strongSelf(this), &PinmarksDetailViewController::providerTypesRetriever_,
            parseOff([](const JSONVelloRetriever& r) {
                // Works on the answer alone and touches no member of the controller. An answer
                // that is not an array gives an empty map.
                std::map<std::string, ProviderTypePtr> known;
                auto answer = r.response();
                if (const base::Array* array = answer ? answer->getArray() : nullptr) {
                    for (const auto& entry : *array) {
                        const base::Dictionary* d = entry.getDictionary();
                        if (!d) continue;
                        auto type = ProviderType::withDictionary(*d);
                        // Types without a display name are left out, and their cells later get a
                        // null type. The key is the id's stringValue, the same form
                        // providerTypeIds returns, so the lookup in cellForItemAtIndexPath
                        // matches.
                        if (type->displayName()) known[type->values().get("id").stringValue()] = type;
                    }
                }
                return known;
            }),
            [](PinmarksDetailViewController& s, std::map<std::string, ProviderTypePtr> known) {
                // Set before the reload, because the grid reports no items while this is unset.
                // Even an empty map counts as set: the cells then appear, each without a type.
                s.providerTypes_ = std::move(known);
                s.providerTypesRetriever_.reset();
                s.reloadProviderTypes();
            });
        providerTypesRetriever_.request = request;
        // Started last, when the observation and the slot are already in place to receive the
        // answer.
        request->fetch();
    }
    view()->addSubview(UnderConstructionView::create());
}

// Runs at each appearance, so changes saved in an editor show up on return. The old observation is
// cancelled first, so that a late answer to an earlier request cannot replace a newer one.
void PinmarksDetailViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    pinmarkRetriever_.observation.cancel();
    auto request =
        pinmark_ ? BackendCommands::getPinmarkInfo(pinmark_->values().get("id").stringValue()) : nullptr;
    pinmarkRetriever_.request = request;
    if (!request) return;  // a pinmark without id cannot be refreshed: the one handed over stays
    pinmarkRetriever_.observation =
        deliverOnMain(request, base::strongSelf(this), &PinmarksDetailViewController::pinmarkRetriever_,
                      parseOff(&JSONVelloRetriever::response),
                      [](PinmarksDetailViewController& s, const std::optional<base::Value>& answer) {
                          s.pinmarkRetriever_.reset();
                          const base::Dictionary* d = answer ? answer->getDictionary() : nullptr;
                          // After a failure the pinmark on display stays, and the edit button
                          // keeps the state it had.
                          if (!d) return;
                          // This is a new object, so callbacks still under way for the previous
                          // one fail their pointer comparison in displayPinmark and are dropped.
                          s.pinmark_ = Pinmark::withDictionary(*d);
                          s.editButton_->setEnabled(true);
                          s.displayPinmark();
                      });
    request->fetch();
}

// Called with the pinmark handed over and again after each refresh. It does nothing before the
// view is loaded, since the labels do not exist until then.
void PinmarksDetailViewController::displayPinmark() {
    if (!pinmark_ || !isViewLoaded()) return;
    nameView_->setText(pinmark_->name().value_or(""));
    auto weak = base::weakSelf(this);
    PinmarkCell::requestThumbnail(
        pinmark_, true,
        [weak](const PinmarkPtr& p) {
            auto s = weak.lock();
            // Compares the pointer, not the id: a refreshed copy of the same pinmark counts as
            // another one and makes its own request.
            return s && s->pinmark_ == p;
        },
        [weak](std::shared_ptr<gfx::Image> image) {
            if (auto s = weak.lock()) {
                s->thumbnailView_->setImage(std::move(image), views::ControlState::Normal);
                s->thumbnailView_->setBackgroundColor(gfx::Color::clear());
            }
        });
    pinmark_->requestDentCountWithCompletion([weak](std::optional<std::int64_t> count, const PinmarkPtr& p) {
        auto s = weak.lock();
        // The count may arrive after a refresh or after the screen is gone; in both cases it is
        // ignored.
        if (s && s->pinmark_ == p) s->dentsView_->setText(PinmarkCell::dentsText(count));
    });
    std::vector<SearchTokenPtr> phrases;
    for (const auto& t : pinmark_->phraseTokens()) phrases.push_back(t);
    phrasesView_->setTokens(std::move(phrases));
    infoView_->setText(infoText(*pinmark_));
    reloadProviderTypes();
    // The details row takes 24 points or none depending on its text, so a change moves everything
    // below it.
    view()->setNeedsLayout();
}

// The ids in the pinmark's order, which is also the order of the grid's rows. Without a pinmark,
// or when the value is no array, the list is empty.
std::vector<std::string> PinmarksDetailViewController::providerTypeIds() const {
    std::vector<std::string> ids;
    if (!pinmark_) return ids;
    // Kept in a local because the array pointer taken from it is used throughout the loop; a
    // temporary would be gone by then.
    base::Value types = pinmark_->providerTypeIds();
    if (const base::Array* array = types.getArray()) {
        for (const auto& id : *array) ids.push_back(id.stringValue());
    }
    return ids;
}

// The order matters: the content height is read after the reload and the forced layout, otherwise
// it would describe the previous items. The count text depends on the ids alone and is therefore
// right even before the types are known.
void PinmarksDetailViewController::reloadProviderTypes() {
    std::size_t n = providerTypeIds().size();
    providerTypesView_->reloadData();
    providerTypesView_->layoutIfNeeded();
    providerTypesHeight_ = providerTypesView_->collectionViewLayout()->collectionViewContentSize().height;
    providerTypeCountView_->setText(providerTypeCountText(n));
    if (isViewLoaded()) view()->setNeedsLayout();
}

// Zero until the type request is answered, so no nameless cells flash up while the names are on
// their way.
int PinmarksDetailViewController::numberOfItemsInSection(views::CollectionView&, int) {
    return providerTypes_ ? static_cast<int>(providerTypeIds().size()) : 0;
}

std::shared_ptr<views::CollectionViewCell> PinmarksDetailViewController::cellForItemAtIndexPath(
    views::CollectionView& view, views::IndexPath path) {
    // The cast relies on loadView having registered this class under the same identifier.
    auto cell = std::dynamic_pointer_cast<ProviderTypeCollectionViewCell>(
        view.dequeueReusableCell(ProviderTypeCollectionViewCell::ReuseIdentifier, path));
    auto ids = providerTypeIds();
    ProviderTypePtr type;
    // An id the backend's list does not contain leaves the type null; the cell is still told so,
    // which clears what a reused cell showed before.
    if (providerTypes_ && path.row < static_cast<int>(ids.size())) {
        if (auto found = providerTypes_->find(ids[path.row]); found != providerTypes_->end())
            type = found->second;
    }
    cell->setProviderType(type);
    return cell;
}

// Places the rows from top to bottom with a running y. With a details text the phrases title lies
// at 24 + 132 + 32 + 24 + 40 = 252, without one at 228.
void PinmarksDetailViewController::viewDidLayoutSubviews() {
    auto b = view()->bounds();
    double top = ScreenFrame::barTop(*view());
    bar_->setFrame({0, 0, b.width(), top + ScreenFrame::BarHeight});
    // Equal insets of 90 keep the title centred and clear of the button: at a width of 390 it ends
    // at 300 and the button starts at 304.
    barTitle_->setFrame({90, top, b.width() - 180, ScreenFrame::BarHeight});
    closeButton_->setFrame({b.width() - 86, top, 80, ScreenFrame::BarHeight});
    scrollView_->setFrame({0, bar_->frame().maxY(), b.width(), b.height() - bar_->frame().maxY()});
    double inner = b.width() - 2 * kDetailSide;
    double y = 24;
    thumbnailView_->setFrame({(b.width() - 120) / 2, y, 120, 120});
    y += 132;
    nameView_->setFrame({kDetailSide, y, inner, 30});
    y += 32;
    if (!infoView_->text().empty()) {
        infoView_->setFrame({kDetailSide, y, inner, 22});
        y += 24;
    } else {
        infoView_->setFrame({kDetailSide, y, inner, 0});
    }
    dentsView_->setFrame({kDetailSide, y, inner, 22});
    y += 40;
    phrasesTitle_->setFrame({kDetailSide, y, inner, 16});
    y += 24;
    double phrasesHeight = TagEntry::placeTokensView(*phrasesView_, kDetailSide, y, inner, 22);
    y += phrasesHeight + 24;
    sourcesTitle_->setFrame({kDetailSide, y, inner, 16});
    y += 22;
    providerTypeCountView_->setFrame({kDetailSide, y, inner, 20});
    y += 28;
    double typesHeight = std::max(providerTypesHeight_, 1.0);
    providerTypesView_->setFrame({kDetailSide, y, inner, typesHeight});
    // The frame just set may have changed the width and with it the number of items per row, so
    // the height is measured again and the frame corrected before the buttons are placed below.
    if (providerTypesView_->collectionViewLayout()->collectionViewContentSize().height !=
        providerTypesHeight_) {
        providerTypesHeight_ = providerTypesView_->collectionViewLayout()->collectionViewContentSize().height;
        providerTypesView_->setFrame({kDetailSide, y, inner, std::max(providerTypesHeight_, 1.0)});
    }
    y += std::max(providerTypesHeight_, 1.0) + 30;
    // Two equal buttons with a gap of 12: of 350 points each gets 169, so they span 20 to 189 and
    // 201 to 370.
    double half = (inner - 12) / 2;
    editButton_->setFrame({kDetailSide, y, half, 44});
    deleteButton_->setFrame({kDetailSide + half + 12, y, half, 44});
    y += 44 + 30;
    scrollView_->setContentSize({b.width(), y});
}

void PinmarksDetailViewController::cancel() {
    dismiss(true);
}

// Both destructive choices lead to deletePinmark and differ in whether the deets go too. The
// handlers hold the controller weakly, so an open alert does not keep it alive.
void PinmarksDetailViewController::deleteAction() {
    auto alert = AlertController::alertControllerWithTitle(detailLocalized("delete-pinmark-title"),
                                                           detailLocalized("delete-pinmark-message"), 1);
    auto weak = base::weakSelf(this);
    alert->addAction(AlertAction::actionWithTitle(detailLocalized("delete-pinmark-withoutdeets"),
                                                  AlertAction::Destructive, [weak](AlertAction&) {
                                                      if (auto s = weak.lock()) s->deletePinmark(false);
                                                  }));
    alert->addAction(AlertAction::actionWithTitle(detailLocalized("delete-pinmark-withdeets"),
                                                  AlertAction::Destructive, [weak](AlertAction&) {
                                                      if (auto s = weak.lock()) s->deletePinmark(true);
                                                  }));
    alert->addAction(AlertAction::actionWithTitle(detailLocalized("Cancel"), AlertAction::Cancel));
    alert->present();
}

// A second call while a delete is under way is ignored.
void PinmarksDetailViewController::deletePinmark(bool withDeets) {
    if (pinmarkDeleter_.request || !pinmark_) return;
    auto request = BackendCommands::deletePinmark(pinmark_->values().get("id").stringValue(), withDeets);
    if (!request) return;  // no id: nothing can be deleted
    pinmarkDeleter_.request = request;
    pinmarkDeleter_.observation =
        deliverOnMain(request, base::strongSelf(this), &PinmarksDetailViewController::pinmarkDeleter_,
                      [](PinmarksDetailViewController& s, const std::shared_ptr<StringVelloRetriever>& r) {
                          // The answer is read before the slot is emptied. With the slot free
                          // again, a failed delete leaves the screen open and can be repeated.
                          auto answer = r->response();
                          s.pinmarkDeleter_.reset();
                          if (answer) s.dismiss(true);
                      });
    request->fetch();
}

// Chooses the segue by category; the pinmark itself is handed over in prepareForSegue.
void PinmarksDetailViewController::edit(views::Responder* sender) {
    if (!pinmark_) return;
    performSegue(editSegueForCategory(pinmark_->pinmarkCategory()), sender);
}

void PinmarksDetailViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    // The cast to the common base covers the vehicle and residence editors as well; other
    // destinations are left alone. The editor receives the same object this screen shows, not a
    // copy.
    if (auto editor = std::dynamic_pointer_cast<PinmarksCreateViewController>(segue.destination()))
        editor->setPinmark(pinmark_);
}

}  // namespace murvel
