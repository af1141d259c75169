/*
 * Builds the account screen in code and keeps it in step with three things that change elsewhere:
 * the session's credentials, demo mode and the PIN registered with the backend. Button handlers
 * refuse or branch on demo mode, then go on through a segue, an alert or a PIN check. The
 * remembered lock state, pinCodeLockOn_, drives the switch, the extra PIN buttons and the vertical
 * layout, and changes on a backend answer or at the end of a PIN flow. Logging out and finishing a
 * deletion both run through one detach request. Closures that may outlive the screen hold it
 * weakly and do nothing once it is gone.
 */
#include "ViewControllers/account/AccountV2ViewController.h"

#include <numbers>

#include "Providers/ProvidersManager.h"
#include "Vello/DataRetriever.h"
#include "Vello/Session.h"
#include "ViewControllers/account/ConfirmDeletedAccountViewController.h"
#include "ViewControllers/account/PinCodeProtectViewController.h"
#include "ViewControllers/shared/AccountScreenPieces.h"
#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/NotificationCenter.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "model/FilterManager.h"
#include "model/PreferencesManager.h"
#include "services/MurvelMixpanel.h"
#include "services/PinCodeInformationManager.h"
#include "shell/DemoController.h"
#include "shell/JaxoNavigationBar.h"
#include "shell/KpRevealViewController.h"
#include "shell/RightRevealButton.h"
#include "shell/WheelsMenuViewController.h"
#include "ui/AlertAction.h"
#include "ui/AlertController.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Storyboard.h"
#include "views/StoryboardSegue.h"
#include "views/Switch.h"

namespace murvel {

namespace {

// Heights and margins in points. ExtraViewHeight is the 44-point buttons plus 10 above and 10
// below; layoutSections adds or removes exactly this amount, so it has to change together with the
// button frames in loadView.
constexpr double AccountStatusPlate = 47;
constexpr double AccountSide = 20;
constexpr double ExtraViewHeight = 64;

}  // namespace

AccountV2ViewController::AccountV2ViewController() {
    // The names are the ones under which later scenes unwind to this screen. Coming back from the
    // PIN screens redraws the remembered lock state without asking the backend.
    setAction("unwindToAccountView_PinCodeDone:",
              [this](views::Responder*) { setupPinCodeExtraView(pinCodeLockOn_); });
    // Deliberately empty: returning here needs a target, but nothing on the screen changes.
    setAction("unwindToAccountView_Done:", [](views::Responder*) {});
    setAction("unwindToAccountView_DoLogout:", [this](views::Responder*) { unwindToAccountViewDoLogout(); });
    setAction("unwindToAccountView_DeletedAccount:",
              [this](views::Responder*) { unwindToAccountViewDeletedAccount(); });
}

AccountV2ViewController::~AccountV2ViewController() = default;

// --- Scene ---

void AccountV2ViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    root->setBackgroundColor(Theme::color(ColorRole::screenBackground));
    const double width = root->bounds().width();
    // The controls are held by this controller, so a handler that held the controller strongly
    // would close an ownership cycle. The helper turns a member function into a handler that locks
    // the weak pointer first and ignores the event if the controller has gone.
    auto weak = base::weakSelf(this);
    auto act = [weak](void (AccountV2ViewController::*method)()) {
        return [weak, method](views::Control&) {
            if (auto me = weak.lock()) (me.get()->*method)();
        };
    };

    auto plate = views::View::create({0, 0, width, AccountStatusPlate});
    plate->setBackgroundColor(Theme::brand());
    root->addSubview(plate);
    auto bar = std::make_shared<JaxoNavigationBar>();
    bar->setFrame({0, AccountStatusPlate, width, JaxoNavigationBar::Height});
    bar->setTitle("Account");
    root->addSubview(bar);
    bar->applyLook();
    // The side menu's screens all close the same way: the cross at the right of the bar.
    bar->addSubview(RightRevealButton::create({width - 50, 0, 50, JaxoNavigationBar::Height}));

