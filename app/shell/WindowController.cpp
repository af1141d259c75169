/*
 * Builds the application's root scene and runs the search panel and the blurred veil that lie over
 * the content. Opening the panel keeps the current filter as the start filter; token changes then
 * rebuild the shared FilterManager filter from it, and the close button puts it back. Suggestions
 * go from the search field to the tokens controller and return over the main queue, where a
 * generation number drops an answer overtaken during that hop. The panel's height is held in
 * searchBackgroundHeight_, and a change shows only once layoutScene has turned it into frames.
 * Static entry points and delayed callbacks hold the controller weakly, so its end is not put off
 * by them.
 */
#include "shell/WindowController.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <vector>

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/MainQueue.h"
#include "base/NavigationFaults.h"
#include "base/SharedSelf.h"
#include "base/UserDefaults.h"
#include "device/AdvertisingIdentifierManager.h"
#include "gfx/ImageEffects.h"
#include "model/BackendCommands.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "services/MurvelMixpanel.h"
#include "shell/ApplicationHints.h"
#include "shell/KpRevealViewController.h"
#include "shell/ShellHooks.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/KeyboardChange.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GradientLayer.h"
#include "views/ImageView.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/TapGestureRecognizer.h"
#include "views/Window.h"

namespace murvel {

namespace {

// Guards the weak pointer below, so that testing and setting it in viewDidLoad is one step for a
// thread calling shared().
std::mutex windowInstanceLock;
// Being weak, the pointer does not prolong the controller's life; once that controller is gone,
// the next one to load its view can register.
std::weak_ptr<WindowController>& windowInstance() {
    static std::weak_ptr<WindowController> instance;
    return instance;
}
// Kept outside the instance, so the wish can be set and read while no controller exists.
std::atomic<bool> windowStatusBarVisible{true};

// Equal to WheelsMenuViewController::StatusPlateHeight. The search bar starts below this strip,
// while the panel's background covers it.
constexpr double kStatusAreaHeight = 47;
constexpr double kSearchFieldInset = 12;
constexpr double kCloseButtonSize = 44;

class TopGradientView : public views::View {
public:
    TopGradientView() : views::View(std::make_shared<views::GradientLayer>()) {
        // The cast holds because the base constructor has just been given a GradientLayer.
        auto& gradient = static_cast<views::GradientLayer&>(*layer());
        auto bar = Theme::brand();
        gradient.setColors({bar.withAlpha(0.55), bar.withAlpha(0)});
        setUserInteractionEnabled(false);
    }
};

// The concealing view's layer: its blurred picture, new with every opening, is shown stretched straight from
// the image rather than first drawn into a window-sized bitmap (fresh memory on every opening).
class ConcealingLayer : public views::Layer {
public:
    bool showsContentsUnstored() const override { return true; }
};

double keyboardEndHeight(const base::Notification& notification) {
    return KeyboardChange::from(notification).height;
}

}  // namespace

WindowController::WindowController() = default;

WindowController::~WindowController() {
    // The observer tokens go first, while the other members still exist, whatever order they are
    // declared in.
    observers_.clear();
}

// Gives null when no controller has registered or the registered one has ended. The returned
// pointer keeps the controller alive while the caller uses it.
std::shared_ptr<WindowController> WindowController::shared() {
    std::lock_guard guard(windowInstanceLock);
    return windowInstance().lock();
}

void WindowController::setStatusBarVisible(bool visible) {
    // Stored before the refresh is requested, so that whoever reads the flag because of it finds
    // the new value. Without a controller only the flag changes.
    windowStatusBarVisible.store(visible);
    if (auto controller = shared()) controller->setNeedsStatusBarAppearanceUpdate();
}

bool WindowController::statusBarVisible() {
    return windowStatusBarVisible.load();
}

void WindowController::revealSearchViewOfInstance() {
    if (auto controller = shared()) controller->revealSearchView();
}

void WindowController::externallyTrackUser() {
    auto& defaults = base::UserDefaults::standard();
    if (defaults.boolForKey(FirstTokenProcessedKey)) return;
    // Set before the tracking check: the report is tried at most once per installation.
    defaults.setBool(FirstTokenProcessedKey, true);
    auto& advertising = device::AdvertisingIdentifierManager::shared();
    // With tracking off nothing is sent, and as the flag is already set, allowing tracking later
    // does not bring the report back.
    if (!advertising.isAdvertisingTrackingEnabled()) return;
    auto request = BackendCommands::reportRegistration(advertising.advertisingIdentifier());
    if (!request) return;
    // The answer is not examined; the request is kept for the process (there is at most one).
    static std::mutex requestLock;
    static StringVelloRetriever::Ptr registrationRequest;
    {
        std::lock_guard guard(requestLock);
        registrationRequest = request;
    }
    // Fetched after the lock is released, so the lock covers the assignment alone.
    request->fetch();
}

// Needs loadView to have run, since that creates wheelsMenu_.
const std::shared_ptr<AnimatedBurgerButton>& WindowController::burgerButton() const {
    return wheelsMenu_->burgerButton();
}

void WindowController::awakeFromNib() {
    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // Turns a member function into an observer block. A notification that comes after the
    // controller's end is dropped, and the locked pointer keeps the controller alive during the
    // handler.
    auto on = [weak](void (WindowController::*handler)(const base::Notification&)) {
        return [weak, handler](const base::Notification& notification) {
            if (auto controller = weak.lock()) (controller.get()->*handler)(notification);
        };
    };
    observers_.push_back(
        center.addObserver("ExistingCredentials", nullptr, on(&WindowController::existingCredentials)));
    observers_.push_back(
        center.addObserver("FailedCredentials", nullptr, on(&WindowController::failedCredentials)));
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            on(&WindowController::keyboardWillShow)));
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            on(&WindowController::keyboardWillHide)));
    keyboardHeight_ = 0;
    // Navigation bars of the whole application: white, opaque, black titles; bar-button titles black.
    auto& bars = views::NavigationBar::appearance();
    bars.barTintColor = gfx::Color::white();
    bars.translucent = false;
    bars.titleTextAttributes.foregroundColor = gfx::Color::black();
    views::BarButtonItem::appearance().set({std::nullopt, gfx::Color::black()}, views::ControlState::Normal);
}

