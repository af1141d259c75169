/*
 * Shows the help page and plays its films in an overlay on top of it. loadView builds the page
 * with fixed frames, and viewDidLoad folds the film list, sets the buttons' looks and asks for the
 * version numbers. A tapped film button leads through murvelVideoButtonPressed to an overlay that
 * zooms out of that button, then to playFilm, and the player's end callback leads to
 * closeVideoOverlay. While the overlay is open its parts sit in members; a null `videoView_` tells
 * the other methods that no film is open. The remaining buttons present the intro slides, the tips
 * question, a web page or an error report.
 */
#include "shell/help/HelpViewController.h"

#include <cmath>
#include <numbers>

#include "Vello/ErrorReporter.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NavigationFaults.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "device/AlertPresenter.h"
#include "device/MailComposer.h"
#include "gfx/Image.h"
#include "model/FilterManager.h"
#include "services/MurvelMixpanel.h"
#include "services/MurvelVersionLoader.h"
#include "shell/ContainerSegues.h"
#include "shell/JaxoNavigationBar.h"
#include "shell/KpRevealViewController.h"
#include "shell/RightRevealButton.h"
#include "shell/help/HelpConfirmTooltipsViewController.h"
#include "shell/help/HelpViewButton.h"
#include "shell/help/MurvelWebPageViewController.h"
#include "ui/HintBoxView.h"
#include "ui/MurvelWaitView.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "ui/VideoView.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/LayoutConstraint.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

constexpr double HelpStatusPlate = 47;
constexpr double HelpMargin = 20;
constexpr double HelpHeaderHeight = 52;
constexpr double HelpPlayHeight = 46;
constexpr double HelpGap = 10;
// These two values lie on either side of the 500 given to the competing constraint in loadView.
// The priority of `hideVideosConstraint_` also serves as the record of whether the list is open,
// so set it to one of these two alone.
constexpr double HelpOpenPriority = 250;
constexpr double HelpClosedPriority = 750;

struct TutorialVideo {
    const char* title;
    const char* subviewName;
};
// The position in this table is the film's index everywhere: for its play button, its tracking
// name and its entry in the setting "tutorialVideoURLs". Reordering the rows means reordering that
// setting too.
constexpr TutorialVideo tutorialVideos[HelpViewController::VideoCount] = {
    {"Murvel in two minutes", "introduction video"}, {"Find a photo fast", "find a photo"},
    {"Re-experience and share", "re-experience"},    {"Music as a starting point", "music"},
    {"Find things via a contact", "contact"},
};

}  // namespace

// Scenes.

void HelpViewController::registerScenes() {
    // Both halves check for their scene first, so a repeated call registers nothing twice.
    if (!views::Storyboard::hasScene(StoryboardName, SceneName)) {
        views::Storyboard::registerScene(StoryboardName, SceneName,
                                         [] { return std::make_shared<HelpViewController>(); });
        views::Storyboard::setInitialScene(StoryboardName, SceneName);
        HelpConfirmTooltipsViewController::registerScene(StoryboardName);
        MurvelWebPageViewController::registerScene(StoryboardName);
        views::SegueDefinition web;
        web.identifier = WebPageSegue;
        web.kind = views::SegueKind::Present;
        web.destination = MurvelWebPageViewController::SceneName;
        views::Storyboard::registerSegue(StoryboardName, SceneName, web);
    }
    // The main storyboard refers to the help screen; the side menu slides it in over everything.
    if (!views::Storyboard::hasScene("Main", StoryboardName)) {
        // "Main" gets a scene under the help storyboard's own name, and its factory opens that
        // storyboard and makes the real help screen.
        views::Storyboard::registerScene(
            "Main", StoryboardName, [] { return views::Storyboard(StoryboardName).instantiate(SceneName); });
        views::SegueDefinition segue;
        segue.identifier = MenuSegue;
        segue.kind = views::SegueKind::Custom;
        segue.destination = StoryboardName;
        segue.perform = AuxillaryViewControllerSeguePushController::perform;
        views::Storyboard::registerSegue("Main", "MenuViewController", segue);
    }
}

// An index outside the configured list gives an empty string, so the setting may hold fewer
// addresses than there are films.
std::string HelpViewController::videoURL(int index) {
    auto urls = base::Settings::shared().stringList("tutorialVideoURLs");
    return index >= 0 && static_cast<size_t>(index) < urls.size() ? urls[static_cast<size_t>(index)]
                                                                  : std::string();
}

