/*
 * Runs the welcome page: an animated entrance, the buttons that lead on or out of onboarding, and
 * an introduction video in an overlay on top. The entrance is a chain in which one animation's
 * completion starts the next, from the moment the page appears until the skip control fades in.
 * The overlay has no object of its own; its pieces are added to the page's root view and found
 * again by tag, so the tags tell whether it is open. Tapping, closing, turning the device and a
 * failed playback all work on those tagged views. Callbacks that may outlive the page hold it
 * weakly and do nothing once it is gone.
 */
#include "ViewControllers/onboarding/OnboardingV3LandingViewController.h"

#include <cmath>
#include <numbers>

#include "Vello/BackendURL.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "services/MurvelMixpanel.h"
#include "ui/HintBoxView.h"
#include "ui/MurvelWaitView.h"
#include "ui/RoundedButton.h"
#include "ui/Theme.h"
#include "ui/UIImageEffects.h"
#include "ui/VideoView.h"
#include "ui/WiggleAnimation.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

constexpr double landingRadians(double degrees) {
    return degrees * std::numbers::pi / 180;
}

std::shared_ptr<RoundedButton> landingButton(const std::string& title, bool filled) {
    auto button = views::Button::createAs<RoundedButton>(views::ButtonType::Custom);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(Theme::Semibold, 17));
    button->setTitleColor(filled ? gfx::Color::white() : Theme::brand(), views::ControlState::Normal);
    button->setBackgroundColor(filled ? Theme::color(ColorRole::onboardingPrimary) : gfx::Color::white());
    // The button is made in code and not loaded from a nib, so this call has to be made by hand.
    button->awakeFromNib();  // its rounded corners
    return button;
}

bool parallaxAdded = false;

}  // namespace

std::string OnboardingV3LandingViewController::introductionVideoURL() {
    return BackendURL::mediaHost() + VideoPath;
}

void OnboardingV3LandingViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::brand());
    const double W = root->bounds().width(), H = root->bounds().height();

    // The two plates split the screen at half its height. The entrance brings them back to these
    // same positions, so a change to the split must be made in viewDidAppear as well.
    upperPlateView = views::View::create({0, 0, W, H * 0.5});
    upperPlateView->setBackgroundColor(Theme::color(ColorRole::onboardingPrimary));
    upperPlateView->setClipsToBounds(true);
    root->addSubview(upperPlateView);
    lowerPlateView = views::View::create({0, H * 0.5, W, H * 0.5});
    lowerPlateView->setBackgroundColor(Theme::brand());
    root->addSubview(lowerPlateView);

    logoImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("splash_screen_logo"));
    logoImageView->setContentMode(views::ContentMode::ScaleAspectFit);
    logoImageView->setFrame({W * 0.5 - 60, H * 0.5 - 250, 120, 120});
    root->addSubview(logoImageView);
    vaultImageView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    vaultImageView->setContentMode(views::ContentMode::ScaleAspectFit);
    vaultImageView->setFrame({W * 0.5 - 40, H * 0.5 - 110, 80, 80});
    root->addSubview(vaultImageView);

    messageLabel = std::make_shared<views::Label>();
    messageLabel->setFrame({30, H * 0.5 + 30, W - 60, 120});
    messageLabel->setNumberOfLines(0);
    messageLabel->setTextAlignment(gfx::TextAlignment::center);
    messageLabel->setFont(Theme::font(Theme::Regular, 19));
    messageLabel->setTextColor(gfx::Color::white());
    messageLabel->setText(
        "Welcome to Murvel.\nAll your photos, music, places and messages in one private archive, "
        "on one timeline.");
    root->addSubview(messageLabel);

    learnMoreButton = landingButton("Learn more", false);
    learnMoreButton->setFrame({30, H - 170, W - 60, 52});
    // Buttons refer to their actions by name, and the setAction calls at the end of this method
    // supply the code. The two spellings must agree, including the final colon.
    learnMoreButton->addAction("learnMoreButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(learnMoreButton);
    continueButton = landingButton("Get started", true);
    continueButton->setFrame({30, H - 104, W - 60, 52});
    continueButton->addAction("continueButtonPressed:", this, views::ControlEvent::TouchUpInside);
    root->addSubview(continueButton);

    // Fading is done on this surrounding view, and the button inside it fades along.
    skipOnboardingView = views::View::create({W - 110, 44, 100, 36});
    skipButton = views::Button::create(views::ButtonType::Custom);
    skipButton->setFrame(skipOnboardingView->bounds());
    skipButton->setTitle("Skip \u203A", views::ControlState::Normal);
    skipButton->titleLabel()->setFont(Theme::button());
    skipButton->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    skipButton->addAction("skipOnboardingButtonPressed:", this, views::ControlEvent::TouchUpInside);
    skipOnboardingView->addSubview(skipButton);
    root->addSubview(skipOnboardingView);

    setAction("continueButtonPressed:", [this](views::Responder*) { continueButtonPressed(); });
    setAction("skipOnboardingButtonPressed:", [this](views::Responder*) { skipOnboardingButtonPressed(); });
    setAction("learnMoreButtonPressed:", [this](views::Responder*) { learnMoreButtonPressed(); });
    setAction("learnMoreButtonPressedOld:", [this](views::Responder*) { learnMoreButtonPressedOld(); });
    // The button for this action does not exist yet; learnMoreButtonPressed creates it with each
    // overlay.
    setAction("closeVideoButtonPressed:", [this](views::Responder*) { closeVideoButtonPressed(); });
    setView(root);
}

