// The root container's scene, built in code: the parts from back to front and where the offsets of the top
// bar, the sub-menu, the bottom menu and the multi-select bars put them.
#include "shell/WheelsMenuViewController.h"

#include "base/SharedSelf.h"
#include "shell/AnimatedBurgerButton.h"
#include "shell/CategoryFilterMenuView.h"
#include "shell/MasterBurgerBadge.h"
#include "shell/NoticesView.h"
#include "shell/ShellIcons.h"
#include "shell/SubMenuView.h"
#include "shell/WindowController.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/Label.h"
#include "views/LongPressGestureRecognizer.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

class GradientView : public views::View {
public:
    GradientView() : views::View(std::make_shared<views::GradientLayer>()) {}
    views::GradientLayer& gradient() { return static_cast<views::GradientLayer&>(*layer()); }
};

// Lays the scene out again whenever the container's view changes size.
class SceneView : public views::View {
public:
    using views::View::View;
};

std::shared_ptr<views::Button> iconButton(const char* icon, std::function<void()> action) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setImage(shellIcon(icon), views::ControlState::Normal);
    button->addTarget([action = std::move(action)](views::Control&) { action(); },
                      views::ControlEvent::TouchUpInside);
    return button;
}

}  // namespace

void WheelsMenuViewController::buildScene() {
    gfx::Rect bounds = views::Screen::main().bounds();
    auto root = std::make_shared<SceneView>(bounds);
    root->setBackgroundColor(Theme::color(ColorRole::menuBackground));
    root->setClipsToBounds(false);
    auto weak = base::weakSelf(this);
    auto call = [weak](void (WheelsMenuViewController::*action)()) {
        return [weak, action] {
            if (auto me = weak.lock()) (me.get()->*action)();
        };
    };

    primaryContainerView_ = views::View::create(bounds);
    primaryContainerView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                               views::Autoresizing::FlexibleHeight);
    root->addSubview(primaryContainerView_);

    // The filter bar in the light scheme; it takes its filter from the container (setFilterHolderAndBar).
    dentFiltersView_ = DentFiltersView::create({0, 0, bounds.width(), 0}, 0);
    noticesView_ = NoticesView::create(bounds.width());
    root->addSubview(noticesView_);
    root->addSubview(dentFiltersView_);

    subMenuShadowView_ = views::View::create();
    subMenuShadowView_->setBackgroundColor(gfx::Color::black().withAlpha(0.12));
    root->addSubview(subMenuShadowView_);
    subMenuView_ = SubMenuView::create();
    subMenuView_->setBackgroundColor(gfx::Color::white());
    root->addSubview(subMenuView_);
    // Folded away until a primary view gives it items: an empty one is a blank band under the top bar.
    subMenuView_->setAlpha(0);
    subMenuShadowView_->setHidden(true);

    topView_ = views::View::create();
    root->addSubview(topView_);
    burgerButton_ = AnimatedBurgerButton::create({4, 5, 44, 44});
    topView_->addSubview(burgerButton_);
    topView_->addSubview(MasterBurgerBadge::create({30, 8, 22, 16}));
    backButton_ = iconButton("nav_back_icon", call(&WheelsMenuViewController::backButtonPressed));
    topView_->addSubview(backButton_);
    rewindButton_ = iconButton("nav_rewind_icon", call(&WheelsMenuViewController::popAllPrimaryViews));
    topView_->addSubview(rewindButton_);
    topTitle_ = std::make_shared<views::Label>();
    topTitle_->setFont(Theme::font(Theme::Semibold, 18));
    topTitle_->setTextColor(gfx::Color::white());
    topTitle_->setTextAlignment(gfx::TextAlignment::center);
    topView_->addSubview(topTitle_);
    tagSearchButton_ = iconButton("nav_search_icon", [] { WindowController::revealSearchViewOfInstance(); });
    topView_->addSubview(tagSearchButton_);
    multiSelectButton_ =
        iconButton("nav_select_icon", call(&WheelsMenuViewController::multiSelectButtonPressed));
    topView_->addSubview(multiSelectButton_);
    closeButton_ = iconButton("nav_close_icon", call(&WheelsMenuViewController::multiSelectButtonPressed));
    topView_->addSubview(closeButton_);

    topStatusBarPlateView_ = views::View::create();
    root->addSubview(topStatusBarPlateView_);

    // The shade behind the open category menu: the content fades to white towards the menu button.
    auto gradient = std::make_shared<GradientView>();
    gradient->gradient().setColors(
        {gfx::Color::white().withAlpha(0.55), gfx::Color::white().withAlpha(0.97)});
    gradient->gradient().setStartPoint({0, 0});
    gradient->gradient().setEndPoint({0, 0.7});
    filterGradientView_ = gradient;
    filterGradientView_->setUserInteractionEnabled(false);
    root->addSubview(filterGradientView_);
    tapOutsideView_ = views::View::create();
    tapOutsideView_->setUserInteractionEnabled(
        false);  // the category filter menu turns it on while it is open
    root->addSubview(tapOutsideView_);
    categoryFilterMenuView_ = CategoryFilterMenuView::create(bounds);
    categoryFilterMenuView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                                 views::Autoresizing::FlexibleHeight);
    root->addSubview(categoryFilterMenuView_);
    // A tap beside the open menu closes it, as the menu button does.
    tapOutsideView_->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer&) {
            if (auto me = weak.lock()) me->categoryFilterMenuView_->filterButtonPressed();
        }));

    filterMenuButton_ = iconButton("filter_category_icon", [weak] {
        if (auto me = weak.lock()) me->categoryFilterMenuView_->filterButtonPressed();
    });
    filterMenuButton_->setImage(
        gfx::Image::imageNamed("typefilter_button_icon", {48, 48}, views::Screen::main().scale()),
        views::ControlState::Normal);
    filterMenuButton_->setBackgroundColor(Theme::brand());
    filterMenuButton_->layer()->setCornerRadius(24);
    root->addSubview(filterMenuButton_);
    rangeFilterButton_ =
        iconButton("filter_range_icon", call(&WheelsMenuViewController::rangeFilterButtonTapped));
    rangeFilterButton_->setBackgroundColor(Theme::brand());
    rangeFilterButton_->layer()->setCornerRadius(24);
    auto longPress =
        std::make_shared<views::LongPressGestureRecognizer>([weak](views::GestureRecognizer& recognizer) {
            if (recognizer.state() != views::GestureState::Began) return;
            if (auto me = weak.lock()) me->rangeFilterButtonLongPressBegan();
        });
    rangeFilterButton_->addGestureRecognizer(longPress);
    root->addSubview(rangeFilterButton_);

    mainMenuView_ = ColoredTabBarView::create();
    root->addSubview(mainMenuView_);

    static const char* barButtons[3][4] = {
        {"ms_share_icon", "ms_create_icon", "ms_edit_icon", "ms_hide_icon"},
        {"ms_share_icon", "ms_merge_icon", "ms_hide_icon", nullptr},
        {"ms_share_icon", "ms_edit_icon", "ms_favorite_icon", "ms_delete_icon"}};
    using Action = void (WheelsMenuViewController::*)();
    static const Action barActions[3][4] = {
        {&WheelsMenuViewController::multiSelectShareButtonPressed,
         &WheelsMenuViewController::multiSelectCreateButtonPressed,
         &WheelsMenuViewController::multiSelectTagButtonPressed,
         &WheelsMenuViewController::multiSelectHideButtonPressed},
        {&WheelsMenuViewController::multiSelectShareButtonPressed,
         &WheelsMenuViewController::multiSelectMergeButtonPressed,
         &WheelsMenuViewController::multiSelectHideButtonPressed, nullptr},
        {&WheelsMenuViewController::multiSelectShareButtonPressed,
         &WheelsMenuViewController::multiSelectEditButtonPressed,
         &WheelsMenuViewController::multiSelectFavoriteButtonPressed,
         &WheelsMenuViewController::multiSelectDeleteButtonPressed}};
    for (int type = 0; type < 3; ++type) {
        auto& bar = multiSelectBars_[type];
        bar.view = views::View::create();
        for (int i = 0; i < 4 && barButtons[type][i]; ++i) {
            auto button = iconButton(barButtons[type][i], call(barActions[type][i]));
            button->setImage(shellIcon(barButtons[type][i], 0.35), views::ControlState::Disabled);
            button->setEnabled(false);
            bar.view->addSubview(button);
            bar.buttons.push_back(button);
        }
        root->addSubview(bar.view);
    }

    safeAreaDropView_ = views::View::create();
    root->addSubview(safeAreaDropView_);

    demoIndicatorLabel_ = std::make_shared<views::Label>();
    demoIndicatorLabel_->setText("DEMO");
    demoIndicatorLabel_->setFont(Theme::font(Theme::Semibold, 11));
    demoIndicatorLabel_->setTextColor(Theme::color(ColorRole::warning));
    demoIndicatorLabel_->setAlpha(0);
    root->addSubview(demoIndicatorLabel_);

    setView(root);
    dentFiltersView_->delegate = base::strongSelf(this);
    dentFiltersView_->awakeFromNib();
}

