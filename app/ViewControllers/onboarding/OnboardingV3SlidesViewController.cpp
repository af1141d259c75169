/*
 * Builds the seven-page intro pager and its three embedded screens, and drives them from
 * scrolling, timers and button callbacks. The loading and question screens report to the slides
 * controller, which unlocks the remaining pages once the question is answered; the done screen
 * polls for records by itself and ends onboarding through its delegate. scrollViewDidScroll() is
 * the hub: it turns the pictures and, on a page change, updates the dots and the Skip button,
 * saves the sub-stage and arms the tooltip that a 0.1-second timer shows later. Page positions are
 * relative to the current scroll limits, so allowMoveFromPage() has to open a page before
 * moveToPage() goes there.
 */
#include "ViewControllers/onboarding/OnboardingV3SlidesViewController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "base/Clock.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "model/DentFilter.h"
#include "model/QueryVelloRetriever.h"
#include "services/MurvelMixpanel.h"
#include "shell/NotificationManager.h"
#include "shell/ShellIcons.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/PageControl.h"
#include "views/ProgressView.h"
#include "views/Screen.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

using Slides = OnboardingV3SlidesViewController;

// Process-wide: tooltips shown (per slides page load), the page last seen, the progress bar started.
std::array<bool, Slides::SlidePageCount> tooltipsShown{};
// -1 matches no page, so the first scroll callback in the process counts as a page change. The
// value outlives a controller: a new one that opens on the same page sees no change.
int lastSeenSlidePage = -1;
bool progressStarted = false;

// Monotonic, so that setting the device's clock neither delays a tooltip nor brings it forward.
double slidesNow() {
    return base::Clock::current().monotonic();
}

std::shared_ptr<views::Label> slideLabel(const gfx::Rect& frame, const std::string& text, double size,
                                         bool bold, gfx::Color color = gfx::Color::white()) {
    auto label = std::make_shared<views::Label>();
    label->setFrame(frame);
    label->setNumberOfLines(0);
    label->setTextAlignment(gfx::TextAlignment::center);
    label->setFont(Theme::font(bold ? Theme::Bold : Theme::Regular, size));
    label->setTextColor(color);
    label->setText(text);
    return label;
}

// A filled button is white with brand-coloured text, the other kind clear with a white outline. A
// corner radius of half the height rounds the ends fully: 26 for the 52-point buttons used here.
std::shared_ptr<views::Button> slideButton(const gfx::Rect& frame, const std::string& title, bool filled) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(Theme::Semibold, 17));
    button->setTitleColor(filled ? Theme::brand() : gfx::Color::white(), views::ControlState::Normal);
    button->setBackgroundColor(filled ? gfx::Color::white() : gfx::Color::clear());
    if (filled)
        button->layer()->setCornerRadius(frame.height() / 2);
    else {
        button->layer()->setCornerRadius(frame.height() / 2);
        button->layer()->setBorderWidth(1.5);
        button->layer()->setBorderColor(gfx::Color::white());
    }
    return button;
}

std::shared_ptr<views::View> slideScreen(ColorRole background) {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::color(background));
    return root;
}

// Where the picture's parts sit, as fractions of the page height: each slide keeps its icon and its content
// lines clear of the tooltip it shows, and just beyond the ends of the tooltip's pointers. The topics slide,
// whose tooltip points up at its left end and down at its right end, shows a row of topic discs on either
// side of it with the discs at those ends in full colour, so that both pointers point at a topic.
struct SlideLook {
    ColorRole color;
    const char* icon;
    const char* title;
    double iconCentre;
    double linesTop;
    int lines;
    double topicRows[2];  // the centres of the rows of topic discs; none when 0
};
// Indexed by page - 2, so the order must stay that of pages 2 to 5 and of the texts in
// tooltipForPage(). Moving a tooltip there means checking the fractions here as well.
const SlideLook slideLooks[4] = {
    {ColorRole::onboardingPrimary, "tab_topic_icon", "Topics", 0.225, 0.7, 2, {0.36, 0.645}},
    {ColorRole::onboardingSecondary, "tab_feed_icon", "Feed", 0.297, 0.5675, 3, {}},
    {ColorRole::slidePlaces, "tab_places_icon", "Places", 0.455, 0.19, 3, {}},
    {ColorRole::slideTimeline, "tab_timeline_icon", "Timeline", 0.483, 0.19, 3, {}},
};

}  // namespace

// --- The embedded screens ---