void OnboardingV3LandingViewController::viewDidLoad() {
    OnboardingPageBaseViewController::viewDidLoad();
    vaultImageView->setAlpha(0);
    MurvelMixpanel::trackAnonymousOnboarding("welcome");
    // The icon is a square of half the button's height: 26 for a button 52 high.
    const double side = std::ceil(learnMoreButton->bounds().height() * 0.5);
    movieImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("Group 394"));
    movieImageView->setFrame({0, 0, side, side});
    // The entrance animation grows the button from a point: the icon keeps to its right edge and middle.
    movieImageView->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin |
                                        views::Autoresizing::FlexibleTopMargin |
                                        views::Autoresizing::FlexibleBottomMargin);
    learnMoreButton->addSubview(movieImageView);
    placeMovieIcon();
    learnMoreButton->layer()->setBorderColor(gfx::Color::black());
    learnMoreButton->layer()->setBorderWidth(1.5);
    blob1ImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("startscreen_layer1_"));
    blob2ImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("startscreen_layer2_"));
    for (auto* blob : {blob1ImageView.get(), blob2ImageView.get()}) {
        blob->setContentMode(views::ContentMode::ScaleAspectFit);
        // Only the size is set here, for example 400 by 180 on a plate 400 wide. The position
        // depends on the plate's height and is set in viewDidLayoutSubviews.
        blob->setBounds({0, 0, upperPlateView->bounds().width(), upperPlateView->bounds().width() * 0.45});
    }
    upperPlateView->addSubview(blob1ImageView);
    upperPlateView->addSubview(blob2ImageView);
    skipOnboardingView->setAlpha(0);
    isPlayingVideo = false;
    // The landing page asks nothing of the person, so the way to page 1 is open from the start.
    if (auto h = host()) h->allowMoveFromPage(0, 1);
}

void OnboardingV3LandingViewController::placeMovieIcon() {
    const auto button = learnMoreButton->bounds();
    const double iconHeight = movieImageView->bounds().height();
    // The icon is square, so its height serves as its width too. In a button 340 wide with an icon
    // of 26, the centre is at 317 and the icon ends 10 points before the right edge.
    movieImageView->setCenter({button.width() - iconHeight * 0.5 - 10, button.height() * 0.5});
}

void OnboardingV3LandingViewController::viewDidLayoutSubviews() {
    OnboardingPageBaseViewController::viewDidLayoutSubviews();
    placeMovieIcon();
    const auto plate = upperPlateView->bounds();
    // The blobs are placed by their lower edges, 30 and 80 points above the plate's bottom. With a
    // plate 400 high and a blob 180 high, the first one's centre is at 280 and its lower edge at
    // 370.
    blob1ImageView->setCenter({plate.midX(), plate.height() - blob1ImageView->bounds().height() * 0.5 - 30});
    blob2ImageView->setCenter({plate.midX(), plate.height() - blob2ImageView->bounds().height() * 0.5 - 80});
}

