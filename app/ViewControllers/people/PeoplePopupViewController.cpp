/*
 * Puts the whole people view into a popup and lays a coloured top plate, a sub-menu and a bottom
 * plate with the merge button over it. Three numbers, one per bar, hold which bars show;
 * layoutBars turns them into alphas and frames, so a change sets the numbers first and then asks
 * for a layout. Entering and leaving selection both go through switchBars, which also switches the
 * embedded view's mode. The embedded view has this popup as its host and reports a changed
 * selection back through updateMultiSelectButtons.
 */
#include "ViewControllers/people/PeoplePopupViewController.h"

#include "ViewControllers/people/PeopleViewController.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/Label.h"
#include "views/Storyboard.h"

namespace murvel {
namespace {

// These stand in for constraint priorities but are only ever compared, so their distance has no
// effect as long as kShown stays above kHidden. The header repeats both values as plain numbers in
// its member initialisers and must be changed along with them.
constexpr double kShown = 750, kHidden = 250;
// Both top bars sit at the lower edge of the plate: with a plate of 100 they start at y = 100 - 56
// = 44, which leaves the strip above them plain.
constexpr double kBarHeight = 56;

std::shared_ptr<views::Button> textButton(const std::string& title, const gfx::Color& color) {
    auto button = views::Button::create();
    button->setTitle(title, views::ControlState::Normal);
    button->setTitleColor(color, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::button());
    return button;
}

}  // namespace

// The size is only a starting value. viewDidLoad takes its frames from these bounds, and the
// autoresizing masks set there carry the parts along when the root gets its real size.
void PeoplePopupViewController::loadView() {
    auto root = views::View::create({0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    setView(root);
}

void PeoplePopupViewController::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    auto root = view();
    const auto bounds = root->bounds();
    auto weak = base::weakSelf(this);
    // Wraps a member function as a button handler. The popup owns the buttons and they own their
    // handlers, so a strong reference here would form a cycle and keep the popup alive for good.
    auto action = [weak](void (PeoplePopupViewController::*member)()) {
        return [weak, member](views::Control&) {
            if (auto s = weak.lock()) (s.get()->*member)();
        };
    };

    // The embedded people view (the embed segue: this popup is its host and presents its wheel).
    auto people = std::dynamic_pointer_cast<PeopleViewController>(
        views::Storyboard(PeopleViewController::StoryboardName).instantiate(PeopleViewController::SceneName));
    // The cast gives null both when the scene yields nothing and when it yields another type.
    // create() is used rather than the constructor because it also subscribes the view to
    // credential renewals.
    if (!people) people = PeopleViewController::create();
    peopleViewController_ = people;
    // The host and the popup link are set before people->view() is first asked for, so they are in
    // place once the view loads and appears. The long press uses the link to present its wheel
    // from the popup.
    people->setPrimaryHost(asHost());
    people->popupController = base::strongSelf(this);
    // Containment keeps its usual order: add the child, put its view in place, then tell it that
    // the move is done.
    addChild(people);
    people->view()->setFrame(bounds);
    people->view()->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                        views::Autoresizing::FlexibleHeight);
    root->addSubview(people->view());
    people->didMoveToParent(this);

    const auto plate = Theme::brand();
    // Added after the people view, so the plate lies over the list, which scrolls beneath it. The
    // content inset set in viewDidLayoutSubviews keeps the first row clear.
    topPlateView_ = views::View::create({0, 0, bounds.width(), TopPlateHeight});
    topPlateView_->setBackgroundColor(plate);
    topPlateView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    root->addSubview(topPlateView_);

    // The regular top bar: close, title, select.
    regularTopBar_View_ = views::View::create({0, TopPlateHeight - kBarHeight, bounds.width(), kBarHeight});
    auto close = views::Button::create();
    close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
    close->setFrame({8, 8, 40, 40});
    close->addTarget(action(&PeoplePopupViewController::closeButtonPressed),
                     views::ControlEvent::TouchUpInside);
    regularTopBar_View_->addSubview(close);
    auto title = std::make_shared<views::Label>(gfx::Rect{60, 8, bounds.width() - 120, 40});
    title->setText("CONTACTS");
    title->setFont(Theme::title());
    title->setTextColor(gfx::Color::white());
    title->setTextAlignment(gfx::TextAlignment::center);
    regularTopBar_View_->addSubview(title);
    auto select = textButton("Select", gfx::Color::white());
    select->setFrame({bounds.width() - 80, 8, 72, 40});
    select->addTarget(action(&PeoplePopupViewController::multiSelectBeginButtonPressed),
                      views::ControlEvent::TouchUpInside);
    regularTopBar_View_->addSubview(select);
    topPlateView_->addSubview(regularTopBar_View_);

    // The top bar while selecting: what to do, and done.
    selectionTopBarView_ = views::View::create({0, TopPlateHeight - kBarHeight, bounds.width(), kBarHeight});
    auto prompt = std::make_shared<views::Label>(gfx::Rect{20, 8, bounds.width() - 110, 40});
    prompt->setText("Select the contacts to merge");
    prompt->setFont(Theme::font(Theme::Regular, 16));
    prompt->setTextColor(gfx::Color::white());
    selectionTopBarView_->addSubview(prompt);
    auto done = textButton("Done", Theme::color(ColorRole::people));
    done->setFrame({bounds.width() - 80, 8, 72, 40});
    done->addTarget(action(&PeoplePopupViewController::multiSelectEndButtonPressed),
                    views::ControlEvent::TouchUpInside);
    selectionTopBarView_->addSubview(done);
    topPlateView_->addSubview(selectionTopBarView_);

    subMenuView_ =
        SubMenuView::create({0, TopPlateHeight, bounds.width(), WheelsMenuViewController::SubMenuHeight});
    subMenuView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    subMenuView_->setBackgroundColor(gfx::Color::white());
    root->addSubview(subMenuView_);
    connectSubMenu(*subMenuView_, people);

    // The plate starts just below the visible area, with its top at the root's lower edge.
    // layoutBars moves it up by its own height when it shows: in a root of 844 from y = 844 to 844
    // - 64 = 780.
    bottomPlateView_ = views::View::create({0, bounds.height(), bounds.width(), BottomPlateHeight});
    bottomPlateView_->setBackgroundColor(Theme::multiSelect());
    bottomPlateView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                          views::Autoresizing::FlexibleTopMargin);
    mergeButton_ = textButton("Merge", gfx::Color::white());
    mergeButton_->setBackgroundColor(Theme::color(ColorRole::people));
    mergeButton_->layer()->setCornerRadius(4);
    mergeButton_->setFrame({bounds.width() / 2 - 80, 10, 160, 40});
    mergeButton_->addTarget(action(&PeoplePopupViewController::mergeButtonPressed),
                            views::ControlEvent::TouchUpInside);
    bottomPlateView_->addSubview(mergeButton_);
    root->addSubview(bottomPlateView_);

