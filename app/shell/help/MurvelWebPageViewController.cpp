/*
 * Shows one web page under a brand-coloured bar with a close button, fetching the HTML itself and
 * handing the text to a web view. loadView builds the bar, the container and the spinner;
 * viewDidLoad then puts the web view into the container and starts the request for showUrl, which
 * must be set by then. The answer comes back on the main queue in pageArrived, and the spinner
 * runs until the navigation finishes or fails.
 */
#include "shell/help/MurvelWebPageViewController.h"

#include "base/DispatchQueue.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/HTMLColor.h"
#include "net/HttpSession.h"
#include "net/URL.h"
#include "ui/Theme.h"
#include "views/ActivityIndicator.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Screen.h"
#include "views/Storyboard.h"

namespace murvel {

namespace {
constexpr double WebPageBarHeight = 97;  // status plate and bar
}  // namespace

void MurvelWebPageViewController::registerScene(const std::string& storyboard) {
    views::Storyboard::registerScene(storyboard, SceneName,
                                     [] { return std::make_shared<MurvelWebPageViewController>(); });
}

void MurvelWebPageViewController::loadView() {
    auto root = views::View::create(views::Screen::main().bounds());
    const double width = root->bounds().width();
    auto bar = views::View::create({0, 0, width, WebPageBarHeight});
    bar->setBackgroundColor(Theme::brand());
    bar->setAutoresizingMask(views::Autoresizing::FlexibleWidth);
    root->addSubview(bar);
    auto close = views::Button::create();
    // A square of 50 that ends at the bar's lower edge and 4 short of its right one: at a width of
    // 375 it spans x 321 to 371 and y 47 to 97.
    close->setFrame({width - 54, WebPageBarHeight - 50, 50, 50});
    close->setImage(gfx::Image::imageNamed("MapViewCloseIcon"), views::ControlState::Normal);
    close->addAction("closeButtonPressed:", this, views::ControlEvent::TouchUpInside);
    setAction("closeButtonPressed:", [this](views::Responder*) { closeButtonPressed(); });
    bar->addSubview(close);
    containerView_ =
        views::View::create({0, WebPageBarHeight, width, root->bounds().height() - WebPageBarHeight});
    containerView_->setAutoresizingMask(views::Autoresizing::FlexibleWidth |
                                        views::Autoresizing::FlexibleHeight);
    root->addSubview(containerView_);
    activityIndicator_ = views::ActivityIndicator::create(views::ActivityIndicatorStyle::Gray);
    // Centred across the width, 80 below the bar; added after the container, so it is drawn above
    // the page.
    activityIndicator_->setFrame({width / 2 - 20, WebPageBarHeight + 80, 40, 40});
    activityIndicator_->setHidesWhenStopped(true);
    root->addSubview(activityIndicator_);
    setView(root);
}

void MurvelWebPageViewController::viewDidLoad() {
    PortraitBaseViewController::viewDidLoad();
    webView_ = views::WebView::create(containerView_->bounds());
    const auto paper = gfx::Color::white().withAlpha(0.9);
    webView_->setBackgroundColor(paper);
    webView_->scrollView()->setBackgroundColor(paper);
    webView_->navigationDelegate = base::strongSelf(this);
    containerView_->addSubview(webView_);
    // Started before the address is checked, since the refusal below ends in pageArrived, which
    // stops it.
    activityIndicator_->startAnimating();

    // Pages come only over https; the session keeps no cache, so the page is always fetched afresh.
    auto url = net::URL::parse(showUrl);
    // An address that does not parse or has another scheme, such as http, ends here without a
    // request.
    if (!url || url->scheme() != "https") {
        base::Log::warning("Web page not shown: %s is no https address", showUrl.c_str());
        pageArrived(std::nullopt);
        return;
    }
    net::Request request;
    request.url = *url;
    request.timeout = TimeOut;
    session_ = net::HttpSession::make("MurvelWebPage");
    auto weak = base::weakSelf(this);
    session_->dataTask(std::move(request), [weak](net::Result result) {
        std::optional<std::string> html;
        // Only a plain 200 counts: an error or a 404 leaves html unset, while an empty body with
        // 200 is still loaded as a page.
        if (!result.error && result.response && result.response->status == 200)
            html = result.response->body.toString();
        // Views are touched only on the main queue, and the weak reference drops the answer if the
        // screen is gone by then.
        base::DispatchQueue::main()->async([weak, html] {
            if (auto me = weak.lock()) me->pageArrived(html);
        });
    });
}

void MurvelWebPageViewController::pageArrived(const std::optional<std::string>& html) {
    if (!html) {
        // A failed fetch takes the same end as a failed navigation: the spinner stops and the
        // container stays blank.
        webViewDidFailNavigation(*webView_,
                                 base::Error{"MurvelWebPage", -1, "The page could not be loaded", {}});
        return;
    }
    // The page's relative links and images resolve against showUrl, as the HTML arrives as bare
    // text.
    webView_->loadHTMLString(*html, showUrl);
}

void MurvelWebPageViewController::viewDidLayoutSubviews() {
    PortraitBaseViewController::viewDidLayoutSubviews();
    // A layout pass may come before viewDidLoad has made the web view.
    if (webView_) webView_->setFrame(containerView_->bounds());
}

views::StatusBarStyle MurvelWebPageViewController::preferredStatusBarStyle() const {
    return useLightTopbar ? views::StatusBarStyle::LightContent : views::StatusBarStyle::Default;
}

void MurvelWebPageViewController::closeButtonPressed() {
    dismiss(true);
}

void MurvelWebPageViewController::webViewDidFinishNavigation(views::WebView&) {
    activityIndicator_->stopAnimating();
}

void MurvelWebPageViewController::webViewDidFailNavigation(views::WebView&, const base::Error&) {
    activityIndicator_->stopAnimating();
}

}  // namespace murvel
