/*
 * Builds the account page with its create, log-in and reset sections and runs their backend
 * requests. The sections lie on top of each other; switchOnboardingMode shows one of them and
 * records it with the delegate. A section's main button checks its fields, shows a wait box and
 * passes a command to send(), which keeps it in a slot and later calls the matching answer method.
 * That method drops outdated answers, frees the slot and then updates the session, the pager or
 * the messages. Creating an account while another is attached detaches the old one first and
 * continues from the detach answer.
 */
#include "ViewControllers/account/OnboardingV3AccountViewController.h"

#include <algorithm>
#include <cmath>

#include "Providers/ProvidersManager.h"
#include "Vello/DataRetriever.h"
#include "Vello/Session.h"
#include "ViewControllers/account/TermsViewController.h"
#include "ViewControllers/account/TogglingPasswordTextField.h"
#include "ViewControllers/shared/AccountScreenPieces.h"
#include "ViewControllers/shared/OnboardingDelegate.h"
#include "ViewControllers/wheel/WheelDialogStyle.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "base/UserDefaults.h"
#include "device/AdvertisingIdentifierManager.h"
#include "gfx/Font.h"
#include "model/BackendCommands.h"
#include "services/AccountController.h"
#include "services/MurvelMixpanel.h"
#include "shell/WindowController.h"
#include "ui/ColorView.h"
#include "ui/HintBoxView.h"
#include "ui/Theme.h"
#include "views/AppNotification.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/ScrollView.h"

namespace murvel {

namespace {

// Tells send() which answer method gets the result. CreateRequest is also passed on when a failure
// is judged to be a refusal or not.
enum AccountRequest { CreateRequest, AttachRequest, DetachRequest, ResetRequest };

// Used both to place the scroll view in loadView and to work out its height in layoutSections, so
// the two stay in step.
constexpr double PageTop = 100;
constexpr double SectionSide = 28;

// Strips spaces and tabs at the ends only. For "  a b " the first kept index is 2 and the last is
// 4, so three characters, "a b", remain. Text made up of blanks alone gives an empty string, which
// the callers' checks then turn down.
std::string trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string lowered(std::string text) {
    // Works byte by byte. The unsigned char parameter matters because std::tolower is undefined
    // for negative values, which a plain char can hold for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// An account id as the backend makes them: letters, digits, "-", "_" and ".", at most 64 of them.
bool isAccountId(const std::string& text) {
    // The empty test is needed because std::all_of is true for an empty range. Text of 64 bytes
    // passes and 65 does not.
    return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '_' || c == '.';
    });
}

std::shared_ptr<views::Label> pageLabel(const gfx::Rect& frame, const std::string& text, double size,
                                        bool bold) {
    auto view = account::label(frame, text, size, bold, gfx::Color::white());
    view->setNumberOfLines(0);
    account::growToFitText(*view);
    return view;
}

std::shared_ptr<views::Button> pageButton(const gfx::Rect& frame, const std::string& title) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::largeButton());
    button->setTitleColor(Theme::brand(), views::ControlState::Normal);
    button->setBackgroundColor(gfx::Color::white());
    // Half the height rounds the ends fully: a button 52 high gets a radius of 26.
    button->layer()->setCornerRadius(frame.height() / 2);
    return button;
}

std::shared_ptr<views::Button> linkButton(const gfx::Rect& frame, const std::string& title) {
    auto button = views::Button::create(views::ButtonType::Custom);
    button->setFrame(frame);
    button->setTitle(title, views::ControlState::Normal);
    button->titleLabel()->setFont(Theme::font(Theme::Regular, 16));
    button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    button->setTitleColor(gfx::Color::white().withAlpha(0.6), views::ControlState::Highlighted);
    return button;
}

}  // namespace

// These actions are found by name: showTerms runs the Yes and No ones through performAction, so
// the strings must match there. They touch acceptTermsImage only when they run, since loadView has
// not created it yet at this point.
OnboardingV3AccountViewController::OnboardingV3AccountViewController() {
    setAction("prepareForOnboardingV3Unwind:", [](views::Responder*) {});
    setAction("prepareForOnboardingV3UnwindTermsYes:",
              [this](views::Responder*) { acceptTermsImage->setAlpha(1); });
    setAction("prepareForOnboardingV3UnwindTermsNo:",
              [this](views::Responder*) { acceptTermsImage->setAlpha(0); });
}

OnboardingV3AccountViewController::~OnboardingV3AccountViewController() = default;

// --- Scene ---

