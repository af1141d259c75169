// The side menu: a scroll view of buttons on the dark base colour. Its buttons open the secondary screens
// (through the container segues), invite a friend through the share sheet, and close the menu. It reports
// the view "sidemenu" once it has stayed open for a second.
#pragma once

#include <memory>
#include <string>

#include "views/ScrollView.h"
#include "views/ViewController.h"

namespace murvel {

class MenuViewController : public views::ViewController {
public:
    static constexpr const char* AccountSegue = "AccountSegue";
    static constexpr const char* SettingsSegue = "SettingsSegue";
    static constexpr const char* AppsSegue = "AppsSegue";
    static constexpr const char* StatisticsSegue = "StatisticsSegue";
    static constexpr const char* PinmarksSegue = "PinmarksSegue";
    // Where the menu's header (its title) begins, below the status area and a message banner's card.
    static constexpr double HeaderTop = 80;

    MenuViewController();
    ~MenuViewController() override;

    bool sideMenuOpen = false;
    std::weak_ptr<views::ScrollView> scrollView;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool prefersStatusBarHidden() const override { return false; }
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }

    // The first window's root controller whose view is in a window.
    static std::shared_ptr<views::ViewController> rootViewController();
    void closeMenu();
    // The side menu's segue to the screen of a deep link ("connect", "account", "settings", "statistics"),
    // or none for the other tokens.
    static const char* segueForDeepLink(const std::string& token);
    // Opens that screen from the side menu of the window in front; false when there is none to open.
    static bool openScreenForDeepLink(const std::string& token);
    void inviteAFriendButtonPressed();

private:
    std::shared_ptr<views::ScrollView> scrollView_;
};

}  // namespace murvel