// Falls back to the first film's name for an index out of range, where videoURL gives an empty
// string.
const char* HelpViewController::videoSubviewName(int index) {
    return tutorialVideos[index >= 0 && index < VideoCount ? index : 0].subviewName;
}

// The buttons name their actions by these strings, so a spelling changed here must change in
// loadView and buildVideoOverlay as well. "showWebPage:" is added in loadView, and only when a
// page address is configured.
HelpViewController::HelpViewController() {
    setAction("toggleVideos:", [this](views::Responder*) { toggleVideos(); });
    setAction("tappedOnVideo:", [this](views::Responder*) { tappedOnVideo(); });
    setAction("closeVideoButtonPressed:", [this](views::Responder*) { closeVideoButtonPressed(); });
    setAction("showIntroScreensButtonPressed:",
              [this](views::Responder*) { showIntroScreensButtonPressed(); });
    setAction("restartAllHintsButtonPressed:", [this](views::Responder*) { restartAllHintsButtonPressed(); });
    setAction("sendErrorReport:", [this](views::Responder*) { sendErrorReport(); });
}

HelpViewController::~HelpViewController() = default;

// Loading.

void HelpViewController::loadView() {
    // Lays the page out from top to bottom with `y` as a running position. What sits below the
    // film list goes into a view of its own, so that it can move as one piece when the list folds.
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    const double width = root->bounds().width();

    auto plate = views::View::create({0, 0, width, HelpStatusPlate});
    plate->setBackgroundColor(Theme::brand());
    plate->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    root->addSubview(plate);
    auto bar = std::make_shared<JaxoNavigationBar>();
    bar->setFrame({0, HelpStatusPlate, width, JaxoNavigationBar::Height});
    bar->setTitle("Help");
    root->addSubview(bar);
    bar->applyLook();
    // The side menu's screens all close the same way: the cross at the right of the bar.
    bar->addSubview(RightRevealButton::create({width - 50, 0, 50, JaxoNavigationBar::Height}));

    const double top = HelpStatusPlate + JaxoNavigationBar::Height;
    contentView_ = views::View::create({0, top, width, root->bounds().height() - top});
    contentView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    root->addSubview(contentView_);

    const double inner = width - 2 * HelpMargin;
    double y = 24;
    auto intro = std::make_shared<views::Label>();
    intro->setText(
        "Short films show what Murvel can do. Replay the intro, bring back the tips, or tell us what "
        "went wrong.");
    intro->setNumberOfLines(0);
    intro->setFont(Theme::body());
    intro->setTextColor(Theme::brand().withAlpha(0.75));
    intro->setFrame({HelpMargin, y, inner, 60});
    contentView_->addSubview(intro);
    y += 60 + 16;

    // Film buttons pass an empty action, because their handler has to know which button was
    // tapped; viewDidLoad attaches it.
    auto make = [&](const std::string& title, const std::string& action) {
        auto button = HelpViewButton::create();
        button->setTitle(title, views::ControlState::Normal);
        if (!action.empty()) button->addAction(action, this, views::ControlEvent::TouchUpInside);
        contentView_->addSubview(button);
        return button;
    };

    waysToUseMurvelButton_ = make("Ways to use Murvel", "toggleVideos:");
    waysToUseMurvelButton_->setFrame({HelpMargin, y, inner, HelpHeaderHeight});
    y += HelpHeaderHeight + HelpGap;
    // The intro text ends the first block at y 100 and the header takes 52 and a gap of 10, so the
    // list starts at 162. With five films at 54 a row, the last one ends at 424.
    const double videosTop = y;
    for (int i = 0; i < VideoCount; ++i) {
        auto button = make(tutorialVideos[i].title, "");
        button->setFrame({HelpMargin + 16, y, inner - 16, HelpPlayHeight});
        button->titleLabel()->setFont(Theme::font(Theme::Regular, 15));
        playButtons_[static_cast<size_t>(i)] = button;
        y += HelpPlayHeight + 8;
    }
    const double videosBottom = y - 8;

    // The rest of the page moves up over the folded list: two constraints on its top, the hide-videos one
    // winning while its priority is above the other's.
    auto lower =
        views::View::create({0, videosBottom + 2 * HelpGap, width, 4 * (HelpHeaderHeight + HelpGap) + 40});
    lower->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    contentView_->addSubview(lower);
    // With the list from 162 to 424, this constraint puts the lower part at 444 and the
    // hide-videos one puts it at 172. At 250 the latter loses to the 500 here and the list is
    // open; at 750 it wins and the list is folded.
    auto open = views::LayoutConstraint::create(lower, views::LayoutAttribute::Top, nullptr,
                                                views::LayoutAttribute::Top, 1, videosBottom + 2 * HelpGap);
    open->setPriority(500);
    contentView_->addConstraint(open);
    hideVideosConstraint_ = views::LayoutConstraint::create(
        lower, views::LayoutAttribute::Top, nullptr, views::LayoutAttribute::Top, 1, videosTop + HelpGap);
    hideVideosConstraint_->setPriority(HelpOpenPriority);
    contentView_->addConstraint(hideVideosConstraint_);

    double ly = 0;
    auto place = [&](std::shared_ptr<HelpViewButton> button) {
        // `make` has hung the button on the content view; it moves into `lower` so that it travels
        // with the fold. Its frame counts from the top of `lower`, which is why `ly` starts at 0.
        button->removeFromSuperview();
        lower->addSubview(button);
        button->setFrame({HelpMargin, ly, inner, HelpHeaderHeight});
        ly += HelpHeaderHeight + HelpGap;
        return button;
    };
    showIntroScreensButton_ = place(make("Show the intro again", "showIntroScreensButtonPressed:"));
    restartTooltipsButton_ = place(make("Restart all tips", "restartAllHintsButtonPressed:"));
    errorReportButton_ = place(make("Send an error report", "sendErrorReport:"));
    // Without a configured address there is no button, and `webPageButton_` stays null; later code
    // has to check it.
    if (!base::Settings::shared().string("helpWebPageURL").empty()) {
        webPageButton_ = place(make("Murvel on the web", "showWebPage:"));
        setAction("showWebPage:", [this](views::Responder* sender) { performSegue(WebPageSegue, sender); });
    }

    versionLabel_ = std::make_shared<views::Label>();
    versionLabel_->setFont(Theme::font(Theme::Regular, 13));
    versionLabel_->setTextColor(Theme::brand().withAlpha(0.55));
    versionLabel_->setTextAlignment(gfx::TextAlignment::center);
    // With four buttons above, the label runs from 254 to 278, within the 288 points given to
    // `lower`.
    versionLabel_->setFrame({HelpMargin, ly + 6, inner, 24});
    lower->addSubview(versionLabel_);
    setView(root);
}

