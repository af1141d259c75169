#include "ViewControllers/account/NoAttemptsLeftViewController.h"

#include "ViewControllers/account/AccountDeletion.h"
#include "views/ImageView.h"

namespace murvel {

namespace {
constexpr double NoAttemptsBoxWidth = 310;
constexpr double NoAttemptsBoxHeight = 214;  // the three lines of text, then the buttons
}  // namespace

void NoAttemptsLeftViewController::viewDidLoad() {
    BlurredModalMessageBoxViewController::viewDidLoad();
    auto box =
        buildAccountMessageBox(*this, NoAttemptsBoxWidth, NoAttemptsBoxHeight, "No attempts left",
                               "The PIN was wrong five times. Try again, or log out and log in with your "
                               "password.");
    addAccountBoxButton(box, 0, 2, "Try again", false, [this] { performSegue(EntrySegue, nullptr); });
    addAccountBoxButton(box, 1, 2, "Log out", true, [this] { performSegue(LogoutSegue, nullptr); });
    // The blurred picture of the lock fades in and out with the dimmed background.
    if (auto fade = messageBoxFadeView()) {
        auto blur = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        blur->setFrame(fade->bounds());
        blur->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
        fade->insertSubview(blur, 0);
        setBlurView(blur);
    }
    // Only the two buttons leave this box.
    enableSwipeToClose(false);
}

}  // namespace murvel