    // Everything added to contentView_ is measured from the lower edge of the bar, so the section
    // offsets below start at 0 there and not at the top of the screen.
    const double top = AccountStatusPlate + JaxoNavigationBar::Height;
    contentView_ = views::View::create({0, top, width, root->bounds().height() - top});
    root->addSubview(contentView_);

    // Who is signed in.
    auto userSection = views::View::create({0, 0, width, 190});
    userSection->setBackgroundColor(Theme::brand());
    shieldImageView = std::make_shared<views::ImageView>(gfx::Image::imageNamed("account_shield"));
    shieldImageView->setFrame({width - AccountSide - 28, 18, 28, 28});
    userSection->addSubview(shieldImageView);
    // Starts without a picture; populateUserDataSection sets either the account's avatar or the
    // placeholder.
    avatarImageView = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    avatarImageView->setFrame({(width - 84) / 2, 22, 84, 84});
    avatarImageView->setBackgroundColor(Theme::color(ColorRole::placeholderDisc));
    userSection->addSubview(avatarImageView);
    nameView =
        account::label({AccountSide, 116, width - 2 * AccountSide, 26}, "", 20, true, gfx::Color::white());
    nameView->setTextAlignment(gfx::TextAlignment::center);
    userSection->addSubview(nameView);
    emailView = account::label({AccountSide, 144, width - 2 * AccountSide, 22}, "", 15, false,
                               gfx::Color::white().withAlpha(0.7));
    emailView->setTextAlignment(gfx::TextAlignment::center);
    userSection->addSubview(emailView);
    contentView_->addSubview(userSection);

    // The PIN lock.
    pinSectionView_ = views::View::create({0, 206, width, account::RowHeight + ExtraViewHeight});
    // The extra buttons keep their frame below the row even when the section is closed. Clipping
    // is what cuts them off while the height changes, so that they don't show over the actions
    // that move up.
    pinSectionView_->setClipsToBounds(true);
    auto pinRow = account::row({0, 0, width, account::RowHeight}, "PIN lock",
                               "Ask for a six-digit PIN after 5 minutes away");
    pinCodeSwitch = views::Switch::create();
    pinCodeSwitch->setFrame({width - AccountSide - 51, (account::RowHeight - 31) / 2, 51, 31});
    pinCodeSwitch->onTintColor = Theme::color(ColorRole::switchOn);
    pinCodeSwitch->addTarget(act(&AccountV2ViewController::pinCodeButtonPressed),
                             views::ControlEvent::ValueChanged);
    pinRow->addSubview(pinCodeSwitch);
    pinSectionView_->addSubview(pinRow);
    pinCodeExtraView = views::View::create({0, account::RowHeight, width, ExtraViewHeight});
    pinCodeExtraView->setBackgroundColor(gfx::Color::white());
    // Two equal buttons with a 12-point gap between the side margins. At a width of 390 each is
    // (390 - 40 - 12) / 2 = 169 wide: the first spans 20 to 189, the second 201 to 370, which
    // leaves 20 at the right.
    const double half = (width - 2 * AccountSide - 12) / 2;
    changePinButton = account::button({AccountSide, 10, half, 44}, "Change PIN", false);
    changePinButton->addTarget(act(&AccountV2ViewController::changePinCodeButtonPressed),
                               views::ControlEvent::TouchUpInside);
    quickLockButton = account::button({AccountSide + half + 12, 10, half, 44}, "Lock now", true);
    quickLockButton->addTarget(act(&AccountV2ViewController::quickLockButtonPressed),
                               views::ControlEvent::TouchUpInside);
    pinCodeExtraView->addSubview(changePinButton);
    pinCodeExtraView->addSubview(quickLockButton);
    pinSectionView_->addSubview(pinCodeExtraView);
    contentView_->addSubview(pinSectionView_);