void HelpViewController::viewDidLoad() {
    views::ViewController::viewDidLoad();
    auto weak = base::weakSelf(this);
    for (auto& button : playButtons_) {
        // The handler is stored in the button, so a shared pointer to that button would form a
        // cycle. The raw pointer identifies the sender and cannot outlive it, as the button owns
        // the closure.
        const views::View* sender = button.get();
        button->addTarget(
            [weak, sender](views::Control&) {
                if (auto me = weak.lock()) me->murvelVideoButtonPressed(sender);
            },
            views::ControlEvent::TouchUpInside);
    }

    // toggleVideos flips whatever state the priority shows. Setting it to open first makes the
    // call take the folding branch, so the page starts with its list closed.
    hideVideosConstraint_->setPriority(HelpOpenPriority);
    toggleVideos();

    restartTooltipsButton_->setColorScheme(1);
    restartTooltipsButton_->setRightSymbolType(1);
    showIntroScreensButton_->setColorScheme(1);
    // The left arrow points right for a folded list; toggleVideos turns it down when the list
    // opens.
    waysToUseMurvelButton_->setLeftSymbolType(1);
    waysToUseMurvelButton_->setColorScheme(3);
    waysToUseMurvelButton_->setRightSymbolType(3);
    for (auto& button : playButtons_) {
        button->setColorScheme(2);
        button->setRightSymbolType(2);
    }
    errorReportButton_->setColorScheme(0);
    if (webPageButton_) webPageButton_->setRightSymbolType(3);

    // A member holds the loader, so it lives on after this method returns. The answer may come
    // when the screen is gone, hence the weak pointer.
    versionLoader_ = MurvelVersionLoader::make();
    versionLoader_->loadVersions(
        [weak](const std::string&, const std::string& client, const std::string& backend) {
            auto me = weak.lock();
            // The loader names a failed request's version "(null)": the label then stays empty.
            if (!me || backend == "(null)") return;
            me->versionLabel_->setText("Client " + client + " Backend " + backend);
        });
}

