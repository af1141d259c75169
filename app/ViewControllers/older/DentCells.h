// The cells of the older record list and of its slideshow: the list cell of an ordinary record (the card,
// the multi-select mark and the tap that opens the action wheel), the list cell of a record the service made
// itself (its HTML at full height, with a process-wide cache of heights), the grid cell of one photo (the
// thumbnail, and in the slideshow the full-size image in a zoomable view) and the day header of the photo
// grid. Like the card they reach the list through the responder chain.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/Dent.h"
#include "views/CollectionViewCell.h"
#include "views/ScrollView.h"
#include "views/TableViewCell.h"
#include "views/WebView.h"

namespace views {
class Button;
class GestureRecognizer;
class ImageView;
class Label;
class TapGestureRecognizer;
}  // namespace views

namespace murvel {

class DentView;
class TokensView;
class MurvelActivityIndicator;
class CollectionDentCell;

// Cells that take part in multi-select.
class MultitaggingCell {
public:
    virtual ~MultitaggingCell() = default;
    virtual void setMultitagging(bool on) = 0;
    virtual void setSelectedForMultitagging(bool selected) = 0;
};

class DentCellBase : public views::TableViewCell {
public:
    using views::TableViewCell::TableViewCell;
};

class DentCell : public DentCellBase, public MultitaggingCell {
public:
    static constexpr const char* ReuseIdentifier = "DentCell";
    static constexpr double kMargin = 8;
    static constexpr double kMultitaggingWidth = 44;

    DentCell();
    const std::shared_ptr<DentView>& dentView() const { return dentView_; }
    void setDent(const DentPtr& dent);
    void setAlternateState(long state);
    void setMultitagging(bool on) override;
    void setSelectedForMultitagging(bool selected) override;
    bool multitagging() const { return multitagging_; }
    bool selectedForMultitagging() const { return selected_; }
    void toggleMultitagging();
    // The tap on the card: opens the action wheel for the card's record when the tap lies in the band below
    // the icon and above the tags. Only the cell's own recognizer counts, and only once it has ended.
    void performCardAction(views::GestureRecognizer& recognizer);
    const std::shared_ptr<views::TapGestureRecognizer>& actionGestureRecognizer() const { return action_; }
    const std::shared_ptr<views::Button>& multitaggedButton() const { return multitaggedButton_; }

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

private:
    std::shared_ptr<DentView> dentView_;
    std::shared_ptr<views::View> multitaggingView_;
    std::shared_ptr<views::Button> multitaggedButton_;
    std::shared_ptr<views::TapGestureRecognizer> action_;
    gfx::Color evenColor_;
    bool multitagging_ = false;
    bool selected_ = false;
};

class FixedHtmlDentCell : public DentCellBase, public views::WebViewNavigationDelegate {
public:
    static constexpr const char* ReuseIdentifier = "FixedHtmlDentCell";
    static constexpr double kDefaultHtmlHeight = 280;

    FixedHtmlDentCell();
    // A completion is required; it runs after every finished load.
    void setDent(const DentPtr& dent, std::function<void()> completion);
    void clearCell();
    void clearView() {}
    const DentPtr& dent() const { return theDent_; }
    double htmlConstraint() const { return htmlHeight_; }
    const std::shared_ptr<views::WebView>& htmlView() const { return htmlView_; }
    // The HTML has been laid out at `height`.
    void pageLoaded(double height);
    // Hands the record to the list's tag editing.
    void editSearchTokens();

    // The measured heights, by record id, for the life of the process.
    static std::optional<double> cachedHeight(const std::string& dentId);
    static void clearHeightCache();

    void webViewDidFinishNavigation(views::WebView& webView) override;
    bool webViewDecidePolicyForLink(views::WebView& webView, const std::string& url) override;
    gfx::Size sizeThatFits(gfx::Size size) const override;
    void layoutSubviews() override;

private:
    void loadContent(const base::Data& data);