void OnboardingV3LandingViewController::viewWillAppear(bool animated) {
    OnboardingPageBaseViewController::viewWillAppear(animated);
    if (!parallaxAdded) {
        parallaxAdded = true;
        WiggleAnimation::setParallaxMovementAmount(40, *blob1ImageView);
        WiggleAnimation::setParallaxMovementAmount(30, *blob2ImageView);
        WiggleAnimation::setParallaxMovementAmount(20, *logoImageView);
        WiggleAnimation::setParallaxMovementAmount(20, *skipOnboardingView);
    }
    // Everything the entrance reveals is hidden before the page is on screen, so the finished
    // layout does not flash up first. A view added to the entrance belongs in this list too.
    for (views::View* v : std::initializer_list<views::View*>{
             upperPlateView.get(), lowerPlateView.get(), learnMoreButton.get(), continueButton.get(),
             logoImageView.get(), messageLabel.get(), skipOnboardingView.get(), blob1ImageView.get(),
             blob2ImageView.get()})
        v->setAlpha(0);
}

// Plays the entrance in four steps: the plates slide in for 0.3 seconds, the logo and buttons
// appear for 0.3, the blobs and the message settle for 1.5, and the skip control fades in for 0.7.
// The starting positions are set directly before the first step, so the views jump there without
// being animated.
void OnboardingV3LandingViewController::viewDidAppear(bool animated) {
    OnboardingPageBaseViewController::viewDidAppear(animated);
    auto root = view();
    const double H = root->bounds().height();
    auto upper = upperPlateView->frame(), lower = lowerPlateView->frame();
    upper.origin.y = -upper.height();
    lower.origin.y = H;
    upperPlateView->setFrame(upper);
    lowerPlateView->setFrame(lower);
    upperPlateView->setAlpha(1);
    lowerPlateView->setAlpha(1);
    // The final frames are noted before the buttons shrink, because nothing else keeps them; the
    // second step grows the buttons back to exactly these.
    const gfx::Rect learnFrame = learnMoreButton->frame(), continueFrame = continueButton->frame();
    auto collapse = [](views::View& v) {
        auto c = v.frame().center();
        // The button shrinks to one point around its own centre, so it later grows evenly to all
        // sides. A frame of 30, 630, 340, 52 has its centre at 200, 656 and becomes 199.5, 655.5,
        // 1, 1.
        v.setFrame({c.x - 0.5, c.y - 0.5, 1, 1});
    };
    collapse(*learnMoreButton);
    collapse(*continueButton);
    // These are also the resting places, noted before the small shifts below: 10 points to either
    // side for the blobs and 5 up for the message.
    const gfx::Rect blob1 = blob1ImageView->frame(), blob2 = blob2ImageView->frame(),
                    message = messageLabel->frame();
    blob1ImageView->setFrame(blob1.offsetBy(-10, 0));
    blob2ImageView->setFrame(blob2.offsetBy(10, 0));
    messageLabel->setFrame(message.offsetBy(0, -5));

    // The buttons take their taps while they grow and the rest moves in: a person who taps as soon as
    // they are seen means them.
    constexpr views::AnimationOptions entrance = views::AnimationOption::AllowUserInteraction;
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.3, 0, entrance,
        [this, H] {
            auto u = upperPlateView->frame(), l = lowerPlateView->frame();
            u.origin.y = 0;
            l.origin.y = H * 0.5;
            upperPlateView->setFrame(u);
            lowerPlateView->setFrame(l);
        },
        [weak, learnFrame, continueFrame, blob1, blob2, message](bool) {
            // The page is looked up afresh at every step. If it went away during an animation, the
            // chain simply ends here.
            auto me = weak.lock();
            if (!me) return;
            views::View::animate(
                0.3, 0, entrance,
                [me, learnFrame, continueFrame] {
                    for (views::View* v : std::initializer_list<views::View*>{
                             me->logoImageView.get(), me->learnMoreButton.get(), me->continueButton.get(),
                             me->vaultImageView.get()})
                        v->setAlpha(1);
                    me->learnMoreButton->setFrame(learnFrame);
                    me->continueButton->setFrame(continueFrame);
                },
                [weak, blob1, blob2, message](bool) {
                    auto me = weak.lock();
                    if (!me) return;
                    views::View::animateWithSpring(
                        1.5, 0, 0.6, 0.5, entrance,
                        [me, blob1, blob2, message] {
                            me->blob1ImageView->setFrame(blob1);
                            me->blob2ImageView->setFrame(blob2);
                            me->blob1ImageView->setAlpha(1);
                            me->blob2ImageView->setAlpha(1);
                            me->messageLabel->setAlpha(1);
                            me->messageLabel->setFrame(message);
                        },
                        [weak](bool) {
                            auto me = weak.lock();
                            if (!me) return;
                            views::View::animate(0.7, 0, entrance, [me] {
                                // The flag is read when this last step runs, so a permission given
                                // while the entrance was still playing counts.
                                if (me->allowSkip) me->skipOnboardingView->setAlpha(0.7);
                            });
                        });
                });
        });
}