void OnboardingLoadingDataViewController::loadView() {
    auto root = slideScreen(ColorRole::brand);
    const double W = root->bounds().width(), H = root->bounds().height();
    auto icon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("onboarding_white_timer"));
    icon->setContentMode(views::ContentMode::ScaleAspectFit);
    icon->setFrame({W / 2 - 40, H * 0.25, 80, 80});
    root->addSubview(icon);
    root->addSubview(
        slideLabel({30, H * 0.25 + 110, W - 60, 80}, "We are collecting\nyour content", 30, true));
    root->addSubview(slideLabel({30, H * 0.25 + 200, W - 60, 90},
                                "This takes a couple of minutes. Meanwhile, let us show you around.", 18,
                                false));
    auto next = slideButton({40, H - 130, W - 80, 52}, "Continue", true);
    // The button belongs to this controller's own view, so a strong capture would keep the
    // controller alive through its own button.
    auto weak = base::weakSelf(this);
    next->addTarget(
        [weak](views::Control&) {
            auto me = weak.lock();
            if (auto slides = me ? me->delegate.lock() : nullptr) slides->continueButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(next);
    setView(root);
}

void OnboardingAskNotificationViewController::loadView() {
    auto root = slideScreen(ColorRole::brand);
    const double W = root->bounds().width(), H = root->bounds().height();
    auto icon = std::make_shared<views::ImageView>(gfx::Image::imageNamed("onboarding_white_bell"));
    icon->setContentMode(views::ContentMode::ScaleAspectFit);
    icon->setFrame({W / 2 - 40, H * 0.25, 80, 80});
    root->addSubview(icon);
    root->addSubview(
        slideLabel({30, H * 0.25 + 110, W - 60, 80}, "Shall we tell you\nwhen it is ready?", 30, true));
    root->addSubview(slideLabel(
        {30, H * 0.25 + 200, W - 60, 90},
        "We send a notification when your content has arrived, and when something new turns up.", 18, false));
    auto weak = base::weakSelf(this);
    auto yes = slideButton({40, H - 196, W - 80, 52}, "Yes, notify me", true);
    yes->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->yesButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(yes);
    auto no = slideButton({40, H - 130, W - 80, 52}, "No, thanks", false);
    no->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->noButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(no);
    setView(root);
}

// Called by the slides' updateDecoration() on page 1, not when the view loads, because the screen
// is built before the user reaches it. The flag limits the event to one per controller, however
// often the user swipes back.
void OnboardingAskNotificationViewController::movedToView() {
    if (hasLoggedMixpanelShown) return;
    hasLoggedMixpanelShown = true;
    MurvelMixpanel::trackOnboardingStatus("shown");
}

void OnboardingAskNotificationViewController::noButtonPressed() {
    if (auto slides = delegate.lock()) slides->noButtonPressed();
}

// Two asynchronous steps: first find out whether the user was asked before, then request
// authorization. "alertbox" is logged only when they had not been asked. The slides move on
// whatever the answer, so a refusal does not hold the user on this page; if this controller is
// gone by then, only the logging happens.
void OnboardingAskNotificationViewController::yesButtonPressed() {
    auto weak = base::weakSelf(this);
    auto& notifications = NotificationManager::getSingletonInstance();
    notifications.authorizeForNotificationsAsked([weak](bool asked) {
        if (!asked) MurvelMixpanel::trackOnboardingStatus("alertbox");
        NotificationManager::getSingletonInstance().authorizeForNotifications([weak](bool granted) {
            if (granted) MurvelMixpanel::trackOnboardingStatus("allowed");
            auto me = weak.lock();
            if (auto slides = me ? me->delegate.lock() : nullptr) slides->yesButtonPressed();
        });
    });
}

// Defined here, where the types that the header only forward-declares are complete.
OnboardingSlidesDoneViewController::~OnboardingSlidesDoneViewController() = default;

void OnboardingSlidesDoneViewController::loadView() {
    auto root = slideScreen(ColorRole::brand);
    const double W = root->bounds().width(), H = root->bounds().height();
    statusIcon = std::make_shared<views::ImageView>();
    statusIcon->setContentMode(views::ContentMode::ScaleAspectFit);
    statusIcon->setFrame({W / 2 - 40, H * 0.22, 80, 80});
    root->addSubview(statusIcon);
    // Both labels start empty; showAppearance() fills them in when it first shows a state.
    titleLabel = slideLabel({30, H * 0.22 + 110, W - 60, 80}, "", 30, true);
    root->addSubview(titleLabel);
    bodyLabel = slideLabel({30, H * 0.22 + 200, W - 60, 70}, "", 18, false);
    root->addSubview(bodyLabel);
    dividerLine = views::View::create({W / 2 - 40, H - 170, 80, 2});
    dividerLine->setBackgroundColor(gfx::Color::white().withAlpha(0.4));
    root->addSubview(dividerLine);
    exploreButton = slideButton({40, H - 130, W - 80, 52}, "Start exploring", true);
    auto weak = base::weakSelf(this);
    exploreButton->addTarget(
        [weak](views::Control&) {
            if (auto me = weak.lock()) me->startButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    root->addSubview(exploreButton);
    setView(root);
}

// Hides everything first, then lets changeAppearance(1) fade in the "still loading" state. That
// call takes effect because contentType starts at 0. The first check for records follows 5 seconds
// later.
void OnboardingSlidesDoneViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    showAppearance(0);
    dividerLine->setAlpha(0);
    exploreButton->setAlpha(0);
    changeAppearance(1);
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->asyncAfter(CheckInterval, [weak] {
        if (auto me = weak.lock()) me->checkForContent();
    });
}

void OnboardingSlidesDoneViewController::startButtonPressed() {
    if (auto h = delegate.lock()) h->dismissOnboarding();
}

// One round of the polling. Each round ends in one of two ways: another round is scheduled after
// CheckInterval, or the screen changes to its ready state and polling stops. The weak captures end
// the chain when the controller goes away.
void OnboardingSlidesDoneViewController::checkForContent() {
    auto weak = base::weakSelf(this);
    // No query is made until an account is attached; the round is just put off.
    if (Session::current().loginState() != Session::AccountAttached) {
        base::DispatchQueue::main()->asyncAfter(CheckInterval, [weak] {
            if (auto me = weak.lock()) me->checkForContent();
        });
        return;
    }
    // Drops the previous observation before its request is replaced, so that an old answer is not
    // taken for one to the new request.
    retriever.observation = {};
    retriever.request = QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()},
                                                       EnoughRecords, std::nullopt, 0);
    // itemsArrived() reads the page from the request it still holds.
    retriever.observation = deliverOnMain(
        retriever.request, weak, anyAnswer,
        [](OnboardingSlidesDoneViewController& me, const QueryVelloRetriever::Ptr&) { me.itemsArrived(); });
    // Fetching comes last, once the observer is in place to receive the answer.
    retriever.request->fetch();
}