void OnboardingV3AccountViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    const double width = root->bounds().width();
    // The width left between the two side margins: on a screen 375 wide it is 375 - 56 = 319.
    const double inner = width - 2 * SectionSide;
    coloredPlate = ColorView::create(root->bounds());
    coloredPlate->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                      views::Autoresizing::FlexibleHeight);
    root->addSubview(coloredPlate);

    auto weak = base::weakSelf(this);
    // Turns a method of this page into a button handler. The handler holds the page weakly,
    // because the page owns its view, the view owns the buttons and the buttons own their
    // handlers; a strong pointer would close that ring and keep the page alive.
    auto act = [weak](void (OnboardingV3AccountViewController::*method)()) {
        return [weak, method](views::Control&) {
            if (auto me = weak.lock()) (me.get()->*method)();
        };
    };

    backButton = linkButton({12, 52, 90, 36}, "\u2039 Back");
    backButton->addTarget(act(&OnboardingV3AccountViewController::backButtonPressed),
                          views::ControlEvent::TouchUpInside);
    // Added to the root and not to the scroll view, so it stays in place while a section scrolls.
    // It ends at 52 + 36 = 88, above PageTop.
    root->addSubview(backButton);

    scrollView = views::ScrollView::create({0, PageTop, width, root->bounds().height() - PageTop});
    scrollView->alwaysBounceVertical = true;
    // Room for one section: each starts at 20 and is 520 high, so it ends at 540 and leaves 20
    // below it.
    scrollView->setContentSize({width, 560});
    root->addSubview(scrollView);
    auto makeField = [&](double y, const std::string& placeholder) {
        auto field = account::darkField({0, y, inner, 50}, placeholder);
        field->keyboardType = views::KeyboardType::EmailAddress;
        // As the delegate, this page gets textFieldShouldReturn, which moves the focus from field
        // to field.
        field->delegate = base::strongSelf(this);
        return field;
    };
    auto makePassword = [&](double y, const std::string& placeholder) {
        auto field = TogglingPasswordTextField::create({0, y, inner, 50}, true);
        account::styleDarkField(*field, placeholder);
        field->delegate = base::strongSelf(this);
        return field;
    };

    // Create account.
    createAccountView = views::View::create({SectionSide, 20, inner, 520});
    createAccountView->addSubview(pageLabel({0, 0, inner, 36}, "Create your account", 30, true));
    createAccountView->addSubview(pageLabel(
        {0, 44, inner, 44}, "Your archive is kept with your account, under your e-mail address.", 16, false));
    email = makeField(104, "E-mail address");
    createAccountView->addSubview(email);
    password = makePassword(166, "Password, six characters or more");
    createAccountView->addSubview(password);
    // The circle and the sentence beside it both accept the terms (or take the acceptance back).
    auto termsMark = views::Button::create(views::ButtonType::Custom);
    termsMark->setFrame({0, 236, 28, 28});
    termsMark->addTarget(act(&OnboardingV3AccountViewController::toggleTermsButtonPressed),
                         views::ControlEvent::TouchUpInside);
    termsMark->layer()->setCornerRadius(14);
    termsMark->layer()->setBorderWidth(1.5);
    termsMark->layer()->setBorderColor(gfx::Color::white());
    // The alpha of this check mark is the page's record of the acceptance: above 0 means accepted,
    // 0 means not. The toggle, the unwind actions, the log-out and the check before creating an
    // account work on it directly. With a margin of 4 the picture of 20 fills the mark of 28.
    acceptTermsImage = std::make_shared<views::ImageView>(wheel::icon("checkmark"));
    acceptTermsImage->setFrame({4, 4, 20, 20});
    termsMark->addSubview(acceptTermsImage);
    createAccountView->addSubview(termsMark);
    // Made at the full free width first, so that the title can be measured before the final frame
    // is set.
    termsButton = linkButton({36, 232, inner - 36, 36}, "I accept the terms and conditions");
    // The title sits beside its mark, not centred in the row's free width.
    const double termsWidth = std::ceil(termsButton->titleLabel()->sizeThatFits({inner - 36, 36}).width) + 8;
    // The tap area is as wide as the title plus 8, but never wider than the row. With inner at 319
    // the row has 283: a title of 262.3 gives 263 + 8 = 271, while one of 280 would give 288 and
    // is cut to 283.
    termsButton->setFrame({36, 232, std::min(inner - 36, termsWidth), 36});
    termsButton->addTarget(act(&OnboardingV3AccountViewController::toggleTermsButtonPressed),
                           views::ControlEvent::TouchUpInside);
    createAccountView->addSubview(termsButton);
    createButton = pageButton({0, 292, inner, 52}, "Create account");
    createButton->addTarget(act(&OnboardingV3AccountViewController::createAccountButtonPressed),
                            views::ControlEvent::TouchUpInside);
    createAccountView->addSubview(createButton);
    auto toLogin = linkButton({0, 356, inner, 36}, "I already have an account");
    toLogin->addTarget(act(&OnboardingV3AccountViewController::loginSectionButtonPressed),
                       views::ControlEvent::TouchUpInside);
    createAccountView->addSubview(toLogin);
    auto readTerms = linkButton({0, 396, inner, 36}, "Read the terms and conditions");
    readTerms->addTarget(act(&OnboardingV3AccountViewController::showTerms),
                         views::ControlEvent::TouchUpInside);
    createAccountView->addSubview(readTerms);
    // The three sections have the same frame and overlap in the scroll view. Which one is seen and
    // touched is decided by switchOnboardingMode alone, through alpha and user interaction.
    scrollView->addSubview(createAccountView);

    // Log in.
    loginView = views::View::create({SectionSide, 20, inner, 520});
    loginView->addSubview(pageLabel({0, 0, inner, 36}, "Log in", 30, true));
    loginView->addSubview(pageLabel({0, 44, inner, 44},
                                    "With the e-mail address or the account ID of your account.", 16, false));
    emailLogin = makeField(104, "E-mail address or account ID");
    loginView->addSubview(emailLogin);
    passwordLogin = makePassword(166, "Password");
    loginView->addSubview(passwordLogin);
    loginButton = pageButton({0, 240, inner, 52}, "Log in");
    loginButton->addTarget(act(&OnboardingV3AccountViewController::loginButtonPressed),
                           views::ControlEvent::TouchUpInside);
    loginView->addSubview(loginButton);
    auto toForgot = linkButton({0, 304, inner, 36}, "Forgot your password?");
    toForgot->addTarget(act(&OnboardingV3AccountViewController::forgotPasswordSectionButtonPressed),
                        views::ControlEvent::TouchUpInside);
    loginView->addSubview(toForgot);
    auto toCreate = linkButton({0, 344, inner, 36}, "Create a new account");
    toCreate->addTarget(act(&OnboardingV3AccountViewController::createAccountSectionButtonPressed),
                        views::ControlEvent::TouchUpInside);
    loginView->addSubview(toCreate);
    scrollView->addSubview(loginView);

    // Forgot password.
    forgotPasswordView = views::View::create({SectionSide, 20, inner, 520});
    forgotPasswordView->addSubview(pageLabel({0, 0, inner, 36}, "Reset your password", 30, true));
    forgotPasswordView->addSubview(
        pageLabel({0, 44, inner, 44}, "We will send a link to choose a new password to your e-mail address.",
                  16, false));
    emailForgot = makeField(104, "E-mail address");
    forgotPasswordView->addSubview(emailForgot);
    forgotButton = pageButton({0, 178, inner, 52}, "Send link");
    forgotButton->addTarget(act(&OnboardingV3AccountViewController::forgotPasswordButtonPressed),
                            views::ControlEvent::TouchUpInside);
    forgotPasswordView->addSubview(forgotButton);
    auto back = linkButton({0, 242, inner, 36}, "Back to log in");
    // Shares its handler with the link in the create section; the handler tells the two apart by
    // the current mode.
    back->addTarget(act(&OnboardingV3AccountViewController::loginSectionButtonPressed),
                    views::ControlEvent::TouchUpInside);
    forgotPasswordView->addSubview(back);
    scrollView->addSubview(forgotPasswordView);
    setView(root);
}

