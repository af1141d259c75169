/*
 * Builds the side menu in code and carries out what its buttons ask for. loadView stacks the
 * buttons down a scroll view and gives them action names, which the constructor has tied to segues
 * or methods; the two lists must agree. Closing the menu and following a deep link both start at
 * the window's root controller and walk through its front controller to the inner reveal
 * container. The sideMenuOpen flag follows the appear and disappear calls and keeps a menu closed
 * quickly from being tracked.
 */
#include "shell/MenuViewController.h"

#include "base/DispatchQueue.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "model/FilterManager.h"
#include "model/HTMLColor.h"
#include "services/MurvelMixpanel.h"
#include "shell/KpRevealViewController.h"
#include "shell/SideMenuButton.h"
#include "shell/help/HelpViewController.h"
#include "ui/Theme.h"
#include "ui/UploadSuspendedWarning.h"
#include "views/Application.h"
#include "views/Label.h"
#include "views/Screen.h"
#include "views/Window.h"

namespace murvel {

namespace {

// One fixed share item: the invitation's text, or the download page's address.
class InvitationItem : public device::ActivityItemProvider {
public:
    // The base class is initialised first and gets a copy, so the text can be moved into text_
    // afterwards.
    explicit InvitationItem(std::string text)
        : ActivityItemProvider(base::Value(text)), text_(std::move(text)) {}
    std::optional<base::Value> item() override { return base::Value(text_); }
    std::string subject() const override { return "Personal invite: Try Murvel!"; }

private:
    std::string text_;
};

constexpr double ButtonLeft = 30;
constexpr double ButtonHeight = 48;

}  // namespace

// The names are the link to loadView: a button whose action is missing here would find no handler
// in this controller.
MenuViewController::MenuViewController() {
    setAction("closeMenu:", [this](views::Responder*) { closeMenu(); });
    setAction("inviteAFriendButtonPressed:", [this](views::Responder*) { inviteAFriendButtonPressed(); });
    // Empty on purpose: the name has to exist as the place to unwind to, and returning to the menu
    // needs no further work.
    setAction("unwindToSideMenu:", [](views::Responder*) {});
    setAction("helpButtonPressed:",
              [this](views::Responder* sender) { performSegue(HelpViewController::MenuSegue, sender); });
    // The account screen lives above the shell: its scene and this segue are registered at start.
    setAction("accountButtonPressed:",
              [this](views::Responder* sender) { performSegue(AccountSegue, sender); });
    // So are the settings, apps and statistics screens.
    setAction("settingsButtonPressed:",
              [this](views::Responder* sender) { performSegue(SettingsSegue, sender); });
    setAction("appsButtonPressed:", [this](views::Responder* sender) { performSegue(AppsSegue, sender); });
    setAction("statisticsButtonPressed:",
              [this](views::Responder* sender) { performSegue(StatisticsSegue, sender); });
    setAction("pinmarksButtonPressed:",
              [this](views::Responder* sender) { performSegue(PinmarksSegue, sender); });
}

MenuViewController::~MenuViewController() = default;

void MenuViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    scrollView_ = views::ScrollView::create(root->bounds());
    scrollView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                     views::Autoresizing::FlexibleHeight);
    scrollView_->alwaysBounceVertical = true;
    root->addSubview(scrollView_);
    scrollView = scrollView_;

    // On a screen 390 points wide this gives 390 - 60 - 30 = 300.
    double width = root->bounds().width() - 60 - ButtonLeft;  // the open menu leaves 60 points of the front
    double y = HeaderTop;
    auto title = std::make_shared<views::Label>();
    title->setText("MURVEL");
    title->setFont(Theme::font(Theme::Bold, 22));
    title->setTextColor(gfx::Color::white());
    title->setFrame({ButtonLeft, y, width, 30});
    scrollView_->addSubview(title);
    y += 70;

    // Appends a button at y and moves y down by 56 (48 high plus a gap of 8), so the order of the
    // calls is the order on screen.
    auto addButton = [&](const std::string& text, const std::string& action) {
        auto button = views::Button::createAs<SideMenuButton>();
        button->setTitle(text, views::ControlState::Normal);
        button->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
        button->titleLabel()->setFont(Theme::font(Theme::Regular, 18));
        button->contentEdgeInsets = {0, 12, 0, 12};
        button->setFrame({ButtonLeft - 12, y, width, ButtonHeight});
        // There is no target here, so the action is found by its name.
        button->addAction(action, nullptr, views::ControlEvent::TouchUpInside);
        // No interface file loads these buttons, so the call is made by hand, after title, font
        // and frame are set.
        button->awakeFromNib();
        scrollView_->addSubview(button);
        y += ButtonHeight + 8;
        return button;
    };
    addButton("Account", "accountButtonPressed:");
    auto settings = addButton("Settings", "settingsButtonPressed:");
    auto apps = addButton("Apps", "appsButtonPressed:");
    addButton("Statistics", "statisticsButtonPressed:");
    addButton("Pinmarks", "pinmarksButtonPressed:");
    addButton("Help", "helpButtonPressed:");
    // The warnings beside the screens that resolve them: uploads held back by the network, failed accounts.
    auto badgeFrame = [](const std::shared_ptr<SideMenuButton>& button) {
        const double width = button->titleLabel()->sizeThatFits({0, 0}).width;
        // The title is centred in the button: the badge follows its end.
        return gfx::Rect{button->frame().midX() + width / 2 + 8,
                         button->frame().y() + (ButtonHeight - 20) / 2, 20, 20};
    };
    scrollView_->addSubview(MobileUploadPermissionBadge::create(badgeFrame(settings)));
    scrollView_->addSubview(BackendProviderFailedBadge::create(badgeFrame(apps)));
    addButton("Invite a friend", "inviteAFriendButtonPressed:");
    addButton("Close menu", "closeMenu:");
    // Has to follow the last addButton, because y then marks the end of the list. Eight buttons
    // after the 70 points of the title bring y to HeaderTop + 518, and 40 points of space follow.
    scrollView_->setContentSize({root->bounds().width(), y + 40});
    setView(root);
}