void OnboardingSlidesDoneViewController::itemsArrived() {
    // The slot is emptied below, so a further delivery for the same request ends here and cannot
    // start a second chain of checks.
    if (!retriever.request) return;
    auto items = retriever.request->items();
    // Counted before reset() lets go of the request. A missing list counts as zero and leads to
    // another try, just as 4 records would; 5 are enough.
    const size_t count = items ? items->size() : 0;
    retriever.reset();
    if (count < EnoughRecords) {
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->asyncAfter(CheckInterval, [weak] {
            if (auto me = weak.lock()) me->checkForContent();
        });
        return;
    }
    changeAppearance(2);
}

// Applies a state at once; any fading comes from the caller running it inside an animation. 0 only
// hides the icon and labels and leaves their contents alone, so the old text stays in place while
// it fades out. 1 is "still loading" and 2 is "ready".
void OnboardingSlidesDoneViewController::showAppearance(int appearance) {
    if (appearance == 1) {
        statusIcon->setImage(gfx::Image::imageNamed("onboarding_white_timer"));
        titleLabel->setText("Your content is\nstill loading");
        bodyLabel->setText("In the mean time you can get a\nfeel for how Murvel works.");
    } else if (appearance == 2) {
        statusIcon->setImage(gfx::Image::imageNamed("onboarding_white_thumbsup"));
        titleLabel->setText("Some of your\ncontent is ready!");
        bodyLabel->setText("You now have enough content\nto start exploring Murvel.");
    }
    const double alpha = appearance == 0 ? 0 : 1;
    statusIcon->setAlpha(alpha);
    titleLabel->setAlpha(alpha);
    bodyLabel->setAlpha(alpha);
}

void OnboardingSlidesDoneViewController::changeAppearance(int appearance) {
    // Asking for the state already chosen does nothing, which avoids a needless flicker.
    if (appearance == contentType) return;
    // Recorded before the animation starts, so a repeated request during the fade is ignored too.
    contentType = appearance;
    auto weak = base::weakSelf(this);
    // Fades out for 0.3 seconds and swaps the icon and texts only in the completion, when they are
    // invisible, then fades in for another 0.3.
    views::View::animate(
        0.3, [this] { showAppearance(0); },
        [weak, appearance](bool) {
            auto me = weak.lock();
            if (!me) return;
            views::View::animate(0.3, [me, appearance] {
                // The button and divider appear with whichever state comes first, normally "still
                // loading", so the user can start exploring before the records are in. Later
                // changes leave them visible.
                me->exploreButton->setAlpha(1);
                me->dividerLine->setAlpha(1);
                me->showAppearance(appearance);
            });
        });
}

