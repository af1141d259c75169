// The card expanded in place: the raw record asked for and shown as plain text or as an HTML page (with the
// mail's header block above it), a contact's text, or the full-size photo; show more and show less a page at
// a time; the body folded away again; and the web views' navigation.
#include "ViewControllers/older/DentView.h"

#include <algorithm>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/older/PhotoSlidesController.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "base/SharedSelf.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "services/CIDURLProtocol.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

constexpr double kFade = 0.3;

// The id may be a number or a string; a null record or an id of another type gives an empty text.
std::string cardDentIdText(const DentPtr& dent) {
    if (!dent) return {};
    auto id = dent->dentId();
    if (auto* number = id.getInt()) return std::to_string(*number);
    if (auto* text = id.getString()) return std::string(*text);
    return {};
}

}  // namespace

// Asks for the raw record and leaves the summary standing until the answer is in; showPlainText or
// showHtml then opens the body. It does nothing while a body is already open.
void DentView::expandText() {
    if (isExpandedAsHtml() || isExpandedAsText() || !dent_) return;
    // A second tap can come before the first answer. The earlier observation goes first, so that
    // only the latest request opens the body.
    htmlRetriever_.observation.cancel();
    auto request = BackendCommands::queryRawDent(cardDentIdText(dent_));
    htmlRetriever_.request = request;
    if (!request) return;
    DentPtr shown = dent_;
    // An answer for a record the card no longer shows is dropped.
    htmlRetriever_.observation = deliverOnMain(
        request, base::weakSelf(this), [shown](const DentView& self) { return self.dent_ == shown; },
        parseOff([](const JSONVelloRetriever& r) {
            auto answer = r.response();
            DentPtr record;
            if (answer) {
                // The answer may be the record itself or a list whose first entry is the record.
                // An empty list, or a first entry that is no dictionary, leaves the record null.
                const base::Dictionary* values = answer->getDictionary();
                if (const base::Array* list = answer->getArray(); list && list->size() > 0)
                    values = (*list)[0].getDictionary();
                if (values) record = Dent::withDictionary(*values);
            }
            return record;
        }),
        [shown](DentView& self, const DentPtr& record) {
            self.htmlRetriever_.observation.cancel();
            self.htmlRetriever_.request.reset();
            // A failed request or one without a record leaves the card as it is.
            if (!record) return;
            // The raw record decides between text and page, while the category of the record on
            // the card decides the mail type face.
            auto body = expandedBody(*record);
            if (body.plainText) {
                self.showPlainText(body.text, shown->category() == "mail");
            } else {
                self.showHtml(body.text, body.contentType);
            }
        });
    // Fetched last, once the observation above is in place to receive the answer.
    request->fetch();
}

// Contacts take their text from the record's own content, not from a raw query, and end in the
// same text body as expandText.
void DentView::expandContact() {
    if (isExpandedAsHtml() || isExpandedAsText() || !dent_) return;
    auto weak = base::weakSelf(this);
    DentPtr shown = dent_;
    dent_->deliverContentOnMain(
        weak,
        [](const std::optional<base::Data>& data) {
            // Content that is not JSON gives an empty contact text.
            return data ? base::Json::parse(*data) : std::nullopt;
        },
        [shown](DentView& view, const std::optional<base::Value>& parsed) {
            // The content may arrive after the card has been given another record; the comparison
            // drops it then.
            if (view.dent_ != shown) return;
            view.showContactText(parsed ? formatJCard(*parsed) : gfx::AttributedString());
        });
}

