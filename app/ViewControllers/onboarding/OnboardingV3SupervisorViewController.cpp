/*
 * Shows page containers in a horizontal scroll view and confines swiping to a range of pages by
 * moving the containers rather than clamping the offset. The segues have to fill pageMap before
 * viewDidLoad, which computes the limits and then returns to the page of the stored stage. From
 * then on scroll events lead to notifyPageOfActivation, which tells a page that it came into view.
 * A position counted from page 0 is the content offset plus scrollLimitStart, a sum the page
 * calculations here depend on. The static methods keep the stage in the user defaults and need no
 * pager instance.
 */
#include "ViewControllers/onboarding/OnboardingV3SupervisorViewController.h"

#include <algorithm>
#include <cmath>

#include "Vello/AnswerDelivery.h"
#include "Vello/Session.h"
#include "Vello/StringVelloRetriever.h"
#include "ViewControllers/account/OnboardingV3AccountViewController.h"
#include "ViewControllers/onboarding/OnboardingPageBaseViewController.h"
#include "ViewControllers/onboarding/OnboardingV3AppsViewController.h"
#include "ViewControllers/onboarding/OnboardingV3LandingViewController.h"
#include "ViewControllers/shared/OnboardingProgress.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "model/BackendCommands.h"
#include "model/CheckPointSupervisor.h"
#include "services/MurvelMixpanel.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/MurvelWaitView.h"
#include "views/Screen.h"
#include "views/StoryboardSegue.h"

