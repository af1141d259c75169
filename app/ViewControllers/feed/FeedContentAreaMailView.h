// The content area of a mail card: the mail's body as a picture. The prepared body (HTML, or plain text with
// its header lines turned into HTML) comes from the per-mail disk cache, else from the backend's raw-record
// query, and is kept on disk before the clean-ups; near-white backgrounds and the Subject and Date rows are
// then taken out, and the page is rendered off screen by the one renderer all mail cards share. The picture
// is kept in the card, so a mail is fetched once per signed-in user and rendered once per run.
//
// The body is untrusted: header values and plain text are HTML-escaped before they become markup, and the
// renderer runs no script and loads nothing remote. When the body request fails, or the page fails to render
// or stalls, the card shows the record's text instead of a picture.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "base/Subscription.h"
#include "base/Value.h"

namespace views {
class ImageView;
}

namespace murvel {

class JSONVelloRetriever;
class MurvelActivityIndicator;
class WebViewRenderer;

class FeedContentAreaMailView : public FeedContentAreaView {
public:
    static constexpr double kHeightWithoutPicture = 200;
    static constexpr double kFadeDuration = 0.4;

    explicit FeedContentAreaMailView(const gfx::Rect& frame = {});
    ~FeedContentAreaMailView() override;

    // 200 until the card has its picture; then the picture's height, scaled down when the picture is wider
    // than cellWidth - 40. The view mode does not matter.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);

    const char* className() const override { return "FeedContentAreaMailView"; }
    void setMaximumRenderWidth(double width) override { fullSizeWidth_ = width; }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;
    std::optional<std::string> queryCompressedTitle() const override { return syntheticTitle_; }

    // Finds the prepared body of the record on disk, or asks the backend for it.
    void loadDent(const DentPtr& dent);
    // Cleans the prepared body and queues it with the shared renderer; the picture goes into the card.
    void queueRenderingof(const base::Data& body, const FeedItemData::Ptr& card,
                          const SizeChange& onSizeChange);

    // The body transformations.
    static base::Data removeBackgroundColorFromHtmlData(const base::Data& html);
    static base::Data removeSubjectAndDateFromHtmlData(const base::Data& html);
    static base::Data addMurvelHeaderToTextData(const base::Data& text);
    static base::Data encloseInHtml(const base::Data& text);
    // The prepared body of a raw-record answer (the record, or a list holding it): an HTML body as it
    // stands, any other text as an escaped page with its header block. Nothing when the answer holds no
    // record.
    static std::optional<base::Data> preparedBodyOfAnswer(const base::Value& answer);

    // The renderer of every mail card, made on first use; tests put their own in its place.
    static std::shared_ptr<WebViewRenderer> sharedRenderer();
    static void setSharedRenderer(std::shared_ptr<WebViewRenderer> renderer);

    const std::shared_ptr<views::ImageView>& mainImage() const { return mainImage_; }
    const std::shared_ptr<MurvelActivityIndicator>& activityIndicator() const { return activityIndicator_; }
    const std::shared_ptr<JSONVelloRetriever>& dentRetriever() const { return dentRetriever_.request; }
    const std::string& cacheKey() const { return cacheKey_; }
    double fullSizeWidth() const { return fullSizeWidth_; }
    // The record's text shows in place of the picture.
    bool showsText() const { return summaryLabel_ != nullptr; }

private:
    void bodyArrived(const std::optional<base::Data>& body);
    void pictureArrived(const FeedItemData::Ptr& card, std::shared_ptr<gfx::Image> picture);
    void showText();
    void stopIndicator();

    std::shared_ptr<views::ImageView> mainImage_;
    std::shared_ptr<MurvelActivityIndicator> activityIndicator_;
    std::optional<std::string> syntheticTitle_;
    RequestSlot<JSONVelloRetriever> dentRetriever_;
    std::string cacheKey_;
    double fullSizeWidth_ = 0;
};

}  // namespace murvel