// --- The slides ---

const Slides::Tooltip& Slides::tooltipForPage(int page) {
    // center is a fraction of the slide's height; showTooltip() multiplies it out. top and bottom
    // place the pointers: the 0 and 1 of the topics slide are the left and right ends that its
    // rows of discs are laid out for.
    static const Tooltip tips[4] = {
        {"In this section you can experience topics we have created for you. They are based on your life and "
         "your "
         "digital content.",
         0.5, 0, 1},
        {"In the Feed you can view your content in detail.", 0.48, 0.5, 0.5},
        {"In places you can find things based on where you were when they happened.", 0.65, 0.53, -1},
        {"Murvel puts everything on a timeline for you to search and explore by time.", 0.34, -1, 0.5},
    };
    // Pages outside 2 to 5 get the nearest slide's tooltip: page 3 gives index 1, the Feed text,
    // while page 0 gives index 0 and page 6 index 3.
    return tips[std::clamp(page, 2, 5) - 2];
}

void Slides::resetProcessStateForTesting() {
    tooltipsShown.fill(false);
    lastSeenSlidePage = -1;
    progressStarted = false;
}

bool Slides::tooltipShown(int page) const {
    return page >= 0 && page < SlidePageCount && tooltipsShown[static_cast<size_t>(page)];
}

// The page must be 2 to 5, since it indexes slideLooks unchecked; loadView() sees to that. The
// tags set here are how scrollViewDidScroll() and showTooltip() find the parts again.
std::shared_ptr<views::View> Slides::buildSlide(int page, double W, double H) {
    const SlideLook& look = slideLooks[page - 2];
    auto slide = views::View::create({0, 0, W, H});
    auto colour = views::View::create(slide->bounds());
    colour->setTag(SlideColourTag);
    colour->setBackgroundColor(Theme::color(look.color));
    slide->addSubview(colour);
    // The screen picture: a phone-shaped card with the view's icon and name.
    const double pictureTop = H * 0.16;
    auto picture = views::View::create({W * 0.2, pictureTop, W * 0.6, H * 0.6});
    picture->setTag(SlidePictureTag);
    picture->setBackgroundColor(gfx::Color::white().withAlpha(0.95));
    picture->layer()->setCornerRadius(24);
    // Converts a fraction of the page height to the card's own coordinates, as the rows and lines
    // below do too. On a page 800 high the card starts at 128; the topics icon is centred at 0.225
    // * 800 = 180, so its 72-point disc starts at 180 - 128 - 36 = 16.
    const double discTop = H * look.iconCentre - pictureTop - 36;
    auto disc = views::View::create({picture->bounds().width() / 2 - 36, discTop, 72, 72});
    disc->setBackgroundColor(Theme::color(look.color));
    disc->layer()->setCornerRadius(36);
    auto icon = std::make_shared<views::ImageView>(shellIcon(look.icon));
    icon->setContentMode(views::ContentMode::ScaleAspectFit);
    icon->setFrame({18, 18, 36, 36});
    disc->addSubview(icon);
    picture->addSubview(disc);
    auto name = slideLabel({0, discTop + 86, picture->bounds().width(), 30}, look.title, 22, true,
                           Theme::color(look.color));
    picture->addSubview(name);
    // Topic discs 30 points across, 10 points in from the card's sides (under the pointers' ends) and in
    // its middle; the first row is strongest at its left, the second at its right.
    for (int row = 0; row < 2; ++row) {
        if (look.topicRows[row] <= 0) continue;
        const double width = picture->bounds().width();
        for (int column = 0; column < 3; ++column) {
            // On a card 225 wide the discs start at 10, 97.5 and 185; the last ends at 215, again
            // 10 points from the side.
            const double x = 10 + column * (width - 50) / 2;
            auto topic = views::View::create({x, H * look.topicRows[row] - pictureTop - 15, 30, 30});
            const int strength = row == 0 ? 2 - column : column;
            // Strengths 2, 1 and 0 give opacities of 1, 0.65 and 0.3.
            topic->setBackgroundColor(Theme::color(look.color).withAlpha(0.3 + 0.35 * strength));
            topic->layer()->setCornerRadius(15);
            picture->addSubview(topic);
        }
    }
    // Bars stand in for text, 22 points apart and each 30 shorter than the one above: 177, 147 and
    // 117 on a card 225 wide.
    for (int bar = 0; bar < look.lines; ++bar) {
        auto line = views::View::create(
            {24, H * look.linesTop - pictureTop + bar * 22, picture->bounds().width() - 48 - bar * 30, 10});
        line->setBackgroundColor(Theme::color(look.color).withAlpha(0.25));
        line->layer()->setCornerRadius(5);
        picture->addSubview(line);
    }
    slide->addSubview(picture);
    return slide;
}