    // The other actions.
    actionsView_ = views::View::create({0, 0, width, 4 * account::RowHeight + 80});
    demoButton = account::rowButton({0, 0, width, account::RowHeight}, "Demo mode",
                                    DemoController::getSingletonInstance().isAvailable()
                                        ? "Look around a prepared archive"
                                        : "Not available in this build");
    demoButton->addTarget(act(&AccountV2ViewController::demoAccountToggleRequest),
                          views::ControlEvent::TouchUpInside);
    actionsView_->addSubview(demoButton);
    resetPasswordButton = account::rowButton({0, account::RowHeight + 1, width, account::RowHeight},
                                             "Reset password", "Get a link to choose a new password");
    resetPasswordButton->addTarget(act(&AccountV2ViewController::resetPasswordButtonPressed),
                                   views::ControlEvent::TouchUpInside);
    actionsView_->addSubview(resetPasswordButton);
    deleteAccountButton = account::rowButton({0, 2 * (account::RowHeight + 1), width, account::RowHeight},
                                             "Delete account", "Remove the account and everything in it");
    deleteAccountButton->addTarget(act(&AccountV2ViewController::deleteAccountButtonPressed),
                                   views::ControlEvent::TouchUpInside);
    actionsView_->addSubview(deleteAccountButton);

    // Log-out and "Exit demo mode" share this position. The two containers lie on top of each
    // other and updateDemoSections makes exactly one of them visible and touchable, so their
    // frames should stay the same.
    const double bottomY = 3 * (account::RowHeight + 1) + 24;
    detachAccountView = views::View::create({AccountSide, bottomY, width - 2 * AccountSide, 48});
    logoutButton = account::button({0, 0, width - 2 * AccountSide, 48}, "Log out", true);
    logoutButton->addTarget(act(&AccountV2ViewController::logoutButtonPressed),
                            views::ControlEvent::TouchUpInside);
    detachAccountView->addSubview(logoutButton);
    // Sits inside the log-out button's area: 24 points high at y 12 centres it in the 48-point
    // button, with 16 points left at the right edge. It is added after the button so that it is
    // drawn above it.
    auto indicator = MurvelActivityIndicator::create({width - 2 * AccountSide - 40, 12, 24, 24});
    indicator->useSolidColor(gfx::Color::white());
    activityIndicatorView = indicator;
    detachAccountView->addSubview(indicator);
    actionsView_->addSubview(detachAccountView);
    exitDemoSectionView = views::View::create({AccountSide, bottomY, width - 2 * AccountSide, 48});
    exitDemoButton = account::button({0, 0, width - 2 * AccountSide, 48}, "Exit demo mode", true);
    exitDemoButton->addTarget(act(&AccountV2ViewController::demoAccountToggleRequest),
                              views::ControlEvent::TouchUpInside);
    exitDemoSectionView->addSubview(exitDemoButton);
    actionsView_->addSubview(exitDemoSectionView);
    contentView_->addSubview(actionsView_);
    setView(root);
}

// Sets the state that the later callbacks rely on. The lock is shown as off until the backend has
// answered, and pinCodeManager_ must exist before viewWillAppear or the credentials observer calls
// refreshPinCodeState, which uses it without a check.
void AccountV2ViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    // Half the height turns the square avatar into a disc: 84 points give a radius of 42. Clipping
    // is needed as well, or the picture's corners would show outside the rounding.
    avatarImageView->layer()->setCornerRadius(avatarImageView->frame().height() / 2);
    avatarImageView->setClipsToBounds(true);
    updateDemoSections();
    populateUserDataSection();
    activityIndicatorView->setAlpha(0);
    pinCodeLockOn_ = false;
    setupPinCodeExtraView(false);
    pinCodeManager_ = PinCodeInformationManager::create();
    // A new sign-in (demo mode left, another account) may change the lock: the switch follows it.
    auto weak = base::weakSelf(this);
    credentialsObserver_ = base::NotificationCenter::defaultCenter().addObserver(
        Session::UpdatedCredentialsNotification, nullptr, [weak](const base::Notification&) {
            // The refresh reads controller state and leads to view changes, so it is moved to the
            // main queue whatever thread posted the notification. The controller is locked only
            // there, as it may go away in between.
            base::DispatchQueue::main()->async([weak] {
                if (auto me = weak.lock()) me->refreshPinCodeState();
            });
        });
}

// Demo mode and the registered PIN can both change while the screen is out of sight, so they are
// read again at each appearance and not just once after loading.
void AccountV2ViewController::viewWillAppear(bool animated) {
    PortraitBaseViewController::viewWillAppear(animated);
    updateDemoSections();
    refreshPinCodeState();
}

