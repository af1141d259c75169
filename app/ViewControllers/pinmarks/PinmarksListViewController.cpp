/*
 * Shows the pinmark list and keeps it current: a request is built, its answer is parsed on a
 * background queue, and the resulting vector is handed over on the main one. That vector is the
 * state the table callbacks read, and it stays unset until a first answer arrives, which is
 * different from being empty. While it is unset there are no rows and no header, and both add
 * views are transparent. A tapped row travels as the segue's sender, and the detail screen
 * receives its pinmark from the cell.
 */
#include "ViewControllers/pinmarks/PinmarksListViewController.h"

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/pinmarks/PinmarkCell.h"
#include "ViewControllers/pinmarks/PinmarksDetailViewController.h"
#include "ViewControllers/shared/ScreenFrame.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"
#include "shell/RightRevealButton.h"
#include "ui/Theme.h"
#include "ui/UnderConstructionView.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

// The views the layout finds again by tag: the information text, the add button, and the first-time view's
// picture and invitation.
constexpr int kListTextTag = 1, kListAddButtonTag = 1, kListPictureTag = 1, kListInviteTag = 2;

std::shared_ptr<views::Label> listLabel(const std::string& text, const gfx::Font& font, gfx::Color colour,
                                        int lines = 1) {
    auto l = std::make_shared<views::Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(colour);
    l->setNumberOfLines(lines);
    return l;
}

// The corner radius of 22 is half the height of 44 that viewDidLayoutSubviews gives the button,
// which makes its ends round. Change the two together.
std::shared_ptr<views::Button> addButton(const std::string& title) {
    auto b = views::Button::create();
    b->setTitle(title, views::ControlState::Normal);
    b->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    b->titleLabel()->setFont(Theme::font(Theme::Bold, 16));
    b->setBackgroundColor(Theme::color(ColorRole::callToAction));
    b->layer()->setCornerRadius(22);
    return b;
}

}  // namespace

PinmarksListViewController::PinmarksListViewController() = default;

PinmarksListViewController::~PinmarksListViewController() = default;

gfx::Color PinmarksListViewController::rowColor(int row) {
    return row % 2 == 1 ? Theme::color(ColorRole::shadedRow) : gfx::Color::white();
}

void PinmarksListViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    bar_ = views::View::create();
    bar_->setBackgroundColor(Theme::brand());
    barTitle_ = listLabel("Pinmarks", Theme::barTitle(), gfx::Color::white());
    barTitle_->setTextAlignment(gfx::TextAlignment::center);
    bar_->addSubview(barTitle_);
    // The side menu's screens all close the same way: the cross at the right of the bar.
    closeButton_ = RightRevealButton::create({0, 0, 50, ScreenFrame::BarHeight});
    bar_->addSubview(closeButton_);

    pinmarksView_ = views::TableView::create();
    pinmarksView_->rowHeight = PinmarkCell::Height;
    // Has to match the height of pinmarksHeader_: the box of 88 with a margin of 16 above and
    // below makes 120.
    pinmarksView_->sectionHeaderHeight = 120;
    pinmarksView_->separatorStyle = views::TableView::SeparatorStyle::None;
    pinmarksView_->registerClass<PinmarkCell>(PinmarkCell::ReuseIdentifier);

    // The header of the list: what pinmarks are.
    pinmarksHeader_ = views::View::create({0, 0, 390, 120});
    pinmarksHeader_->setBackgroundColor(gfx::Color::white());
    infoBox_ = views::View::create();
    infoBox_->setBackgroundColor(Theme::color(ColorRole::infoBackground));
    auto info = listLabel(
        "Pinmarks tag your items by themselves: name a vehicle, your home or another place, and every "
        "item that mentions it carries the pinmark.",
        Theme::font(Theme::Regular, 14), Theme::brand(), 4);
    // The same tag value, 1, also marks the add button and the picture. Each lookup starts from
    // the view's own container, so the equal values don't collide; a lookup from the root could
    // find the wrong view.
    info->setTag(kListTextTag);
    infoBox_->addSubview(info);
    pinmarksHeader_->addSubview(infoBox_);

    addPinmarkView_ = views::View::create();
    // Transparent until showList runs, so the button does not show before the first answer.
    addPinmarkView_->setAlpha(0);
    auto add = addButton("+  Add a pinmark");
    add->setTag(kListAddButtonTag);
    // The handler captures a plain this. The controller owns the button through addPinmarkView_,
    // so a shared pointer kept here would make a cycle of ownership.
    add->addTarget([this](views::Control& sender) { performSegue(AddSegue, &sender); },
                   views::ControlEvent::TouchUpInside);
    addPinmarkView_->addSubview(add);

    firstTimeAddPinmarkView_ = views::View::create();
    firstTimeAddPinmarkView_->setAlpha(0);
    auto picture = std::make_shared<views::ImageView>(gfx::Image::imageNamed("pinmark_other_ill_2"));
    picture->setContentMode(views::ContentMode::ScaleAspectFit);
    picture->setTag(kListPictureTag);
    auto invite = listLabel("You have no pinmarks yet. Add your first one: your car, your home, your gym.",
                            Theme::font(Theme::Regular, 16), Theme::color(ColorRole::detailText), 3);
    invite->setTextAlignment(gfx::TextAlignment::center);
    invite->setTag(kListInviteTag);
    firstTimeAddPinmarkView_->addSubview(picture);
    firstTimeAddPinmarkView_->addSubview(invite);
    // The invitation lies over the table and holds nothing to tap; the add button sits in
    // addPinmarkView_.
    firstTimeAddPinmarkView_->setUserInteractionEnabled(false);

    // Order matters: later views lie above earlier ones, so the add button and the bar stay over
    // the table. The cast gives the braced list a single element type, without which the loop
    // would not compile.
    for (const auto& v : {std::static_pointer_cast<views::View>(pinmarksView_), firstTimeAddPinmarkView_,
                          addPinmarkView_, bar_})
        root->addSubview(v);
    setView(root);
}