void OnboardingV3LandingViewController::viewBecameVisible() {
    if (auto h = host()) h->atOnboardStage(stageName());
}

void OnboardingV3LandingViewController::allowSkipOnboarding(bool allow) {
    allowSkip = allow ? 1 : 0;
    // Before the view exists only the flag is kept, and the entrance acts on it later. On a loaded
    // page the control is shown at once, without waiting for the animation. Passing false changes
    // the flag alone.
    if (isViewLoaded() && allowSkip) skipOnboardingView->setAlpha(1);
}

void OnboardingV3LandingViewController::isMovingAwayFromView() {
    // The pager may leave while the overlay is open, and the video must not play on behind another
    // page. Without an overlay there is nothing to stop.
    if (auto* video = videoView()) video->stopPlayer();
}

void OnboardingV3LandingViewController::continueButtonPressed() {
    if (auto h = host()) h->moveToPage(1, true, [] {});
}

void OnboardingV3LandingViewController::skipOnboardingButtonPressed() {
    if (auto h = host()) h->dismissOnboarding();
}

VideoView* OnboardingV3LandingViewController::videoView() {
    if (!isViewLoaded()) return nullptr;
    // The result is null before the view is loaded, while no overlay is open, and as soon as
    // removeLearnMore has cleared the tag. The pointer does not own the view, so use it at once
    // and do not store it.
    return dynamic_cast<VideoView*>(view()->viewWithTag(VideoTag).get());
}

// The introduction video.