void WindowController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    const double width = root->bounds().width();
    const auto bar = Theme::brand();

    containerView_ = views::View::create(root->bounds());
    containerView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                        views::Autoresizing::FlexibleHeight);
    root->addSubview(containerView_);
    // Has to precede the instantiation, which looks the scene up by the name registered here.
    WheelsMenuViewController::registerScenes();
    wheelsMenu_ = std::dynamic_pointer_cast<WheelsMenuViewController>(
        views::Storyboard(WheelsMenuViewController::StoryboardName)
            .instantiate(WheelsMenuViewController::SceneName));
    // The containment order matters: the child has its parent before view() loads its view, and
    // didMoveToParent follows once that view is in place.
    addChild(wheelsMenu_);
    auto content = wheelsMenu_->view();
    content->setFrame(containerView_->bounds());
    content->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    containerView_->addSubview(content);
    wheelsMenu_->didMoveToParent(this);

    // The concealing view: a blurred picture of the content, above it and below the search panel. It fades
    // by itself, holding no other view, so that its picture is shown as it is rather than drawn again into a
    // window-sized bitmap with its subtree on every fade.
    concealingView_ = std::make_shared<views::ImageView>(std::make_shared<ConcealingLayer>());
    concealingView_->setFrame(root->bounds());
    concealingView_->setContentMode(views::ContentMode::ScaleToFill);
    concealingView_->setAlpha(0);
    // Lying over the whole content, the veil would otherwise be in the way of its taps;
    // setConcealed turns them on only while the content is covered.
    concealingView_->setUserInteractionEnabled(false);
    root->addSubview(concealingView_);
    // While the side menu is open, the blurred content takes the taps: one closes the menu.
    auto weakSelf = base::weakSelf(this);
    concealingView_->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weakSelf](views::GestureRecognizer& tap) {
            if (tap.state() != views::GestureState::Ended) return;
            auto me = weakSelf.lock();
            // Climbs from the parent upwards to the first reveal controller whose front view is
            // past KpFrontHome, however deep this controller is nested. If none is open, or the
            // controller has ended, the tap does nothing.
            for (auto* c = me ? me->parent() : nullptr; c; c = c->parent()) {
                auto* reveal = dynamic_cast<KpRevealViewController*>(c);
                if (reveal && reveal->frontViewPosition() > KpFrontHome) {
                    reveal->revealToggleAnimated(true);
                    return;
                }
            }
        }));

    topGradientView_ = std::make_shared<TopGradientView>();
    root->addSubview(topGradientView_);

    searchBackgroundView_ = views::View::create({0, 0, width, kStatusAreaHeight + ClosedSearchHeight});
    searchBackgroundView_->setBackgroundColor(bar);
    // Cuts the subviews off at the panel's edge, so that none shows past it while the height is
    // animated.
    searchBackgroundView_->setClipsToBounds(true);
    root->addSubview(searchBackgroundView_);
    topBarView_ = views::View::create({0, kStatusAreaHeight, width, ClosedSearchHeight});
    topBarView_->setBackgroundColor(gfx::Color::clear());
    searchBackgroundView_->addSubview(topBarView_);

    searchField_ = AutocompleteView::create(
        {kSearchFieldInset, 13, width - 2 * kSearchFieldInset - kCloseButtonSize, 44});
    topBarView_->addSubview(searchField_);
    closeButton_ = views::Button::create();
    closeButton_->setImage(
        gfx::Image::imageNamed("MapViewCloseIcon", {24, 24}, views::Screen::main().scale()),
        views::ControlState::Normal);
    closeButton_->addTarget(
        [weak = base::weakSelf(this)](views::Control&) {
            if (auto controller = weak.lock()) controller->closeButtonPressed();
        },
        views::ControlEvent::TouchUpInside);
    topBarView_->addSubview(closeButton_);
    setView(root);
}

