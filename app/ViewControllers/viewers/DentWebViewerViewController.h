// What the mail and note viewers share: a web view filling the container, a spinner until the page has
// loaded, the page settings that every record page gets (white background, the product font, a 1:1
// viewport) and closing with the status bar shown again and rotation locked.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/viewers/DentViewerBaseViewController.h"
#include "views/WebView.h"

namespace murvel {

class MurvelActivityIndicator;

class DentWebViewerViewController : public DentViewerBaseViewController,
                                    public views::WebViewNavigationDelegate {
public:
    std::weak_ptr<MurvelActivityIndicator> loadIndicator;
    std::weak_ptr<views::View> webViewContainer;
    std::shared_ptr<views::WebView> webView;

    // The style that stands for the page settings: applied over every page's own style.
    static std::string pageStyle();
    // The base URL of the viewers' pages: the application's folder.
    static std::string applicationFolderURL();
    // Inserts `fragment` right after the body's start tag (before everything when there is none).
    static std::string insertAtBodyStart(const std::string& html, const std::string& fragment);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

    void webViewDidFinishNavigation(views::WebView&) override;
    void webViewDidFailNavigation(views::WebView&, const base::Error&) override;
    // Tapped links open outside only when they are http, https or mailto (the web view checks the scheme).
    bool webViewDecidePolicyForLink(views::WebView&, const std::string&) override { return true; }

    void closeButtonPressed() override;

protected:
    virtual double topContentInset() const = 0;
    virtual bool showsStatusBar() const = 0;
    // Called with the record's bytes (or nothing) on the thread that delivered them.
    virtual void showContent(const std::optional<base::Data>& bytes) = 0;
    // Loads a page on the main queue with the page settings applied.
    void loadPage(std::string html);
};

}  // namespace murvel