void OnboardingV3AccountViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    // These flags describe a page that is loaded but not yet seen. Until viewBecameVisible runs,
    // no stage is stored and no section is tracked.
    viewHasBecomeVisible = false;
    logViewStateToMixpanelOnVisible = true;
    keyboardPresent = false;
    preventPageMove = true;
    createAccountAfterDetach = false;
    acceptTermsImage->setAlpha(0);
    coloredPlate->setFirstColor(Theme::color(ColorRole::onboardingPrimary));
    coloredPlate->setSecondColor(Theme::color(ColorRole::onboardingSecondary));
    coloredPlate->setPercentage(0);
    // Starts from None so that the switch below is a real change; with the mode already equal to
    // the wanted one, switchOnboardingMode would return early and all three sections would stay at
    // alpha 0.
    onboardingMode = None;
    for (auto* section : {createAccountView.get(), loginView.get(), forgotPasswordView.get()})
        section->setAlpha(0);
    // shouldStartInLoginMode may have been set by startInLoginMode before the view existed; this
    // is where that wish is carried out.
    switchOnboardingMode(shouldStartInLoginMode ? Login : CreateAccount, false);

    auto& center = base::NotificationCenter::defaultCenter();
    auto weak = base::weakSelf(this);
    // The handlers hold the page weakly, so a keyboard notification that comes after the page has
    // gone does nothing.
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillShow, nullptr,
                                            [weak](const base::Notification& n) {
                                                if (auto me = weak.lock()) me->keyboardWillShow(n);
                                            }));
    observers_.push_back(center.addObserver(views::AppNotification::KeyboardWillHide, nullptr,
                                            [weak](const base::Notification&) {
                                                if (auto me = weak.lock()) me->keyboardWillHide();
                                            }));
}

int OnboardingV3AccountViewController::sectionPriority(int mode) const {
    return mode == onboardingMode ? 750 : 250;
}

// Fits the scroll view between PageTop and the keyboard, changing only its height. In a view 812
// high with a keyboard of 336 it becomes 812 - 100 - 336 = 376; without a keyboard it is 712.
void OnboardingV3AccountViewController::layoutSections() {
    auto frame = scrollView->frame();
    frame.size.height = view()->bounds().height() - PageTop - scrollViewBottomConstraint;
    scrollView->setFrame(frame);
}

// --- The pager's calls ---

void OnboardingV3AccountViewController::viewBecameVisible() {
    // Must come before storeStage(), which returns at once while this flag is false.
    viewHasBecomeVisible = true;
    storeStage();
    auto host = delegate.lock();
    // The way from page 0 to page 1 is opened once, on the first showing. logoutAndClearFields
    // sets the flag again, so the next showing repeats the call.
    if (preventPageMove) {
        preventPageMove = false;
        if (host) host->allowMoveFromPage(0, 1);
    }
    // Makes up for the section chosen before the page was visible, which switchOnboardingMode
    // leaves untracked. The flag lets this happen once per loaded view; later switches are tracked
    // there.
    if (logViewStateToMixpanelOnVisible) {
        logViewStateToMixpanelOnVisible = false;
        if (onboardingMode == CreateAccount) MurvelMixpanel::trackAnonymousOnboarding("create account");
        if (onboardingMode == Login) MurvelMixpanel::trackAnonymousOnboarding("login");
    }
}

void OnboardingV3AccountViewController::storeStage() {
    // Besides waiting for the page to be seen, this keeps the index into subStages within the
    // three real modes, so None is not stored.
    if (!viewHasBecomeVisible || onboardingMode < CreateAccount || onboardingMode > ForgotPassword) return;
    auto host = delegate.lock();
    if (!host) return;
    // Indexed by the mode, so the order here must follow the mode numbers. The names are also the
    // ones restoreSavedView compares with; a change in one place needs the same change in the
    // other.
    static const char* subStages[] = {"", "create", "login", "forgotPassword"};
    host->atOnboardStage("account");
    host->atOnboardStage("account", subStages[onboardingMode]);
}