// The common end of showing a text or an HTML body. Callers must first set the body's height and
// the show more switch and make the bodies transparent, because the first resize already measures
// with those values and the fade only raises the alpha of what it is given.
void DentView::fadeInBody(const std::shared_ptr<views::View>& body,
                          const std::shared_ptr<views::View>& other) {
    summaryHidden_ = true;
    resize();
    auto weak = base::weakSelf(this);
    auto summary = textView_;
    views::View::animate(
        kFade,
        [summary, body, other] {
            summary->setAlpha(0);
            body->setAlpha(1);
            if (other) other->setAlpha(1);
        },
        [weak](bool) {
            auto self = weak.lock();
            if (!self) return;
            // Show less comes on only when the fade is over. The second resize is needed because
            // layoutAt adds the controls' row if either button is on: a short body without show
            // more gains that row only now.
            self->showLess_ = On;
            self->resize();
        });
}

void DentView::showPlainText(const std::string& text, bool mail) {
    // The font is set before presentTextBody measures the text, as the natural height depends on
    // it.
    plainTextView_->setFont(mail ? gfx::Font("Menlo-Regular", 12) : Theme::font(Theme::Regular, 14));
    plainTextView_->setText(text);
    textIsMail_ = mail;
    presentTextBody();
}

void DentView::showContactText(gfx::AttributedString text) {
    plainTextView_->setFont(Theme::font(Theme::Regular, 14));
    plainTextView_->setAttributedText(std::move(text));
    presentTextBody();
}

// Opens the text view at its natural height or one page step, whichever is less. With a step of
// 400, a text 900 high opens at 400 with show more, and one 120 high opens at 120 without it.
void DentView::presentTextBody() {
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{
             htmlView_, htmlHeaderView_, plainTextView_, rawImageView_})
        view->setAlpha(0);
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    double natural = plainTextView_->sizeThatFits({width, 0}).height;
    plainTextHeight_ = std::min(natural, pageHeight());
    showMore_ = plainTextHeight_ < natural ? On : Off;
    // Folds a full-size photo away; thumbnailHeight answers 0 for as long as this height is above
    // 0.
    rawImageHeight_ = 0;
    fadeInBody(plainTextView_, nullptr);
}

// Splits the mail's header block from the page, loads each into its own web view and opens the
// page at one step. The true height is known only when the load ends, so htmlDidFinishLoading
// corrects the height and show more afterwards.
void DentView::showHtml(const std::string& body, const std::string& contentType) {
    CIDURLProtocol::registerProtocol();
    auto [page, header] = extractHeaderBlock(body);
    // The pages are laid out at the card's width as they load, so that their heights are known at the end.
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    htmlHeaderView_->setFrame(
        {kPadding, htmlHeaderView_->frame().minY(), width, std::max(1.0, htmlHeaderView_->frame().height())});
    htmlView_->setFrame(
        {kPadding, htmlView_->frame().minY(), width, std::max(1.0, htmlView_->frame().height())});
    if (header) {
        htmlHeaderView_->loadHTMLString(
            "<span style=\"font-family: Proxima Nova; font-size: 14px;\">" + *header + "</span>", "",
            "body { margin: 0; background-color: #" + backgroundColor_ + "; }");
    } else {
        // The empty page clears the header of an earlier body. Otherwise layoutAt would still give
        // it room, since it adds the header view's page height whenever an HTML body is open.
        htmlHeaderView_->loadHTMLString("");
    }
    // Kept without the header block, because htmlDidFinishLoading loads it a second time if the
    // page proves too wide.
    htmlData_ = page;
    htmlContentType_ = contentType;
    htmlView_->navigationDelegate = base::strongSelf(this);
    htmlHeaderView_->navigationDelegate = base::strongSelf(this);
    // The card's colours and type are the page's own style sheet's last word; no script of the page runs.
    htmlView_->loadHTMLString(page, CIDURLProtocol::baseURLForDent(dent_ ? dent_->dentId() : base::Value()),
                              pageStyle());
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{
             htmlView_, htmlHeaderView_, plainTextView_, rawImageView_})
        view->setAlpha(0);
    // A provisional height of one full step. It must not stay 0, as layoutAt hides a page of no
    // height and htmlDidFinishLoading passes over it.
    htmlHeight_ = pageHeight();
    showMore_ = htmlHeight_ < htmlView_->pageHeight() ? On : Off;
    rawImageHeight_ = 0;
    fadeInBody(htmlView_, htmlHeaderView_);
}