    DentPtr theDent_;
    std::function<void()> contentLoadedBlock_;
    double htmlHeight_ = kDefaultHtmlHeight;
    std::shared_ptr<views::View> card_;
    std::shared_ptr<views::ImageView> typeView_, providerTypeIconView_;
    std::shared_ptr<views::Label> titleView_, dateView_, providerTypeNameView_;
    std::shared_ptr<views::WebView> htmlView_;
    std::shared_ptr<TokensView> tokensView_;
};

class CollectionDentCellDelegate {
public:
    virtual ~CollectionDentCellDelegate() = default;
    virtual void collectionDentCellHitTestReceived(CollectionDentCell& cell) = 0;
};

class CollectionDentCell : public views::CollectionViewCell,
                           public MultitaggingCell,
                           public views::ScrollViewDelegate {
public:
    static constexpr const char* PhotoCellIdentifier = "PhotoCell";
    static constexpr const char* SlideCellIdentifier = "DentCell";

    // With `fullsize`, the cell shows the full-size image in a zoomable view over the thumbnail.
    explicit CollectionDentCell(bool fullsize = false);
    void setDent(const DentPtr& dent, std::weak_ptr<CollectionDentCellDelegate> hitDelegate);
    const DentPtr& dent() const { return dent_; }
    void zoomToFitInSize(gfx::Size size, bool animated);
    // The zoom that fits an image of `image` into `size`.
    static double fittingZoom(gfx::Size size, gfx::Size image);
    // Where the image lies in a zoom view of `view` when it is `image` big (centred where smaller).
    static gfx::Point centredOrigin(gfx::Size view, gfx::Size image);
    void setMultitagging(bool) override {}
    void setSelectedForMultitagging(bool selected) override;
    bool selectedForMultitagging() const { return selected_; }
    void toggleMultitagging();
    // The full-size image arrived for the shown record.
    void showFullsizeImage(const std::shared_ptr<gfx::Image>& image);

    const std::shared_ptr<views::ImageView>& photoView() const { return photoView_; }
    const std::shared_ptr<views::ImageView>& fullsizePhotoView() const { return fullsizePhotoView_; }
    const std::shared_ptr<views::ScrollView>& fullsizeZoomView() const { return zoomView_; }
    int fullsizeRequests() const { return fullsizeRequests_; }

    std::shared_ptr<views::View> hitTest(gfx::Point point, const views::Event* event) override;
    std::shared_ptr<views::View> viewForZooming(views::ScrollView& scrollView) override;
    void scrollViewDidZoom(views::ScrollView& scrollView) override;
    void prepareForReuse() override;
    void layoutSubviews() override;

private:
    DentPtr dent_;
    std::weak_ptr<CollectionDentCellDelegate> delegate_;
    bool selected_ = false;
    int fullsizeRequests_ = 0;
    std::shared_ptr<views::ImageView> photoView_, fullsizePhotoView_;
    std::shared_ptr<views::ScrollView> zoomView_;
    std::shared_ptr<MurvelActivityIndicator> progress_;
    std::shared_ptr<views::Button> multitaggedButton_;
};

// A cell of the slideshow: the grid cell with the full-size image.
class SlideDentCell : public CollectionDentCell {
public:
    SlideDentCell() : CollectionDentCell(true) {}
};

class DentHeaderView : public views::CollectionReusableView {
public:
    static constexpr const char* ReuseIdentifier = "DateHeader";
    DentHeaderView();
    void setDate(std::optional<double> date);
    const std::optional<double>& date() const { return date_; }
    // The day as the header shows it: full weekday, day, abbreviated month and year in the current locale.
    static std::string formattedDay(double date);
    void setSelectedForMultitagging(bool selected);
    void toggleMultitaggingDate();
    const std::shared_ptr<views::Label>& dateView() const { return dateView_; }
    void layoutSubviews() override;

private:
    std::optional<double> date_;
    bool selected_ = false;
    std::shared_ptr<views::Label> dateView_;
    std::shared_ptr<views::Button> multitaggedButton_;
};

}  // namespace murvel