// Goes back to the section that storeStage last recorded, without animation. With no delegate, no
// record or an unknown name, the current section stays.
void OnboardingV3AccountViewController::restoreSavedView() {
    auto host = delegate.lock();
    auto subStage = host ? host->getOnboardSubStage("account") : std::nullopt;
    if (subStage == "create")
        switchOnboardingMode(CreateAccount, false);
    else if (subStage == "login")
        switchOnboardingMode(Login, false);
    else if (subStage == "forgotPassword")
        switchOnboardingMode(ForgotPassword, false);
}

// May be called before or after the view is loaded. The flag covers the first case, through
// viewDidLoad, and the direct switch covers the second.
void OnboardingV3AccountViewController::startInLoginMode() {
    shouldStartInLoginMode = true;
    if (isViewLoaded()) switchOnboardingMode(Login, false);
}

void OnboardingV3AccountViewController::switchOnboardingMode(int mode, bool animated) {
    // A switch to the section already shown does nothing: no animation, no tracking, no change of
    // focus.
    if (mode == onboardingMode) return;
    auto host = delegate.lock();
    double percentage = coloredPlate->percentage();
    if (mode == CreateAccount || mode == Login) {
        // Tracked only inside onboarding and once the page has been seen; the first section is
        // left to viewBecameVisible. The reset section has no event.
        if (host && host->isOnboarding() && viewHasBecomeVisible)
            MurvelMixpanel::trackAnonymousOnboarding(mode == CreateAccount ? "create account" : "login");
        // The plate's colour follows the section: 0 for create, 1 for log in. The reset section
        // also uses 1, so going between it and log in leaves the colour as it is.
        percentage = mode == CreateAccount ? 0 : 1;
    } else if (mode == ForgotPassword) {
        percentage = 1;
    }
    // Set before any animation starts, so that storeStage below and a further switch already see
    // the new mode.
    onboardingMode = mode;
    auto weak = base::weakSelf(this);
    // The end state of the switch, shared by both ways of getting there: run inside the animation
    // or called directly. It captures the mode and percentage by value because it can outlive this
    // call.
    auto apply = [weak, mode, percentage] {
        auto me = weak.lock();
        if (!me) return;
        me->createAccountView->setAlpha(mode == CreateAccount ? 1 : 0);
        me->loginView->setAlpha(mode == Login ? 1 : 0);
        me->forgotPasswordView->setAlpha(mode == ForgotPassword ? 1 : 0);
        me->coloredPlate->setPercentage(percentage);
        me->view()->layoutIfNeeded();
    };
    auto finish = [weak, mode, percentage] {
        auto me = weak.lock();
        if (!me) return;
        me->coloredPlate->setPercentage(percentage);
        // If the keyboard is up, the focus moves to the first field of the new section; otherwise
        // typing would still go to a field that is no longer visible.
        if (me->keyboardPresent) {
            if (mode == CreateAccount) me->email->becomeFirstResponder();
            if (mode == Login) me->emailLogin->becomeFirstResponder();
            if (mode == ForgotPassword) me->emailForgot->becomeFirstResponder();
        }
    };
    // Only the shown section takes touches.
    createAccountView->setUserInteractionEnabled(mode == CreateAccount);
    loginView->setUserInteractionEnabled(mode == Login);
    forgotPasswordView->setUserInteractionEnabled(mode == ForgotPassword);
    if (animated) {
        // The completion ignores its flag, so the focus moves even when the animation reports that
        // it was cut short.
        views::View::animate(0.3, apply, [finish](bool) { finish(); });
    } else {
        apply();
        finish();
    }
    // Recorded at once, without waiting for the animation. Before the page has been visible this
    // has no effect.
    storeStage();
}

void OnboardingV3AccountViewController::removeKeyboard() {
    // Asks all five fields to give up the focus, so nothing has to know which one holds it.
    for (auto* field : std::initializer_list<views::TextField*>{email.get(), password.get(), emailLogin.get(),
                                                                passwordLogin.get(), emailForgot.get()})
        field->resignFirstResponder();
}

// --- Actions ---

void OnboardingV3AccountViewController::viewWillAppear(bool animated) {
    PortraitBaseViewController::viewWillAppear(animated);
    // Outside onboarding (the log-in host) there is no page to go back to.
    auto host = delegate.lock();
    backButton->setHidden(host && !host->isOnboarding());
}

void OnboardingV3AccountViewController::backButtonPressed() {
    if (auto host = delegate.lock()) host->moveToPage(0, true, [] {});
}

// The terms, to be read in full; their buttons come back through the unwind actions.
void OnboardingV3AccountViewController::showTerms() {
    auto terms = std::make_shared<TermsViewController>();
    auto weak = base::weakSelf(this);
    // The choice comes back through the same named actions an unwind would use, so the check mark
    // is set in one place for both. The callback holds the page weakly, as the terms screen may
    // outlast it.
    terms->onChoice = [weak](bool accepted) {
        if (auto me = weak.lock())
            me->performAction(
                accepted ? "prepareForOnboardingV3UnwindTermsYes:" : "prepareForOnboardingV3UnwindTermsNo:",
                nullptr);
    };
    present(terms, true);
}