namespace murvel {

namespace {

using Supervisor = OnboardingV3SupervisorViewController;

// Each stage has a key of its own, the stage key followed by "-images" for "images", so a stored
// sub-stage outlives a change of the current stage.
std::string subStageKey(const std::string& stage) {
    return std::string(Supervisor::StageKey) + "-" + stage;
}

void storeString(const std::string& key, const std::string& value) {
    auto& defaults = base::UserDefaults::standard();
    defaults.setString(key, value);
    defaults.synchronize();
}

// The "info" requests in flight, held until they answered.
// The "info" requests under way, each with the delivery of its answer (on the main queue only).
RequestSlots<StringVelloRetriever>& infoRequests() {
    static RequestSlots<StringVelloRetriever> requests;
    return requests;
}

}  // namespace

// --- The stage store ---

const std::vector<std::string>& Supervisor::stageOrder() {
    static const std::vector<std::string> order = {"undefined", "notStarted",    "splash", "account",
                                                   "privacy",   "images",        "music",  "locations",
                                                   "slides",    "onboardingDone"};
    return order;
}

// Reading can also write: with no stage stored but the hints marker present, the installation
// counts as onboarded, and "onboardingDone" is stored so that later reads find it directly. With
// neither, "notStarted" is answered but not stored.
std::string Supervisor::getOnboardStage() {
    auto& defaults = base::UserDefaults::standard();
    if (auto stage = defaults.stringForKey(StageKey)) return *stage;
    if (!defaults.objectForKey(HintsDoneKey).isNull()) {
        setOnboardStage("onboardingDone");
        return "onboardingDone";
    }
    return "notStarted";
}

// The name is not checked against stageOrder. A name outside the order is stored as it is, and
// isOnboardStageAfter then answers true for every known stage.
void Supervisor::setOnboardStage(const std::string& stage) {
    storeString(StageKey, stage);
}

std::optional<std::string> Supervisor::getStoredSubStage(const std::string& stage) {
    return base::UserDefaults::standard().stringForKey(subStageKey(stage));
}

// Stores only the sub-stage; the current stage stays as it was.
void Supervisor::setOnboardStage(const std::string& stage, const std::string& subStage) {
    storeString(subStageKey(stage), subStage);
}

bool Supervisor::isOnboardStage(const std::string& stage) {
    return getOnboardStage() == stage;
}

// Walks the order until it meets the asked stage; meeting the current stage on the way turns the
// answer to false. With "images" current, "privacy" is met first and gives true, while "slides"
// comes after "images" and gives false.
bool Supervisor::isOnboardStageAfter(const std::string& stage) {
    const std::string current = getOnboardStage();
    bool after = true;
    for (const auto& name : stageOrder()) {
        // This test has to come before the next one: when the asked stage is the current one, the
        // answer must be given while it is still true.
        if (name == stage) return after;
        if (name == current) after = false;
    }
    base::Log::error("[OnboardingV3SupervisorViewController]:ERROR: Unknown stage '%s'.", stage.c_str());
    return false;
}

void Supervisor::getOnboardingType(std::function<void(const std::string&)> completion) {
    auto request = BackendCommands::info();
    if (!request) {
        // Answered through the queue even though nothing was sent, so the completion never runs
        // before this method has returned, just as with a real request.
        base::DispatchQueue::main()->async([completion = std::move(completion)] { completion("legacy"); });
        return;
    }
    // Any failure is answered "legacy", with no report.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    // The request is its own owner: the list above keeps it until it is answered.
    auto observation =
        deliverOnMain(request, request, firstAnswer,
                      [completion = std::move(completion)](StringVelloRetriever&,
                                                           const std::shared_ptr<StringVelloRetriever>& r) {
                          // The starting value covers each path below that finds no profile: no
                          // response, text that does not parse to a dictionary, or a missing key.
                          std::string profile = "legacy";
                          if (auto text = r->response()) {
                              auto parsed = base::Json::parse(*text);
                              const base::Dictionary* answer = parsed ? parsed->getDictionary() : nullptr;
                              if (!answer) {
                                  base::Log::warning("WARNING: Error retrieving defaultProfile");
                              } else if (const auto* value = answer->getString("defaultProfile")) {
                                  profile = value->str();
                              } else {
                                  base::Log::warning("WARNING: Missing defaultProfile key");
                              }
                          }
                          completion(profile);
                          infoRequests().drop(r);
                      });
    // Listed before the fetch starts, so the answer finds its request in the list when it comes to
    // drop it.
    infoRequests().add(request, std::move(observation));
    request->fetch();
}

// The numbers 0 to 6 match the PageCount containers and are the page numbers that moveToPage
// takes, so a change here also affects the fixed 2 and 6 used there.
const std::map<std::string, int>& Supervisor::segueTable() {
    static const std::map<std::string, int> table = {{"OnboardingV3Landing", 0}, {"OnboardingV3Account", 1},
                                                     {"OnboardingV3Privacy", 2}, {"OnboardingV3Apps1", 3},
                                                     {"OnboardingV3Apps2", 4},   {"OnboardingV3Apps3", 5},
                                                     {"OnboardingV3Slides", 6}};
    return table;
}

// --- The pager ---

void Supervisor::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(gfx::Color::black());
    scrollView = views::ScrollView::create(root->bounds());
    scrollView->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    scrollView->setPagingEnabled(true);
    scrollView->bounces = false;
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->scrollsToTop = false;
    scrollView->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
    root->addSubview(scrollView);
    // Emptied first, so that loading the view again does not leave the old containers in front of
    // the new ones and shift the page indexes.
    containers_.clear();
    for (int page = 0; page < PageCount; ++page) {
        auto container = views::View::create(root->bounds());
        container->setTag(FirstContainerTag + page);
        container->setClipsToBounds(true);
        scrollView->addSubview(container);
        containers_.push_back(container);
    }
    setView(root);
    // On a first load both limits are still 0: the pages get their places side by side, but the
    // content has no width until viewDidLayoutSubviews computes the limits.
    layoutPages();
}

double Supervisor::pageWidth() const {
    return scrollView ? scrollView->bounds().width() : 0;
}

// Page n lies at n x w - start; the scrollable area ends at the end constant.
void Supervisor::layoutPages() {
    const double w = pageWidth();
    const double h = scrollView->bounds().height();
    for (int page = 0; page < static_cast<int>(containers_.size()); ++page)
        containers_[page]->setFrame({page * w - scrollLimitStart, 0, w, h});
    scrollView->setContentSize({scrollLimitEnd, h});
}