std::string DentView::pageStyle() const {
    return "body { background-color: #" + backgroundColor_ +
           "; font-family: 'Proxima Nova'; font-size: 14px; margin: 0; }";
}

// The header's height counts in the card's, so its load needs only a new measure; the page's load
// also settles the body's height and show more.
void DentView::webViewDidFinishNavigation(views::WebView& webView) {
    if (&webView == htmlView_.get()) htmlDidFinishLoading();
    if (&webView == htmlHeaderView_.get()) resize();
}

void DentView::webViewDidLoadSubresources(views::WebView& webView) {
    // Inline pictures change the page's height and maybe its width: measured as a finished load.
    if (&webView == htmlView_.get()) htmlDidFinishLoading();
}

bool DentView::webViewDecidePolicyForLink(views::WebView&, const std::string& url) {
    // A tapped link never navigates inside the card; the web view opens only http, https and mailto outside.
    return views::WebView::opensExternally(url);
}

// Settles the open page once its real size is known, and may run several times for one page: after
// the load, after the zoomed reload and after late pictures.
void DentView::htmlDidFinishLoading() {
    // A load that ends while no HTML body is open, such as the empty page from collapseBody,
    // changes nothing.
    if (!isExpandedAsHtml() && htmlHeight_ == 0) return;
    // A page wider than the card is shown again, zoomed out to the card's width. It keeps the record's base
    // URL, so that its inline pictures still load.
    if (isExpandedAsHtml() && !htmlView_->scalesPageToFit() &&
        htmlView_->contentWidth() > htmlView_->bounds().width() + 0.5) {
        // Set before the reload, so that the next finish fails the test above and goes on to the
        // heights; without it a wide page would reload without end. The half point allows for
        // rounding: in a view 351 wide, a page of 351.4 stays as it is and one of 600 is zoomed.
        htmlView_->setScalesPageToFit(true);
        htmlView_->loadHTMLString(htmlData_, htmlView_->baseURL(), pageStyle());
        return;
    }
    double previous = showMore_;
    // Compared anew each time, as pictures can lengthen the page. A page cut to 180 that grows to
    // 500 gets show more back and keeps its 180 until the tap.
    showMore_ = htmlHeight_ < htmlView_->pageHeight() ? On : Off;
    // A page shorter than the first step takes only its own height.
    if (htmlView_->pageHeight() > 0 && htmlHeight_ > htmlView_->pageHeight()) {
        // With a step of 400 and a page of 180 the body shrinks to 180. A page height of 0 counts
        // as not yet measured and leaves the step standing.
        htmlHeight_ = htmlView_->pageHeight();
        resize();
        return;
    }
    if (previous != showMore_) resize();
}

double DentView::contentHeightOfExpandedBody() const {
    if (isExpandedAsHtml()) return htmlView_->pageHeight();
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    return plainTextView_->sizeThatFits({width, 0}).height;
}

// Grows the open body by one step, at most to its content. With a step of 400 and content of 900,
// the height goes from 400 to 800, then to 900, where show more goes off.
void DentView::showMoreWithContentHeight(double contentHeight) {
    double& height = isExpandedAsHtml() ? htmlHeight_ : plainTextHeight_;
    double next = height + pageHeight();
    if (next > contentHeight) {
        next = contentHeight;
        showMore_ = Off;
    }
    height = next;
    resize();
}

// One button with two uses: with a body open it grows it, and on a folded card it starts the
// expansion that suits the category. Other categories do nothing here.
void DentView::showMoreText() {
    if (isExpandedAsHtml() || isExpandedAsText()) {
        showMoreWithContentHeight(contentHeightOfExpandedBody());
        return;
    }
    if (!dent_) return;
    auto category = dent_->category();
    if (category == "contact") {
        expandContact();
    } else if (isTextLikeCategory(category)) {
        expandText();
    }
}

