// The card of one record in the older record list: icon, title, kind, date and age, summary, thumbnail,
// person image, source icon and name, subcategory icons, location row and tags. It expands in place to show
// the record's full body: mail and note HTML (with the mail's header block above it), plain text, a contact
// card, or the full-size image; show more and show less grow and shrink the body a page at a time. Whenever
// its height changes it asks the list (found along the responder chain) to measure its row again.
//
// The layout switches of the card keep their priorities: 750 is on, 250 off.
//
// The class is written in four files: DentView.cpp (the parts, the record shown, the small switches and
// actions), DentViewExpanding.cpp (the expanded bodies, show more and show less, the web views' navigation),
// DentViewLayout.cpp (the layout and the height) and DentViewTexts.cpp (what it makes of a record's texts).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "gfx/AttributedString.h"
#include "model/Dent.h"
#include "ui/Theme.h"
#include "views/View.h"
#include "views/WebView.h"

namespace gfx {
class Image;
}

namespace views {
class Button;
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class TokensView;
class JSONVelloRetriever;
class PhotoSlidesController;

class DentView : public views::View, public views::WebViewNavigationDelegate {
public:
    static constexpr double On = 750, Off = 250;
    static constexpr double kPadding = 12;
    static constexpr double kIconSide = 30;
    static constexpr double kThumbnailRatio = 343.0 / 75.0;
    static constexpr const char* HeaderStart = "<x-murvel-headers>";
    static constexpr const char* HeaderEnd = "</x-murvel-headers>";

    explicit DentView(const gfx::Rect& frame = {});
    ~DentView() override;
    static std::shared_ptr<DentView> create(const gfx::Rect& frame = {});

    const DentPtr& dent() const { return dent_; }
    void setDent(DentPtr dent);
    void clearView();
    void setAlternateState(long state);
    const std::string& backgroundColorHex() const { return backgroundColor_; }

    // The step of show more and show less, and the first height of an expanded body.
    double pageHeight() const;
    // Whether a tap at `point` (in the card) may open the action wheel: below the icon, above the tags.
    bool shouldDoActionAtPoint(gfx::Point point) const;

    void showMoreText();
    void showLessText();
    void showMoreTags();
    void showLessTags();
    void expandImage();
    void showFullscreenImage();
    void revealDateView();
    void revealAgeView();
    void editSearchTokens();
    void showLocation();

    // The styled contact text of a parsed jCard.
    static gfx::AttributedString formatJCard(const base::Value& jCard);
    // Takes the header block out of an HTML body: {the body without the block, the block's inside}; the body
    // is unchanged and the header empty unless both markers are there.
    static std::pair<std::string, std::optional<std::string>> extractHeaderBlock(const std::string& body);
    static bool isTextLikeCategory(const std::string& category);
    // What an expanded card shows of a record as the raw query answers it: plain text (a text body, or the
    // text of a message or call in its structured form), else the body as a page of its content type.
    struct ExpandedBody {
        bool plainText = false;
        std::string text;
        std::string contentType;
    };
    static ExpandedBody expandedBody(const Dent& record);
    // The summary as the card shows it: an HTML body's text without its markup.
    static std::string summaryText(const Dent& dent);
    // The subcategory icons' frames for `count` icons in a row `height` high, and the row's width.
    static std::vector<gfx::Rect> subtypeFrames(std::size_t count, double height);
    static double subtypesWidth(std::size_t count);

    // The slideshow that the zoom button opens (the list's).
    std::weak_ptr<PhotoSlidesController> slidesController;

