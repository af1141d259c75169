/*
 * Builds an apps page from a named set of data: a paged picture strip on top, a list of sources
 * below it, and buttons laid over the end of that list. The constructor copies the set, loadView
 * makes the views from it, and viewDidLoad fills the strip and hands the providers to the list.
 * Changes in the list come back through providersUpdated, which asks the host how many sources are
 * on and moves the furthest page that may be reached. Whatever concerns other pages goes through
 * the host, which is held weakly, so the methods that use it check for it first.
 */
#include "ViewControllers/onboarding/OnboardingV3AppsViewController.h"

#include <algorithm>
#include <map>

#include "Providers/ProvidersManager.h"
#include "ViewControllers/shared/AccountScreenPieces.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "services/MurvelMixpanel.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/PageControl.h"
#include "views/Screen.h"
#include "views/Switch.h"

namespace murvel {

namespace {

// The strip's pictures by tag, the first at this one and each next one above it.
constexpr int kStripFirstImageTag = 100;

constexpr double StripHeightShare = 0.42;
constexpr double ButtonsMargin = 12;  // between the list's last row and the buttons over it

std::shared_ptr<views::Label> appsLabel(const gfx::Rect& frame, const std::string& text, double size,
                                        bool bold, gfx::Color color) {
    auto label = std::make_shared<views::Label>();
    label->setFrame(frame);
    label->setNumberOfLines(0);
    label->setFont(Theme::font(bold ? Theme::Bold : Theme::Regular, size));
    label->setTextColor(color);
    label->setText(text);
    // The label grows only after its font, width and text are set, since the height it needs
    // depends on all three.
    account::growToFitText(*label);
    return label;
}

std::shared_ptr<views::Button> appsButton(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(filled ? Theme::Semibold : Theme::Regular, filled ? 18 : 16));
    button->setTitleColor(filled ? gfx::Color::white() : Theme::brand(), views::ControlState::Normal);
    if (filled) {
        button->setBackgroundColor(Theme::color(ColorRole::onboardingPrimary));
        // Half the height gives fully round ends: 26 for a button 52 high.
        button->layer()->setCornerRadius(frame.height() / 2);
    }
    return button;
}

}  // namespace

// --- The page ---

const OnboardingV3AppsViewController::AppsSet* OnboardingV3AppsViewController::appsSetNamed(
    const std::string& name) {
    // The values follow the order of the fields in AppsSet, so a field added or moved there has to
    // be matched in all three entries. The last two numbers are the back and continue pages: the
    // images set has 2 and 4 and is therefore page 3. The map is built once and lives until the
    // program ends, so the pointers returned below stay valid.
    static const std::map<std::string, AppsSet> sets = {
        {"images",
         {{"images_onboardin_background"},
          false,
          true,
          {"photos"},
          {50, 4, 37, 45, 48, 49},
          "images",
          "images",
          "Your photos",
          "Switch on where your pictures are, and they find their place on your timeline.",
          2,
          4}},
        {"music",
         {{"music_onboardin_background"},
          true,
          true,
          {},
          {46},
          "music",
          "music",
          "Your music",
          "Connect your music service and see what you listened to, and when.",
          3,
          5}},
        {"location",
         {{"places_onboardin_background"},
          true,
          true,
          {"locations"},
          {},
          "locations",
          "location",
          "Your places",
          "Let Murvel remember where you were, and find things by the places they happened.",
          4,
          6}},
    };
    auto it = sets.find(name);
    return it == sets.end() ? nullptr : &it->second;
}

OnboardingV3AppsViewController::OnboardingV3AppsViewController(std::string set) : appsSet(std::move(set)) {
    // An unknown name leaves setData at its defaults, with no pictures, no providers and both
    // target pages 0. The lookup uses the member because the parameter has already been moved
    // from.
    if (const auto* data = appsSetNamed(appsSet)) setData = *data;
}

