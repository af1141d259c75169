/*
 * Runs a web page viewer from request to display. viewDidLoad creates the web view, starts the
 * spinner and asks the record for its bytes; showContent, supplied by the subclass, receives them,
 * and loadPage carries finished HTML to the main queue. The navigation callbacks then stop the
 * spinner. The static helpers supply the style and base URL for loadPage and place extra markup
 * inside a page.
 */
#include "ViewControllers/viewers/DentWebViewerViewController.h"

#include <algorithm>
#include <cstdio>

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"

namespace murvel {

// The font files are named without a folder, so they are found only relative to the base URL that
// loadPage passes along with this style.
std::string DentWebViewerViewController::pageStyle() {
    return std::string(
               "@font-face { font-family: 'Proxima Nova'; src: url('ProximaNova-Reg.otf'), "
               "url('ProximaNova-Bold.otf'); }\n"
               "body { background-color: #") +
           Theme::hex(ColorRole::htmlPageBackground) + "; font-family: 'Proxima Nova'; }\n";
}

// The final slash matters: relative names resolve against the part up to the last slash, so
// without it the last folder would be dropped.
std::string DentWebViewerViewController::applicationFolderURL() {
    return "file://" + base::Bundle::main().resourcesPath().string() + "/";
}

std::string DentWebViewerViewController::insertAtBodyStart(const std::string& html,
                                                           const std::string& fragment) {
    // The search runs on a lowered copy so that "<BODY" matches too. Lowering goes byte by byte
    // and keeps the length, so positions found in the copy are valid in html.
    std::string lowered(html);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    for (std::size_t at = lowered.find("<body"); at != std::string::npos;
         at = lowered.find("<body", at + 5)) {
        // The character after "<body" must end the tag name, so "<bodyguard>" is passed over and
        // the search goes on behind it.
        char next = at + 5 < lowered.size() ? lowered[at + 5] : '\0';
        if (next != '>' && next != ' ' && next != '\t' && next != '\r' && next != '\n' && next != '/')
            continue;
        // With the fragment F, "<body class=a>Hi" becomes "<body class=a>FHi". A tag that is never
        // closed is treated like a missing one, and F goes in front of everything.
        auto end = html.find('>', at);
        if (end == std::string::npos) break;
        return html.substr(0, end + 1) + fragment + html.substr(end + 1);
    }
    return fragment + html;
}

void DentWebViewerViewController::loadView() {
    auto root = views::View::create(gfx::Rect{0, 0, 390, 844});
    root->setBackgroundColor(gfx::Color::white());
    auto container = views::View::create(root->bounds());
    container->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    root->addSubview(container);
    auto indicator = MurvelActivityIndicator::create(gfx::Rect{170, 397, 50, 50});
    root->addSubview(indicator);
    auto close = makeCloseButton();
    close->setFrame(gfx::Rect{root->bounds().size.width - 50, 20, 44, 44});
    close->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin);
    root->addSubview(close);
    webViewContainer = container;
    loadIndicator = indicator;
    setView(root);
}

void DentWebViewerViewController::viewDidLoad() {
    DentViewerBaseViewController::viewDidLoad();
    webView = views::WebView::create();
    if (auto container = webViewContainer.lock()) container->insertSubview(webView, 0);
    webView->scrollView()->setContentInset(gfx::EdgeInsets{topContentInset(), 0, 0, 0});
    webView->navigationDelegate = base::strongSelf(this);
    setStatusBarVisible(showsStatusBar());
    if (auto indicator = loadIndicator.lock()) indicator->startAnimating();
    // The completion may arrive after the viewer has been closed; the weak pointer lets the viewer
    // go, and the bytes are then dropped.
    auto weak = base::weakSelf(this);
    auto show = [weak](const std::optional<base::Data>& data) {
        if (auto self = weak.lock()) self->showContent(data);
    };
    if (dent)
        dent->requestContentWithCompletion([show](const std::optional<base::Data>& data,
                                                  std::shared_ptr<Dent>,
                                                  const std::optional<std::string>&) { show(data); });
    else
        show(std::nullopt);
}

void DentWebViewerViewController::viewDidLayoutSubviews() {
    DentViewerBaseViewController::viewDidLayoutSubviews();
    if (auto container = webViewContainer.lock(); container && webView)
        webView->setFrame(container->bounds());
}

void DentWebViewerViewController::loadPage(std::string html) {
    auto weak = base::weakSelf(this);
    // The lambda is mutable so that the page text can be moved out of it; in a const lambda the
    // move below would silently become a copy.
    base::DispatchQueue::main()->async([weak, html = std::move(html)]() mutable {
        auto self = weak.lock();
        // The viewer may have gone between queueing and running, so both it and its web view are
        // checked here.
        if (!self || !self->webView) return;
        self->webView->setPageZoom(1);  // viewport initial-scale=1.0
        self->webView->loadHTMLString(std::move(html), applicationFolderURL(), pageStyle());
    });
}

void DentWebViewerViewController::webViewDidFinishNavigation(views::WebView&) {
    if (auto indicator = loadIndicator.lock()) indicator->stopAnimating();
}

void DentWebViewerViewController::webViewDidFailNavigation(views::WebView&, const base::Error&) {
    std::fprintf(stderr, "[WebViewRenderer]: Failed to load web page.\n");
    // A failed load has to stop the spinner as well, or it would turn on without end.
    if (auto indicator = loadIndicator.lock()) indicator->stopAnimating();
}

// Replaces the base version, which only dismisses: the rotation and status bar settings outlive
// this viewer and so are put back before it goes.
void DentWebViewerViewController::closeButtonPressed() {
    allowDeviceRotation(false);
    setStatusBarVisible(true);
    dismiss(true);
}

}  // namespace murvel