void OnboardingV3LandingViewController::learnMoreButtonPressed() {
    if (videoView()) return;  // the overlay is up already
    MurvelMixpanel::trackAnonymousOnboarding("introduction video");
    auto root = view();
    auto weak = base::weakSelf(this);
    // The blur and the video both react to taps, and each gets a recognizer of its own from this
    // small factory.
    auto tap = [weak] {
        return std::make_shared<views::TapGestureRecognizer>([weak](views::GestureRecognizer&) {
            if (auto me = weak.lock()) me->tappedOnVideo();
        });
    };

    // The snapshot has to be taken before anything is added to the root view, or the overlay would
    // show up in its own background.
    auto blur = std::make_shared<views::ImageView>(UIImageEffects::imageByApplyingBlurToImage(
        UIImageEffects::takeSnapshotOfView(*root), 20, gfx::Color::black().withAlpha(0.8), 0.7, nullptr));
    blur->setFrame(root->bounds());
    blur->setTag(BlurTag);
    blur->setUserInteractionEnabled(true);
    blur->addGestureRecognizer(tap());
    root->addSubview(blur);

    videoCenter = {root->bounds().midX(), root->bounds().midY() - 40};
    const double w = root->bounds().width() - 20;
    // The video keeps the shape 16 to 9. On a page 400 wide it is 380 wide, and 213.75 is rounded
    // up to 214. The centre and this rectangle are members because turning back to portrait
    // restores them.
    videoRect = {0, 0, w, std::ceil(w * 9 / 16)};
    auto video = std::make_shared<VideoView>(videoRect);
    video->setTag(VideoTag);
    video->setBackgroundColor(gfx::Color::white());
    video->layer()->setCornerRadius(3);
    video->setClipsToBounds(true);
    video->setBounds(videoRect);
    video->setCenter(videoCenter);
    video->addGestureRecognizer(tap());
    root->addSubview(video);
    auto wait = MurvelWaitView::create(MurvelWaitView::NoGlow, MurvelWaitView::Modal);
    wait->useSolidColor(gfx::Color::white());
    // The tag lets the playback callback find and remove the waiting sign. It sits inside the
    // video view, so it also disappears along with it.
    wait->setTag(WaitTag);
    video->addSubview(wait);
    wait->centerInParentFrame();

    auto close = views::Button::create(views::ButtonType::Custom);
    close->setTag(CloseTag);
    close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
    close->setBackgroundColor(gfx::Color::clear());
    close->setAlpha(0.4);
    close->setFrame({root->bounds().width() - 60, 10, 50, 50});
    close->layer()->setCornerRadius(25);
    close->addAction("closeVideoButtonPressed:", this, views::ControlEvent::TouchUpInside);
    // The close button goes on the root view after the video, so it lies above it and is not
    // turned when the video rotates.
    root->addSubview(close);

    // Noted on opening as the point of comparison: transitionCompleted reacts only when the
    // orientation differs from this one.
    currentOrientation = device::DeviceOrientationSource::current();
    // The observer is added with the first overlay and then kept for later ones. Between overlays
    // transitionCompleted finds no video and leaves the views as they are.
    if (!orientationObserver_)
        orientationObserver_ = base::NotificationCenter::defaultCenter().addObserver(
            device::DeviceOrientationSource::DidChangeNotification, nullptr,
            [weak](const base::Notification&) {
                if (auto me = weak.lock()) me->transitionCompleted();
            });

    blur->setAlpha(0);
    video->setAlpha(0);
    close->setAlpha(0);
    // A grey panel starts exactly over the pressed button and grows into the video's place, so the
    // video seems to come out of the button. It takes no touches, so it cannot block the views
    // beneath it.
    auto panel = views::View::create(learnMoreButton->frame());
    panel->setTag(PanelTag);
    panel->setBackgroundColor(gfx::Color::gray());
    panel->setAlpha(0.5);
    panel->layer()->setCornerRadius(5);
    panel->setUserInteractionEnabled(false);
    root->addSubview(panel);

    views::View::animate(
        0.3,
        [this, panel, blur] {
            panel->setAlpha(1);
            panel->setBounds(videoRect);
            panel->setCenter(videoCenter);
            panel->layer()->setCornerRadius(0);
            blur->setAlpha(1);
        },
        [weak, weakVideo = std::weak_ptr(video), weakClose = std::weak_ptr(close),
         weakPanel = std::weak_ptr(panel)](bool) {
            auto me = weak.lock();
            auto video = weakVideo.lock();
            // The overlay can be gone by the time the panel has grown, and then no playback is
            // started.
            if (!me || !video) return;
            views::View::animate(
                0.5,
                [video, close = weakClose.lock()] {
                    video->setAlpha(1);
                    if (close) close->setAlpha(0.4);
                },
                [weakPanel](bool) {
                    if (auto panel = weakPanel.lock())
                        views::View::animate(0.3, [panel] { panel->setAlpha(0); });
                });
            // Playback is requested as soon as the fade-in has been started, not after it has
            // ended. The first callback takes away the waiting sign and the second one takes down
            // the overlay.
            video->playVideoWithUrl(
                introductionVideoURL(),
                [weakVideo] {
                    if (auto v = weakVideo.lock())
                        if (auto w = v->viewWithTag(WaitTag)) w->removeFromSuperview();
                },
                [weak] {
                    if (auto me = weak.lock()) me->removeLearnMore();
                });
            // A video that cannot be played ends the overlay instead of leaving it waiting.
            if (auto player = video->player())
                me->failureObservation_ = player->observe(
                    "status",
                    [weak, weakVideo, weakPlayer = std::weak_ptr(player)] {
                        auto p = weakPlayer.lock();
                        if (!p || p->status() != device::PlayerStatus::failed) return;
                        // The views are touched on the main queue. Page and video are looked up
                        // again inside the block, since either may vanish before it runs; stopping
                        // the video and showing the hint do not depend on each other.
                        base::DispatchQueue::main()->async([weak, weakVideo] {
                            base::Log::warning("Onboarding: the introduction video cannot be played");
                            if (auto v = weakVideo.lock()) v->stopPlayer();
                            if (auto me = weak.lock(); me && me->isViewLoaded()) {
                                me->videoFailureHint_ = HintBoxView::hintBoxView(
                                    "The introduction video cannot be played right now.", {"OK"});
                                me->videoFailureHint_->showInView(me->view(), nullptr);
                            }
                        });
                    },
                    true);
            me->isPlayingVideo = true;
        });
}