void WheelsMenuViewController::viewDidLayoutSubviews() {
    layoutScene();
}

void WheelsMenuViewController::layoutScene() {
    if (!isViewLoaded()) return;
    double W = view()->bounds().width(), H = view()->bounds().height();
    double P = StatusPlateHeight;
    topStatusBarPlateView_->setFrame({0, 0, W, P});
    topView_->setFrame({0, P + topBarOffset_, W, TopBarHeight});
    // The sub-menu hangs from the top bar: it ends 50 points below the bar's bottom plus its offset (89 below
    // the plate at rest), as the content inset counts; its own height is less, so that its words clear the
    // bar.
    double y = P + TopBarHeight + topBarOffset_ + subMenuOffset_ + SubMenuSpan - SubMenuHeight;
    subMenuView_->setFrame({0, y, W, SubMenuHeight});
    subMenuShadowView_->setFrame({0, y + SubMenuHeight, W, 2});
    y = barsBottom();
    // The strip's own constraint says how far it is open.
    double noticesHeight = noticesView_->noticeConstraint->constant();
    noticesView_->setFrame({0, y, W, noticesHeight});
    y += noticesHeight;
    // The filter bar's height follows its lines (and the tab that hangs under them).
    const double barHeight = dentFiltersView_->preferredHeight();
    const bool barResized = barHeight != dentFiltersView_->bounds().height();
    dentFiltersView_->setFrame({0, y, W, barHeight});

    // Top bar: burger or back at the left, rewind beside it, the title centred, search and select (or close)
    // at the right; the search button moves to the right edge when it is the only one.
    backButton_->setFrame({4, 5, 44, 44});
    rewindButton_->setFrame({46, 5, 44, 44});
    topTitle_->setFrame({92, 5, W - 184, 44});
    multiSelectButton_->setFrame({W - 48, 5, 44, 44});
    closeButton_->setFrame({W - 48, 5, 44, 44});
    tagSearchButton_->setFrame({onlyTagSearchPriority_ == 750 ? W - 48 : W - 92, 5, 44, 44});

    double menuTop = H - BottomSafeHeight - MenuHeight;
    mainMenuView_->setFrame({0, menuTop - menuOffset_, W, MenuHeight});
    safeAreaDropView_->setFrame({0, H - BottomSafeHeight, W, BottomSafeHeight});
    for (auto& bar : multiSelectBars_) {
        bar.view->setFrame({0, menuTop - bar.offset, W, MenuHeight});
        double n = static_cast<double>(bar.buttons.size());
        for (size_t i = 0; i < bar.buttons.size(); ++i)
            bar.buttons[i]->setFrame({W / n * static_cast<double>(i), 0, W / n, MenuHeight});
    }
    filterMenuButton_->setFrame({W - 64 + categoryButtonShift_, menuTop - 64, 48, 48});
    rangeFilterButton_->setFrame({16, menuTop - 64 + rangeButtonShift_, 48, 48});
    filterGradientView_->setFrame({0, 0, W, H});
    tapOutsideView_->setFrame({0, 0, W, H});
    categoryFilterMenuView_->setFrame({0, 0, W, H});
    demoIndicatorLabel_->setFrame({W - 60, P - 16, 50, 14});
    if (barResized && activeViewController_) updateInsets();
}

void WheelsMenuViewController::applyModeColor(const gfx::Color& color) {
    topView_->setBackgroundColor(color);
    // The plate above the top bar and the strip under the bars go with it, so the bars do not look cut.
    topStatusBarPlateView_->setBackgroundColor(color);
    safeAreaDropView_->setBackgroundColor(color);
    mainMenuView_->setPrimaryColor(color);
    multiSelectBars_[1].view->setBackgroundColor(color);
}

void WheelsMenuViewController::applyCurrentModeColors() {
    if (isDrilldownMode())
        setDrilldownModeColors();
    else
        setRegularModeColors();
}

}  // namespace murvel