void HelpViewController::viewDidAppear(bool animated) {
    views::ViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("help", std::nullopt, FilterManager::manager().dentFilter());
}

// Fills in the page before it shows. The address comes from the same setting that decided in
// loadView whether the button exists; a destination of another type passes through untouched.
void HelpViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    if (auto page = std::dynamic_pointer_cast<MurvelWebPageViewController>(segue.destination())) {
        page->showUrl = base::Settings::shared().string("helpWebPageURL");
        page->useLightTopbar = true;
    }
}

// The video list.

void HelpViewController::toggleVideos() {
    // Folding and unfolding run the same two steps in opposite order. Folding fades the film
    // buttons out and then moves the lower part up; unfolding moves it down first and then fades
    // them in. Either way the buttons are not visible while the lower part lies over them.
    auto weak = base::weakSelf(this);
    auto content = contentView_;
    if (hideVideosConstraint_->priority() == HelpOpenPriority) {
        views::View::animate(
            0.2,
            [this] {
                for (auto& button : playButtons_) button->setAlpha(0);
                waysToUseMurvelButton_->setLeftSymbolType(1);
            },
            [weak, content](bool) {
                auto me = weak.lock();
                if (!me) return;
                // The new priority alone moves nothing; the layout inside the animation makes the
                // lower part slide instead of jump.
                me->hideVideosConstraint_->setPriority(HelpClosedPriority);
                views::View::animate(0.2, [content] { content->layoutIfNeeded(); });
            });
    } else {
        hideVideosConstraint_->setPriority(HelpOpenPriority);
        views::View::animate(
            0.2,
            [this, content] {
                waysToUseMurvelButton_->setLeftSymbolType(2);
                // A new symbol type only requests a layout, and the arrow is turned during that
                // layout. Forcing it here makes the turn part of the animation.
                waysToUseMurvelButton_->layoutIfNeeded();
                content->layoutIfNeeded();
            },
            [weak](bool) {
                views::View::animate(0.2, [weak] {
                    if (auto me = weak.lock())
                        for (auto& button : me->playButtons_) button->setAlpha(1);
                });
            });
    }
}

// The video overlay.

void HelpViewController::murvelVideoButtonPressed(const views::View* sender) {
    // Finds the film by comparing button addresses; an unknown or null sender gives film 0. The
    // third button, for instance, gives index 2 and the tracking name "re-experience". The overlay
    // has to be built before the zoom, which needs its views and `videoRect_`.
    int index = 0;
    for (int i = 0; i < VideoCount; ++i)
        if (playButtons_[static_cast<size_t>(i)].get() == sender) index = i;
    MurvelMixpanel::trackView("video", std::string(videoSubviewName(index)),
                              FilterManager::manager().dentFilter());
    buildVideoOverlay();
    watchOrientation();
    zoomIntoVideoOverlay(sender, videoURL(index));
}

// Makes a fresh set of overlay views for each film, added from back to front: backdrop, film,
// close button.
void HelpViewController::buildVideoOverlay() {
    auto root = view();
    const double W = root->bounds().width();
    auto weak = base::weakSelf(this);

    // The snapshot has to be taken before any overlay view is added, or the blurred picture would
    // contain the overlay itself.
    backdrop_ = std::make_shared<views::ImageView>(UIImageEffects::imageByApplyingBlurToImage(
        UIImageEffects::takeSnapshotOfView(*root), 20, gfx::Color::black().withAlpha(0.8), 0.7, nullptr));
    backdrop_->setFrame(root->bounds());
    // The backdrop takes the touches, so the page's buttons beneath it cannot be pressed. A tap on
    // it pauses or resumes the film, just as a tap on the film does.
    backdrop_->setUserInteractionEnabled(true);
    backdrop_->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer&) {
            if (auto me = weak.lock()) me->tappedOnVideo();
        }));
    root->addSubview(backdrop_);

    // Keeps 16:9 with 10 points free at either side: a root 390 wide gives 370 by 209, rounded up
    // from 208.125. `videoCenter_` and `videoRect_` remain the upright position, to which
    // deviceOrientationChanged returns.
    const double videoWidth = W - 20;
    const double videoHeight = std::ceil(videoWidth * 9 / 16);
    videoCenter_ = {root->bounds().midX(), root->bounds().midY() - 40};
    videoRect_ = {videoCenter_.x - videoWidth / 2, videoCenter_.y - videoHeight / 2, videoWidth, videoHeight};
    videoView_ = std::make_shared<VideoView>(videoRect_);
    videoView_->setBackgroundColor(gfx::Color::clear());
    videoView_->layer()->setCornerRadius(3);
    videoView_->setClipsToBounds(true);
    videoView_->addGestureRecognizer(
        std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer&) {
            if (auto me = weak.lock()) me->tappedOnVideo();
        }));
    root->addSubview(videoView_);
    waitView_ = MurvelWaitView::create(MurvelWaitView::NoGlow, MurvelWaitView::Modal);
    waitView_->useSolidColor(gfx::Color::white());
    // As a child of the film view, the wait sign turns along with it.
    videoView_->addSubview(waitView_);

    closeVideoButton_ = views::Button::create();
    closeVideoButton_->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
    closeVideoButton_->setBackgroundColor(gfx::Color::clear());
    closeVideoButton_->setFrame({W - 60, 10, 50, 50});
    closeVideoButton_->layer()->setCornerRadius(25);
    closeVideoButton_->addAction("closeVideoButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(closeVideoButton_);
}