void WindowController::viewDidLoad() {
    {
        std::lock_guard guard(windowInstanceLock);
        // Only the first living controller registers. A later one is logged and still set up in
        // full, but shared() goes on returning the first. This differs from
        // WheelsMenuViewController, where the newer instance takes over.
        if (windowInstance().expired()) {
            windowInstance() = base::strongSelf(this);
        } else {
            base::Log::write(base::Log::Warning,
                             "[WARNING]:WindowController: multiple instances created of singleton object!");
        }
    }
    searchField_->setSummaryFormat(SummaryFormat);
    searchField_->delegate = base::strongSelf(this);
    searchBackgroundView_->setAlpha(0);
    searchTokensController_ = std::make_unique<SearchTokensController>();
    searchTokensController_->setDelegate(base::strongSelf(this));
    topGradientView_->setAlpha(0);
    view()->setBackgroundColor(Theme::brand());
    ApplicationHints::getSingletonInstance().setParentView(view());
}

void WindowController::viewWillDisappear(bool) {
    // Giving up the focus hides the keyboard, and keyboardWillHide then closes the panel.
    searchField_->resignFirstResponder();
}

void WindowController::viewDidLayoutSubviews() {
    layoutScene();
}

// Derives every frame from the current bounds and searchBackgroundHeight_, so it may run again at
// any time, also inside an animation block, where the frames move with the animation.
void WindowController::layoutScene() {
    auto root = view();
    const auto bounds = root->bounds();
    // The panel's height counts from below the status bar; open, it reaches down to the keyboard.
    double height = searchBackgroundHeight_ <= ClosedSearchHeight
                        ? kStatusAreaHeight + searchBackgroundHeight_
                        : searchBackgroundHeight_;
    // The stored height has two readings. Up to ClosedSearchHeight it leaves out the status area,
    // so 47 is added; above that it is the full height from the window's top. With a window of 844
    // points and a keyboard of 336 it is 508, taken as it is, and the bar below gets 508 - 47 =
    // 461.
    searchBackgroundView_->setFrame({0, 0, bounds.width(), height});
    topBarView_->setFrame({0, kStatusAreaHeight, bounds.width(), std::max(0.0, height - kStatusAreaHeight)});
    auto field = searchField_->frame();
    // Only the width follows the window; the position stays as loadView set it. A window 390
    // points wide gives 390 - 24 - 44 = 322, so the field ends at 334.
    field.size.width = bounds.width() - 2 * kSearchFieldInset - kCloseButtonSize;
    searchField_->setFrame(field);
    // The extra 6 points leave a gap after the field: in a window 390 points wide the button
    // starts at 390 - 12 - 44 + 6 = 340, against the field's end at 334.
    closeButton_->setFrame(
        {bounds.width() - kSearchFieldInset - kCloseButtonSize + 6, field.minY(), kCloseButtonSize, 44});
    // Hangs from the panel's lower edge and follows it as the height changes.
    topGradientView_->setFrame({0, height, bounds.width(), 40});
    concealingView_->setFrame(bounds);
}