void PinmarksListViewController::viewDidLoad() {
    // Needs the controller to be owned by a shared pointer already, so this cannot move to the
    // constructor.
    auto me = base::strongSelf(this);
    pinmarksView_->dataSource = std::static_pointer_cast<views::TableViewDataSource>(me);
    pinmarksView_->delegate = std::static_pointer_cast<views::TableViewDelegate>(me);
    infoBox_->layer()->setCornerRadius(4);
    view()->addSubview(UnderConstructionView::create());
}

// Fetching here and not in viewDidLoad also picks up a pinmark edited or deleted on the detail
// screen once the person comes back.
void PinmarksListViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    fetch();
}

void PinmarksListViewController::viewDidLayoutSubviews() {
    auto b = view()->bounds();
    double top = ScreenFrame::barTop(*view());
    bar_->setFrame({0, 0, b.width(), top + ScreenFrame::BarHeight});
    barTitle_->setFrame({90, top, b.width() - 180, ScreenFrame::BarHeight});
    closeButton_->setFrame({b.width() - 50, top, 50, ScreenFrame::BarHeight});
    double y = bar_->frame().maxY();
    double bottom = std::max(0.0, view()->safeAreaInsets().bottom);
    pinmarksView_->setFrame({0, y, b.width(), b.height() - y});
    // The add view covers the lowest 80 + bottom of the screen. An inset of 90 + bottom lets the
    // last row scroll clear of it with 10 to spare.
    pinmarksView_->setContentInset({0, 0, 90 + bottom, 0});
    pinmarksHeader_->setFrame({0, 0, b.width(), 120});
    infoBox_->setFrame({16, 16, b.width() - 32, 88});
    // The box is width - 32 wide, and 14 more on each side gives width - 60: on a width of 390, a
    // box of 358 and a text of 330.
    infoBox_->viewWithTag(kListTextTag)->setFrame({14, 10, b.width() - 60, 68});
    addPinmarkView_->setFrame({0, b.height() - 80 - bottom, b.width(), 80});
    addPinmarkView_->viewWithTag(kListAddButtonTag)->setFrame({(b.width() - 240) / 2, 18, 240, 44});
    // The children are placed in this view's own coordinates, whose width is already 60 less than
    // the screen's. At 390 the picture starts at (330 - 160) / 2 = 85, and the invitation follows
    // 16 below it.
    firstTimeAddPinmarkView_->setFrame({30, y + 150, b.width() - 60, 300});
    firstTimeAddPinmarkView_->viewWithTag(kListPictureTag)
        ->setFrame({(b.width() - 60 - 160) / 2, 0, 160, 160});
    firstTimeAddPinmarkView_->viewWithTag(kListInviteTag)->setFrame({0, 176, b.width() - 60, 70});
}

