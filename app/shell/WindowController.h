// The front child of the inner reveal container: the area that holds the root container of the primary
// views, and on top of it the top bar's search panel and the concealing view.
//
// - The token search: the search panel holds a token field fed with suggestions by a SearchTokensController.
//   Every change of the tokens rewrites the current filter of FilterManager: the tokens narrow the filter
//   that was current when the panel opened (`startFilter`), and with no tokens left that filter is current
//   again. Executing the search pushes the feed with the new filter; closing the panel undoes the tokens.
// - The concealing view: a blurred picture of the content that covers it while the side menu is open.
// - The status-bar switch of the full-screen viewers, the handlers of the sign-in notifications
//   "ExistingCredentials" and "FailedCredentials", and the one-time report of the advertising identifier.
//
// The first instance whose view loads is the one the class methods reach. Suggestion answers arrive on the
// request's callback queue and are handed to the main queue before they touch the pending handler.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/NotificationCenter.h"
#include "model/DentFilter.h"
#include "model/SearchTokensController.h"
#include "shell/ConcealedViewDisabler.h"
#include "ui/AutocompleteView.h"
#include "views/NavigationBar.h"
#include "views/ViewController.h"

namespace views {
class Button;
class ImageView;
}  // namespace views

namespace murvel {

class AnimatedBurgerButton;
class WheelsMenuViewController;

class WindowController : public views::ViewController,
                         public AutocompleteViewDelegate,
                         public SearchTokensDelegate,
                         public ConcealableViewController,
                         public views::BarPositioningDelegate {
public:
    static constexpr const char* FirstTokenProcessedKey = "FirstTokenProcessed";
    static constexpr const char* SummaryFormat = "%d tags";
    static constexpr double ClosedSearchHeight = 70;  // below the status bar
    static constexpr double ConcealingScale =
        0.5;  // pixels per point of the concealing view's blurred picture

    WindowController();
    ~WindowController() override;

    // The instance the class methods reach (null until a view has loaded).
    static std::shared_ptr<WindowController> shared();
    static void setStatusBarVisible(bool visible);
    static bool statusBarVisible();
    static void revealSearchViewOfInstance();
    // Reports the advertising identifier once per installation, after an account was created.
    static void externallyTrackUser();

    void awakeFromNib() override;
    // Bars that it places lie attached to the top, their background under the status bar.
    views::BarPosition positionForBar(views::NavigationBar&) override {
        return views::BarPosition::TopAttached;
    }
    void loadView() override;
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return !statusBarVisible(); }
    views::StatusBarStyle preferredStatusBarStyle() const override {
        return views::StatusBarStyle::LightContent;
    }
    void setInitialAnimation(bool initialAnimation) { initialAnimation_ = initialAnimation; }
    bool initialAnimation() const { return initialAnimation_; }

    // The search panel.
    void revealSearchView();
    void hideSearchView();
    void closeButtonPressed();
    void keyboardWillShow(const base::Notification& notification);
    void keyboardWillHide(const base::Notification& notification);
    void searchForTokens(const std::vector<SearchTokenPtr>& tokens);
    void doSearch();
    void tokenClicked(const SearchTokenPtr& token);

    // Sign-in notifications.
    void existingCredentials(const base::Notification& notification);
    void failedCredentials(const base::Notification& notification);

    // AutocompleteViewDelegate.
    void autocompletionsForString(AutocompleteView& view, const std::string& text,
                                  CompletionHandler handler) override;
    void didAddToken(AutocompleteView& view, const SearchTokenPtr& token) override;
    void didRemoveToken(AutocompleteView& view, const SearchTokenPtr& token) override;
    void executeSearchWithString(AutocompleteView& view, const std::optional<std::string>& text) override;
    bool doExtendedSearch(AutocompleteView&) override { return true; }

    // SearchTokensDelegate: the suggestions for the current prefix; the common tokens are not used here.
    void receivedTokens(std::optional<std::vector<DeetSearchTokenPtr>> tokens) override;
    void receivedCommonTokens(std::vector<DeetSearchTokenPtr>) override {}
    SearchTokensController* searchTokensController() override { return searchTokensController_.get(); }

    // Concealing while the side menu is open.
    void setConcealed(bool concealed) override;
    bool supressesConcealingView = false;

    // The scene's parts and state.
    const std::shared_ptr<AutocompleteView>& searchField() const { return searchField_; }
    const std::shared_ptr<views::View>& topBarView() const { return topBarView_; }
    const std::shared_ptr<views::View>& containerView() const { return containerView_; }
    const std::shared_ptr<views::View>& searchBackgroundView() const { return searchBackgroundView_; }
    const std::shared_ptr<views::View>& topGradientView() const { return topGradientView_; }
    const std::shared_ptr<views::Button>& closeButton() const { return closeButton_; }
    const std::shared_ptr<views::ImageView>& concealingView() const { return concealingView_; }
    double searchBackgroundHeightConstraint() const { return searchBackgroundHeight_; }
    double keyboardHeight() const { return keyboardHeight_; }
    const DentFilterPtr& startFilter() const { return startFilter_; }
    bool hasPendingSuggestions() const { return static_cast<bool>(tokensCompletionHandler_); }
    const std::shared_ptr<WheelsMenuViewController>& wheelsMenu() const { return wheelsMenu_; }
    const std::shared_ptr<AnimatedBurgerButton>& burgerButton() const;

private:
    void layoutScene();
    // The content at ConcealingScale, before the blur.
    std::shared_ptr<gfx::Image> concealedPicture();

    std::shared_ptr<AutocompleteView> searchField_;
    std::unique_ptr<SearchTokensController> searchTokensController_;
    CompletionHandler tokensCompletionHandler_;      // main queue only
    std::atomic<unsigned> suggestionGeneration_{0};  // one more for every stored handler
    std::shared_ptr<views::View> topBarView_, containerView_, searchBackgroundView_, topGradientView_;
    std::shared_ptr<views::Button> closeButton_;
    std::shared_ptr<views::ImageView> concealingView_;
    std::shared_ptr<WheelsMenuViewController> wheelsMenu_;
    double searchBackgroundHeight_ = ClosedSearchHeight;
    double keyboardHeight_ = 0;
    DentFilterPtr startFilter_;
    bool initialAnimation_ = false;
    bool concealed_ = false;
    std::vector<base::ObserverToken> observers_;
};

}  // namespace murvel