// --- The search panel ---

void WindowController::revealSearchView() {
    MurvelMixpanel::trackView("search", std::nullopt, FilterManager::manager().dentFilter());
    searchField_->setTokens({});
    searchTokensController_->refreshCommonTokens();
    // The base of the whole search: each token change is applied to this filter, not to the
    // previous result.
    startFilter_ = FilterManager::manager().dentFilter();
    searchField_->setAlpha(0);
    // The closed height is laid out before any animation, so that the panel grows from the closed
    // bar and not from a height left by an earlier opening.
    searchBackgroundHeight_ = ClosedSearchHeight;
    view()->layoutIfNeeded();
    layoutScene();
    auto weak = base::weakSelf(this);
    // Three animations follow one another, each started by the end of the one before: the closed
    // bar fades in, the panel grows down to the keyboard, and the field appears last.
    views::View::animate(
        0.25, [this] { searchBackgroundView_->setAlpha(1); },
        [weak](bool) {
            auto controller = weak.lock();
            if (!controller) return;
            // The growth below subtracts keyboardHeight_, which keyboardWillShow sets when this
            // focus brings the keyboard up.
            controller->searchField_->becomeFirstResponder();
            views::View::animate(
                0.3,
                [controller] {
                    controller->searchBackgroundView_->setAlpha(1);
                    controller->topGradientView_->setAlpha(1);
                    controller->searchBackgroundHeight_ =
                        controller->view()->bounds().height() - controller->keyboardHeight_;
                    controller->layoutScene();
                },
                [weak](bool) {
                    if (auto again = weak.lock())
                        views::View::animate(0.25, [again] { again->searchField_->setAlpha(1); });
                });
        });
}

// Can run twice for one closing: the close button calls it, and the focus given up at its end
// hides the keyboard, whose notification calls it again. It sets fixed end values, so the second
// run leaves the panel as it is.
void WindowController::hideSearchView() {
    view()->layoutIfNeeded();
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.4,
        [this] {
            searchBackgroundView_->setAlpha(0);
            searchBackgroundHeight_ = ClosedSearchHeight;
            topGradientView_->setAlpha(0);
            searchField_->removeAutocompleteView(false);
            searchField_->setAlpha(0);
            layoutScene();
        },
        [weak](bool) {
            auto controller = weak.lock();
            if (!controller) return;
            controller->searchField_->resignFirstResponder();
            // Not the delegate's removal: the current filter stays as the search left it.
            controller->searchField_->removeAllTokens();
        });
}

// Abandons the search: unlike closing through the keyboard's hiding, which keeps the filter found
// so far, this also brings back the start filter.
void WindowController::closeButtonPressed() {
    hideSearchView();
    auto& filters = FilterManager::manager();
    if (filters.dentFilter() != startFilter_) filters.setDentFilter(startFilter_);
}

void WindowController::keyboardWillShow(const base::Notification& notification) {
    keyboardHeight_ = keyboardEndHeight(notification);
    view()->layoutIfNeeded();
}

void WindowController::keyboardWillHide(const base::Notification&) {
    hideSearchView();
    // Cleared so that the next opening does not subtract a keyboard that has gone.
    keyboardHeight_ = 0;
    view()->layoutIfNeeded();
}