// The presence of a challenge is the answer: success with a value means that a PIN is registered,
// success without one means that there is none. Failure is a third case and leaves the switch and
// pinCodeLockOn_ as they were, so a lost connection isn't shown as "no PIN".
void AccountV2ViewController::refreshPinCodeState() {
    if (DemoController::getSingletonInstance().isDemoMode()) return;  // the demo account's lock is not ours
    auto weak = base::weakSelf(this);
    pinCodeManager_->sendChallengeWithCompletion(
        [weak](bool success, const std::optional<base::Data>& challenge) {
            auto me = weak.lock();
            if (!me) return;
            if (!success) {
                base::Log::info("Retrieving pin code challenge failed.");
                return;
            }
            me->pinCodeLockOn_ = challenge.has_value();
            views::View::animate(0.3, [me] {
                me->setupPinCodeExtraView(me->pinCodeLockOn_);
                // Laying out inside the animation block makes pending layout part of the same
                // 0.3-second movement instead of a jump afterwards.
                me->view()->layoutIfNeeded();
            });
        });
}

void AccountV2ViewController::viewDidAppear(bool animated) {
    PortraitBaseViewController::viewDidAppear(animated);
    MurvelMixpanel::trackView("account", std::nullopt, FilterManager::manager().dentFilter());
}

void AccountV2ViewController::viewDidLayoutSubviews() {
    PortraitBaseViewController::viewDidLayoutSubviews();
    layoutSections();
}

// Works out the two frames that depend on the lock. With the section at y 206 the actions start at
// 206 + row height + 16 when closed, and 64 points lower when open. It reads extraViewPriority_,
// so that must be set before the call. Layout can be asked for before loadView has built the
// sections, hence the check at the start.
void AccountV2ViewController::layoutSections() {
    if (!pinSectionView_) return;
    const bool open = extraViewPriority_ == 750;
    auto pinFrame = pinSectionView_->frame();
    pinFrame.size.height = account::RowHeight + (open ? ExtraViewHeight : 0);
    pinSectionView_->setFrame(pinFrame);
    auto actions = actionsView_->frame();
    actions.origin.y = pinFrame.maxY() + 16;
    actionsView_->setFrame(actions);
}

// Walks from this controller up through its parents and returns the first presented controller it
// meets, or null when the chain ends. Asking this controller alone would miss a screen that a
// container presents on its behalf. The const cast is there because the method is const while the
// loop and the result use non-const pointers.
std::shared_ptr<views::ViewController> AccountV2ViewController::presentedOverScreen() const {
    // The side menu's container presents for the screen, its child.
    for (auto controller = std::const_pointer_cast<views::ViewController>(shared_from_this()); controller;
         controller = controller->parentPtr())
        if (auto presented = controller->presentedViewController()) return presented;
    return nullptr;
}

// Prepares just the set-PIN screen; segues to other destinations pass through untouched. The
// result comes back by newPinCodeEntered, newPinCodeCancelled or closedWithoutPin, and the last
// reads pinCodeLockOn_ when it is called, not when the segue starts.
void AccountV2ViewController::prepareForSegue(views::StoryboardSegue& segue, views::Responder*) {
    auto configure = std::dynamic_pointer_cast<PinCodeConfigureViewController>(segue.destination());
    if (!configure) return;
    configure->delegate = base::strongSelf(this);
    // Left without a new PIN: the switch shows again what is registered.
    auto weak = base::weakSelf(this);
    configure->closedWithoutPin = [weak] {
        if (auto me = weak.lock()) me->setPinCodeStateAnimated(me->pinCodeLockOn_);
    };
}

// --- User data ---

