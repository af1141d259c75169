/*
 * Shows an item as a disc in the middle of the screen, with a ring of category discs or a ring of
 * action discs springing out from behind it, and tabs that open the item's records in other views.
 * The factory sets the item, presents the wheel and then calls setupView(), which fills the disc,
 * makes the category discs and starts their counts; the action discs follow once every category
 * has answered. actionViewMode_ tells layout and animation apart: at 0 the discs are kept in the
 * middle, at 1 the overview is out, at 2 the actions are. Answers that arrive later hold the wheel
 * weakly, and those about the item also check that it is still the one shown.
 */
#include "ViewControllers/wheel/WheelActionView2Controller.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "ViewControllers/wheel/WheelDiscButtons.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "model/PeopleVelloRetriever.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "shell/SubMenuView.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/LetterDiscView.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Storyboard.h"
#include "views/Window.h"

namespace murvel {
namespace {

constexpr double kRingPi = 3.14159265358979323846;

// Null when the application has no window yet; viewDidLoad() then goes by the view's own size and
// shows no blurred picture.
std::shared_ptr<views::Window> firstWindow() {
    auto windows = views::Application::shared().windows();
    return windows.empty() ? nullptr : windows.front();
}

// Tells whether an answer still belongs to the wheel and to the item it was asked for. The raw
// pointer serves for comparison only and is not read through. True also means that the wheel is
// alive, which the callbacks count on when they lock again without a check.
bool sameItem(const std::weak_ptr<WheelActionView2Controller>& weak, const WheelActionItem* reported) {
    auto self = weak.lock();
    return self && self->item().get() == reported;
}

}  // namespace

// ---- Tables and geometry ----

std::vector<WheelActionView2Controller::CategoryRow> WheelActionView2Controller::categoryTable(
    bool withMusic) {
    // The order is the order on the ring, since overviewPosition() goes by index: "document" sits
    // at the left and the rest follow clockwise.
    std::vector<CategoryRow> rows{
        {"document", Theme::hex(ColorRole::discDocument), "wheel_docs_null_image"},
        {"media", Theme::hex(ColorRole::discMedia), "wheel_image_null_image"},
        {"event", Theme::hex(ColorRole::discEvent), "wheel_event_null_image"},
        {"music", Theme::hex(ColorRole::categoryMusic), "music_category"},
        {"message", Theme::hex(ColorRole::discMessage), "wheel_commu_null_image"},
        {"contact", Theme::hex(ColorRole::discContact), "wheel_contact_null_image"}};
    // Music is removed by its place, index 3, so a row added or moved before it means changing
    // this number.
    if (!withMusic) rows.erase(rows.begin() + 3);
    return rows;
}

bool WheelActionView2Controller::musicCategoryOffered(const std::optional<std::string>& accountProfile,
                                                      const base::Dictionary& rawPreferences) {
    // Only the "legacy" profile has to ask for music in its preferences. A missing profile
    // compares unequal to the string and so gets the category as well.
    if (accountProfile != "legacy") return true;
    auto music = rawPreferences.getDictionary("music");
    if (!music) return false;
    const auto* value = music->getString("value");
    // The preference is a string and must read exactly "true"; a missing value or another spelling
    // leaves music out.
    return value && value->str() == "true";
}

double WheelActionView2Controller::scaleFactorForWidth(double width) {
    // A width of 375 gives 0.95 and 320 about 0.81. From about 395 on the factor stays at 1, so
    // the wheel does not grow further on wide screens.
    return std::min(1.0, width / 375 * 0.95);
}

gfx::Point WheelActionView2Controller::overviewPosition(gfx::Point middle, std::size_t index,
                                                        std::size_t count, double scale) {
    // The first disc sits at 180 degrees, the left, and the others follow at equal steps,
    // clockwise because y grows downwards. The lower bound of 1 avoids a division by zero. With
    // six discs at scale 1, index 0 lands at (-133, -5) from the middle and index 1, at 240
    // degrees, at about (-66.5, -128.8): an ellipse slightly taller than wide and raised by 5.
    double degrees =
        180 + static_cast<double>(index) * 360 / static_cast<double>(std::max<std::size_t>(count, 1));
    double a = degrees * kRingPi / 180;
    return {middle.x + std::cos(a) * 133 * scale, middle.y + std::sin(a) * 143 * scale - 5};
}

gfx::Point WheelActionView2Controller::actionPosition(gfx::Point middle, double angle, double scale) {
    // Half a turn is added, so an angle of 0 means the left and 90 the top. Unlike the overview
    // this ring is a true circle, of radius 137 before scaling.
    double b = (angle + 180) * kRingPi / 180;
    return {middle.x + std::cos(b) * 137 * scale, middle.y + std::sin(b) * 137 * scale};
}

// The category discs and the three tabs all start from this merge, so what they open stays within
// the filter set for the whole app.
DentFilterPtr WheelActionView2Controller::dentFilterMergedWithGlobalFilter(const DentFilterPtr& filter) {
    return WheelActionItem::filterMerging(FilterManager::manager().dentFilter(), filter);
}

// ---- Making ----

std::shared_ptr<WheelActionView2Controller> WheelActionView2Controller::wheelActionViewControllerWithItem(
    WheelActionItemPtr item, const std::shared_ptr<views::ViewController>& presenter) {
    // Refusing a null item here is what lets the drill-down methods use item_ without a check.
    if (!item || !presenter) return nullptr;
    std::shared_ptr<WheelActionView2Controller> wheel;
    if (views::Storyboard::hasScene(kStoryboard, kSceneIdentifier))
        wheel = std::dynamic_pointer_cast<WheelActionView2Controller>(
            views::Storyboard(kStoryboard).instantiate(kSceneIdentifier));
    if (!wheel) {
        wheel = std::make_shared<WheelActionView2Controller>();
        // A wheel made without the storyboard gets this call by hand.
        wheel->awakeFromNib();
    }
    // Both are set before presenting, because the view may load during present() and viewDidLoad()
    // already reads the item's filter.
    wheel->item_ = std::move(item);
    wheel->rootViewController_ = presenter;
    presenter->present(wheel, true);
    wheel->setupView();
    return wheel;
}

WheelActionView2Controller::~WheelActionView2Controller() {
    // A destructor's body runs before the members are destroyed, so the observation of the people
    // request ends while the rest of the wheel's state still stands.
    peopleRetriever_.observation = {};
}

std::shared_ptr<gfx::Image> WheelActionView2Controller::createBackgroundImage(views::View& window) {
    auto snapshot = UIImageEffects::takeSnapshotOfView(window);
    // Without a snapshot the wheel has no picture at its back, and the brand colour of the root
    // view shows instead.
    if (!snapshot) return nullptr;
    return UIImageEffects::imageByApplyingBlurToImage(snapshot, 15, Theme::color(ColorRole::brand, 0.95), 0.6,
                                                      nullptr);
}

void WheelActionView2Controller::viewDidLoad() {
    ModalPopupViewController::viewDidLoad();
    // Makes the first viewDidAppear() spread the actions; later appearances leave the discs where
    // they are.
    firstTime_ = true;
    auto root = view();
    auto window = firstWindow();
    gfx::Rect bounds = root->bounds();
    // The window's width is preferred because the view may not have its final size while it loads.
    double width = window ? window->bounds().width() : bounds.width();
    root->setBackgroundColor(Theme::brand());

    blurredView = std::make_shared<views::ImageView>(window ? createBackgroundImage(*window) : nullptr);
    blurredView->setFrame(bounds);
    blurredView->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    root->addSubview(blurredView);

    // Region names are looked up early, so that the add menu and the chooser can name the place.
    if (auto global = FilterManager::manager().dentFilter())
        global->geoDescriptionWithCompletionHandler([](auto) {});
    if (auto own = item_ ? item_->dentFilter() : nullptr)
        own->geoDescriptionWithCompletionHandler([](auto) {});

    // Both rings start folded into the middle, and layout passes keep them there until
    // viewDidAppear() sets mode 2.
    actionViewMode_ = 0;
    scaleFactor_ = scaleFactorForWidth(width);

    // The frames given in this method are provisional: viewWillLayoutSubviews() sets them again
    // from the real bounds and safe area. What counts here is the order of adding, which decides
    // what lies on top.
    safeAreaDropView = views::View::create({0, bounds.height() - 1, bounds.width(), 1});
    safeAreaDropView->setBackgroundColor(Theme::brand());
    topGradientView = views::View::create({0, 0, bounds.width(), bounds.height() / 2});
    bottomGradientView = views::View::create({0, bounds.height() / 2, bounds.width(), bounds.height() / 2});
    for (auto* v : {&topGradientView, &bottomGradientView}) {
        (*v)->setUserInteractionEnabled(false);
        root->addSubview(*v);
    }
    topGradientLayer = std::make_shared<views::GradientLayer>();
    topGradientLayer->setColors({gfx::Color::clear(), gfx::Color::black().withAlpha(0.3)});
    // The gradient runs upwards: clear at 85 percent of the upper half's height and darkest at the
    // top edge. The bottom one is its mirror in white, strongest near the bottom edge.
    topGradientLayer->setStartPoint({0, 0.85});
    topGradientLayer->setEndPoint({0, 0});
    bottomGradientLayer = std::make_shared<views::GradientLayer>();
    bottomGradientLayer->setColors({gfx::Color::white().withAlpha(0), gfx::Color::white().withAlpha(0.2)});
    bottomGradientLayer->setStartPoint({0, 0});
    bottomGradientLayer->setEndPoint({0, 0.85});
    topGradientView->layer()->insertSublayer(topGradientLayer, 0);
    bottomGradientView->layer()->insertSublayer(bottomGradientLayer, 0);

    // Title with its type icon, and the close button.
    contentTypeIcon = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    contentTypeIcon->setContentMode(views::ContentMode::ScaleAspectFit);
    root->addSubview(contentTypeIcon);
    contentDescription = std::make_shared<views::Label>();
    contentDescription->setTextColor(gfx::Color::white());
    contentDescription->setTextAlignment(gfx::TextAlignment::center);
    contentDescription->setNumberOfLines(2);
    contentDescription->setLineBreakMode(gfx::LineBreakMode::truncateTail);
    root->addSubview(contentDescription);
    closeButton = views::Button::create();
    closeButton->setImage(wheel::icon("close_button"), views::ControlState::Normal);
    // The controls belong to the wheel's own view, so their handlers hold it weakly; a strong
    // pointer would keep the wheel alive after it is closed.
    auto weak = base::weakSelf(this);
    closeButton->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(closeButton);

    // The sub menu.
    subMenu = SubMenuView::create();
    subMenu->setBaseFontSize(28);
    subMenu->setTouchColor(
        Theme::color(ColorRole::wheelSubMenuTouch, 0.1), Theme::color(ColorRole::wheelSubMenuSelectedTop),
        Theme::color(ColorRole::wheelSubMenuSelectedBottom), Theme::color(ColorRole::wheelSubMenuTop, 0.8),
        Theme::color(ColorRole::wheelSubMenuBottom, 0.8));
    // The order is tied to subMenuTapped(), which takes index 0 as the actions and anything else
    // as the overview.
    subMenu->configureMenu({"Actions", "Overview"});
    // Selected before the tap handler is installed, so this first choice cannot start the ring
    // animations while there are no discs.
    subMenu->selectMenuItem(0);
    subMenu->onButtonTap([weak](long index) {
        if (auto s = weak.lock()) s->subMenuTapped(index);
    });
    root->addSubview(subMenu);

    // The middle disc, and the disc that carries its busy dot.
    middleAnimationButton = ActionWheelButton::create({0, 0, 140, 140}, nullptr, true);
    middleAnimationButton->setUserInteractionEnabled(false);
    root->addSubview(middleAnimationButton);
    middleButton = ActionWheelButton::create({0, 0, 140, 140}, nullptr, true);
    // The upper disc cuts its picture and letters to the circle set in layout. The lower one must
    // not clip, or its busy dot could not show outside the edge.
    middleButton->setClipsToBounds(true);
    middleAnimationButton->setClipsToBounds(false);
    middleTitle = std::make_shared<views::Label>();
    middleTitle->setTextColor(gfx::Color::white());
    middleTitle->setTextAlignment(gfx::TextAlignment::center);
    middleTitle->setNumberOfLines(2);
    middleTitle->setUserInteractionEnabled(false);
    middleButton->addSubview(middleTitle);
    // Added after the animated disc of the same frame, so it covers that disc and takes the taps.
    root->addSubview(middleButton);

    mainMenu = ColoredTabBarView::create();
    root->addSubview(mainMenu);
    root->addSubview(safeAreaDropView);
    setupMainMenu();
}

void WheelActionView2Controller::setupMainMenu() {
    auto weak = base::weakSelf(this);
    auto item = [](const char* id, const char* label, const char* image, ColorRole color,
                   std::function<void()> action) {
        TabBarItem entry;
        entry.id = id;
        entry.label = label;
        entry.image = gfx::Image::imageNamed(image);
        entry.color = Theme::color(color);
        entry.action = std::move(action);
        return entry;
    };
    drillDownMenuConfiguration_ = {
        item("feed", "Feed", "tab_feed_icon", ColorRole::tabFeed,
             [weak] {
                 if (auto s = weak.lock()) s->showFeedView(false);
             }),
        item("places", "Places", "tab_places_icon", ColorRole::tabPlaces,
             [weak] {
                 if (auto s = weak.lock()) s->showPlacesView();
             }),
        item("timeline", "Timeline", "tab_timeline_icon", ColorRole::tabTimeline, [weak] {
            if (auto s = weak.lock()) s->showTimelineView();
        })};
    mainMenu->setDarkenAmount(0.1);
    // Half of three sixths of the width, rounded up: 375 gives 93.75 and so 94.
    mainMenu->configureMenu(drillDownMenuConfiguration_, std::ceil(view()->bounds().width() / 6 * 3 * 0.5));
    // The tabs lead away from the wheel and do not describe a state of it, so none is shown as
    // selected.
    mainMenu->selectMenuItemWithId(ColoredTabBarView::NoSelection, false);
}

// ---- Setting up for the item ----

void WheelActionView2Controller::setupView() {
    // Works whether or not present() has loaded the view already. The method is meant to run once
    // for a wheel: it adds a tap handler and appends category discs without removing earlier ones.
    loadViewIfNeeded();
    auto item = item_;
    if (!item) return;
    // The first of up to three texts: itemInfo() replaces it further down if it is not empty, and
    // the extended info fades in later if the item offers it.
    contentDescription->setText(item->actionTitle());
    std::shared_ptr<gfx::Image> typeIcon;
    // The title icon is preferred and the item's icon is the fallback. With neither, the pointer
    // stays null and the icon view is left empty.
    if (item->respondsTo(WheelActionItem::Optional::TitleIcon))
        typeIcon = item->titleIcon();
    else if (item->respondsTo(WheelActionItem::Optional::ItemIcon))
        typeIcon = item->itemIcon();
    contentTypeIcon->setImage(typeIcon);

    // The disc stays invisible until the image request has answered, so that the letters do not
    // flash up before a picture. Both callbacks below bring it back, with or without an image.
    middleButton->setAlpha(0);
    middleButton->setBackgroundColor(item->defaultColor());
    auto weak = base::weakSelf(this);
    // An item with a title shows that title, and its icon if it has one. Otherwise a letter disc
    // takes its place, showing the abbreviated name, or else the number of records, or else
    // nothing.
    if (item->respondsTo(WheelActionItem::Optional::ItemTitle)) {
        middleTitle->setText(item->itemTitle().value_or(""));
        if (item->respondsTo(WheelActionItem::Optional::ItemIcon))
            middleButton->discView->setImage(item->itemIcon());
    } else {
        auto letters = std::make_shared<LetterDiscView>(middleButton->bounds());
        letters->setTag(LetterDiscTag);
        letters->setUserInteractionEnabled(false);
        letters->textSizeAdjustment = -3;
        letters->setDiscColor(item->defaultColor());
        if (auto name = item->abbreviatedName()) {
            letters->setText(*name);
        } else if (item->respondsTo(WheelActionItem::Optional::CalculateDentCount)) {
            // Blank until the count arrives. A negative count is dropped, so the disc then stays
            // without text.
            letters->setText(std::string());
            const WheelActionItem* asked = item.get();
            std::weak_ptr<LetterDiscView> weakLetters = letters;
            item->calculateDentCount([weak, weakLetters, asked](std::int64_t count) {
                if (!sameItem(weak, asked) || count < 0) return;
                char text[32];
                std::snprintf(text, sizeof text, "%d", static_cast<int>(count));
                if (auto l = weakLetters.lock()) l->setText(std::string(text));
            });
        } else {
            letters->setText(std::string());
        }
        // Goes to the very back of the button, beneath the title label.
        middleButton->insertSubview(letters, 0);
    }

    const WheelActionItem* asked = item.get();
    item->requestImageWithCompletion(
        [weak, asked](std::shared_ptr<gfx::Image> image, WheelActionItemPtr) {
            if (!sameItem(weak, asked)) return;
            auto s = weak.lock();
            if (image) {
                auto picture = std::make_shared<views::ImageView>(image);
                picture->setFrame(s->middleButton->bounds());
                picture->setContentMode(views::ContentMode::ScaleAspectFill);
                picture->setClipsToBounds(true);
                picture->setTag(ItemImageTag);
                picture->setUserInteractionEnabled(false);
                // The picture goes on top of what the disc already holds; the letters and the
                // title are emptied so that no text remains behind it.
                s->middleButton->addSubview(picture);
                if (auto letters = std::dynamic_pointer_cast<LetterDiscView>(
                        s->middleButton->viewWithTag(LetterDiscTag)))
                    letters->setText(std::string());
                s->middleTitle->setText("");
            }
            // Stands outside the test for an image: an answer without a picture must show the disc
            // with its letters or title too.
            s->middleButton->setAlpha(1);
        },
        [weak, asked](WheelActionItemPtr) {
            if (sameItem(weak, asked)) weak.lock()->middleButton->setAlpha(1);
        });
    middleButton->addTarget(
        [weak](views::Control&) {
            if (auto s = weak.lock()) s->middleButtonPressed();
        },
        views::ControlEvent::TouchUpInside);

    // The order matters: setupActions() counts through the category discs that setupOverview()
    // makes, and with no discs no count would be started.
    setupOverview();
    setupActions();
    loadExtendedContactInfo();

    if (auto info = item->itemInfo(); info && !info->empty()) contentDescription->setText(*info);
    if (item->respondsTo(WheelActionItem::Optional::RequestExtendedItemInfo)) {
        item->requestExtendedItemInfo([weak, asked](std::optional<std::string> info, WheelActionItemPtr) {
            if (!info || info->empty() || !sameItem(weak, asked)) return;
            // The animation holds the label itself rather than the wheel, so it can run to its end
            // even if the wheel is closed meanwhile. The text is changed between the two fades,
            // while the label cannot be seen.
            auto label = weak.lock()->contentDescription;
            views::View::animate(
                0.3, [label] { label->setAlpha(0); },
                [label, text = *info](bool) {
                    label->setText(text);
                    views::View::animate(0.3, [label] { label->setAlpha(1); });
                });
        });
    }
    // The letters and category discs were added after the view was built, and this pass gives them
    // their place and size.
    view()->setNeedsLayout();
}

void WheelActionView2Controller::setupOverview() {
    // Five or six discs, depending on whether music is offered to this account.
    auto rows = categoryTable(musicCategoryOffered(PreferencesManager::manager().accountProfile(),
                                                   PreferencesManager::manager().rawPreferences()));
    auto filter = dentFilterMergedWithGlobalFilter(item_->dentFilter());
    auto weak = base::weakSelf(this);
    for (const auto& row : rows) {
        auto disc = CategoryWheelButton::create({0, 0, 95 * scaleFactor_, 138 * scaleFactor_}, row.filterId,
                                                filter, row.color, row.icon);
        disc->setCenter(middleButton->center());
        // Below both middle discs, so that the categories come out from behind them. They stay
        // hidden until showOverview() is first called.
        view()->insertSubviewBelow(disc, middleAnimationButton.get());
        disc->setHidden(true);
        disc->addTarget(
            [weak](views::Control& sender) {
                // The handler is attached only to discs made in this loop, so the sender is known
                // to be a CategoryWheelButton.
                if (auto s = weak.lock()) s->overviewButtonPressed(static_cast<CategoryWheelButton&>(sender));
            },
            views::ControlEvent::TouchUpInside);
        categoryButtons_.push_back(disc);
    }
}

void WheelActionView2Controller::setupActions() {
    // The size of this map is the measure of progress, so it has to start empty.
    filterTypeCounts_.clear();
    auto weak = base::weakSelf(this);
    for (const auto& disc : categoryButtons_) {
        std::string id = disc->filterId();
        disc->dentsInFilter([weak, id](std::int64_t count) {
            auto s = weak.lock();
            if (!s) return;
            // Keyed by category, so a second answer for the same one overwrites its count and does
            // not bring the end nearer. With six discs the second stage starts when the sixth
            // category has answered; the test for existing action buttons keeps a later recount
            // from making them twice.
            s->filterTypeCounts_[id] = count;
            if (s->filterTypeCounts_.size() == s->categoryButtons_.size() && s->actionButtons_.empty())
                s->setupActionsStage2();
        });
    }
}

void WheelActionView2Controller::viewDidAppear(bool animated) {
    ModalPopupViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("wheel-action", std::nullopt, item_ ? item_->dentFilter() : nullptr);
    if (!firstTime_) return;
    firstTime_ = false;
    // Set before the animation starts; in mode 0 the next layout pass would pull the discs back to
    // the middle.
    actionViewMode_ = 2;
    // Some categories have not answered yet, so the action discs cannot have been made by the
    // counts; the lower disc shows that work is going on.
    if (filterTypeCounts_.size() < categoryButtons_.size()) middleAnimationButton->animate(true);
    showActions(true);
}

// ---- Layout ----

gfx::Point WheelActionView2Controller::middleCenter() const {
    return middleButton->center();
}

void WheelActionView2Controller::viewWillLayoutSubviews() {
    ModalPopupViewController::viewWillLayoutSubviews();
    auto root = view();
    gfx::Rect b = root->bounds();
    auto safe = root->safeAreaInsets();
    // Keeps at least 20 free at the top where the safe area reports less.
    double top = std::max(safe.top, 20.0);
    double bottom = safe.bottom;

    double side = 140 * scaleFactor_;
    gfx::Point middle{b.width() / 2, std::round(b.height() * 0.5)};
    // The middle disc is placed first, because its bounds and centre are the basis for its
    // contents and for both rings at the end. At scale 0.95 the side is 133 and the corner radius
    // 66.5, which makes it a circle.
    middleButton->setFrame({middle.x - side / 2, middle.y - side / 2, side, side});
    middleAnimationButton->setFrame(middleButton->frame());
    middleButton->layer()->setCornerRadius(middleButton->bounds().height() / 2);
    // Depending on the item and on what has arrived, either view may be missing, and a missing one
    // is skipped.
    for (int tag : {LetterDiscTag, ItemImageTag})
        if (auto sub = middleButton->viewWithTag(tag)) sub->setFrame(middleButton->bounds());
    middleTitle->setFrame(middleButton->bounds().insetBy(14, 14));
    middleTitle->setFont(Theme::font(Theme::Regular, 18 * scaleFactor_));
    // A quarter is taken off on every side, so the icon gets half of the disc's width: 66.5 of
    // 133.
    if (middleButton->discView)
        middleButton->discView->setFrame(middleButton->bounds().insetBy(side * 0.25, side * 0.25));

    contentDescription->setFont(Theme::font(Theme::Light, 22 * scaleFactor_));
    contentTypeIcon->setFrame({b.width() / 2 - 14, top + 8, 28, 28});
    contentDescription->setFrame({40, top + 40, b.width() - 80, 60 * scaleFactor_});
    closeButton->setFrame({b.width() - 52, top + 4, 44, 44});
    // Starts just under the description, whose 60 scaled points are followed by a gap of 2 scaled
    // points.
    subMenu->setFrame({b.width() / 2 - 130, top + 40 + 62 * scaleFactor_, 260, 40});

    double menuHeight = 60;
    mainMenu->setBottomSafeInset(bottom);
    // The bar takes in the bottom inset as well: with a height of 667 and an inset of 34 it starts
    // at 573 and is 94 high.
    mainMenu->setFrame({0, b.height() - menuHeight - bottom, b.width(), menuHeight + bottom});
    safeAreaDropView->setFrame({0, b.height() - bottom, b.width(), bottom});

    topGradientView->setFrame({0, 0, b.width(), b.height() / 2});
    bottomGradientView->setFrame({0, b.height() / 2, b.width(), b.height() / 2});
    topGradientLayer->setFrame(topGradientView->bounds());
    bottomGradientLayer->setFrame(bottomGradientView->bounds());
    blurredView->setFrame(b);

    layoutOverview();
    layoutActions();
}

void WheelActionView2Controller::layoutOverview() {
    // Once a ring has been opened its positions belong to the animations, and a layout pass must
    // not drop the discs back into the middle. layoutActions() keeps the same rule.
    if (actionViewMode_ != 0) return;
    for (const auto& disc : categoryButtons_) disc->setCenter(middleCenter());
}

void WheelActionView2Controller::layoutActions() {
    if (actionViewMode_ != 0) return;
    for (const auto& disc : actionButtons_) disc->setCenter(middleCenter());
}

void WheelActionView2Controller::showOverview(bool show) {
    // Shown in both directions: a folding ring has to be visible while it moves, and it ends up
    // behind the middle disc instead of being hidden.
    for (const auto& disc : categoryButtons_) disc->setHidden(false);
    // The closure gets copies of the discs and the geometry, so it does not depend on the wheel or
    // on later changes to the list.
    auto discs = categoryButtons_;
    gfx::Point middle = middleCenter();
    double scale = scaleFactor_;
    views::View::animateWithSpring(0.7, 0, 0.6, 0.7, views::AnimationOptions{}, [discs, middle, scale, show] {
        for (std::size_t i = 0; i < discs.size(); ++i) {
            discs[i]->setCenter(show ? overviewPosition(middle, i, discs.size(), scale) : middle);
            if (discs[i]->countLabel) discs[i]->countLabel->setAlpha(show ? 1 : 0);
        }
    });
}

void WheelActionView2Controller::showActions(bool show) {
    for (const auto& disc : actionButtons_) disc->setHidden(false);
    auto discs = actionButtons_;
    std::vector<double> angles;
    // Specs and discs are matched by index, so both lists must be in the same order. The loop
    // below stops at the shorter one.
    for (const auto& spec : actionButtonSpecs_) angles.push_back(spec.angle);
    gfx::Point middle = middleCenter();
    double scale = scaleFactor_;
    views::View::animateWithSpring(
        0.7, 0, 0.6, 0.7, views::AnimationOptions{}, [discs, angles, middle, scale, show] {
            for (std::size_t i = 0; i < discs.size() && i < angles.size(); ++i)
                discs[i]->setCenter(show ? actionPosition(middle, angles[i], scale) : middle);
        });
}

void WheelActionView2Controller::subMenuTapped(long index) {
    if (index == 0) {
        // The mode is changed before the animations, as in viewDidAppear(), and the two rings
        // always move in opposite directions.
        actionViewMode_ = 2;
        showOverview(false);
        showActions(true);
    } else {
        actionViewMode_ = 1;
        showOverview(true);
        showActions(false);
    }
    MurvelMixpanel::trackView(index == 0 ? "wheel-action" : "wheel-overview", std::nullopt,
                              item_ ? item_->dentFilter() : nullptr);
}

// ---- Drill-down ----

void WheelActionView2Controller::dismissThen(bool tellPresenter) {
    // The completion may run when the wheel is gone, so it captures no pointer to it, and it holds
    // the presenter weakly so as not to prolong its life.
    std::weak_ptr<views::ViewController> presenter = rootViewController_;
    dismiss(true, [presenter, tellPresenter] {
        if (!tellPresenter) return;
        // A presenter that does not implement the protocol is simply not told.
        if (auto originator = std::dynamic_pointer_cast<WheelActionViewOriginatorProtocol>(presenter.lock()))
            originator->didTeardownWheelActionView();
    });
}

void WheelActionView2Controller::middleButtonPressed() {
    showFeedView(true);
}

// The argument is not read, so a tap on the middle disc and one on the feed tab do the same.
void WheelActionView2Controller::showFeedView(bool) {
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("feed", dentFilterMergedWithGlobalFilter(item_->dentFilter()));
    // The new view is pushed first and the wheel leaves afterwards. The presenter hears of it here
    // and for an overview disc, but not for places or timeline, which pass false.
    dismissThen(true);
}

void WheelActionView2Controller::showPlacesView() {
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("places", dentFilterMergedWithGlobalFilter(item_->dentFilter()));
    dismissThen(false);
}

void WheelActionView2Controller::showTimelineView() {
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("timeline", dentFilterMergedWithGlobalFilter(item_->dentFilter()));
    dismissThen(false);
}

void WheelActionView2Controller::overviewButtonPressed(CategoryWheelButton& disc) {
    // The disc itself decides whether a tap leads anywhere; if not, the wheel stays open.
    if (!disc.shouldTakeAction()) return;
    // The disc was made with the merged filter, so the global one is not merged in again here.
    auto filter = disc.dentFilter();
    if (auto root = WheelsMenuViewController::getSingletonInstance())
        root->pushNewPrimaryView("feed", filter);
    MurvelMixpanel::trackFilter("overviewbutton", false, "wheel-overview", filter);
    dismissThen(true);
}

void WheelActionView2Controller::closeButtonPressed() {
    // A plain close opens nothing and does not notify the presenter.
    dismiss(true);
}

}  // namespace murvel