    // State, for the list and the tests.
    bool isExpandedAsHtml() const;
    bool isExpandedAsText() const;
    bool isExpandedAsImage() const;
    double htmlConstraint() const { return htmlHeight_; }
    double plainTextConstraint() const { return plainTextHeight_; }
    double rawImageConstraint() const { return rawImageHeight_; }
    double subtypesConstraint() const { return subtypesWidth_; }
    double locationConstraint() const { return location_; }
    double showMoreConstraint() const { return showMore_; }
    double showLessConstraint() const { return showLess_; }
    double tagsConstraint() const { return tags_; }
    double showMoreTagsConstraint() const { return showMoreTags_; }
    double showLessTagsConstraint() const { return showLessTags_; }
    const std::shared_ptr<views::ImageView>& typeView() const { return typeView_; }
    const std::shared_ptr<views::Label>& titleView() const { return titleView_; }
    const std::shared_ptr<views::Label>& textView() const { return textView_; }
    const std::shared_ptr<views::ImageView>& imageView() const { return imageView_; }
    const std::shared_ptr<views::Label>& imageBeingPreparedView() const { return imageBeingPreparedView_; }
    const std::shared_ptr<views::ImageView>& rawImageView() const { return rawImageView_; }
    const std::shared_ptr<views::WebView>& htmlView() const { return htmlView_; }
    const std::shared_ptr<views::WebView>& htmlHeaderView() const { return htmlHeaderView_; }
    const std::shared_ptr<views::Label>& plainTextView() const { return plainTextView_; }
    const std::shared_ptr<views::View>& subtypesView() const { return subtypesView_; }
    const std::shared_ptr<views::View>& tagsArea() const { return tagsArea_; }
    const std::shared_ptr<views::Button>& showMoreButton() const { return showMoreButton_; }
    const std::shared_ptr<views::Button>& showLessButton() const { return showLessButton_; }
    const std::shared_ptr<views::Button>& locationButton() const { return locationButton_; }
    const std::shared_ptr<views::Button>& moreTagsButton() const { return moreTagsButton_; }
    const std::shared_ptr<views::Button>& lessTagsButton() const { return lessTagsButton_; }
    const std::shared_ptr<views::Button>& zoomButton() const { return zoomButton_; }
    const std::shared_ptr<views::Button>& editTagsButton() const { return editTagsButton_; }
    const std::shared_ptr<TokensView>& tokensView() const { return tokensView_; }

    // The expanded bodies as they arrive (the raw-record answer, the contact content): public for the tests.
    void showPlainText(const std::string& text, bool mail);
    void showContactText(gfx::AttributedString text);
    void showHtml(const std::string& body, const std::string& contentType);
    // The full-size photo in the thumbnail's place (nothing without a picture of some width).
    void showFullsizeImage(const std::shared_ptr<gfx::Image>& image);
    // The HTML page has been laid out.
    void htmlDidFinishLoading();
    // Show more and less with a body of `contentHeight` (the web page's or the text's natural height).
    void showMoreWithContentHeight(double contentHeight);
    void showLessWithSummaryHeight(double summaryHeight);

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

    // Web view navigation: only the card's own loads proceed; a tapped link opens outside (http, https,
    // mailto) and never in the card.
    void webViewDidFinishNavigation(views::WebView& webView) override;
    void webViewDidLoadSubresources(views::WebView& webView) override;
    bool webViewDecidePolicyForLink(views::WebView& webView, const std::string& url) override;

private:
    // The height of the row of the date, the source and the subcategory icons.
    static constexpr double kMetaHeight = 18;

    void expandText();
    void expandContact();
    void presentTextBody();
    // The card's colours and type over the page's own style sheet.
    std::string pageStyle() const;
    void resize();
    void fadeInBody(const std::shared_ptr<views::View>& body, const std::shared_ptr<views::View>& other);
    void collapseBody(bool html);
    double contentHeightOfExpandedBody() const;
    double summaryHeight(double width) const;
    double thumbnailHeight(double width) const;
    double tagsFullHeight(double width) const;
    // Lays the parts out at `width` and answers the height; with `apply` false it only measures.
    double layoutAt(double width, bool apply) const;

    DentPtr dent_;
    base::Subscription tokensObservation_;
    RequestSlot<JSONVelloRetriever> htmlRetriever_;
    std::string htmlData_, htmlContentType_;
    std::string backgroundColor_ = Theme::hex(ColorRole::cardBackground);
    bool textIsMail_ = false;
    bool summaryHidden_ = false;
    std::optional<double> ratio_;

    double location_ = Off, showMore_ = Off, showLess_ = Off, tags_ = Off, showMoreTags_ = Off,
           showLessTags_ = Off;
    double imagePriority_ = 500;
    double rawImageHeight_ = 0, htmlHeight_ = 0, plainTextHeight_ = 0, subtypesWidth_ = 0;

    std::shared_ptr<views::ImageView> typeView_, imageView_, rawImageView_, personView_,
        providerTypeIconView_;
    std::shared_ptr<views::Label> titleView_, kindView_, textView_, imageBeingPreparedView_, plainTextView_,
        providerTypeNameView_;
    std::shared_ptr<views::Button> dateView_, ageView_, editTagsButton_, zoomButton_, showMoreButton_,
        showLessButton_, locationButton_, moreTagsButton_, lessTagsButton_;
    std::shared_ptr<views::WebView> htmlView_, htmlHeaderView_;
    std::shared_ptr<views::View> subtypesView_, tagsArea_;
    std::shared_ptr<TokensView> tokensView_;
};

}  // namespace murvel