void AccountV2ViewController::populateUserDataSection() {
    auto credentials = Session::current().credentials();
    if (DemoController::getSingletonInstance().isDemoMode())
        credentials = DemoController::getSingletonInstance().demoCredentials();
    auto text = [&](const char* key) -> std::optional<std::string> {
        const base::String* value = credentials ? credentials->getString(key) : nullptr;
        return value ? std::optional<std::string>(*value) : std::nullopt;
    };
    std::shared_ptr<gfx::Image> avatar;
    if (credentials) {
        if (const base::Value* picture = credentials->find("avatar"); picture && picture->isData())
            avatar = gfx::Image::decode(*picture->getData());
    }
    // One fallback covers three cases: no avatar entry, an entry that isn't binary data, and data
    // that could not be decoded.
    avatarImageView->setImage(avatar ? avatar : gfx::Image::imageNamed("Group 375"));
    nameView->setText(text("name").value_or(""));
    auto email = text("email");
    // The stored address fills in only outside demo mode; otherwise the person's own e-mail could
    // appear beneath the demo account's name.
    if (!email && !DemoController::getSingletonInstance().isDemoMode()) email = account::accountEmail();
    emailView->setText(email.value_or(""));
}

// Swaps the user data behind a turn of the avatar, as a chain in which each step starts from the
// previous one's end: shield out (0.2 s), avatar turned away and texts out (0.3), new data in
// (0.3), shield back (0.2), about one second in all. The completion runs at the very end, may be
// empty, and is dropped if the controller disappears during the earlier steps.
void AccountV2ViewController::updateDisplayedUserDataAnimated(std::function<void()> completion) {
    auto weak = base::weakSelf(this);
    views::View::animate(
        0.2,
        [weak] {
            if (auto me = weak.lock()) me->shieldImageView->setAlpha(0);
        },
        [weak, completion](bool) {
            auto me = weak.lock();
            if (!me) return;
            views::View::animate(
                0.3,
                [me] {
                    // Raises the avatar above its sibling layers for the turn; the position goes
                    // back to 0 once it faces forward again.
                    me->avatarImageView->layer()->setZPosition(1000);
                    // A quarter turn about the vertical axis leaves the disc edge-on and so
                    // invisible. That is the moment when populateUserDataSection can change the
                    // picture unseen.
                    me->avatarImageView->layer()->setTransform(
                        gfx::Transform3D::makeRotation(std::numbers::pi / 2, 0, 1, 0));
                    me->nameView->setAlpha(0);
                    me->emailView->setAlpha(0);
                },
                [weak, completion](bool) {
                    auto me = weak.lock();
                    if (!me) return;
                    // The account is looked up here, about half a second after the start, so what
                    // appears is the demo state at this moment and not the one at the call.
                    me->populateUserDataSection();
                    views::View::animate(
                        0.3,
                        [me] {
                            me->avatarImageView->layer()->setTransform(gfx::Transform3D::identity());
                            me->nameView->setAlpha(1);
                            me->emailView->setAlpha(1);
                        },
                        [weak, completion](bool) {
                            auto me = weak.lock();
                            if (!me) return;
                            me->avatarImageView->layer()->setZPosition(0);
                            views::View::animate(
                                0.2, [me] { me->shieldImageView->setAlpha(1); },
                                [completion](bool) {
                                    if (completion) completion();
                                });
                        });
                });
        });
}

// Applies the present demo state to every control it governs, without animation, so repeated calls
// are harmless. Alpha and interaction are switched together because the exit button lies over the
// log-out button and must not take its touches while hidden.
void AccountV2ViewController::updateDemoSections() {
    const bool demo = DemoController::getSingletonInstance().isDemoMode();
    exitDemoSectionView->setAlpha(demo ? 1 : 0);
    exitDemoSectionView->setUserInteractionEnabled(demo);
    detachAccountView->setAlpha(demo ? 0 : 1);
    detachAccountView->setUserInteractionEnabled(!demo);
    // In demo mode the account is not the person's own: nothing about it can be changed.
    for (const auto& control : std::initializer_list<std::shared_ptr<views::Control>>{
             pinCodeSwitch, changePinButton, quickLockButton, resetPasswordButton, deleteAccountButton,
             logoutButton}) {
        control->setEnabled(!demo);
        control->setAlpha(demo ? 0.4 : 1);
    }
    // A build without a demo account keeps the row, dimmed, and a tap on it says why nothing happens.
    demoButton->setEnabled(!demo);
    demoButton->setAlpha(demo || !DemoController::getSingletonInstance().isAvailable() ? 0.4 : 1);
}

