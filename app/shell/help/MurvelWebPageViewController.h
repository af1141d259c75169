// A web page in its own screen: the page at `showUrl` (set before the screen loads) under a bar with a close
// button. The page is fetched afresh over https (no cached copy) with a time-out of 360 s; the wait indicator
// goes when the page is shown or cannot be had. Storyboards present it; the code never makes one itself.
#pragma once

#include <memory>
#include <string>

#include "ui/PortraitBaseViewController.h"
#include "views/WebView.h"

namespace net {
class HttpSession;
}
namespace views {
class ActivityIndicator;
}

namespace murvel {

class MurvelWebPageViewController : public PortraitBaseViewController,
                                    public views::WebViewNavigationDelegate {
public:
    static constexpr const char* SceneName = "MurvelWebPageViewController";
    static constexpr double TimeOut = 360;
    static void registerScene(const std::string& storyboard);

    std::string showUrl;
    bool useLightTopbar = false;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    views::StatusBarStyle preferredStatusBarStyle() const override;
    void closeButtonPressed();

    void webViewDidFinishNavigation(views::WebView& webView) override;
    void webViewDidFailNavigation(views::WebView& webView, const base::Error& error) override;

    const std::shared_ptr<views::WebView>& webView() const { return webView_; }
    const std::shared_ptr<views::ActivityIndicator>& activityIndicator() const { return activityIndicator_; }

private:
    void pageArrived(const std::optional<std::string>& html);

    std::shared_ptr<views::View> containerView_;
    std::shared_ptr<views::WebView> webView_;
    std::shared_ptr<views::ActivityIndicator> activityIndicator_;
    std::shared_ptr<net::HttpSession> session_;
};

}  // namespace murvel