void OnboardingV3AccountViewController::toggleTermsButtonPressed() {
    // Swaps 0 and 1, which works because the code sets no other value for this alpha.
    acceptTermsImage->setAlpha(1 - acceptTermsImage->alpha());
}

void OnboardingV3AccountViewController::createAccountSectionButtonPressed() {
    // The address goes along to the other section, so that it need not be typed again. The two
    // other section links do the same.
    email->setText(emailLogin->text());
    switchOnboardingMode(CreateAccount, true);
}

// Reached from the create and the reset sections. The mode has to be read before the switch at the
// end changes it, as it decides which field the address is copied from.
void OnboardingV3AccountViewController::loginSectionButtonPressed() {
    // Back from the reset: the password that failed is not offered again.
    if (onboardingMode == ForgotPassword) passwordLogin->setText("");
    emailLogin->setText(onboardingMode == CreateAccount ? email->text() : emailForgot->text());
    switchOnboardingMode(Login, true);
}

void OnboardingV3AccountViewController::forgotPasswordSectionButtonPressed() {
    emailForgot->setText(emailLogin->text());
    switchOnboardingMode(ForgotPassword, true);
}

// The return key goes from an e-mail field to the password below it; in both password fields and
// in the reset field it closes the keyboard. It does not send the form, and the answer is always
// false because the focus has been dealt with here.
bool OnboardingV3AccountViewController::textFieldShouldReturn(views::TextField& field) {
    if (&field == email.get())
        password->becomeFirstResponder();
    else if (&field == emailLogin.get())
        passwordLogin->becomeFirstResponder();
    else
        field.resignFirstResponder();
    return false;
}

void OnboardingV3AccountViewController::keyboardWillShow(const base::Notification& notification) {
    gfx::Rect keyboard =
        views::Application::rectFromValue(notification.userInfo[views::AppNotification::KeyboardFrameEndKey]);
    auto orientation = views::Application::shared().statusBarOrientation();
    bool landscape = orientation == views::InterfaceOrientation::LandscapeLeft ||
                     orientation == views::InterfaceOrientation::LandscapeRight;
    // In landscape the rectangle's width is taken as the height the keyboard covers, as fits a
    // frame given in portrait screen coordinates: one 162 wide and 568 high takes 162 off the
    // scroll view.
    scrollViewBottomConstraint = landscape ? keyboard.width() : keyboard.height();
    keyboardPresent = true;
    layoutSections();
}

void OnboardingV3AccountViewController::keyboardWillHide() {
    keyboardPresent = false;
    // Put back to zero before layoutSections, which subtracts it, so the scroll view gets its full
    // height again.
    scrollViewBottomConstraint = 0;
    layoutSections();
}

// --- Checks and messages ---

bool OnboardingV3AccountViewController::isValidEmailAddress(const std::string& text) {
    return account::isEmailAddress(text);
}

bool OnboardingV3AccountViewController::isValidPassword(const std::string& text) {
    // Counts UTF-16 units, not visible characters: "abcde" has 5 and fails, "abcdef" has 6 and
    // passes, and an emoji outside the basic plane counts as 2. Blanks count too, as passwords are
    // not trimmed.
    return base::utf16Length(text) > 5;
}

// Credentials alone are not enough; they must hold a string under "accountid".
// createAccountButtonPressed uses this to decide whether a detach has to come first.
bool OnboardingV3AccountViewController::isAttached() const {
    auto credentials = Session::current().credentials();
    return credentials && credentials->getString("accountid");
}

// Gets the account id from an answer in one of two forms: a JSON object with "deviceUuid", or the
// bare id as text. An answer such as ab-12 is not JSON and is checked as it stands; 12345 parses
// as a number and its text is used as well. What fails isAccountId comes back as an empty string,
// which both callers report as an account ID error.
std::string OnboardingV3AccountViewController::checkForTarvikV11AccountInfo(const std::string& answer) {
    auto parsed = base::Json::parse(answer);
    std::string account = answer;
    if (parsed && parsed->isDictionary()) {
        const auto& object = parsed->dictionary();
        const base::String* analyticsId = object.getString("mixpanelId");
        // A side effect of reading an object answer: the session's analytics id is replaced, or
        // cleared when the answer has none, even if the account id then turns out to be missing.
        Session::current().setMixpanelId(analyticsId ? std::optional<std::string>(*analyticsId)
                                                     : std::nullopt);
        const base::String* id = object.getString("deviceUuid");
        account = id ? *id : std::string();
    } else if (parsed && !parsed->isString() && !parsed->isNumber()) {
        return std::string();  // JSON, but no account answer
    }
    return isAccountId(account) ? account : std::string();
}

void OnboardingV3AccountViewController::showFieldHint(const std::string& text,
                                                      const std::shared_ptr<views::View>& target,
                                                      double rightMargin, std::vector<std::string> buttons) {
    auto hint = HintBoxView::hintBoxView(text, std::move(buttons));
    // The target's frame is in its superview's coordinates, so it is converted to the page's view,
    // where the hint is shown; this also takes account of scrolling. Without a target or a
    // superview the hint appears without pointing at anything.
    if (target && target->superview())
        hint->pointAtRect(target->superview()->convertRectTo(target->frame(), view().get()));
    hint->setSpacingLeft(0.1, rightMargin);
    hint->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    hint->showInView(view(), [](int) {});
}