// The limits are stored in points, not pages, so they are worked out again from the page range
// whenever the layout may have changed the width. With a width of 400 and pages 2 to 6 allowed,
// the start is 800 and the end 7 x 400 - 800 = 2000, which is exactly five pages.
void Supervisor::viewDidLayoutSubviews() {
    PortraitBaseViewController::viewDidLayoutSubviews();
    const double w = pageWidth();
    scrollLimitStart = allowFirstPage * w;
    scrollLimitEnd = (allowLastPage + 1) * w - scrollLimitStart;
    layoutPages();
}

// Registers an embedded page under its number. The page gets only a weak reference to the pager,
// because pageMap already holds the page strongly. A destination of neither known type is
// registered with an empty stage name, and an unknown segue identifier is ignored.
void Supervisor::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    auto it = segueTable().find(segue.identifier());
    if (it == segueTable().end()) return;
    auto destination = segue.destination();
    auto me = base::weakSelf(this);
    PageEntry entry;
    entry.viewController = destination;
    entry.pageNumber = it->second;
    if (auto page = std::dynamic_pointer_cast<OnboardingPageBaseViewController>(destination)) {
        page->delegate = me;
        entry.stageName = page->stageName();
    } else if (auto account = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(destination)) {
        account->delegate = me;
        entry.stageName = account->stageName();
    }
    pageMap[std::to_string(entry.pageNumber)] = entry;
    // Covers a landing page that is embedded after skipping was allowed; allowSkipOnboarding
    // reaches one that is already registered.
    if (entry.stageName == "splash" && allowSkip)
        if (auto landing = std::dynamic_pointer_cast<OnboardingV3LandingViewController>(destination))
            landing->allowSkipOnboarding(true);
}

void Supervisor::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    allowSkip = 0;
    isLoginMode = false;
    previousPage = -1;
    allowFirstPage = 0;
    allowLastPage = 1;
    scrollView->delegate = base::strongSelf(this);
    // Called directly because restoreSavedStage computes offsets from the page width and the
    // limits, and cannot wait for the next layout pass.
    viewDidLayoutSubviews();
    restoreSavedStage();
    // The stage is read after the restore, which turns a stage without a page into "notStarted".
    if (getOnboardStage() == "notStarted") MurvelMixpanel::trackAnonymousOnboarding("first time open");
}

// The stage is read up front and written back at the end, because the pages can store stages of
// their own through the delegate while they are restored and passed. A stage that no registered
// page carries is replaced by "notStarted".
void Supervisor::restoreSavedStage() {
    const std::string stage = getOnboardStage();
    const PageEntry* entry = findPageMapEntry(stage);
    if (!entry) {
        setOnboardStage("notStarted");
        return;
    }
    sendRestoreSavedView(entry->viewController);
    const int target = entry->pageNumber;
    // Steps through every page up to the target, so for page 3 the moves go to 0, 1, 2 and 3. They
    // are not animated, so each is complete before the next begins.
    for (int page = 0; page <= target; ++page) moveToPage(page, false, [] {});
    setOnboardStage(stage);
}

void Supervisor::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    // Announces the page that is in view without any scrolling; if a scroll event has already
    // announced it, previousPage prevents a second call.
    notifyPageOfActivation(scrollView->contentOffset());
}

bool Supervisor::prefersStatusBarHidden() const {
    // Adding the start gives the distance from page 0, so the bar is hidden only there, with one
    // point of tolerance. It is also hidden while there is no scroll view.
    return !scrollView || scrollView->contentOffset().x + scrollLimitStart <= 1;
}

void Supervisor::animateStatusBarUpdate() {
    views::View::animate(0.5, [this] { setNeedsStatusBarAppearanceUpdate(); });
}