void Slides::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::brand());
    const double W = root->bounds().width(), H = root->bounds().height();
    scrollView = views::ScrollView::create(root->bounds());
    scrollView->setPagingEnabled(true);
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    // An automatic inset would shift the content offset, from which currentPage() and the turning
    // of the pictures are worked out.
    scrollView->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    root->addSubview(scrollView);
    // The pages come in storyboard order, not by position; they are sorted at load.
    for (int page : {6, 0, 1, 2, 3, 4, 5}) {
        // Only pages 2 to 5 are drawn here; 0, 1 and 6 start as empty views of page size.
        auto view = (page >= 2 && page <= 5) ? buildSlide(page, W, H) : views::View::create({0, 0, W, H});
        view->setTag(FirstPageTag + page);
        view->setFrame({page * W, 0, W, H});
        scrollView->addSubview(view);
        pages.push_back(view);
    }
    progressView = std::make_shared<views::ProgressView>(gfx::Rect{0, 0, W, 4});
    // White on every slide's colour (the topics slide is the brand's own pink).
    progressView->progressTintColor = gfx::Color::white();
    progressView->trackTintColor = gfx::Color::white().withAlpha(0.3);
    root->addSubview(progressView);
    pageControl = std::make_shared<views::PageControl>(gfx::Rect{0, H - 64, W, 24});
    pageControl->addTarget([this](views::Control&) { pageChanged(pageControl->currentPage()); },
                           views::ControlEvent::ValueChanged);
    root->addSubview(pageControl);
    skipButton = views::Button::create(views::ButtonType::Custom);
    skipButton->setFrame({W - 90, H - 70, 80, 36});
    skipButton->setTitle("Skip", views::ControlState::Normal);
    skipButton->titleLabel()->setFont(Theme::button());
    skipButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    skipButton->addTarget([this](views::Control&) { skipButtonPressed(); },
                          views::ControlEvent::TouchUpInside);
    root->addSubview(skipButton);
    leftButton = views::Button::create(views::ButtonType::Custom);
    leftButton->setFrame({10, 44, 90, 36});
    leftButton->setTitle("\u2039 Back", views::ControlState::Normal);
    leftButton->titleLabel()->setFont(Theme::font(Theme::Regular, 16));
    leftButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    leftButton->addTarget([this](views::Control&) { backButtonPressed(); },
                          views::ControlEvent::TouchUpInside);
    root->addSubview(leftButton);
    closeButton = views::Button::create(views::ButtonType::Custom);
    closeButton->setFrame({W - 60, 40, 50, 50});
    closeButton->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
    closeButton->addTarget([this](views::Control&) { closeButtonPressed(); },
                           views::ControlEvent::TouchUpInside);
    root->addSubview(closeButton);
    setView(root);
}

// Connects the embedded screens. The done screen gets this controller's own delegate, so its
// button ends onboarding without passing through the slides. The other two report to the slides,
// which keep only weak references to them; updateDecoration() uses the one to the question screen.
void Slides::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    auto self = base::strongSelf(this);
    if (auto done = std::dynamic_pointer_cast<OnboardingSlidesDoneViewController>(segue.destination())) {
        done->delegate = delegate;
    } else if (auto loading =
                   std::dynamic_pointer_cast<OnboardingLoadingDataViewController>(segue.destination())) {
        loading->delegate = self;
        loadingDataViewController = loading;
    } else if (auto ask =
                   std::dynamic_pointer_cast<OnboardingAskNotificationViewController>(segue.destination())) {
        ask->delegate = self;
        askNotificationViewController = ask;
    }
}

