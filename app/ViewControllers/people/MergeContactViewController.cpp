/*
 * Builds the merge popup in code, fills its table from the selection and turns two row choices
 * into one backend request. viewDidLoad copies the selection into persons_, which then feeds the
 * rows, the title, the request's ids and the count in the success notice. Choices made in the rows
 * come back through the PersonCellDelegate methods, which store them, reload the table and
 * recompute whether Merge is enabled. mergeButtonPressed puts up a hint box and fetches; success,
 * failure and a request that could not be built all end in finishWithResponse. The selection must
 * be set before the view loads, since nothing reads it afterwards.
 */
#include "ViewControllers/people/MergeContactViewController.h"

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/people/PeopleViewController.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Format.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "model/Notice.h"
#include "services/NoticesManager.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"

namespace murvel {
namespace {

constexpr double kBoxWidth = 350;
constexpr double kCornerRadius = 2;

// Gives an empty string for a null person or an identifier that is not a string, so a person
// without an id still takes its place in the list instead of silently shortening it.
std::string idOf(const std::shared_ptr<PeopleCellData>& person) {
    if (!person) return "";
    const auto identifier = person->identifier();
    const auto* id = identifier.getString();
    return id ? id->str() : "";
}

std::shared_ptr<views::Button> dialogButton(const std::string& title, bool filled) {
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    const auto green = Theme::color(ColorRole::people);
    button->setTitleColor(filled ? gfx::Color::white() : green, views::ControlState::Normal);
    button->setBackgroundColor(filled ? green : gfx::Color::white());
    button->titleLabel()->setFont(Theme::button());
    button->layer()->setCornerRadius(kCornerRadius);
    button->layer()->setBorderWidth(filled ? 0 : 1);
    button->layer()->setBorderColor(green);
    return button;
}

}  // namespace

// Only a count of exactly 1 takes the singular key; 0 takes the plural one.
std::string MergeContactViewController::titleForCount(std::size_t count) {
    const char* key = count == 1 ? "peopleselecting-title-singular" : "peopleselecting-title-plural";
    return base::format(base::Bundle::main().localizedString(key), static_cast<long>(count));
}

void MergeContactViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::black().withAlpha(0.6));
    setView(root);
}

void MergeContactViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    auto root = view();
    const auto bounds = root->bounds();
    // Room for at most five rows; a longer list scrolls. persons_ is still empty here, so the
    // count comes from the selection: 8 persons give 5 rows, no selection gives 1, and an empty
    // selection gives 0, which the next line raises to 1.
    const double rows = selection_ ? static_cast<double>(std::min<std::uint64_t>(selection_->count(), 5)) : 1;
    const double tableHeight = std::max(1.0, rows) * PersonCell::Height;
    // These terms mirror the steps of y below: top margin, title, gap, hint, gap, table, gap,
    // buttons, bottom margin. They add up to 192 plus the table, and a change to one must be made
    // in both places.
    const double height = 24 + 26 + 8 + 36 + 14 + tableHeight + 20 + 44 + 20;
    box_ = views::View::create(
        {(bounds.width() - kBoxWidth) / 2, (bounds.height() - height) / 2, kBoxWidth, height});
    // All four margins flex, so the box keeps its size and stays centred when the root is resized
    // from the nominal size given in loadView.
    box_->setAutoresizingMask(
        views::Autoresizing::FlexibleLeftMargin | views::Autoresizing::FlexibleRightMargin |
        views::Autoresizing::FlexibleTopMargin | views::Autoresizing::FlexibleBottomMargin);
    box_->setBackgroundColor(gfx::Color::white());
    box_->layer()->setCornerRadius(8);
    box_->setClipsToBounds(true);
    root->addSubview(box_);

    double y = 24;
    numberOfContactsView_ = std::make_shared<views::Label>(gfx::Rect{20, y, kBoxWidth - 40, 26});
    numberOfContactsView_->setFont(Theme::font(Theme::Semibold, 20));
    numberOfContactsView_->setTextColor(Theme::brand());
    numberOfContactsView_->setTextAlignment(gfx::TextAlignment::center);
    box_->addSubview(numberOfContactsView_);
    y += 26 + 8;
    auto hint = std::make_shared<views::Label>(gfx::Rect{24, y, kBoxWidth - 48, 36});
    hint->setFont(Theme::font(Theme::Regular, 13));
    hint->setTextColor(Theme::color(ColorRole::secondaryText));
    hint->setTextAlignment(gfx::TextAlignment::center);
    hint->setNumberOfLines(2);
    hint->setText("Tick the picture and the name that the merged contact keeps.");
    box_->addSubview(hint);
    y += 36 + 14;

    peopleView_ = views::TableView::create({14, y, kBoxWidth - 28, tableHeight});
    peopleView_->separatorStyle = views::TableView::SeparatorStyle::None;
    peopleView_->rowHeight = PersonCell::Height;
    peopleView_->registerClass<PersonCell>(PersonCell::ReuseIdentifier);
    peopleView_->layer()->setCornerRadius(kCornerRadius);
    peopleView_->setClipsToBounds(true);
    box_->addSubview(peopleView_);
    y += tableHeight + 20;

    // Two equal buttons between margins of 14 with a gap of 12: (350 - 28 - 12) / 2 = 155, so
    // Merge starts at 181 and ends at 336, 14 short of the box's edge.
    const double buttonWidth = (kBoxWidth - 28 - 12) / 2;
    cancelButton_ = dialogButton("Cancel", false);
    cancelButton_->setFrame({14, y, buttonWidth, 44});
    mergeButton_ = dialogButton("Merge", true);
    mergeButton_->setFrame({14 + buttonWidth + 12, y, buttonWidth, 44});
    // The controller holds the buttons and the buttons hold these closures, so a strong capture
    // would form a cycle that keeps the screen alive.
    auto weak = base::weakSelf(this);
    cancelButton_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->cancelButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    mergeButton_->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->mergeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    box_->addSubview(cancelButton_);
    box_->addSubview(mergeButton_);

    // Automatic row heights keep the estimate of the fixed one.
    if (peopleView_->rowHeight != views::TableView::automaticDimension) {
        // The fixed height has to be copied before the next line overwrites it.
        peopleView_->estimatedRowHeight = peopleView_->rowHeight;
        peopleView_->rowHeight = views::TableView::automaticDimension;
    }
    // Each load starts without a choice, so Merge starts disabled and half faded, the same state
    // updateMergeButton gives while a choice is missing.
    selectedForName_.reset();
    selectedForPicture_.reset();
    mergeButton_->setEnabled(false);
    mergeButton_->setAlpha(0.5);
    root->setAlpha(0);
    views::View::animate(0.2, [root] { root->setAlpha(1); });
    // The table needs its data source before setupData, whose reload asks for the rows.
    peopleView_->dataSource = base::strongSelf(this);
    peopleView_->delegate = base::strongSelf(this);
    setupData();
}

// Clearing first keeps a repeated call from doubling the rows. Null persons are skipped, so the
// other methods can rely on the entries being set; without a selection the table is empty and the
// title counts 0.
void MergeContactViewController::setupData() {
    persons_.clear();
    if (selection_) {
        selection_->enumeratePeopleUsingBlock([this](const PeopleSelection::ItemPtr& person, bool&) {
            if (person) persons_.push_back(person);
        });
    }
    peopleView_->reloadData();
    numberOfContactsView_->setText(titleForCount(persons_.size()));
}

std::shared_ptr<views::TableViewCell> MergeContactViewController::cellForRowAtIndexPath(
    views::TableView& table, views::IndexPath indexPath) {
    auto cell = std::static_pointer_cast<PersonCell>(
        table.dequeueReusableCell(PersonCell::ReuseIdentifier, indexPath));
    cell->setBackgroundColor(
        Theme::color(indexPath.row % 2 == 0 ? ColorRole::mergeRowEven : ColorRole::mergeRowOdd));
    cell->setOpaque(true);
    cell->delegate = base::strongSelf(this);
    const auto& person = persons_[static_cast<std::size_t>(indexPath.row)];
    // The choices are compared by pointer, not by id. Before a choice is made its pointer is null
    // and matches no row, because persons_ holds no null.
    cell->setPerson(person, person == selectedForName_, person == selectedForPicture_);
    return cell;
}

// ---- Choices ----

void MergeContactViewController::selectForName(const std::shared_ptr<PeopleCellData>& person) {
    selectedForName_ = person;
    // The whole table reloads because the row chosen before must lose its mark as well.
    peopleView_->reloadData();
    updateMergeButton();
}