// Reads the orientation anew for each film but registers the observer once. It stays registered
// between films, so its handler has to cope with there being no overlay.
void HelpViewController::watchOrientation() {
    currentOrientation_ = device::DeviceOrientationSource::current();
    if (orientationObserver_) return;
    auto weak = base::weakSelf(this);
    orientationObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        device::DeviceOrientationSource::DidChangeNotification, nullptr, [weak](const base::Notification&) {
            if (auto me = weak.lock()) me->deviceOrientationChanged();
        });
}

// A grey plate grows from the tapped button to the film's place while the backdrop fades in; then
// the film view appears over 0.5 seconds and the plate fades away. Without a sender the plate
// starts at the film's place.
void HelpViewController::zoomIntoVideoOverlay(const views::View* sender, const std::string& url) {
    auto root = view();
    auto weak = base::weakSelf(this);
    backdrop_->setAlpha(0);
    videoView_->setAlpha(0);
    closeVideoButton_->setAlpha(0);
    // The button's bounds are converted to the root's coordinates, because the plate is a child of
    // the root and the button is not.
    zoomView_ =
        views::View::create(sender ? sender->convertRectTo(sender->bounds(), root.get()) : videoRect_);
    zoomView_->setBackgroundColor(gfx::Color::gray());
    zoomView_->setAlpha(0.5);
    zoomView_->layer()->setCornerRadius(5);
    zoomView_->setUserInteractionEnabled(false);
    root->addSubview(zoomView_);

    views::View::animate(
        0.3,
        [this] {
            zoomView_->setFrame(videoRect_);
            zoomView_->setAlpha(1);
            zoomView_->layer()->setCornerRadius(0);
            backdrop_->setAlpha(1);
        },
        [weak, url](bool) {
            auto me = weak.lock();
            // The overlay may have closed during the zoom; going on would then use null views and
            // start a film nobody sees.
            if (!me || !me->videoView_) return;
            views::View::animate(
                0.5,
                [me] {
                    me->videoView_->setAlpha(1);
                    me->closeVideoButton_->setAlpha(0.4);
                },
                [weak](bool) {
                    auto me = weak.lock();
                    if (!me || !me->zoomView_) return;
                    // The plate merely becomes transparent here and stays in the view tree until
                    // closeVideoOverlay removes it.
                    auto zoom = me->zoomView_;
                    views::View::animate(0.3, [zoom] { zoom->setAlpha(0); });
                });
            // Starts the film as the fade-in begins rather than after it, so loading is already
            // under way while the view appears.
            me->playFilm(url);
        });
}