void OnboardingV3LandingViewController::tappedOnVideo() {
    auto* video = videoView();
    if (!video) return;
    // The flag, not the player, decides what a tap does. After playback has begun, the first tap
    // pauses and shows the pause picture, and the next one resumes and shows the play picture.
    if (isPlayingVideo) {
        video->pausePlayer();
        isPlayingVideo = false;
        flash("VideoPauseButton");
    } else {
        video->resumePlayer();
        isPlayingVideo = true;
        flash("VideoPlayButton");
    }
}

void OnboardingV3LandingViewController::flash(const char* image) {
    auto root = view();
    auto icon = std::make_shared<views::ImageView>(gfx::Image::imageNamed(image));
    icon->setUserInteractionEnabled(false);
    icon->setBounds({0, 0, 150, 150});
    using device::DeviceOrientation;
    // With the device on its side the video fills the screen, so the icon goes to the middle of
    // the page at full size and is turned the same way. In portrait it sits on the video at half
    // size.
    if (currentOrientation == DeviceOrientation::LandscapeLeft ||
        currentOrientation == DeviceOrientation::LandscapeRight) {
        icon->setCenter(root->bounds().center());
        icon->setTransform(gfx::AffineTransform::makeRotation(
            landingRadians(currentOrientation == DeviceOrientation::LandscapeLeft ? 90 : -90)));
    } else {
        icon->setCenter(videoCenter);
        icon->setTransform(gfx::AffineTransform::makeScale(0.5, 0.5));
    }
    root->addSubview(icon);
    // The growth is added to the transform already set, which keeps a rotated icon rotated. In
    // portrait the icon grows from 75 to 112.5 points, and on its side from 150 to 225.
    const gfx::AffineTransform grown = icon->layer()->affineTransform().scaled(1.5, 1.5);
    views::View::animate(
        0.5,
        [icon, grown] {
            icon->setAlpha(0);
            icon->setTransform(grown);
        },
        [weakIcon = std::weak_ptr(icon)](bool) {
            if (auto icon = weakIcon.lock()) icon->removeFromSuperview();
        });
}

void OnboardingV3LandingViewController::closeVideoButtonPressed() {
    // The handler stops the player and leaves the views alone; removeLearnMore takes them down
    // from the callback that was given to playVideoWithUrl.
    if (auto* video = videoView()) video->stopPlayer();
}