void MergeContactViewController::selectForPicture(const std::shared_ptr<PeopleCellData>& person) {
    selectedForPicture_ = person;
    peopleView_->reloadData();
    updateMergeButton();
}

bool MergeContactViewController::shouldDimPictureForPerson(const std::shared_ptr<PeopleCellData>& person) {
    // Nothing is dimmed until a picture is chosen. Name and picture are judged apart, so one
    // person can be dimmed for one and chosen for the other.
    return selectedForPicture_ && selectedForPicture_ != person;
}

bool MergeContactViewController::shouldDimNameForPerson(const std::shared_ptr<PeopleCellData>& person) {
    return selectedForName_ && selectedForName_ != person;
}

void MergeContactViewController::updateMergeButton() {
    // Both choices are needed, but they may fall on the same person. The closure holds the button
    // itself and so does not depend on the controller.
    const bool ready = selectedForName_ && selectedForPicture_;
    auto button = mergeButton_;
    views::View::animate(0.3, [button, ready] {
        button->setEnabled(ready);
        button->setAlpha(ready ? 1 : 0.5);
    });
}

// ---- Merging ----

void MergeContactViewController::mergeButtonPressed() {
    mergeButton_->setEnabled(false);
    mergeButton_->setAlpha(0.5);
    // The slot stays filled from the fetch until the answer, so a second press meanwhile sends
    // nothing.
    if (mergeRetriever_.request) return;

    hintBoxView_ = HintBoxView::hintBoxView("Merging contacts", {});
    hintBoxView_->backgroundBlurRadius(10, 0.8, gfx::Color::white().withAlpha(0.2));
    hintBoxView_->allowTouchAnywhereToCancel(false);
    hintBoxView_->showInView(view(), nullptr);

    std::vector<std::string> ids;
    // All persons are sent, the chosen ones included: for a, b and c with the name of b and the
    // picture of c, the request gets the list a, b, c, then b, then c.
    for (const auto& person : persons_) ids.push_back(idOf(person));
    auto request = BackendCommands::mergeContacts(ids, idOf(selectedForName_), idOf(selectedForPicture_));
    auto weak = base::weakSelf(this);
    if (!request) {
        // An id is missing: nothing can be sent, and the merge has failed.
        base::DispatchQueue::main()->async([weak] {
            if (auto s = weak.lock()) s->finishWithResponse(std::nullopt);
        });
        return;
    }
    mergeRetriever_.observation =
        deliverOnMain(request, weak, &MergeContactViewController::mergeRetriever_,
                      parseOff(&StringVelloRetriever::response),
                      [](MergeContactViewController& s, const std::optional<std::string>& response) {
                          // The slot is emptied before finishing, so the merge no longer counts as
                          // running when the screen closes.
                          s.mergeRetriever_.observation = {};
                          s.mergeRetriever_.request.reset();
                          s.finishWithResponse(response);
                      });
    // The observation is attached and the slot filled before the fetch starts, so that the answer
    // finds both in place.
    mergeRetriever_.request = request;
    request->fetch();
}

void MergeContactViewController::finishWithResponse(const std::optional<std::string>& response) {
    auto& notices = NoticesManager::manager();
    // Only the exact text "ok" is a success; no response and any other text both count as failure.
    if (response && *response == "ok") {
        auto text = base::format(base::Bundle::main().localizedString("contactmerge-merged"),
                                 static_cast<long>(persons_.size()));
        auto notice = Notice::noticeWithMessage(gfx::AttributedString(text));
        notices.postNotice(notice);
        notices.dismissNoticeAfter(notice, NoticeLifetime);
    } else {
        notices.postNotice(Notice::noticeWithMessage(
            gfx::AttributedString(base::Bundle::main().localizedString("contactmerge-failed"))));
    }
    // Copies let the closing block work without the controller. It runs after a failure too, so
    // the delegate must not take mergeCompleted as proof of a merge.
    auto delegate = delegate_;
    auto hint = hintBoxView_;
    dismiss(true, [delegate, hint] {
        if (delegate) delegate->mergeCompleted();
        if (hint) hint->removeFromViewAnimated(true);
    });
}

void MergeContactViewController::cancelButtonPressed() {
    dismiss(true);
}

}  // namespace murvel