void Slides::viewDidLoad() {
    OnboardingPageBaseViewController::viewDidLoad();
    // Everything below treats an index into sortedPages as the page number, so the sorting must
    // come before allowMoveFromPage(), which lays the pages out by index.
    sortedPages = pages;
    std::stable_sort(sortedPages.begin(), sortedPages.end(),
                     [](const auto& a, const auto& b) { return a->frame().minX() < b->frame().minX(); });
    progressView->setProgress(0);
    time = 0;
    pageControl->setAlpha(0);
    if (browseMode) {
        progressView->setAlpha(0);
        leftButton->setAlpha(0);
        view()->setBackgroundColor(gfx::Color::black());
        for (int page : {0, 1, 6}) sortedPages[static_cast<size_t>(page)]->setAlpha(0);
        // In browse mode there is one dot for each of pages 2 to 5; otherwise a fifth stands for
        // the done page.
        pageControl->setNumberOfPages(4);
        pageControl->setAlpha(1);
        skipButton->setAlpha(0);
        allowMoveFromPage(2, 5);
    } else {
        closeButton->setAlpha(0);
        pageControl->setNumberOfPages(5);
        // The user can't swipe past the notification question; answering it opens the rest.
        allowMoveFromPage(0, 1);
    }
    // Set after the first positioning, so that laying out the pages does not already report a page
    // change to this controller.
    scrollView->delegate = base::strongSelf(this);
    auto weak = base::weakSelf(this);
    timer = base::Timer::scheduledTimer(0.1, true, [weak] {
        if (auto me = weak.lock()) me->tooltipTick();
    });
    monitoringPage = -1;
    endTime = 0;
    // Each load of the slides shows the tooltips afresh, though the flags themselves are
    // process-wide.
    tooltipsShown.fill(false);
    // Armed by hand because page 2 may also be the last page seen by an earlier controller, in
    // which case scrollViewDidScroll() notices no change and would not arm it.
    if (browseMode) monitorPage(2);
}

// Shifts all pages left so that the first permitted one sits at x = 0, and makes the content just
// wide enough for the permitted ones. With pages 2 to 5 at a width of 375, page 2 is at 0 and page
// 5 at 1125; page 1 at -375 and page 6 at 1500 lie outside the content of 1500.
void Slides::layoutPages() {
    const double w = scrollView->bounds().width(), h = scrollView->bounds().height();
    for (size_t n = 0; n < sortedPages.size(); ++n)
        sortedPages[n]->setFrame({static_cast<double>(n) * w - scrollLimitStart, 0, w, h});
    scrollView->setContentSize({scrollLimitEnd, h});
}

// Limits scrolling to pages first to last, inclusive. The user stays on the current page if it is
// within the range and otherwise lands on the first, without animation.
void Slides::allowMoveFromPage(int first, int last) {
    const double w = scrollView->bounds().width();
    // Read before the limits change, since currentPage() adds the old scrollLimitStart to the
    // offset.
    const int current = sortedPages.empty() ? first : currentPage();
    scrollLimitStart = first * w;
    // Despite its name this is the width of the permitted range, not a position: pages 2 to 5 at
    // 375 give 6 * 375 - 750 = 1500.
    scrollLimitEnd = (last + 1) * w - scrollLimitStart;
    layoutPages();
    const int page = current < first || current > last ? first : current;
    scrollView->setContentOffset({page * w - scrollLimitStart, 0}, false);
}

// Returns the page nearest to the scroll position, changing over halfway. With a width of 375, an
// offset of 200 and a start of 750, (200 + 750 + 187.5) / 375 is 3.03, so page 3. A view without
// width yet gives 0.
int Slides::currentPage() const {
    const double w = scrollView->bounds().width();
    if (w <= 0) return 0;
    return static_cast<int>((scrollView->contentOffset().x + scrollLimitStart + w / 2) / w);
}

// Animated, and does not check the page against the limits: the target must lie in the range last
// given to allowMoveFromPage().
void Slides::moveToPage(int page) {
    scrollView->setContentOffset({page * scrollView->bounds().width() - scrollLimitStart, 0}, true);
}

void Slides::viewBecameVisible() {
    MurvelMixpanel::trackOnboarding("loadingscreen1");
    // Brings the decoration and the turned pictures up to date without waiting for the user to
    // scroll.
    scrollViewDidScroll(*scrollView);
    if (auto h = host()) h->atOnboardStage(stageName());
    // Saves the page even if the call above saw no page change and so did not save it.
    updateSubStage();
    // The flag is process-wide, so becoming visible again does not start a second timer on the
    // progress bar.
    if (!progressStarted) {
        progressStarted = true;
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->asyncAfter(0.1, [weak] {
            if (auto me = weak.lock()) me->startProgress();
        });
    }
}