void OnboardingV3LandingViewController::removeLearnMore() {
    isPlayingVideo = false;
    // Letting go of the observation ends the watch on this player's status before its view is
    // removed.
    failureObservation_ = {};
    auto root = view();
    std::vector<std::shared_ptr<views::View>> pieces;
    // The pieces are collected while their tags still identify them, and only then are the tags
    // cleared. The waiting sign is not listed because it lies inside the video view. Pieces that
    // are not there are skipped, so a second call finds nothing to fade.
    for (int tag : {BlurTag, VideoTag, CloseTag, PanelTag})
        if (auto piece = root->viewWithTag(tag)) pieces.push_back(piece);
    for (auto& piece : pieces) piece->setTag(0);  // a new overlay may start while this one fades
    // The completion holds the pieces weakly: an animation is kept by the layer it runs on, so a strong hold
    // would keep a page that goes away before the fade ends (and its pictures) alive for good.
    std::vector<std::weak_ptr<views::View>> fading(pieces.begin(), pieces.end());
    views::View::animate(
        0.5,
        [pieces] {
            for (const auto& piece : pieces) piece->setAlpha(0);
        },
        [fading](bool) {
            for (const auto& weakPiece : fading)
                if (auto piece = weakPiece.lock()) piece->removeFromSuperview();
        });
}

void OnboardingV3LandingViewController::transitionCompleted() {
    using device::DeviceOrientation;
    const DeviceOrientation orientation = device::DeviceOrientationSource::current();
    if (orientation == currentOrientation) return;
    // Other orientations, such as lying flat on a table, keep the last layout. They are not stored
    // either, so coming back from flat to the same side changes nothing.
    if (orientation != DeviceOrientation::Portrait && orientation != DeviceOrientation::LandscapeLeft &&
        orientation != DeviceOrientation::LandscapeRight)
        return;
    currentOrientation = orientation;
    auto root = view();
    auto video = root->viewWithTag(VideoTag);
    auto close = std::dynamic_pointer_cast<views::Button>(root->viewWithTag(CloseTag));
    if (!video || !close) return;
    const double W = root->bounds().width(), H = root->bounds().height();
    views::View::animate(0.3, [=, this] {
        if (orientation == DeviceOrientation::Portrait) {
            // The rotation is taken off before the upright size and centre are put back.
            video->setTransform(gfx::AffineTransform());
            video->setBounds(videoRect);
            video->setCenter(videoCenter);
            video->layer()->setCornerRadius(3);
            close->setFrame({W - 60, 10, 50, 50});
            close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
            close->setBackgroundColor(gfx::Color::clear());
        } else {
            const bool left = orientation == DeviceOrientation::LandscapeLeft;
            // Width and height are swapped because the view is turned afterwards. On a page of 400
            // by 800 the video becomes 800 by 400, and a quarter turn around the page's centre
            // makes it cover the whole screen.
            video->setBounds({0, 0, H, W});
            video->setCenter(root->bounds().center());
            video->setTransform(gfx::AffineTransform::makeRotation(landingRadians(left ? 90 : -90)));
            video->layer()->setCornerRadius(0);
            // The button goes where the turned video has its upper right corner. A turn of 90
            // degrees brings that corner to the lower right of the page, at 340, 740 on a page of
            // 400 by 800; a turn of -90 brings it to the upper left.
            close->setFrame(left ? gfx::Rect{W - 60, H - 60, 50, 50} : gfx::Rect{10, 10, 50, 50});
            close->setImage(gfx::Image::imageNamed("CloseSearchIcon"), views::ControlState::Normal);
            close->setBackgroundColor(gfx::Color::white().withAlpha(0.2));
        }
        // The video's size has just changed, so the waiting sign has to be centred again. Once the
        // playback callback has removed it, the lookup finds nothing.
        if (auto wait = std::dynamic_pointer_cast<MurvelWaitView>(video->viewWithTag(WaitTag)))
            wait->centerInParentFrame();
    });
}

void OnboardingV3LandingViewController::learnMoreButtonPressedOld() {
    auto hint = HintBoxView::hintBoxView("Sorry, \"Learn more\" is not yet available!", {});
    // A negative inset enlarges the rectangle, leaving 5 points of air around the button: 30, 630,
    // 340, 52 becomes 25, 625, 350, 62.
    hint->pointAtRect(learnMoreButton->frame().insetBy(-5, -5));
    hint->topPointer(HintBoxView::NoPointer, 0.25);
    hint->setSpacingLeft(0.07, 0.35);
    hint->backgroundBlurRadius(0, 1.0, gfx::Color::white().withAlpha(0.4));
    hint->showInView(view(), nullptr);
}

}  // namespace murvel