// The first callback takes the wait sign away, the second closes the overlay.
// closeVideoButtonPressed and filmFailed call no more than stopPlayer, and so depend on it leading
// to that second callback.
void HelpViewController::playFilm(const std::string& url) {
    auto weak = base::weakSelf(this);
    auto video = videoView_;
    video->playVideoWithUrl(
        url,
        [weak] {
            if (auto me = weak.lock(); me && me->waitView_) {
                me->waitView_->removeWaitView();
                me->waitView_.reset();
            }
        },
        [weak] {
            if (auto me = weak.lock()) me->closeVideoOverlay();
        });
    // A film that cannot be played here (no video player for it) is given up, rather than waited for.
    if (auto player = video->player()) {
        // The player stores this observer, so the closure holds the player weakly as well as the
        // controller.
        videoFailure_ = player->observe(
            "status",
            [weak, player = std::weak_ptr<device::VideoPlayer>(player)] {
                auto p = player.lock();
                if (!p || p->status() != device::PlayerStatus::failed) return;
                // filmFailed changes views, so it is put on the main queue and runs after the
                // observer's callback has returned.
                base::DispatchQueue::main()->async([weak] {
                    if (auto me = weak.lock()) me->filmFailed();
                });
            },
            true);
    }
    // Counts as playing from the request on, not from the first picture, so a tap during loading
    // pauses the film.
    setPlaying(true);
}

void HelpViewController::filmFailed() {
    // By the time the main queue gets here the overlay may be closed, and then there is nothing
    // left to report.
    if (!videoView_) return;
    base::Log::warning("Help: the film cannot be played here");
    videoView_->stopPlayer();
    // The overlay closes; say why rather than leave the person wondering.
    if (isViewLoaded()) {
        videoFailureHint_ = HintBoxView::hintBoxView("The video cannot be played right now.", {"OK"});
        videoFailureHint_->showInView(view(), nullptr);
    }
}

// The flag and the request for a new status bar belong together, so change the state through this
// method and not through the field.
void HelpViewController::setPlaying(bool playing) {
    isPlayingVideo_ = playing;
    setNeedsStatusBarAppearanceUpdate();
}

// Goes by the flag, not by the player's own state, so the flag has to change with every pause and
// resume. The icon shows what the tap just did: the pause sign appears when the film stops.
void HelpViewController::tappedOnVideo() {
    if (!videoView_) return;
    if (isPlayingVideo_) {
        videoView_->pausePlayer();
        setPlaying(false);
        showStateIcon("VideoPauseButton");
    } else {
        videoView_->resumePlayer();
        setPlaying(true);
        showStateIcon("VideoPlayButton");
    }
}

// Flashes an icon that grows and fades within half a second. Upright it measures 75 points and
// sits on the film's centre; sideways it measures 150, sits in the middle of the screen and is
// turned like the film.
void HelpViewController::showStateIcon(const char* image) {
    auto root = view();
    auto icon = std::make_shared<views::ImageView>(gfx::Image::imageNamed(image));
    icon->setUserInteractionEnabled(false);
    icon->setBounds({0, 0, 150, 150});
    using device::DeviceOrientation;
    if (currentOrientation_ == DeviceOrientation::LandscapeLeft ||
        currentOrientation_ == DeviceOrientation::LandscapeRight) {
        icon->setCenter(root->bounds().center());
        const double turn = currentOrientation_ == DeviceOrientation::LandscapeLeft ? 90 : -90;
        icon->setTransform(gfx::AffineTransform::makeRotation(turn * std::numbers::pi / 180));
    } else {
        icon->setBounds({0, 0, 75, 75});
        icon->setCenter(videoCenter_);
    }
    root->addSubview(icon);
    stateIcon_ = icon;
    // Scales on top of the present transform, so a turned icon stays turned as it grows from 150
    // to 225 points.
    const gfx::AffineTransform grown = icon->layer()->affineTransform().scaled(1.5, 1.5);
    views::View::animate(
        0.5,
        [icon, grown] {
            icon->setAlpha(0);
            icon->setTransform(grown);
        },
        [icon](bool) { icon->removeFromSuperview(); });
}

void HelpViewController::closeVideoButtonPressed() {
    if (videoView_) videoView_->stopPlayer();
}

void HelpViewController::closeVideoOverlay() {
    // The parts move to local pointers and the members are cleared before the fade starts. Taps
    // and rotations then find no film, and the cleanup after half a second removes these very
    // views, even if another film has filled the members by then.
    std::shared_ptr<views::View> backdrop = backdrop_, video = videoView_, close = closeVideoButton_,
                                 zoom = zoomView_;
    backdrop_.reset();
    videoView_.reset();
    closeVideoButton_.reset();
    zoomView_.reset();
    waitView_.reset();
    views::View::animate(
        0.5,
        [backdrop, video, close] {
            for (views::View* part : {backdrop.get(), video.get(), close.get()})
                if (part) part->setAlpha(0);
        },
        [backdrop, video, close, zoom](bool) {
            // The plate is left out of the fade above but has to be removed here, or it would stay
            // behind as a clear view.
            for (views::View* part : {backdrop.get(), video.get(), close.get(), zoom.get()})
                if (part) part->removeFromSuperview();
        });
    setPlaying(false);
}