void Slides::restoreSavedView() {
    auto h = host();
    auto stored = h ? h->getOnboardSubStage(stageName()) : std::nullopt;
    int n = 0;
    try {
        n = stored ? std::stoi(*stored) : 0;
    } catch (const std::exception&) {
        n = 0;  // a damaged sub-stage starts the slides from the beginning
    }
    // 0 is where the slides start anyway, and anything outside 1 to 6 is ignored.
    if (n <= 0 || n >= SlidePageCount) return;
    // Any page past the question shows that it was answered, so all pages are opened before
    // jumping there. On page 1 the limits stay at 0 to 1, and the question still has to be
    // answered.
    if (n != 1) allowMoveFromPage(0, 6);
    scrollView->setContentOffset({n * scrollView->bounds().width() - scrollLimitStart, 0}, false);
}

void Slides::updateSubStage() {
    if (auto h = host()) h->atOnboardStage(stageName(), std::to_string(currentPage()));
}

void Slides::scrollViewDidScroll(views::ScrollView& scroll) {
    // Each movement pushes the deadline back, so a tooltip waits until scrolling has been still
    // for half a second.
    endTime = slidesNow() + 0.5;
    const double w = scroll.bounds().width();
    if (w <= 0) return;
    const int current = currentPage();
    if (current >= 2 && current <= 5) {
        // Position in pages: y is the page at the left edge and p the part of it scrolled away. At
        // 2.4, page 2 turns 18 degrees with its tooltip raised 8 points, while page 3 turns 27
        // degrees the other way with its tooltip raised 12. At rest p is 0 and the page lies flat.
        const double position = (scroll.contentOffset().x + scrollLimitStart) / w;
        const int y = static_cast<int>(std::floor(position));
        const double p = position - y;
        auto turn = [](views::View& page, double angle, double axis, double lift) {
            gfx::Transform3D t;
            // Gives the rotation perspective; it must be set before rotating, or the picture would
            // merely look narrower.
            t.m34 = 0.002;
            t = t.rotated(angle * std::numbers::pi / 180, 0, axis, 0);
            // Pages 0, 1 and 6 have no view with this tag from buildSlide(), and a slide has no
            // tooltip until showTooltip() adds one; both cases are skipped.
            if (auto picture = page.viewWithTag(SlidePictureTag)) picture->layer()->setTransform(t);
            if (auto tip = page.viewWithTag(SlideTooltipTag))
                tip->setTransform(gfx::AffineTransform::makeTranslation(0, -lift));
        };
        if (y >= 0 && y < SlidePageCount) turn(*sortedPages[static_cast<size_t>(y)], p * 45, 1, 20 * p);
        if (y + 1 >= 0 && y + 1 < SlidePageCount)
            turn(*sortedPages[static_cast<size_t>(y + 1)], (1 - p) * 45, -1, 20 * (1 - p));
    }
    // Runs once per page change, although scrolling calls this method continuously. The logged
    // number starts at 1, so page 2 is "loadingscreen3".
    if (current != lastSeenSlidePage) {
        updateDecoration(current);
        updateSubStage();
        monitorPage(current);
        lastSeenSlidePage = current;
        MurvelMixpanel::trackOnboarding("loadingscreen" + std::to_string(current + 1));
    }
}

// The dots and the Skip button belong to the four slides and fade out on the other pages. In
// browse mode the dots stay visible and Skip stays hidden throughout.
void Slides::updateDecoration(int page) {
    views::View::animate(0.25, [this, page] {
        if (page == 0 || page == 1 || page == 6) {
            pageControl->setAlpha(browseMode ? 1 : 0);
            skipButton->setAlpha(0);
            if (page == 1)
                if (auto ask = askNotificationViewController.lock()) ask->movedToView();
        } else {
            pageControl->setAlpha(1);
            skipButton->setAlpha(browseMode ? 0 : 1);
            // The first dot stands for page 2.
            if (pageControl->currentPage() != page - 2) pageControl->setCurrentPage(page - 2);
        }
    });
}

// Arms the tooltip for a page and restarts the half-second wait. A page without a tooltip may be
// passed as well: tooltipTick() ignores it, which also cancels a tooltip still waiting for the
// page just left.
void Slides::monitorPage(int page) {
    monitoringPage = page;
    endTime = slidesNow() + 0.5;
}

// Runs every 0.1 seconds. For a page reached at 10.0 seconds and not scrolled since, the tooltip
// appears at the first tick from 10.5 on. Then monitoring stops, and the flag keeps the tooltip
// from being added again when the user returns.
void Slides::tooltipTick() {
    if (monitoringPage < 2 || monitoringPage > 5) return;
    if (tooltipShown(monitoringPage) || slidesNow() < endTime) return;
    showTooltip(monitoringPage);
    tooltipsShown[static_cast<size_t>(monitoringPage)] = true;
    monitoringPage = -1;
}