// Shrinks by one step while the result stays higher than the summary, else folds the body. With a
// step of 400 and a summary of 60, a body of 900 goes to 500, then 100, and the next tap folds it,
// since -300 is not above 60.
void DentView::showLessWithSummaryHeight(double summary) {
    bool html = isExpandedAsHtml();
    if (!html && !isExpandedAsText()) return;
    double& height = html ? htmlHeight_ : plainTextHeight_;
    double next = height - pageHeight();
    if (next > summary) {
        height = next;
        showMore_ = On;
        showLess_ = On;
        resize();
        return;
    }
    collapseBody(html);
}

void DentView::showLessText() {
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    showLessWithSummaryHeight(summaryHeight(width));
}

// Brings the summary back. The height, the summary and both switches are set before the resize at
// the end, which measures with them; only the alphas and the emptying of the views follow the
// animation.
void DentView::collapseBody(bool html) {
    auto weak = base::weakSelf(this);
    auto summary = textView_;
    std::shared_ptr<views::View> body =
        html ? std::static_pointer_cast<views::View>(htmlView_) : plainTextView_;
    std::shared_ptr<views::View> header =
        html ? std::static_pointer_cast<views::View>(htmlHeaderView_) : nullptr;
    if (html) {
        htmlHeight_ = 0;
    } else {
        plainTextHeight_ = 0;
    }
    summaryHidden_ = false;
    showMore_ = On;
    showLess_ = Off;
    views::View::animate(
        kFade,
        [summary, body, header] {
            summary->setAlpha(1);
            body->setAlpha(0);
            if (header) header->setAlpha(0);
        },
        [weak, html](bool) {
            auto self = weak.lock();
            if (!self) return;
            if (html) {
                self->htmlView_->loadHTMLString("");
                self->htmlHeaderView_->loadHTMLString("");
            } else {
                self->plainTextView_->setText("");
            }
        });
    resize();
}

// A toggle: an open photo folds back to the thumbnail, otherwise the full-size picture is
// requested and shown when it arrives.
void DentView::expandImage() {
    if (!dent_) return;
    if (isExpandedAsImage()) {
        rawImageHeight_ = 0;
        auto raw = rawImageView_;
        auto thumbnail = imageView_;
        views::View::animate(kFade, [raw, thumbnail] {
            raw->setAlpha(0);
            thumbnail->setAlpha(1);
        });
        resize();
        return;
    }
    auto weak = base::weakSelf(this);
    DentPtr shown = dent_;
    dent_->requestFullsizeImageWithCompletion([weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
        // Views are touched on the main queue only, and the record is compared there, at the last
        // moment, so that a picture for an earlier record is dropped.
        base::DispatchQueue::main()->async([weak, shown, image] {
            auto self = weak.lock();
            if (self && self->dent_ == shown) self->showFullsizeImage(image);
        });
    });
}

void DentView::showFullsizeImage(const std::shared_ptr<gfx::Image>& image) {
    if (!image || image->size().width <= 0) return;
    rawImageView_->setImage(image);
    double width = std::max(1.0, bounds().width() - 2 * kPadding);
    // Scales the height to the card's inner width: on a card 375 wide the inner width is 351, so a
    // 4000 by 3000 picture takes 263.25. The test above keeps the division from a zero width.
    rawImageHeight_ = image->size().height / image->size().width * width;
    auto raw = rawImageView_;
    auto thumbnail = imageView_;
    views::View::animate(
        kFade, [raw] { raw->setAlpha(1); }, [thumbnail](bool) { thumbnail->setAlpha(0); });
    resize();
}

void DentView::showFullscreenImage() {
    // The slideshow is held weakly; once it is gone the tap does nothing.
    if (auto slides = slidesController.lock()) slides->showDent(dent_, imageView_);
}

}  // namespace murvel