    // The popup opens out of selection. No selection exists yet, so the count is 0 and the merge
    // button starts disabled and dimmed.
    regularTopBar_ = kShown;
    selectionTopBar_ = kHidden;
    bottomBar_ = kHidden;
    updateMultiSelectButtons();
    layoutBars();
}

// Turns the three numbers into what is seen. The comparison of the top bars is strict, so with
// equal numbers neither shows; switchBars passes through that state (250 and 250) between its two
// steps. The early return covers a layout that comes before viewDidLoad has built the plates.
void PeoplePopupViewController::layoutBars() {
    if (!topPlateView_) return;
    const auto bounds = view()->bounds();
    regularTopBar_View_->setAlpha(regularTopBar_ > selectionTopBar_ ? 1 : 0);
    selectionTopBarView_->setAlpha(selectionTopBar_ > regularTopBar_ ? 1 : 0);
    const bool bottom = bottomBar_ > kHidden;
    bottomPlateView_->setFrame({0, bottom ? bounds.height() - BottomPlateHeight : bounds.height(),
                                bounds.width(), BottomPlateHeight});
}

// Runs on every layout pass, so the relayout in switchBars also updates the list's insets. The
// bottom inset grows to the plate's height only while the plate is up, which lets the last row
// scroll clear of it.
void PeoplePopupViewController::viewDidLayoutSubviews() {
    ModalPopupViewController::viewDidLayoutSubviews();
    layoutBars();
    if (peopleViewController_) {
        const bool bottom = bottomBar_ > kHidden;
        peopleViewController_->setContentInset(
            {TopPlateHeight + WheelsMenuViewController::SubMenuHeight, 0, bottom ? BottomPlateHeight : 0, 0});
    }
}

// Two steps of 0.25 s: the bars that go away leave while the grid changes mode; then the bars that come show.
void PeoplePopupViewController::switchBars(bool selecting) {
    // Only the bars that leave are changed here. Those that come are set in the completion below,
    // so the two top bars are not seen over each other.
    if (selecting) {
        regularTopBar_ = kHidden;
    } else {
        bottomBar_ = kHidden;
        selectionTopBar_ = kHidden;
    }
    auto weak = base::weakSelf(this);
    // layoutIfNeeded does nothing unless a layout is pending, hence the mark first. Called inside
    // an animation block, it makes the frames and alphas from layoutBars change as part of that
    // animation.
    auto relayout = [weak] {
        if (auto s = weak.lock()) {
            s->view()->setNeedsLayout();
            s->view()->layoutIfNeeded();
        }
    };
    views::View::animate(
        0.25,
        [weak, relayout, selecting] {
            relayout();
            auto s = weak.lock();
            if (!s || !s->peopleViewController_) return;
            // Activation replaces the selection with an empty one, so the merge button is
            // refreshed after it and not before. On leaving, the selection object stays as it is.
            s->peopleViewController_->multiSelectActivation(selecting);
            if (selecting) s->updateMultiSelectButtons();
        },
        [weak, relayout, selecting](bool) {
            auto s = weak.lock();
            if (!s) return;
            if (selecting) {
                s->bottomBar_ = kShown;
                s->selectionTopBar_ = kShown;
            } else {
                s->regularTopBar_ = kShown;
            }
            views::View::animate(0.25, relayout);
        });
}

void PeoplePopupViewController::multiSelectBeginButtonPressed() {
    switchBars(true);
}

void PeoplePopupViewController::multiSelectEndButtonPressed() {
    switchBars(false);
}

// The order matters: the people view hands its selection to the merge screen first, and only then
// does the popup leave selection mode. Leaving does not empty the selection, so the merge screen
// keeps the people it was given.
void PeoplePopupViewController::mergeButtonPressed() {
    if (peopleViewController_) peopleViewController_->multiSelectMergeButtonPressed();
    multiSelectEndButtonPressed();
}

// Called on load, on entering selection, and by the embedded view after each toggle. The guard
// covers calls that come before both the button and the people view exist.
void PeoplePopupViewController::updateMultiSelectButtons() {
    if (!mergeButton_ || !peopleViewController_) return;
    const bool enabled = peopleViewController_->getMultiSelectCount() > 0;
    mergeButton_->setEnabled(enabled);
    mergeButton_->setAlpha(enabled ? 1 : 0.5);
}

}  // namespace murvel