// Completes at once when not animated or already at the target, otherwise when the scroll view
// reports the end of its animation. Only one completion can be pending.
void Supervisor::moveToPage(int page, bool animated, std::function<void()> complete) {
    // The slides lie outside the range until it is widened. This must happen before the target is
    // computed, because it moves the start: at width 400 the start becomes 800 and page 6 lies at
    // 2400 - 800 = 1600.
    if (page == 6 && allowLastPage <= 5) allowMoveFromPage(2, 6);
    gfx::Point target{page * pageWidth() - scrollLimitStart, 0};
    if (pendingMoveCompletion_) {
        // A move still under way ends here: its completion runs now, once.
        auto earlier = std::move(pendingMoveCompletion_);
        // Cleared before the call, so a completion that itself calls moveToPage does not find
        // itself still pending and run twice.
        pendingMoveCompletion_ = nullptr;
        earlier();
    }
    if (!animated || scrollView->contentOffset() == target) {
        scrollView->setContentOffset(target, false);
        setNeedsStatusBarAppearanceUpdate();
        if (complete) complete();
        return;
    }
    pendingMovePage_ = page;
    // An empty function stands in for a missing completion, because
    // scrollViewDidEndScrollingAnimation takes an empty pending completion to mean that no move is
    // under way and would skip the status bar update.
    pendingMoveCompletion_ = complete ? std::move(complete) : [] {};
    scrollView->setContentOffset(target, true);
}

void Supervisor::scrollViewDidEndScrollingAnimation(views::ScrollView&) {
    if (!pendingMoveCompletion_) return;
    auto complete = std::move(pendingMoveCompletion_);
    pendingMoveCompletion_ = nullptr;
    // The status bar depends on whether page 0 is in view, so the change is animated for moves
    // that end on page 0 or next to it.
    if (pendingMovePage_ == 0 || pendingMovePage_ == 1) animateStatusBarUpdate();
    // Once the scroll view has finished its own step (a completion may change the range and the offset).
    base::DispatchQueue::main()->async(std::move(complete));
}

void Supervisor::prohibitInput(bool prohibit) {
    scrollView->setUserInteractionEnabled(!prohibit);
}

// Changing the first page moves all containers, so the offset has to move by the same distance. At
// width 400, going from first page 0 to 2 while page 2 is in view at offset 800 puts that page at
// 0, and the shift of -800 follows it.
void Supervisor::allowMoveFromPage(int first, int last) {
    allowFirstPage = first;
    allowLastPage = last;
    const double w = pageWidth();
    // Kept before the start is overwritten, since the shift below is the difference between the
    // two.
    const double oldStart = scrollLimitStart;
    scrollLimitStart = first * w;
    scrollLimitEnd = (last + 1) * w - scrollLimitStart;
    layoutPages();
    // The same page stays in view: the content moved by the change of the start constant (a glide under way
    // goes on from the moved offset).
    scrollView->shiftContentOffset({-(first * w - oldStart), 0});
}

// Tells a page once that it came into view, however many scroll events follow; coming back to it
// later tells it again. Nothing is sent once onboarding is done.
void Supervisor::notifyPageOfActivation(gfx::Point offset) {
    if (onboardingIsDone) return;
    const double w = scrollView->bounds().width();
    if (w <= 0) return;
    // Rounding switches pages at the halfway point of a swipe: at width 400 and start 800, offset
    // 250 gives 1050 / 400 = 2.6, so page 3 is already the active one.
    const int page = static_cast<int>(std::lround((offset.x + scrollLimitStart) / w));
    if (page == previousPage) return;
    previousPage = page;
    auto it = pageMap.find(std::to_string(page));
    if (it != pageMap.end()) sendViewBecameVisible(it->second.viewController);
}

void Supervisor::sendViewBecameVisible(const std::shared_ptr<views::ViewController>& page) {
    if (auto base = std::dynamic_pointer_cast<OnboardingPageBaseViewController>(page))
        base->viewBecameVisible();
    else if (auto account = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(page))
        account->viewBecameVisible();
}