// Turns the film itself while the root view keeps its upright coordinates. An orientation other
// than upright or one of the two sideways ones is ignored, so the film keeps its last position.
void HelpViewController::deviceOrientationChanged() {
    using device::DeviceOrientation;
    const DeviceOrientation orientation = device::DeviceOrientationSource::current();
    if (orientation != DeviceOrientation::Portrait && orientation != DeviceOrientation::LandscapeLeft &&
        orientation != DeviceOrientation::LandscapeRight)
        return;
    if (orientation == currentOrientation_) return;
    // Stored before the check for a film, so the value is kept up to date with no overlay open.
    currentOrientation_ = orientation;
    if (!videoView_) return;
    auto root = view();
    const double W = root->bounds().width(), H = root->bounds().height();
    auto video = videoView_;
    auto close = closeVideoButton_;
    auto wait = waitView_;
    views::View::animate(0.3, [&] {
        if (orientation == DeviceOrientation::Portrait) {
            video->setTransform(gfx::AffineTransform::identity());
            video->setBounds({0, 0, videoRect_.width(), videoRect_.height()});
            video->setCenter(videoCenter_);
            video->layer()->setCornerRadius(3);
            close->setFrame({W - 60, 10, 50, 50});
            close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
            close->setBackgroundColor(gfx::Color::clear());
        } else {
            const bool left = orientation == DeviceOrientation::LandscapeLeft;
            video->setTransform(gfx::AffineTransform::identity());
            // Width and height are swapped because the quarter turn swaps them back: on a root of
            // 390 by 844 the film is laid out as 844 by 390 and covers the screen once turned. The
            // former transform is cleared first, so the new size is set on an unturned view.
            video->setBounds({0, 0, H, W});
            video->setCenter(root->bounds().center());
            video->setTransform(
                gfx::AffineTransform::makeRotation((left ? 90 : -90) * std::numbers::pi / 180));
            video->layer()->setCornerRadius(0);
            // The button goes where the turned film has its upper right corner: the lower right of
            // the upright screen after a turn of 90 degrees, the upper left after -90.
            close->setFrame(left ? gfx::Rect{W - 60, H - 60, 50, 50} : gfx::Rect{10, 10, 50, 50});
            close->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
            close->setBackgroundColor(gfx::Color::white().withAlpha(0.2));
        }
        // The film view has a new size, so its wait sign needs centring again; it is null once the
        // first callback of playFilm has run.
        if (wait) wait->centerInParentFrame();
    });
}

// The other actions.

void HelpViewController::showIntroScreensButtonPressed() {
    auto slides = views::Storyboard("OnboardingV3").instantiate("IntroScreens");
    if (!slides) {
        base::NavigationFaults::report(
            "No intro slides to show: the scene 'IntroScreens' of the storyboard 'OnboardingV3' is not "
            "registered");
        return;
    }
    // Browse mode is set before the slides are presented. Slides that do not offer this interface
    // are shown as they are.
    if (auto browsing = std::dynamic_pointer_cast<IntroSlidesBrowsing>(slides)) browsing->setBrowseMode(true);
    present(slides, true);
}

// Changes no hints itself; the box does that when Yes is pressed.
void HelpViewController::restartAllHintsButtonPressed() {
    auto confirm =
        views::Storyboard(StoryboardName).instantiate(HelpConfirmTooltipsViewController::SceneName);
    if (confirm) present(confirm, true);
}

void HelpViewController::sendErrorReport() {
    // Checked before the report is started, so that a device without mail gets an explanation
    // instead.
    if (!device::MailComposer::canSendMail()) {
        device::AlertPresenter::shared().present(
            device::Alert{"Error report",
                          "No error report can be written here: there is nowhere to put the mail.",
                          {{"OK", device::AlertAction::Cancel, nullptr}}});
        return;
    }
    ErrorReporter::sendReportForFunction(nullptr, nullptr, 0, std::nullopt, std::nullopt,
                                         "Write a message\u2026");
}

}  // namespace murvel