void Slides::showTooltip(int page) {
    auto slide = sortedPages[static_cast<size_t>(page)];
    const Tooltip& tip = tooltipForPage(page);
    auto hint = HintBoxView::hintBoxView(tip.text, {});
    // Lets scrollViewDidScroll() find the tooltip and lift it as the page turns.
    hint->setTag(SlideTooltipTag);
    hint->setTextAlignment(gfx::TextAlignment::center);
    hint->backgroundBlurRadius(0, 1.0, std::nullopt);
    if (auto colour = slide->viewWithTag(SlideColourTag))
        if (auto c = colour->backgroundColor()) hint->setBoxColor(*c);
    // Sizes are relative to a slide 375 points wide. At 750, s is 2: the font scale doubles to 1.7
    // and the side spacing value halves to 0.08.
    const double s = slide->bounds().width() / 375;
    hint->centerAt(tip.center * slide->bounds().height(), tip.top, tip.bottom);
    hint->setSpacingLeft(0.16 / s, 0.16 / s);
    hint->setFontScale(0.85 * s);
    hint->allowTouchAnywhereToCancel(false);
    hint->setRevealMethod(HintBoxView::RevealFade);
    hint->allowUserInteractionOnAnimation(true);
    hint->showInView(slide, nullptr);
}

// Invalidating is what stops the timer; dropping the pointer alone may not, as a repeating timer
// is held by the run loop. A second call finds no timer and does nothing.
void Slides::stopTooltipTimer() {
    if (timer) timer->invalidate();
    timer.reset();
}

void Slides::startProgress() {
    auto weak = base::weakSelf(this);
    auto progress = base::Timer::scheduledTimer(0.1, true, [weak](base::Timer& t) {
        auto me = weak.lock();
        // Without this the timer would go on ticking after the controller is gone.
        if (!me) return t.invalidate();
        me->progressTick();
        if (me->time >= ProgressDuration) t.invalidate();
    });
    (void)progress;  // the run loop keeps a repeating timer until it is invalidated
}

void Slides::progressTick() {
    time += 0.1;
    // Adding 0.1 over and over does not give exactly 120 in floating point; the tolerance keeps
    // the bar from needing one tick more.
    if (time >= ProgressDuration - 1e-9) {
        // The exact value makes the check in startProgress() stop the timer after this tick, so
        // the fade and its log event happen once.
        time = ProgressDuration;
        progressView->setProgress(1, true);
        views::View::animate(
            1, [this] { progressView->setAlpha(0); },
            [](bool) { MurvelMixpanel::trackOnboarding("loadingscreensdone"); });
        return;
    }
    // Elapsed share of the two minutes: 30 seconds give 0.25.
    progressView->setProgress(time / ProgressDuration, true);
}

void Slides::continueButtonPressed() {
    moveToPage(1);
}

// Arrives once the notification request is finished, whether or not it was granted. The range must
// be opened first, because until then the content ends after page 1.
void Slides::yesButtonPressed() {
    allowMoveFromPage(0, 6);
    moveToPage(2);
}

// Refusing leads to the same place as agreeing: all pages open and the first slide shown.
void Slides::noButtonPressed() {
    allowMoveFromPage(0, 6);
    moveToPage(2);
}

// Skip is visible only on the slides outside browse mode, and those are reached only after the
// range was opened up to page 6.
void Slides::skipButtonPressed() {
    moveToPage(6);
}

// Dot 0 is page 2. In browse mode the last dot, 3, gives page 5, which is the end of the permitted
// range.
void Slides::pageChanged(int dot) {
    moveToPage(dot + 2);
}

// Leaves the slides altogether for the onboarding page before them; it does not go back one slide.
void Slides::backButtonPressed() {
    if (auto h = host()) h->moveToPage(5, true, [] {});
}

// With a host the whole onboarding is dismissed, otherwise just this controller. The tooltip timer
// is stopped first in either case.
void Slides::startButtonPressed() {
    stopTooltipTimer();
    if (auto h = host())
        h->dismissOnboarding();
    else
        dismiss(true);
}

// The close button is visible only in browse mode, so this dismisses the slides alone and does not
// involve the host.
void Slides::closeButtonPressed() {
    stopTooltipTimer();
    dismiss(true);
}

}  // namespace murvel