void Supervisor::sendRestoreSavedView(const std::shared_ptr<views::ViewController>& page) {
    if (auto base = std::dynamic_pointer_cast<OnboardingPageBaseViewController>(page))
        base->restoreSavedView();
    else if (auto account = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(page))
        account->restoreSavedView();
}

void Supervisor::scrollViewDidScroll(views::ScrollView& view) {
    if (auto account = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(
            pageViewControllerForStageName("account")))
        account->removeKeyboard();
    notifyPageOfActivation(view.contentOffset());
}

void Supervisor::scrollViewDidEndDecelerating(views::ScrollView& view) {
    // Paging comes to rest on whole multiples of the page width, which is why an exact comparison
    // is enough. While the range starts at page 0, this offset is page 1, the one after the
    // landing page.
    if (view.contentOffset().x == pageWidth())
        if (auto landing = std::dynamic_pointer_cast<OnboardingV3LandingViewController>(
                pageViewControllerForStageName("splash")))
            landing->isMovingAwayFromView();
    animateStatusBarUpdate();
}

void Supervisor::setLoginMode(bool loginMode) {
    // Set before the page is refreshed, so that a page asking the delegate during its update gets
    // the answers for the new mode.
    isLoginMode = loginMode;
    if (auto apps = std::dynamic_pointer_cast<OnboardingV3AppsViewController>(
            pageViewControllerForStageName("locations")))
        apps->updateViewState();
}

void Supervisor::logoutAndClearFields() {
    if (auto account = std::dynamic_pointer_cast<OnboardingV3AccountViewController>(
            pageViewControllerForStageName("account")))
        account->logoutAndClearFields();
}

std::optional<std::string> Supervisor::getOnboardSubStage(const std::string& stage) {
    return getStoredSubStage(stage);
}

void Supervisor::attachedAccountChanged() {
    for (const char* stage : {"images", "music", "locations"})
        if (auto apps = std::dynamic_pointer_cast<OnboardingV3AppsViewController>(
                pageViewControllerForStageName(stage)))
            apps->updateServices();
}

// Sums the images and music pages only; unlike attachedAccountChanged, it leaves the locations
// page out.
int Supervisor::enabledAppsCount() {
    int count = 0;
    for (const char* stage : {"images", "music"})
        if (auto apps = std::dynamic_pointer_cast<OnboardingV3AppsViewController>(
                pageViewControllerForStageName(stage)))
            count += apps->enabledAppsCount();
    return count;
}

// Gives the page nearest to the current offset, so during a glide it can be one that is only being
// passed. The width is 0 while there is no scroll view, so the early return also keeps the offset
// from being read then.
int Supervisor::currentPage() {
    const double w = pageWidth();
    if (w <= 0) return 0;
    return static_cast<int>(std::lround((scrollView->contentOffset().x + scrollLimitStart) / w));
}

std::shared_ptr<views::ViewController> Supervisor::getMasterPresenter() {
    return shared_from_this();
}

void Supervisor::dismissOnboarding() {
    // Set first, so that scroll events arriving while onboarding is being closed no longer
    // activate pages.
    onboardingIsDone = true;
    finishOnboarding(*this, waitView, true);
}

void Supervisor::allowSkipOnboarding(bool allow) {
    allowSkip = allow ? 1 : 0;
    if (auto landing = std::dynamic_pointer_cast<OnboardingV3LandingViewController>(
            pageViewControllerForStageName("splash")))
        landing->allowSkipOnboarding(allow);
}

std::shared_ptr<views::ViewController> Supervisor::pageViewControllerForStageName(
    const std::string& stage) const {
    const PageEntry* entry = findPageMapEntry(stage);
    return entry ? entry->viewController : nullptr;
}

// The result points into pageMap: it stays valid while the entry exists, but a later segue for the
// same page number overwrites what it points to. Null means that no registered page carries the
// stage.
const Supervisor::PageEntry* Supervisor::findPageMapEntry(const std::string& stage) const {
    for (const auto& [key, entry] : pageMap)
        if (entry.stageName == stage) return &entry;
    return nullptr;
}

}  // namespace murvel