void OnboardingV3AppsViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(gfx::Color::white());
    const double W = root->bounds().width(), H = root->bounds().height();
    // Rounding keeps the strip's edge on a whole point: a height of 800 gives 336, and the title,
    // the text and the list are then placed at fixed distances below it.
    const double stripHeight = std::round(H * StripHeightShare);
    imageScrollView = views::ScrollView::create({0, 0, W, stripHeight});
    imageScrollView->setPagingEnabled(true);
    imageScrollView->showsHorizontalScrollIndicator = false;
    imageScrollView->bounces = false;
    root->addSubview(imageScrollView);
    pageControl = std::make_shared<views::PageControl>(gfx::Rect{0, stripHeight - 30, W, 20});
    root->addSubview(pageControl);

    root->addSubview(appsLabel({24, stripHeight + 14, W - 48, 34}, setData.title, 28, true, Theme::brand()));
    root->addSubview(appsLabel({24, stripHeight + 54, W - 48, 44}, setData.text, 16, false,
                               Theme::brand().withAlpha(0.7)));
    providersView = AppsConfigurationView::create({0, stripHeight + 104, W, H - stripHeight - 104});
    providersView->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                       views::Autoresizing::FlexibleHeight);
    root->addSubview(providersView);
    permissionDetectorView = AppsConfigurationView::placePermissionStrip(root, providersView);
    footerView = views::View::create({0, 0, W, 0});

    // The rows scroll under a plain band that carries the back and continue buttons.
    auto buttonsBand = views::View::create({0, H - 76 - ButtonsMargin, W, 76 + ButtonsMargin});
    buttonsBand->setBackgroundColor(gfx::Color::white());
    root->addSubview(buttonsBand);
    backButton = appsButton({12, H - 76, 90, 52}, "\u2039 Back", false);
    // The tag carries the page to go to, and the handler reads it back from the button that was
    // pressed.
    backButton->setTag(setData.backPage);
    backButton->addTarget([this](views::Control& b) { backButtonPressed(b.tag()); },
                          views::ControlEvent::TouchUpInside);
    root->addSubview(backButton);
    continueButton = appsButton({W - 172, H - 76, 150, 52}, "Continue", true);
    continueButton->setTag(setData.continuePage);
    continueButton->addTarget(
        [this](views::Control& b) {
            // The music page alone checks for an enabled source before moving on; the photo and
            // places pages continue at once.
            if (appsSet == "music")
                checkAndContinueButtonPressed(b.tag());
            else
                continueButtonPressed(b.tag());
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(continueButton);
    // On the other pages startButton and startHintLabel stay null, so code that touches them has
    // to test for that first.
    if (appsSet == "location") {
        startButton = appsButton({W - 172 - 158, H - 76, 150, 52}, "Start", true);
        startButton->setBackgroundColor(Theme::color(ColorRole::onboardingSecondary));
        startButton->addTarget([this](views::Control&) { startButtonPressed(); },
                               views::ControlEvent::TouchUpInside);
        root->addSubview(startButton);
        // With both buttons shown, a line above them says where each leads.
        startHintLabel = std::make_shared<views::Label>();
        startHintLabel->setFrame({12, H - 76 - ButtonsMargin - 36, W - 24, 36});
        startHintLabel->setText(StartHint);
        startHintLabel->setFont(Theme::font(Theme::Regular, 13));
        startHintLabel->setTextColor(Theme::color(ColorRole::onboardingHint));
        startHintLabel->setTextAlignment(gfx::TextAlignment::center);
        startHintLabel->setNumberOfLines(2);
        startHintLabel->setBackgroundColor(gfx::Color::white());
        // The line stays hidden until updateViewState has asked the host whether the intro may be
        // skipped.
        startHintLabel->setAlpha(0);
        root->addSubview(startHintLabel);
    }
    setView(root);
}

void OnboardingV3AppsViewController::viewDidLoad() {
    OnboardingPageBaseViewController::viewDidLoad();
    showBottomContinueButtonPriority = setData.floatingContinue ? 750 : 250;
    hintHiddenPriority = setData.hideSelectionHint ? 750 : 250;
    for (size_t i = 0; i < setData.mainImages.size(); ++i) {
        auto image = std::make_shared<views::ImageView>(gfx::Image::imageNamed(setData.mainImages[i]));
        image->setContentMode(views::ContentMode::ScaleAspectFill);
        image->setClipsToBounds(true);
        image->setAlpha(1);
        // The tags must run on without a gap, because viewDidLayoutSubviews counts up from the
        // first one and stops at the first tag it does not find.
        image->setTag(kStripFirstImageTag + static_cast<int>(i));
        imageScrollView->addSubview(image);
    }
    pageControl->setNumberOfPages(static_cast<int>(setData.mainImages.size()));
    // The dots appear only when there is more than one picture to page through.
    pageControl->setAlpha(setData.mainImages.size() > 1 ? 1 : 0);
    imageScrollView->delegate = base::strongSelf(this);
    auto weak = base::weakSelf(this);
    providersView->configurationDelegate = weak;
    std::vector<base::Value> passive(setData.passiveProviders.begin(), setData.passiveProviders.end());
    providersView->setupActiveProviders(setData.activeProviders, std::move(passive),
                                        setData.floatingContinue ? nullptr : footerView);
    // This comes last because it also sets the list's bottom inset, which depends on the list and
    // the buttons being in place.
    updateViewState();
}

void OnboardingV3AppsViewController::viewDidLayoutSubviews() {
    OnboardingPageBaseViewController::viewDidLayoutSubviews();
    const auto strip = imageScrollView->bounds();
    double x = 0;
    // Lays the pictures side by side, each as large as the strip, and so follows a resize. With a
    // strip 400 wide and two pictures, they start at 0 and 400 and the content is 800 wide.
    for (int tag = kStripFirstImageTag; tag < kStripFirstImageTag + 100; ++tag) {
        auto image = imageScrollView->viewWithTag(tag);
        if (!image) break;
        image->setFrame({x, 0, strip.width(), strip.height()});
        x += strip.width();
    }
    imageScrollView->setContentSize({x, strip.height()});
}

void OnboardingV3AppsViewController::scrollViewDidScroll(views::ScrollView& scroll) {
    const double w = scroll.bounds().width();
    // Before the first layout the strip can have no width, and the division below would then have
    // no meaning.
    if (w <= 0) return;
    // Adding half a width switches the dot at the middle of a swipe. With a width of 400, an
    // offset of 150 gives 0 and an offset of 250 gives 1. The clamp keeps the result on an
    // existing picture, or at 0 when there are none.
    int picture = static_cast<int>((scroll.contentOffset().x + w / 2) / w);
    picture = std::clamp(picture, 0, std::max(0, static_cast<int>(setData.mainImages.size()) - 1));
    pageControl->setCurrentPage(picture);
}

void OnboardingV3AppsViewController::viewBecameVisible() {
    MurvelMixpanel::trackOnboarding(setData.onboardingView);
    if (auto h = host()) h->atOnboardStage(stageName());
}

void OnboardingV3AppsViewController::restoreSavedView() {
    auto h = host();
    if (!h) return;
    // The places page comes after the music page, where the sources are checked, so resuming there
    // opens the way to page 6 whatever the count. On the other two pages the usual rule applies.
    h->allowMoveFromPage(2, appsSet == "location" ? 6 : lastAllowedPage(h->enabledAppsCount()));
}

int OnboardingV3AppsViewController::lastAllowedPage(int enabled) const {
    // The whole condition before the question mark decides. Page 4 is the music page, so with
    // nothing enabled the person can get that far and no further, unless there is no source to
    // enable at all.
    return enabled > 0 || noSourceCanBeHad() ? 6 : 4;
}

bool OnboardingV3AppsViewController::noSourceCanBeHad() const {
    if (!ProvidersManager::isActiveProviderWithTypeUndetermined(0))
        return false;  // a pictures folder is there
    // Before the view is loaded there is no list to ask, so the shared registry answers instead.
    auto& registry = providersView ? providersView->registry() : ProvidersManager::getSingletonInstance();
    if (!registry.providersLoaded()) return false;  // not known yet: the rule stands
    // Both sets are searched whichever page asks, because the rule covers photos and music
    // together. One service that has its client id is enough to return false; an id the registry
    // has no type for is passed over.
    for (const char* set : {"images", "music"}) {
        for (auto id : appsSetNamed(set)->passiveProviders) {
            auto type = registry.passiveProviderForId(base::Value(id));
            if (type && !ProvidersManager::missingClientId(*type)) return false;
        }
    }
    return true;
}

int OnboardingV3AppsViewController::enabledAppsCount() const {
    return providersView ? static_cast<int>(providersView->enabledAppsCount()) : 0;
}

std::shared_ptr<views::ViewController> OnboardingV3AppsViewController::getPresenterForAppsConfigurationView(
    AppsConfigurationView&) {
    auto h = host();
    return h ? h->getMasterPresenter() : nullptr;
}

void OnboardingV3AppsViewController::updateServices() {
    if (providersView) providersView->reloadProviders();
}

void OnboardingV3AppsViewController::updateViewState() {
    if (startButton) {
        auto h = host();
        // Start is offered only while a host is there and says the intro screens may be skipped.
        const bool start = h && h->skipIntroScreens();
        startButton->setAlpha(start ? 1 : 0);
        // With the start button shown, it and continue share the bottom row beside back.
        const auto bounds = view()->bounds();
        const double W = bounds.width(), H = bounds.height();
        // Two buttons need narrower ones. With a view 400 wide and Start shown, continue begins at
        // 260 and Start at 124, clear of the back button that ends at 102. Without Start, continue
        // is 150 wide and begins at 238.
        const double width = start ? 128 : 150;
        continueButton->setFrame({W - 12 - width, H - 76, width, 52});
        continueButton->layer()->setCornerRadius(26);
        startButton->setFrame({W - 12 - width - 8 - width, H - 76, width, 52});
        startHintLabel->setAlpha(start ? 1 : 0);
        startHintLabel->setFrame({12, H - 76 - ButtonsMargin - 36, W - 24, 36});
    }
    // The inset is worked out from the frames and alphas set above, so it has to follow them.
    updateListInset();
}

// The buttons lie over the bottom of the list: it scrolls its last rows up above the highest one shown.
void OnboardingV3AppsViewController::updateListInset() {
    if (!providersView) return;
    // Starting from the list's own bottom edge, this looks for the highest overlay that can be
    // seen; missing and fully transparent ones do not count. If the list ends at 800 and only the
    // buttons show, the top is 724 and the inset 88. With the hint line shown, the top is 676 and
    // the inset 136.
    double top = providersView->frame().maxY();
    for (const auto* shown : std::initializer_list<const views::View*>{
             backButton.get(), continueButton.get(), startButton.get(), startHintLabel.get()})
        if (shown && shown->alpha() > 0) top = std::min(top, shown->frame().minY());
    auto inset = providersView->contentInset();
    inset.bottom = std::max(0.0, providersView->frame().maxY() - top + ButtonsMargin);
    providersView->setContentInset(inset);
}

void OnboardingV3AppsViewController::providersUpdated() {
    auto h = host();
    if (!h) return;
    const int page = h->currentPage();
    // Changes that arrive while the pager is outside pages 2 to 5 leave its limit alone. Inside
    // that range the limit also falls again: switching off the last source takes it from 6 back to
    // 4, unless no source can be had.
    if (page < 2 || page > 5) return;
    h->allowMoveFromPage(2, lastAllowedPage(h->enabledAppsCount()));
}

void OnboardingV3AppsViewController::backButtonPressed(int page) {
    if (auto h = host()) h->moveToPage(page, true, [] {});
}

void OnboardingV3AppsViewController::continueButtonPressed(int page) {
    if (auto h = host()) h->moveToPage(page, true, [] {});
}

void OnboardingV3AppsViewController::checkAndContinueButtonPressed(int page) {
    auto h = host();
    // When nothing on this computer could be enabled, asking for it would leave the person stuck,
    // so that case goes on like an enabled source.
    if (h && (h->enabledAppsCount() != 0 || noSourceCanBeHad())) return continueButtonPressed(page);
    hint_ = HintBoxView::hintBoxView("You must enable at least one photo app or music app.", {"OK"});
    hint_->backgroundBlurRadius(0, 1.0, gfx::Color::white().withAlpha(0.4));
    hint_->showInView(view(), nullptr);
}

void OnboardingV3AppsViewController::startButtonPressed() {
    if (auto h = host()) h->dismissOnboarding();
}

}  // namespace murvel