void PinmarksListViewController::fetch() {
    auto request = BackendCommands::getPinmarks();
    // Without a request the list on screen and the earlier observation stay as they are.
    if (!request) return;
    // Drops the observation of an earlier fetch before a new one replaces it. The new observation
    // and request are both stored before fetch() starts, so even a quick answer finds them in
    // place.
    pinmarksRetriever_.observation.cancel();
    pinmarksRetriever_.observation = deliverOnMain(
        request, base::strongSelf(this), &PinmarksListViewController::pinmarksRetriever_,
        parseOff(
            [](const JSONVelloRetriever& r) {
                auto answer = r.response();
                // A missing answer or one that is not an array becomes an empty vector, so
                // showList still runs and sets pinmarks_.
                const base::Array* array = answer ? answer->getArray() : nullptr;
                return array ? Pinmark::pinmarksFromArray(*array) : std::vector<PinmarkPtr>{};
            },
            base::DispatchQueue::global()),
        [](PinmarksListViewController& s, std::vector<PinmarkPtr> list) { s.showList(std::move(list)); });
    pinmarksRetriever_.request = request;
    request->fetch();
}

void PinmarksListViewController::showList(std::vector<PinmarkPtr> list) {
    // Read before the move, which leaves the parameter's content unspecified. The member is set
    // before reloadData because the table callbacks read it.
    bool empty = list.empty();
    pinmarks_ = std::move(list);
    pinmarksView_->reloadData();
    addPinmarkView_->setAlpha(1);
    firstTimeAddPinmarkView_->setAlpha(empty ? 1 : 0);
}

int PinmarksListViewController::numberOfRowsInSection(views::TableView&, int) {
    return pinmarks_ ? static_cast<int>(pinmarks_->size()) : 0;
}

std::shared_ptr<views::TableViewCell> PinmarksListViewController::cellForRowAtIndexPath(
    views::TableView& table, views::IndexPath path) {
    auto cell =
        std::dynamic_pointer_cast<PinmarkCell>(table.dequeueReusableCell(PinmarkCell::ReuseIdentifier, path));
    // A row beyond the current list gets no pinmark but still returns a coloured cell.
    if (pinmarks_ && path.row < static_cast<int>(pinmarks_->size()))
        cell->showPinmark((*pinmarks_)[path.row]);
    // Set on each call because a reused cell may come from a row of the other shade.
    cell->setBackgroundColor(rowColor(path.row));
    cell->contentView()->setBackgroundColor(rowColor(path.row));
    return cell;
}

std::optional<double> PinmarksListViewController::heightForHeaderInSection(views::TableView& table,
                                                                           int section) {
    // An empty list still counts as set, so the explanation shows above the invitation too. The
    // test must stay the same as in viewForHeaderInSection, or a height would be reserved without
    // a view.
    return section == 0 && pinmarks_ ? table.sectionHeaderHeight : 0;
}

std::shared_ptr<views::View> PinmarksListViewController::viewForHeaderInSection(views::TableView&,
                                                                                int section) {
    return section == 0 && pinmarks_ ? pinmarksHeader_ : nullptr;
}

void PinmarksListViewController::didSelectRowAtIndexPath(views::TableView& table, views::IndexPath path) {
    // The cell is looked up first, then the selection is cleared so that the row is not left
    // highlighted. A row without a cell opens nothing.
    auto cell = table.cellForRowAtIndexPath(path);
    table.selectRowAtIndexPath(std::nullopt, false, views::TableViewScrollPosition::None);
    if (cell) performSegue(DetailSegue, cell.get());
}

void PinmarksListViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder* sender) {
    // AddSegue passes through unprepared. For the detail, the pinmark comes from the tapped cell
    // and not from an index into pinmarks_, so it is the one the person saw.
    if (segue.identifier() != DetailSegue) return;
    auto* cell = dynamic_cast<PinmarkCell*>(sender);
    auto detail = std::dynamic_pointer_cast<PinmarksDetailViewController>(segue.destination());
    if (cell && detail) detail->showPinmark(cell->pinmark());
}

}  // namespace murvel