// --- PIN ---

void AccountV2ViewController::setupPinCodeExtraView(bool on) {
    pinCodeSwitch->setOn(on);
    extraViewPriority_ = on ? 750 : 250;
    pinCodeExtraView->setAlpha(on ? 1 : 0);
    layoutSections();
}

// Records the new state at once and animates only its display. Code that runs straight after the
// call already sees the new pinCodeLockOn_.
void AccountV2ViewController::setPinCodeStateAnimated(bool on) {
    pinCodeLockOn_ = on;
    auto weak = base::weakSelf(this);
    views::View::animate(0.3, [weak, on] {
        if (auto me = weak.lock()) {
            me->setupPinCodeExtraView(on);
            me->view()->layoutIfNeeded();
        }
    });
}

// Runs the given action only after the PIN screen has verified the current PIN. If the person
// gives up, the switch returns to the remembered state; if the scene can't be created, the action
// never runs and the lock stays as it was.
void AccountV2ViewController::askForCurrentPin(std::function<void()> verified) {
    auto check = std::dynamic_pointer_cast<PinCodeProtectViewController>(
        views::Storyboard(StoryboardName).instantiate(PinCodeProtectViewController::SceneName));
    if (!check) return;
    auto weak = base::weakSelf(this);
    check->setVerification(std::move(verified), [weak] {
        if (auto me = weak.lock()) me->setupPinCodeExtraView(me->pinCodeLockOn_);
    });
    present(check, true);
}

// The switch has already moved when this runs, so the decision rests on pinCodeLockOn_ and not on
// the switch. Turning on opens the set-PIN screen and leaves the state off until
// newPinCodeEntered; turning off asks for the current PIN first.
void AccountV2ViewController::pinCodeButtonPressed() {
    if (DemoController::getSingletonInstance().isDemoMode()) return;
    if (!pinCodeLockOn_) {
        performSegue(PinCodeConfigureSegue, nullptr);
        // No set-PIN screen, no PIN: the switch does not stay on.
        if (!std::dynamic_pointer_cast<PinCodeConfigureViewController>(presentedOverScreen()))
            setupPinCodeExtraView(false);
        return;
    }
    // Off only with the current PIN; the switch stays on until then.
    pinCodeSwitch->setOn(true);
    auto weak = base::weakSelf(this);
    askForCurrentPin([weak] {
        auto me = weak.lock();
        if (!me) return;
        MurvelMixpanel::trackAccount("update", base::Dictionary{{"Pincode", "false"}});
        me->setPinCodeStateAnimated(false);
        me->pinCodeManager_->deregisterPinCodeWithCompletion(
            [](bool success) { base::Log::info("Pin code removed: %s", success ? "OK" : "failed"); });
    });
}

void AccountV2ViewController::changePinCodeButtonPressed() {
    if (DemoController::getSingletonInstance().isDemoMode()) return;
    auto weak = base::weakSelf(this);
    // pinCodeLockOn_ remains true throughout a change, which is how newPinCodeEntered tells a
    // change from a first PIN.
    askForCurrentPin([weak] {
        if (auto me = weak.lock()) me->performSegue(PinCodeConfigureSegue, nullptr);
    });
}

void AccountV2ViewController::newPinCodeEntered(const std::string&) {
    // Must come before setPinCodeStateAnimated, which sets the flag. Only going from no lock to a
    // lock is counted; replacing a PIN is not. The PIN itself isn't used here.
    if (!pinCodeLockOn_) MurvelMixpanel::trackAccount("update", base::Dictionary{{"Pincode", "true"}});
    setPinCodeStateAnimated(true);
}

void AccountV2ViewController::newPinCodeCancelled() {
    setPinCodeStateAnimated(false);
}

// Needs a registered PIN, since there would be nothing to unlock with otherwise. The timer and
// retry count are set before checkLoginStatus runs, so the check meets the new values.
void AccountV2ViewController::quickLockButtonPressed() {
    if (DemoController::getSingletonInstance().isDemoMode() || !pinCodeLockOn_) return;
    PinCodeInformationManager::resetPinCodeTimer(true);
    PinCodeInformationManager::setPinCodeRetryCount(0);
    animateToMainView();
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->checkLoginStatus();
}