void OnboardingV3AccountViewController::showErrorMessage(const std::string& message) {
    auto hint = HintBoxView::hintBoxView(message, {"OK"});
    hint->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    hint->showInView(view(), [](int) {});
}

void OnboardingV3AccountViewController::showSuccessMessage(const std::string& message,
                                                           std::function<void()> onClose) {
    auto hint = HintBoxView::hintBoxView(message, {"OK"});
    hint->backgroundBlurRadius(0, 1, gfx::Color::white().withAlpha(0.4));
    // The follow-up runs whichever button index is reported, and an empty one is allowed.
    hint->showInView(view(), [onClose = std::move(onClose)](int) {
        if (onClose) onClose();
    });
}

void OnboardingV3AccountViewController::showWaitBox(const std::string& text, double blurRadius) {
    // One wait box at a time: an earlier one goes without animation before its pointer is
    // overwritten, since afterwards nothing here could remove it.
    if (registerHintBoxView_) registerHintBoxView_->removeFromViewAnimated(false);
    registerHintBoxView_ = HintBoxView::hintBoxView(text, {});
    registerHintBoxView_->backgroundBlurRadius(blurRadius, 1, gfx::Color::white().withAlpha(0.4));
    // The box goes when the answer is in, not at a touch.
    registerHintBoxView_->allowTouchAnywhereToCancel(false);
    registerHintBoxView_->showInView(view(), nullptr);
}

void OnboardingV3AccountViewController::removeWaitBox(std::function<void()> then) {
    // The member is emptied before the removal starts, so a follow-up that shows a new wait box
    // does not meet the old one. With no box on screen the follow-up runs at once, so callers can
    // put their next step in it either way.
    auto box = std::move(registerHintBoxView_);
    registerHintBoxView_.reset();
    if (box)
        box->removeFromViewAnimated(true, std::move(then));
    else if (then)
        then();
}

// --- Requests ---