// Builds the filter anew from the start filter and the full token list, so a removed token simply
// no longer takes part. An empty list gives the start filter itself, and without a start filter
// the tokens' filter stands alone.
void WindowController::searchForTokens(const std::vector<SearchTokenPtr>& tokens) {
    auto& filters = FilterManager::manager();
    if (tokens.empty()) {
        filters.setDentFilter(startFilter_);
        return;
    }
    auto filter = DentFilter::withSearchTokens(tokens, false);
    if (startFilter_) filter = startFilter_->dentFilterByAddingOperation(filter);
    filters.setDentFilter(filter);
}

void WindowController::doSearch() {
    searchForTokens(searchField_->tokens());
}

// Searches with all the tokens of the field, the new one among them, not with this token alone.
void WindowController::tokenClicked(const SearchTokenPtr& token) {
    searchField_->addToken(token);
    doSearch();
}

// --- Suggestions ---

void WindowController::autocompletionsForString(AutocompleteView&, const std::string& text,
                                                CompletionHandler handler) {
    // The stored handler has no lock of its own; it is kept consistent by being touched on the
    // main queue only.
    MURVEL_ASSERT_MAIN_QUEUE("Storing the suggestion handler");
    tokensCompletionHandler_ = std::move(handler);
    // Raised before the prefix is passed on, so that an answer delivered at once already reads the
    // new number.
    ++suggestionGeneration_;
    searchTokensController_->setPrefix(text);
}

void WindowController::receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) {
    // Called on the thread that delivers the answer: the handler is taken and called on the main queue only,
    // and only when no newer request or added token has replaced it meanwhile.
    unsigned generation = suggestionGeneration_.load();
    auto weak = base::weakSelf(this);
    base::DispatchQueue::main()->async([weak, generation, tokens = std::move(tokens)] {
        auto controller = weak.lock();
        // If the answer came at generation 4 and another letter raised it to 5 before this block
        // ran, 4 no longer matches; the newer handler stays stored for its own answer.
        if (!controller || controller->suggestionGeneration_.load() != generation) return;
        // Emptied before the call: the handler runs at most once, and a request it starts itself
        // can store a new handler that is not wiped afterwards.
        auto handler = std::exchange(controller->tokensCompletionHandler_, nullptr);
        if (!handler) return;
        std::optional<std::vector<SearchTokenPtr>> answer;
        // A missing list stays missing, which the handler can tell from an empty one. The elements
        // are copied one by one because a vector of one pointer type does not convert to a vector
        // of another.
        if (tokens) answer.emplace(tokens->begin(), tokens->end());
        handler(std::move(answer));
    });
}

void WindowController::didAddToken(AutocompleteView&, const SearchTokenPtr&) {
    // Suggestions still awaited belong to text typed before the token was added. Dropping the
    // handler and raising the generation keeps them from being delivered.
    tokensCompletionHandler_ = nullptr;
    ++suggestionGeneration_;
    doSearch();
}

// When the last token goes, the search finds an empty list and the start filter returns.
void WindowController::didRemoveToken(AutocompleteView&, const SearchTokenPtr&) {
    doSearch();
}

void WindowController::executeSearchWithString(AutocompleteView& view, const std::optional<std::string>&) {
    // Keeps the controller alive to the end of the method, as the push and the loss of focus below
    // run other code.
    auto keep = base::strongSelf(this);
    auto& filters = FilterManager::manager();
    // A filter equal to the start filter means the search has changed nothing: no view is pushed,
    // and the panel merely closes.
    if (filters.dentFilter() != startFilter_) {
        MurvelMixpanel::trackFilter("search", false, "search", filters.dentFilter());
        auto before = filters.dentFilter();
        doSearch();
        // The feed opens as a drill-down with the filter in force before doSearch as its new
        // filter and startFilter_ as the old one. Without a current container nothing is pushed,
        // though the filter stays set.
        if (auto menu = WheelsMenuViewController::getSingletonInstance())
            menu->pushNewPrimaryView("feed", before, startFilter_);
    }
    // The keyboard's hiding closes the panel.
    view.resignFirstResponder();
}