void MenuViewController::viewDidLoad() {
    sideMenuOpen = false;
    view()->setBackgroundColor(Theme::brand());
}

void MenuViewController::viewWillAppear(bool animated) {
    views::ViewController::viewWillAppear(animated);
    // The menu starts at its top whenever it appears, wherever it was left.
    if (auto scroll = scrollView.lock()) scroll->setContentOffset({0, 0});
}

void MenuViewController::viewDidAppear(bool animated) {
    views::ViewController::viewDidAppear(animated);
    sideMenuOpen = true;
    auto weak = base::weakSelf(this);
    // The view counts after the menu has been open for a second. The flag is read when the block
    // runs, and the weak pointer keeps the delay from extending the controller's life.
    base::DispatchQueue::main()->asyncAfter(1.0, [weak] {
        auto self = weak.lock();
        if (!self || !self->sideMenuOpen) return;
        MurvelMixpanel::trackView("sidemenu", std::nullopt, FilterManager::manager().dentFilter());
    });
}

void MenuViewController::viewDidDisappear(bool animated) {
    views::ViewController::viewDidDisappear(animated);
    sideMenuOpen = false;
}

// Returns the root controller of the first window that has its view on screen, or null.
// isViewLoaded is asked before view(), so that searching does not make a controller load its view.
std::shared_ptr<views::ViewController> MenuViewController::rootViewController() {
    for (const auto& window : views::Application::shared().windows()) {
        const auto& root = window->rootViewController();
        if (root && root->isViewLoaded() && root->view()->window()) return root;
    }
    return nullptr;
}

// The outer container holds the inner one as its front, and the inner one holds the menu as its
// rear, so the toggle goes to the inner. If either is missing or of another type, nothing happens.
void MenuViewController::closeMenu() {
    auto root = std::dynamic_pointer_cast<KpRevealViewController>(rootViewController());
    if (!root) return;
    if (auto inner = std::dynamic_pointer_cast<KpRevealViewController>(root->frontViewController())) {
        inner->revealToggleAnimated(true);
    }
}

// Matches the token exactly, including case; "connect" leads to the apps screen, and an unknown
// token gives null.
const char* MenuViewController::segueForDeepLink(const std::string& token) {
    if (token == "connect") return AppsSegue;
    if (token == "account") return AccountSegue;
    if (token == "settings") return SettingsSegue;
    if (token == "statistics") return StatisticsSegue;
    return nullptr;
}

// Finds the menu through the containers and performs the segue on that object. An unknown token or
// a gap in the chain returns false before anything is shown, so the caller can tell that the link
// was not handled.
bool MenuViewController::openScreenForDeepLink(const std::string& token) {
    const char* segue = segueForDeepLink(token);
    auto root = std::dynamic_pointer_cast<KpRevealViewController>(rootViewController());
    auto inner =
        root ? std::dynamic_pointer_cast<KpRevealViewController>(root->frontViewController()) : nullptr;
    auto menu = inner ? std::dynamic_pointer_cast<MenuViewController>(inner->rearViewController()) : nullptr;
    if (!segue || !menu) return false;
    menu->performSegue(segue, nullptr);
    return true;
}

// Tracks "initiated" before the sheet is presented, so an invitation that is given up still counts
// as a start.
void MenuViewController::inviteAFriendButtonPressed() {
    MurvelMixpanel::trackActOnContent("menu", "share app", "initiated");
    std::vector<std::shared_ptr<device::ActivityItemProvider>> items{
        std::make_shared<InvitationItem>(
            "Collect, find and share your personal data with your own private vault.\n\n"),
        std::make_shared<InvitationItem>(base::Settings::shared().string("downloadPageURL")),
    };
    // The invitation goes into a new mail of the desktop's mail program; without one, the share sheet offers
    // what the desktop can do with it (copy it, save it).
    device::ShareSheet::present(std::move(items),
                                [](device::ShareSheet::Result result, const auto&) {
                                    // Any other result leaves the start without a "completed"
                                    // event.
                                    if (result == device::ShareSheet::Result::Shared)
                                        MurvelMixpanel::trackActOnContent("menu", "share app", "completed");
                                },
                                {}, {device::ShareSheet::Target::Mail});
}

}  // namespace murvel