void OnboardingV3AccountViewController::send(std::shared_ptr<StringVelloRetriever> request, Slot slot,
                                             int which, bool refusalsHandled) {
    // Routes a result to its answer method. The key is the address of the request and lets that
    // method recognise an outdated answer. Detach and reset take no refusal text, and a reset
    // counts as done only when the answer is exactly "true"; no answer counts as failure.
    auto deliver = [which](OnboardingV3AccountViewController& me, const void* key,
                           std::optional<std::string> answer, std::optional<std::string> refusal) {
        switch (which) {
            case CreateRequest:
                me.createAnswered(key, answer, refusal);
                break;
            case AttachRequest:
                me.attachAnswered(key, answer, refusal);
                break;
            case DetachRequest:
                me.detachAnswered(key, answer);
                break;
            case ResetRequest:
                me.resetAccountDone(key, answer == "true");
                break;
        }
    };
    // With no request to send, the answer method still runs, with a null key and no answer, so
    // that the wait box and the input lock are undone as after a failure. It is queued and not
    // called directly, so the caller finishes its own steps first.
    if (!request) {
        auto weak = base::weakSelf(this);
        base::DispatchQueue::main()->async([weak, deliver] {
            if (auto me = weak.lock()) deliver(*me, nullptr, std::nullopt, std::nullopt);
        });
        return;
    }
    // A refusal that answers the command is told here; other failures are reported by the request layer.
    auto isRefusal = [which, refusalsHandled](const RequestFailure& failure) {
        // With refusalsHandled false, as for detach and reset, no failure counts as a refusal and
        // the request layer reports them all.
        return refusalsHandled && AccountController::refusalIsAnswer(which == CreateRequest, failure);
    };
    // The same test is used here and on delivery, so a failure left to this page is also the one
    // whose text reaches the answer method, and the user is told of it once.
    request->setErrorHandler([isRefusal](const RequestFailure& failure) {
        return isRefusal(failure) ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    (this->*slot).request = request;
    (this->*slot).observation =
        deliverOnMain(request, base::strongSelf(this), slot,
                      [deliver, isRefusal](OnboardingV3AccountViewController& me,
                                           const std::shared_ptr<StringVelloRetriever>& r) {
                          // The refusal text is passed on only for failures this page has claimed.
                          // For others it stays empty, which the answer methods take to mean that
                          // the failure is already reported.
                          auto failure = r->failure();
                          deliver(me, r.get(), r->response(),
                                  failure && isRefusal(*failure) ? std::optional<std::string>(failure->text())
                                                                 : std::nullopt);
                      });
    // Comes last: the error handler, the slot and the observation must be in place before a result
    // can arrive.
    request->fetch();
}

void OnboardingV3AccountViewController::createAccountButtonPressed() {
    // Stops a second tap from starting another request while one is under way.
    if (isRequestPending()) return;
    std::string address = lowered(trimmed(email->text()));
    // The checks run from the top of the form down and stop at the first that fails, so one hint
    // shows at a time and nothing is sent.
    if (!isValidEmailAddress(address))
        return showFieldHint("Please enter a valid e-mail address", email, 0.3);
    if (!isValidPassword(password->text()))
        return showFieldHint("Please enter a password with at least six characters", password, 0.2);
    if (acceptTermsImage->alpha() <= 0)
        return showFieldHint("You must accept the terms and conditions", acceptTermsImage, 0.25);
    // An attached account is detached first. The flag makes detachAnswered go on to
    // doCreateAccount; if the detach fails, no account is created.
    if (isAttached()) {
        createAccountAfterDetach = true;
        detachAccount();
        return;
    }
    doCreateAccount();
}

void OnboardingV3AccountViewController::doCreateAccount() {
    email->resignFirstResponder();
    password->resignFirstResponder();
    // Stays in force until createAnswered lifts it, which it does both with and without an answer.
    if (auto host = delegate.lock()) host->prohibitInput(true);
    showWaitBox("Please wait!\nYour account is being prepared.", 5);
    // Kept for createAnswered, which needs the address for the session log-in. It is read from the
    // field again because this method can also be reached later, from detachAnswered.
    savedEmail = lowered(trimmed(email->text()));
    // The stored setting says that analytics are off, so it is inverted for the command.
    bool analyticsAllowed = !base::UserDefaults::standard().boolForKey(MurvelMixpanel::DisableKey);
    send(BackendCommands::upgradeAccount(savedEmail, password->text(), analyticsAllowed),
         &OnboardingV3AccountViewController::createRequest_, CreateRequest, true);
}

void OnboardingV3AccountViewController::createAnswered(const void* request, std::optional<std::string> answer,
                                                       std::optional<std::string> refusal) {
    // Drops an answer whose request is no longer the one in the slot. A null key comes from send()
    // when there was no request, and passes.
    if (request && createRequest_.request.get() != request) return;
    // Frees the slot before anything else, so that a new attempt can start as soon as input is
    // allowed again.
    createRequest_.reset();
    auto host = delegate.lock();
    auto weak = base::weakSelf(this);
    if (!answer) {
        if (host) host->prohibitInput(false);
        removeWaitBox([weak, refusal] {
            auto me = weak.lock();
            // With no refusal text the failure has already been reported by the request layer, so
            // removing the wait box is enough.
            if (!me || !refusal) return;
            // Only this exact text is told apart; any other refusal of a new account is shown as a
            // password that was not accepted.
            me->showErrorMessage(*refusal == "account exists"
                                     ? "E-mail address is already registered. Please login or register with "
                                       "another e-mail address."
                                     : "Password not accepted. Please choose another password.");
        });
        return;
    }
    std::string accountId = checkForTarvikV11AccountInfo(*answer);
    if (host && host->isOnboarding()) WindowController::externallyTrackUser();
    MurvelMixpanel::createdAccount();
    if (host) host->prohibitInput(false);
    // The session changes only in this follow-up to the box's removal. An unusable account id ends
    // it before the session or the pager is touched.
    removeWaitBox([weak, accountId] {
        auto me = weak.lock();
        if (!me) return;
        if (accountId.empty()) return me->showErrorMessage("Account ID error.");
        Session::current().disableAllLocalProviders();
        Session::current().loginWithRegisteredId(base::Data(accountId), me->savedEmail, me->savedEmail);
        auto host = me->delegate.lock();
        if (host) {
            // The delegate hears of the account first, then of the kind of entry, and only then is
            // asked to move. The way on from page 2 opens once that move is complete: to page 4
            // after creating an account, to page 5 after logging in.
            host->attachedAccountChanged();
            host->setLoginMode(false);
            std::weak_ptr<OnboardingDelegate> weakHost = host;
            host->moveToPage(2, true, [weakHost] {
                if (auto h = weakHost.lock()) h->allowMoveFromPage(2, 4);
            });
        }
        bool consent = device::AdvertisingIdentifierManager::shared().isAdvertisingTrackingEnabled();
        MurvelMixpanel::trackAccount("created",
                                     base::Dictionary{{"Facebook Consent", consent ? "true" : "false"}});
    });
}

void OnboardingV3AccountViewController::loginButtonPressed() {
    if (isRequestPending()) return;
    // Only empty input is turned down here. The six-character rule for new passwords is not
    // applied, and an identity that is not an e-mail address may be an account ID.
    if (trimmed(emailLogin->text()).empty())
        return showFieldHint("Please enter a valid ID or e-mail address", emailLogin, 0.25);
    if (passwordLogin->text().empty()) return showFieldHint("Please enter a password", passwordLogin, 0.25);
    doAttachAccount();
}

void OnboardingV3AccountViewController::doAttachAccount() {
    emailLogin->resignFirstResponder();
    passwordLogin->resignFirstResponder();
    if (auto host = delegate.lock()) host->prohibitInput(true);
    showWaitBox("Please wait!\nLogging in to your account.", 5);
    std::string identity = trimmed(emailLogin->text());
    // Saved as typed, before any lowering, and later given to the session. Only an e-mail address
    // is lowered for the command; an ID such as Ab-12 keeps its case.
    savedEmail = identity;
    if (isValidEmailAddress(identity)) identity = lowered(identity);
    send(BackendCommands::attachAccount(identity, passwordLogin->text(), AccountController::deviceToken()),
         &OnboardingV3AccountViewController::attachRequest_, AttachRequest, true);
}

void OnboardingV3AccountViewController::attachAnswered(const void* request, std::optional<std::string> answer,
                                                       std::optional<std::string> refusal) {
    if (request && attachRequest_.request.get() != request) return;
    attachRequest_.reset();
    auto host = delegate.lock();
    // Done before the outcome is looked at, so that no path below can leave the input locked.
    if (host) host->prohibitInput(false);
    auto weak = base::weakSelf(this);
    if (!answer) {
        removeWaitBox([weak, refusal] {
            // As after a create, an empty refusal means the failure is already reported. Here
            // every refusal gets the same message, whatever its text.
            if (auto me = weak.lock(); me && refusal)
                me->showErrorMessage("Authentication failed.\nPlease try again.");
        });
        return;
    }
    std::string accountId = checkForTarvikV11AccountInfo(*answer);
    if (accountId.empty()) {
        removeWaitBox([weak] {
            if (auto me = weak.lock()) me->showErrorMessage("Account ID error.");
        });
        return;
    }
    // Unlike after a create, the session logs in at once, without waiting for the wait box to go,
    // and the delegate is told straight after it.
    Session::current().loginWithRegisteredId(base::Data(accountId), savedEmail, std::nullopt);
    if (host) host->attachedAccountChanged();
    removeWaitBox([weak] {
        auto me = weak.lock();
        auto host = me ? me->delegate.lock() : nullptr;
        if (!host) return;
        host->setLoginMode(true);
        std::weak_ptr<OnboardingDelegate> weakHost = host;
        // A host may ignore this: the log-in host's moveToPage does nothing and does not call the
        // completion, so for it the work ends with attachedAccountChanged.
        host->moveToPage(2, true, [weakHost] {
            if (auto h = weakHost.lock()) h->allowMoveFromPage(2, 5);
        });
    });
    MurvelMixpanel::loggedIn();
    MurvelMixpanel::trackAccount("logged in");
    // Comes after loginWithRegisteredId, so the providers are fetched with the new account in the
    // session.
    ProvidersManager::getSingletonInstance().fetchProviders();
}

void OnboardingV3AccountViewController::detachAccount() {
    // A detach already under way is not sent twice. Its answer reads createAccountAfterDetach only
    // on arrival, so a flag set in the meantime still counts.
    if (detachRequest_.request) return;
    // Only a detach that leads to a new account shows the wait box and locks the input; a plain
    // log-out runs without either.
    if (createAccountAfterDetach) {
        if (auto host = delegate.lock()) host->prohibitInput(true);
        showWaitBox("Please wait!\nYour account is being prepared.", 5);
    }
    send(BackendCommands::detachAccount(), &OnboardingV3AccountViewController::detachRequest_, DetachRequest,
         false);
}

void OnboardingV3AccountViewController::detachAnswered(const void* request,
                                                       std::optional<std::string> answer) {
    if (request && detachRequest_.request.get() != request) return;
    detachRequest_.reset();
    // Copied and cleared before the answer is judged. If it stayed set after a failure, the next
    // plain log-out would go on to create an account.
    const bool create = createAccountAfterDetach;
    createAccountAfterDetach = false;
    // A missing answer also differs from "ok", so a failed request ends here as well.
    if (answer != "ok") {
        // Still attached: nothing is created over the old account.
        if (auto host = delegate.lock()) host->prohibitInput(false);
        auto weak = base::weakSelf(this);
        removeWaitBox([weak] {
            if (auto me = weak.lock())
                me->showErrorMessage("Could not log out of the current account.\nPlease try again.");
        });
        return;
    }
    MurvelMixpanel::loggedOut();
    ProvidersManager::getSingletonInstance().turnOffAllActiveProviders();
    // After this the session no longer stands for the old account, which has to be so before
    // doCreateAccount starts a new one.
    Session::current().loginAsUnregistered();
    if (create) {
        // doCreateAccount shows its own wait box, so the one from the detach is taken away first.
        // The input stays locked in between.
        removeWaitBox(nullptr);
        doCreateAccount();
    }
}

void OnboardingV3AccountViewController::logoutAndClearFields() {
    detachAccount();
    MurvelMixpanel::trackAccount("logged out");
    // Makes the next viewBecameVisible ask the delegate again to open the way from page 0 to page
    // 1.
    preventPageMove = true;
    // The fields are emptied right after the detach is sent, without waiting for its answer, so
    // they are blank even if it fails.
    email->setText("");
    password->setText("");
    acceptTermsImage->setAlpha(0);
    emailLogin->setText("");
    passwordLogin->setText("");
    emailForgot->setText("");
}

void OnboardingV3AccountViewController::forgotPasswordButtonPressed() {
    emailForgot->resignFirstResponder();
    std::string address = lowered(trimmed(emailForgot->text()));
    if (!isValidEmailAddress(address)) {
        showFieldHint("Please enter a valid e-mail address", emailForgot, 0.25, {"OK"});
        return;
    }
    forgotPassword(address);
}

void OnboardingV3AccountViewController::forgotPassword(const std::string& address) {
    showWaitBox("Your password is being reset", 0);
    // Kept so that resetAccountDone can put the address into the log-in section after success.
    savedEmail = address;
    send(BackendCommands::resetPassword(address), &OnboardingV3AccountViewController::resetRequest_,
         ResetRequest, false);
}

void OnboardingV3AccountViewController::resetAccountDone(const void* request, bool success) {
    if (request && resetRequest_.request.get() != request) return;
    resetRequest_.reset();
    auto weak = base::weakSelf(this);
    removeWaitBox([weak, success] {
        auto me = weak.lock();
        if (!me) return;
        // A failure leaves the reset section and its address in place, so the user can try again
        // from there.
        if (!success) return me->showErrorMessage("Failed to reset your account");
        // The log-in section opens only after the message is closed, with the address filled in.
        // The page is looked up again through the weak pointer, since it may have gone while the
        // message was showing.
        me->showSuccessMessage("A link has been sent to your email address", [weak] {
            auto again = weak.lock();
            if (!again) return;
            again->emailLogin->setText(again->savedEmail);
            again->switchOnboardingMode(Login, true);
        });
    });
}

}  // namespace murvel