// --- Concealing ---

std::shared_ptr<gfx::Image> WindowController::concealedPicture() {
    // Blurred by 15 points, the picture loses nothing at two points a pixel: each block of screen pixels is
    // averaged into one before the blur.
    auto& root = *view();
    const double screen = views::Screen::main().scale();
    // The number of screen pixels, across and down, that become one. With a ConcealingScale of
    // 0.5, for example, a screen scale of 3 gives 6, and screen / factor below is 0.5 again. The
    // lower bound of 1 keeps the division valid.
    const int factor = std::max(1, static_cast<int>(std::floor(screen / ConcealingScale)));
    // What the screen shows of the content now, when the window's presenter keeps it: nothing is drawn again,
    // and the slide starts at once.
    if (auto* window = root.window()) {
        gfx::Rect shown = root.convertRectTo(root.bounds(), nullptr);
        // A size changed by the conversion means the view is shown scaled, so the window's picture
        // would not match it point for point; it is then drawn below.
        if (shown.size == root.bounds().size) {
            if (auto picture = window->presentedPicture(shown, screen / factor)) return picture;
        }
    }
    // Otherwise drawn at the screen's density, where every layer's kept bitmap serves as it is.
    auto snapshot = UIImageEffects::takeSnapshotOfView(root);
    // A failed snapshot is handed on as null, and at factor 1 there is nothing to average.
    if (!snapshot || factor < 2) return snapshot;
    auto reduced = gfx::ImageEffects::averagedDown(*snapshot, factor);
    return reduced ? reduced : snapshot;
}

void WindowController::setConcealed(bool concealed) {
    // Recorded at once because the delayed fade-in reads it: if the content is uncovered before
    // that block runs, the veil does not appear after all.
    concealed_ = concealed;
    if (concealed) {
        concealingView_->setImage(UIImageEffects::imageByApplyingBlurToImage(
            concealedPicture(), 15, gfx::Color::white().withAlpha(0.6), 0.6, nullptr));
        // At 0.02 the veil can hardly be seen, yet it is still there and enabled for the tap that
        // closes the side menu.
        double alpha = supressesConcealingView ? 0.02 : 1;
        concealingView_->setUserInteractionEnabled(true);
        // The veil starts to fade in after this turn, once the slide's first frame is shown: that frame does
        // not also stretch the veil's picture over the window.
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak, alpha] {
            auto controller = weak.lock();
            if (!controller || !controller->concealed_) return;
            views::View::animate(0.2, [view = controller->concealingView_, alpha] { view->setAlpha(alpha); });
        });
    } else if (isViewLoaded()) {  // a view not loaded yet shows nothing to uncover
        // Taps are let through from the start of the fade-out, not from its end.
        concealingView_->setUserInteractionEnabled(false);
        views::View::animate(0.2, [this] { concealingView_->setAlpha(0); });
    }
}

// --- Sign-in notifications ---

void WindowController::existingCredentials(const base::Notification& notification) {
    // The login controller's one operation that the notification names.
    auto proceed = notification.userInfo["proceed"];
    // Any other text, or a value that is not a string, ends here without effect.
    if (!proceed.isString() || proceed.string() != "proceedWithExistingCredentials") return;
    // Runs in a later turn of the main queue, whichever thread posted the notification. It
    // captures nothing, so it does not depend on this controller still existing.
    base::DispatchQueue::main()->async([] { ShellHooks::installed().proceedWithExistingCredentials(); });
}

void WindowController::failedCredentials(const base::Notification&) {
    base::DispatchQueue::main()->async([] {
        // The launch screen goes first, so that it does not cover the alert.
        ShellHooks::installed().detachLaunchScreen();
        auto& bundle = base::Bundle::main();
        auto alert = AlertController::alertControllerWithTitle(
            bundle.localizedString("Registration failed"),
            bundle.localizedString(
                "Failed to register an account on the Murvel server. Please try again later!"),
            1);
        alert->addAction(AlertAction::actionWithTitle("Ok", AlertAction::Default));
        alert->present();
    });
}

}  // namespace murvel