// Handles one reveal container or two nested ones. If the outer front controller is itself a
// reveal container, it is the inner one; if it is something else or null, the outer plays both
// parts. The inner position is read after the outer toggle, so with a single container the second
// test sees what the first toggle left.
void AccountV2ViewController::animateToMainView() {
    auto* outer = revealViewController(this);
    if (!outer) return;
    auto* inner = dynamic_cast<KpRevealViewController*>(outer->frontViewController().get());
    if (!inner) inner = outer;
    if (outer->frontViewPosition() == KpFrontRightFar) outer->revealToggleAnimated(true);
    if (inner->frontViewPosition() != KpFrontHome) inner->revealToggleAnimated(true);
}

// --- Demo mode ---

void AccountV2ViewController::demoAccountToggleRequest() {
    if (DemoController::getSingletonInstance().isDemoMode())
        promptForDeactivationOfDemoAccount();
    else
        promptForActivationOfDemoAccount();
}

void AccountV2ViewController::tellDemo(const std::string& message) {
    auto alert = AlertController::alertControllerWithTitle("Demo Mode", message, 1);
    alert->addAction(AlertAction::actionWithTitle("OK", AlertAction::Cancel));
    alert->present();
}

void AccountV2ViewController::promptForActivationOfDemoAccount() {
    if (!DemoController::getSingletonInstance().isAvailable()) return tellDemo(DemoUnavailableMessage);
    auto weak = base::weakSelf(this);
    auto alert =
        AlertController::alertControllerWithTitle("Demo Mode", "Would you like to activate demo mode?", 1);
    alert->addAction(AlertAction::actionWithTitle("NO", AlertAction::Cancel));
    alert->addAction(AlertAction::actionWithTitle("YES", AlertAction::Default, [weak](AlertAction&) {
        auto me = weak.lock();
        if (!me) return;
        // The callback matters only on failure: it explains, then plays the user data animation
        // again so that the screen shows the account now in force. The first animation starts
        // without waiting for the answer.
        DemoController::getSingletonInstance().enterDemoMode([weak](bool success) {
            auto again = weak.lock();
            if (!again || success) return;
            again->tellDemo(DemoFailedMessage);
            again->updateDisplayedUserDataAnimated([weak] {
                if (auto last = weak.lock()) last->updateDemoSections();
            });
        });
        me->updateDisplayedUserDataAnimated([weak] {
            if (auto again = weak.lock()) again->updateDemoSections();
        });
    }));
    alert->present();
}

void AccountV2ViewController::promptForDeactivationOfDemoAccount() {
    auto weak = base::weakSelf(this);
    auto alert = AlertController::alertControllerWithTitle("Demo Mode", "Would you like exit demo mode?", 1);
    alert->addAction(AlertAction::actionWithTitle("NO", AlertAction::Cancel));
    alert->addAction(AlertAction::actionWithTitle("YES", AlertAction::Default, [weak](AlertAction&) {
        auto me = weak.lock();
        if (!me) return;
        DemoController::getSingletonInstance().leaveDemoMode();
        // Runs after leaveDemoMode, so the data filled in halfway through the animation is the
        // person's own. The buttons are enabled again only when the animation has ended.
        me->updateDisplayedUserDataAnimated([weak] {
            if (auto again = weak.lock()) again->updateDemoSections();
        });
    }));
    alert->present();
}

// --- Password, deletion and log-out ---

void AccountV2ViewController::resetPasswordButtonPressed() {
    if (!DemoController::getSingletonInstance().isDemoMode()) performSegue(RequestNewPasswordSegue, nullptr);
}

void AccountV2ViewController::deleteAccountButtonPressed() {
    if (!DemoController::getSingletonInstance().isDemoMode()) performSegue(DeleteAccountStartSegue, nullptr);
}

// Asks first, whereas the unwind action logs out directly because it skips this alert. Both meet
// in detachAccount.
void AccountV2ViewController::logoutButtonPressed() {
    if (DemoController::getSingletonInstance().isDemoMode()) return;
    auto weak = base::weakSelf(this);
    auto alert = AlertController::alertControllerWithTitle(
        "Log out", "Log out of this account on this device? Your archive stays with the account.", 1);
    alert->addAction(AlertAction::actionWithTitle("Cancel", AlertAction::Cancel));
    alert->addAction(AlertAction::actionWithTitle("Log out", AlertAction::Destructive, [weak](AlertAction&) {
        if (auto me = weak.lock()) me->unwindToAccountViewDoLogout();
    }));
    alert->present();
}

void AccountV2ViewController::unwindToAccountViewDoLogout() {
    detachAccount();
}

void AccountV2ViewController::unwindToAccountViewDeletedAccount() {
    MurvelMixpanel::trackAccount("deleted");
    // The deletion steps leave at once, so that the confirmation can take their place.
    if (presentedOverScreen()) dismiss(false);
    auto weak = base::weakSelf(this);
    // Presenting waits for a later turn of the main queue, after the dismissal above has been
    // carried out. The log-out itself starts only when the confirmation reports done.
    base::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        if (!me) return;
        auto confirmation = std::dynamic_pointer_cast<ConfirmDeletedAccountViewController>(
            views::Storyboard(StoryboardName).instantiate(ConfirmDeletedSceneName));
        if (!confirmation) return;
        confirmation->done = [weak] {
            if (auto again = weak.lock()) again->detachAccount();
        };
        me->present(confirmation, true);
    });
}

// Starts the request that ends the session, at most one at a time: a filled slot means that one is
// running, so a second tap does nothing. If no request can be made it returns before the indicator
// appears, which would otherwise have nothing to hide it.
void AccountV2ViewController::detachAccount() {
    if (detachRequest_.request) return;
    auto request = BackendCommands::detachAccount();
    if (!request) return;
    activityIndicatorView->setAlpha(1);
    if (auto indicator = std::dynamic_pointer_cast<MurvelActivityIndicator>(activityIndicatorView))
        indicator->startAnimating();
    // A failure is told here (an alert): nothing is reported.
    request->setErrorHandler([](const RequestFailure&) { return FailureReport::byOwner; });
    detachRequest_.request = request;
    detachRequest_.observation =
        deliverOnMain(request, base::strongSelf(this), &AccountV2ViewController::detachRequest_,
                      &AccountV2ViewController::detachAnswered);
    // Comes last so that the error handler, the slot and the observation are in place before an
    // answer can arrive.
    request->fetch();
}

void AccountV2ViewController::detachAnswered(const std::shared_ptr<StringVelloRetriever>& request) {
    const auto answer = request->response();
    // Emptied on success and failure alike, or the check in detachAccount would block another
    // attempt. The answer has been copied out beforehand.
    detachRequest_.reset();
    // Only exactly "ok" ends the session; any other outcome keeps the person signed in and shows
    // the message. The session is marked as logged out before detachedAccount, whose
    // checkLoginStatus depends on it.
    if (answer == "ok") {
        Session::current().setLoggedOut();
        detachedAccount();
        return;
    }
    activityIndicatorView->setAlpha(0);
    auto alert = AlertController::alertControllerWithTitle(
        "Log out", "Logging out did not succeed. Check the connection and try again.", 1);
    alert->addAction(AlertAction::actionWithTitle("OK", AlertAction::Cancel));
    alert->present();
}

// Clears up after a confirmed log-out: providers are turned off, the menu is closed, and then the
// root controller, if there is one, checks the log-in state. The indicator is hidden here because
// the failure branch, which hides it otherwise, isn't taken.
void AccountV2ViewController::detachedAccount() {
    MurvelMixpanel::trackAccount("logged out");
    MurvelMixpanel::loggedOut();
    ProvidersManager::getSingletonInstance().turnOffAllActiveProviders();
    animateToMainView();
    if (auto root = WheelsMenuViewController::getSingletonInstance()) root->checkLoginStatus();
    activityIndicatorView->setAlpha(0);
}

}  // namespace murvel
