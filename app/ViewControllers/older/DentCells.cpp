/*
 * Implements the row, web page and photo cells of a list of records, and the header that names a
 * day. A cell is given a record, fills its views at once, and takes slower content through
 * callbacks that return on the main queue. Selection marks and tag edits are not handled here:
 * they go to the list found through the responder chain. Measured page heights sit in one table
 * shared by the web page cells, so a record seen before starts at its known height.
 */
#include "ViewControllers/older/DentCells.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "ViewControllers/older/CardTokensView.h"
#include "ViewControllers/older/DentListResponder.h"
#include "ViewControllers/older/DentView.h"
#include "ViewControllers/wheel/WheelActionView2Controller.h"
#include "base/DateFormatter.h"
#include "base/DispatchQueue.h"
#include "base/Settings.h"
#include "base/SharedSelf.h"
#include "base/Text.h"
#include "gfx/Font.h"
#include "gfx/Image.h"
#include "ui/ControlTapExclusion.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/Theme.h"
#include "views/Button.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/TapGestureRecognizer.h"

namespace murvel {

namespace {

// Built on first use and shared by all web page cells, keyed by record id. The 20 is only room
// reserved in advance, not a limit: entries stay until clearHeightCache. Nothing locks the table,
// so keep its use on one thread.
std::unordered_map<std::string, double>& htmlHeights() {
    static std::unordered_map<std::string, double> heights = [] {
        std::unordered_map<std::string, double> made;
        made.reserve(20);
        return made;
    }();
    return heights;
}

// Both uses below return early for a null record, so the empty key it would give never enters the
// table.
std::string cellDentKey(const DentPtr& dent) {
    return dent ? dent->dentId().stringValue() : std::string();
}

// A round mark that shows whether its record (or day) is selected.
std::shared_ptr<views::Button> makeSelectionMark() {
    auto mark = views::Button::create();
    mark->setTitle("", views::ControlState::Normal);
    mark->setTitle("\u2713", views::ControlState::Selected);
    mark->setTitleColor(gfx::Color::white(), views::ControlState::Normal);
    mark->titleLabel()->setFont(Theme::font(Theme::Bold, 15));
    // Half of the 24-point side that the layout methods give the mark, which makes it a circle.
    // Change the two together.
    mark->layer()->setCornerRadius(12);
    mark->layer()->setBorderWidth(2);
    mark->layer()->setBorderColor(gfx::Color::white());
    mark->setBackgroundColor(gfx::Color::black().withAlpha(0.25));
    return mark;
}

// The fill has to be set along with the flag. Deselecting restores the same quarter-black fill
// that makeSelectionMark starts with, so a reused cell looks new again.
void showMarkSelected(views::Button& mark, bool selected) {
    mark.setSelected(selected);
    mark.setBackgroundColor(selected ? Theme::color(ColorRole::olderSelectionMark)
                                     : gfx::Color::black().withAlpha(0.25));
}

const base::DateFormatter& cellTimeFormatter() {
    static const base::DateFormatter formatter(base::DateStyle::Long, base::DateStyle::Short);
    return formatter;
}

}  // namespace

// DentCell.

DentCell::DentCell() : DentCellBase(views::TableViewCellStyle::Default, ReuseIdentifier) {
    evenColor_ = Theme::color(ColorRole::olderEvenRow);
    setBackgroundColor(gfx::Color::clear());
    selectionStyle = views::TableViewCellSelectionStyle::None;
    dentView_ = DentView::create();
    contentView()->addSubview(dentView_);
    multitaggingView_ = views::View::create();
    multitaggedButton_ = makeSelectionMark();
    multitaggingView_->addSubview(multitaggedButton_);
    multitaggingView_->setHidden(true);
    contentView()->addSubview(multitaggingView_);
    // No shared owner exists while the constructor runs, and a shared pointer held by the cell's
    // own button would keep the cell alive for good. So the plain pointer is captured and turned
    // into a shared one at the tap, which also holds the cell while the handler runs.
    View* raw = this;
    multitaggedButton_->addTarget(
        [raw](views::Control&) {
            if (auto self = std::dynamic_pointer_cast<DentCell>(raw->shared_from_this()))
                self->toggleMultitagging();
        },
        views::ControlEvent::TouchUpInside);
    action_ = std::make_shared<views::TapGestureRecognizer>([raw](views::GestureRecognizer& g) {
        if (auto self = std::dynamic_pointer_cast<DentCell>(raw->shared_from_this()))
            self->performCardAction(g);
    });
    // The card's buttons (show more and less, the map, the tags, date and age) answer their own taps.
    action_->delegate = ControlTapExclusion::shared();
    // Attached to the card, not the cell, so taps in the margins or on the selection strip do not
    // reach performCardAction.
    dentView_->addGestureRecognizer(action_);
}

void DentCell::setDent(const DentPtr& dent) {
    dentView_->setDent(dent);
}

// A state other than 0 or 1 leaves the row's background as it was, but is still passed on to the
// card.
void DentCell::setAlternateState(long state) {
    if (state == 1) {
        setBackgroundColor(evenColor_);
    } else if (state == 0) {
        setBackgroundColor(gfx::Color::clear());
    }
    dentView_->setAlternateState(state);
}

void DentCell::setMultitagging(bool on) {
    multitagging_ = on;
    multitaggingView_->setHidden(!on);
    // The strip replaces the left margin and changes the card's width, so the card must be placed
    // again. Its height may change too, since sizeThatFits uses the same left inset.
    setNeedsLayout();
}

void DentCell::setSelectedForMultitagging(bool selected) {
    selected_ = selected;
    showMarkSelected(*multitaggedButton_, selected);
}

// The mark does not flip here. It changes only when setSelectedForMultitagging is called with the
// new state.
void DentCell::toggleMultitagging() {
    if (auto* list = findDentListResponder(this)) list->toggleMultitagging(dentView_->dent());
}

void DentCell::performCardAction(views::GestureRecognizer& recognizer) {
    // Acting on Ended alone keeps the other states of the same gesture from opening the wheel.
    if (&recognizer != action_.get() || recognizer.state() != views::GestureState::Ended) return;
    auto* list = findDentListResponder(this);
    auto dent = dentView_->dent();
    if (!list || !dent) return;
    gfx::Point at = recognizer.locationInView(dentView_.get());
    if (!dentView_->shouldDoActionAtPoint(at)) return;
    // The pictures and the controls of the band answer their own taps.
    for (const auto& own : {std::static_pointer_cast<views::View>(dentView_->imageView()),
                            std::static_pointer_cast<views::View>(dentView_->rawImageView())}) {
        // A hidden or fully transparent picture view does not block the tap, even though its frame
        // may still cover the point. The frames are compared with a point in the card's
        // coordinates, so both views must lie directly in the card.
        if (!own->isHidden() && own->alpha() > 0 && own->frame().contains(at)) return;
    }
    if (auto presenter = list->listController())
        WheelActionView2Controller::wheelActionViewControllerWithItem(dent, presenter);
}

// Must use the same insets as layoutSubviews, or the card is measured at one width and shown at
// another. The added kMargin is what layoutSubviews leaves free, half above the card and half
// below.
gfx::Size DentCell::sizeThatFits(gfx::Size size) const {
    double left = multitagging_ ? kMultitaggingWidth : kMargin;
    double card = dentView_->sizeThatFits({size.width - left - kMargin, 0}).height;
    return {size.width, card + kMargin};
}

void DentCell::layoutSubviews() {
    DentCellBase::layoutSubviews();
    gfx::Size size = bounds().size;
    double left = multitagging_ ? kMultitaggingWidth : kMargin;
    dentView_->setFrame({left, kMargin / 2, size.width - left - kMargin, size.height - kMargin});
    multitaggingView_->setFrame({0, 0, kMultitaggingWidth, size.height});
    // Centred on the row: a height of 100 puts the mark at y 38.
    multitaggedButton_->setFrame({10, size.height / 2 - 12, 24, 24});
}

// FixedHtmlDentCell.

FixedHtmlDentCell::FixedHtmlDentCell() : DentCellBase(views::TableViewCellStyle::Default, ReuseIdentifier) {
    selectionStyle = views::TableViewCellSelectionStyle::None;
    setBackgroundColor(gfx::Color::white());
    card_ = views::View::create();
    contentView()->addSubview(card_);
    typeView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    typeView_->setContentMode(views::ContentMode::ScaleAspectFit);
    providerTypeIconView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    providerTypeIconView_->setContentMode(views::ContentMode::ScaleAspectFit);
    titleView_ = std::make_shared<views::Label>(gfx::Rect{});
    titleView_->setFont(Theme::font(Theme::Bold, 16));
    dateView_ = std::make_shared<views::Label>(gfx::Rect{});
    dateView_->setFont(Theme::caption());
    dateView_->setTextColor(Theme::color(ColorRole::olderSecondaryText));
    providerTypeNameView_ = std::make_shared<views::Label>(gfx::Rect{});
    providerTypeNameView_->setFont(Theme::font(Theme::Semibold, 10));
    providerTypeNameView_->setTextColor(Theme::color(ColorRole::olderSecondaryText));
    providerTypeNameView_->setTextAlignment(gfx::TextAlignment::right);
    htmlView_ = views::WebView::create();
    // The cell grows to the height of the page, so the page itself has nothing to scroll and
    // leaves dragging to the list.
    htmlView_->scrollView()->setScrollEnabled(false);
    View* cell = this;
    tokensView_ = makeCardTokensView([cell] {
        if (auto self = std::dynamic_pointer_cast<FixedHtmlDentCell>(cell->shared_from_this()))
            self->editSearchTokens();
    });
    for (const auto& view : std::initializer_list<std::shared_ptr<views::View>>{
             typeView_, providerTypeIconView_, titleView_, dateView_, providerTypeNameView_, htmlView_,
             tokensView_})
        card_->addSubview(view);
    // Comes last because it writes to nearly all the views made above.
    clearCell();
}

// No value means the page has not been measured since the last clearing, which differs from a
// stored height of 0.
std::optional<double> FixedHtmlDentCell::cachedHeight(const std::string& dentId) {
    auto& heights = htmlHeights();
    auto found = heights.find(dentId);
    if (found == heights.end()) return std::nullopt;
    return found->second;
}

// The key carries no width, so a height measured at another row width stays in use until this is
// called or the page finishes loading again. Cells already filled keep their own htmlHeight_.
void FixedHtmlDentCell::clearHeightCache() {
    htmlHeights().clear();
}

void FixedHtmlDentCell::clearCell() {
    theDent_.reset();
    htmlHeight_ = kDefaultHtmlHeight;
    // Transparent until pageLoaded sets it back to 1, so a reused cell does not show the old page
    // under a new title.
    htmlView_->setAlpha(0);
    htmlView_->loadHTMLString("");
    typeView_->setImage(nullptr);
    providerTypeIconView_->setImage(nullptr);
    titleView_->setText("");
    providerTypeNameView_->setText("");
    dateView_->setText("");
    tokensView_->setTokens({});
}

void FixedHtmlDentCell::setDent(const DentPtr& dent, std::function<void()> completion) {
    // Kept even for a null record, though it then has no chance to run, as pageLoaded needs a
    // record. It is not dropped after use: a second finished load runs it again.
    contentLoadedBlock_ = std::move(completion);
    clearCell();
    theDent_ = dent;
    if (!dent) return;
    // Has to follow clearCell, which puts the default height back. Without a stored height that
    // default stands until pageLoaded.
    if (auto height = cachedHeight(cellDentKey(dent))) htmlHeight_ = *height;
    titleView_->setText(dent->title().value_or(""));
    typeView_->setImage(dent->dentIcon());
    auto time = dent->timestamp();
    // Without a timestamp this stays empty, and the description is shown alone, with no dot before
    // it.
    std::string when = time ? cellTimeFormatter().string(base::Date(*time)) : std::string();
    dateView_->setText(when.empty() ? dent->dateDescription()
                                    : when + "  \u00b7  " + dent->dateDescription());
    View* raw = this;
    auto weak = base::weakSelf(this);
    dent->requestProviderTypeIconWithCompletion([weak](std::shared_ptr<gfx::Image> icon, DentPtr) {
        base::DispatchQueue::main()->async([weak, icon] {
            if (auto cell = weak.lock()) cell->providerTypeIconView_->setImage(icon);
        });
    });
    providerTypeNameView_->setText(base::toUpper(dent->providerTypeName().value_or("")));
    std::vector<std::shared_ptr<SearchToken>> tokens;
    for (auto& token : dent->searchTokens()) tokens.push_back(token);
    tokensView_->setTokens(tokens);
    (void)raw;
    // The content may arrive after the cell has been given another record. The captured pointer
    // lets the callback drop it then. Missing content becomes empty data, so loadContent is still
    // called.
    DentPtr shown = dent;
    dent->deliverContentOnMain(
        base::strongSelf(this),
        [](const std::optional<base::Data>& data) { return data.value_or(base::Data()); },
        [shown](FixedHtmlDentCell& cell, const base::Data& data) {
            if (cell.theDent_ == shown) cell.loadContent(data);
        });
    setNeedsLayout();
}

void FixedHtmlDentCell::loadContent(const base::Data& data) {
    // Set here and not in the constructor, since a shared handle to the cell can be had only once
    // something owns it.
    htmlView_->navigationDelegate = base::strongSelf(this);
    // The length is passed along because the data need not end in a zero byte and may contain one.
    std::string page(reinterpret_cast<const char*>(data.bytes()), data.size());
    // The page is set on white in the application's type; nothing of the page runs.
    htmlView_->loadHTMLString(page, base::Settings::shared().string("makerWebsiteURL"),
                              std::string("body { background-color: #") +
                                  Theme::hex(ColorRole::htmlPageBackground) +
                                  "; font-family: 'Proxima Nova'; }");
}

void FixedHtmlDentCell::webViewDidFinishNavigation(views::WebView& webView) {
    // After clearCell there is no record to file a height under, so a load that finishes then is
    // ignored.
    if (&webView != htmlView_.get() || !theDent_) return;
    pageLoaded(webView.pageHeight());
}

void FixedHtmlDentCell::pageLoaded(double height) {
    if (!theDent_) return;
    // Cell and table take the new height before the completion and the list are told, because
    // either may ask for the cell's size straight away and must not get the old one.
    htmlHeight_ = height;
    htmlHeights()[cellDentKey(theDent_)] = height;
    htmlView_->setAlpha(1);
    setNeedsLayout();
    if (contentLoadedBlock_) contentLoadedBlock_();
    if (auto* list = findDentListResponder(this)) list->resizeDent(theDent_);
}

void FixedHtmlDentCell::editSearchTokens() {
    if (!theDent_) return;
    if (auto* list = findDentListResponder(this)) list->editSearchTokensWithDent(theDent_);
}

bool FixedHtmlDentCell::webViewDecidePolicyForLink(views::WebView&, const std::string& url) {
    return views::WebView::opensExternally(url);
}

// At width 320 with a 200-point page and no tags: 12 + 30 + 26 + 200 + 20 = 288. Tags that need 50
// points at the inner width of 288 add 58, giving 346. The sums must match the offsets in
// layoutSubviews.
gfx::Size FixedHtmlDentCell::sizeThatFits(gfx::Size size) const {
    double tags = tokensView_->tokens().empty() ? 0 : tokensView_->heightForWidth(size.width - 32) + 8;
    return {size.width, 12 + 30 + 26 + htmlHeight_ + tags + 20};
}

void FixedHtmlDentCell::layoutSubviews() {
    DentCellBase::layoutSubviews();
    gfx::Size size = bounds().size;
    double inner = size.width - 32;
    card_->setFrame({0, 0, size.width, size.height});
    typeView_->setFrame({16, 12, 30, 30});
    titleView_->setFrame({56, 12, inner - 40 - 100, 18});
    dateView_->setFrame({56, 30, inner - 40, 14});
    providerTypeIconView_->setFrame({size.width - 30, 14, 14, 14});
    // The right-aligned name ends 4 points before the icon: at width 320 it spans 180 to 286 and
    // the icon starts at 290.
    providerTypeNameView_->setFrame({size.width - 140, 14, 106, 14});
    htmlView_->setFrame({16, 12 + 30 + 20, inner, htmlHeight_});
    // Takes what is left of the height. With the 346-point example from sizeThatFits the tags
    // start at 268, 6 points below the page, and get 66 points.
    tokensView_->setFrame(
        {16, 12 + 30 + 26 + htmlHeight_, inner, size.height - (12 + 30 + 26 + htmlHeight_) - 12});
}

// CollectionDentCell.

CollectionDentCell::CollectionDentCell(bool fullsize) {
    contentView()->setClipsToBounds(true);
    photoView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    photoView_->setContentMode(fullsize ? views::ContentMode::ScaleAspectFit
                                        : views::ContentMode::ScaleAspectFill);
    photoView_->setClipsToBounds(true);
    contentView()->addSubview(photoView_);
    // The zoom view, the full-size picture and the progress mark exist only in this kind of cell.
    // Methods that touch them must test the pointers first, as a thumbnail cell leaves them null.
    if (fullsize) {
        contentView()->setBackgroundColor(gfx::Color::black());
        zoomView_ = views::ScrollView::create();
        zoomView_->showsHorizontalScrollIndicator = false;
        zoomView_->showsVerticalScrollIndicator = false;
        zoomView_->setContentInsetAdjustmentBehavior(views::ContentInsetAdjustmentBehavior::Never);
        fullsizePhotoView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
        // Does not distort, because showFullsizeImage gives the view the image's own size and the
        // zoom scales both sides alike.
        fullsizePhotoView_->setContentMode(views::ContentMode::ScaleToFill);
        zoomView_->addSubview(fullsizePhotoView_);
        contentView()->addSubview(zoomView_);
        progress_ = MurvelActivityIndicator::create({0, 0, 40, 40});
        progress_->useSolidColor(gfx::Color::white());
        progress_->stopAnimating();
        contentView()->addSubview(progress_);
    }
    multitaggedButton_ = makeSelectionMark();
    // The mark is made for both kinds and only hidden here, so the layout and selection code can
    // use it without a test.
    multitaggedButton_->setHidden(fullsize);
    View* raw = this;
    multitaggedButton_->addTarget(
        [raw](views::Control&) {
            if (auto self = std::dynamic_pointer_cast<CollectionDentCell>(raw->shared_from_this()))
                self->toggleMultitagging();
        },
        views::ControlEvent::TouchUpInside);
    contentView()->addSubview(multitaggedButton_);
}

// The smaller ratio lets the whole image show: 1200 by 800 in 300 by 600 gives min(0.25, 0.75) =
// 0.25, a picture of 300 by 200. An image with no area gives 1, which avoids a division by zero.
double CollectionDentCell::fittingZoom(gfx::Size size, gfx::Size image) {
    if (image.width <= 0 || image.height <= 0) return 1;
    return std::min(size.width / image.width, size.height / image.height);
}

// Spare room is split evenly: 300 by 200 in 300 by 600 starts at (0, 200). A side larger than the
// view starts at 0, since a negative origin would put part of the picture where scrolling cannot
// reach.
gfx::Point CollectionDentCell::centredOrigin(gfx::Size view, gfx::Size image) {
    return {view.width > image.width ? (view.width - image.width) / 2 : 0,
            view.height > image.height ? (view.height - image.height) / 2 : 0};
}

void CollectionDentCell::setDent(const DentPtr& dent, std::weak_ptr<CollectionDentCellDelegate> hitDelegate) {
    delegate_ = std::move(hitDelegate);
    // Set before the requests below, because their callbacks compare the cell's record with the
    // one they were made for.
    dent_ = dent;
    photoView_->setImage(gfx::Image::imageNamed("image_placeholder_loading"));
    if (!dent) return;
    auto weak = base::weakSelf(this);
    DentPtr shown = dent;
    dent->requestThumbnailImageWithCompletion(
        [weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
            base::DispatchQueue::main()->async([weak, shown, image] {
                // A late answer for another record is dropped, and a failed one leaves the
                // placeholder in place.
                auto cell = weak.lock();
                if (cell && cell->dent_ == shown && image) cell->photoView_->setImage(image);
            });
        },
        nullptr);
    if (!fullsizePhotoView_) return;
    fullsizePhotoView_->setImage(nullptr);
    // An earlier full-size image may have hidden the thumbnail, so it is brought back to stand in
    // while the new one loads.
    photoView_->setHidden(false);
    progress_->startAnimating();
    ++fullsizeRequests_;
    dent->requestFullsizeImageWithCompletion([weak, shown](std::shared_ptr<gfx::Image> image, DentPtr) {
        base::DispatchQueue::main()->async([weak, shown, image] {
            auto cell = weak.lock();
            // Called for a null image too: that is what stops the progress mark and leaves the
            // thumbnail visible after a failure.
            if (cell && cell->dent_ == shown) cell->showFullsizeImage(image);
        });
    });
}

void CollectionDentCell::showFullsizeImage(const std::shared_ptr<gfx::Image>& image) {
    if (!fullsizePhotoView_) return;
    progress_->stopAnimating();
    fullsizePhotoView_->setImage(image);
    // The thumbnail (or its placeholder plate) shows only until the full-size image is there.
    photoView_->setHidden(image != nullptr);
    // With no image a 1 by 1 size stands in, so the content size and zoom limits are still worked
    // out from a real area.
    gfx::Size size = image ? image->size() : gfx::Size{1, 1};
    zoomView_->delegate = base::strongSelf(this);
    // Scale and transform go back to neutral before the frame is set. A frame assigned under the
    // previous zoom would not mean the image's own size, and the limits below are worked out from
    // that size.
    zoomView_->setZoomScale(1);
    fullsizePhotoView_->setTransform(gfx::AffineTransform::identity());
    fullsizePhotoView_->setFrame({0, 0, size.width, size.height});
    zoomView_->setContentSize(size);
    zoomView_->minimumZoomScale = fittingZoom(zoomView_->bounds().size, size);
    // Four times the fitting scale, but at least the image's own size: a fit of 0.1 allows 1, a
    // fit of 0.5 allows 2.
    zoomView_->maximumZoomScale = std::max(zoomView_->minimumZoomScale * 4, 1.0);
    zoomView_->setContentOffset({0, 0});
    zoomToFitInSize(zoomView_->bounds().size, false);
}

void CollectionDentCell::zoomToFitInSize(gfx::Size size, bool animated) {
    if (!zoomView_) return;
    auto image = fullsizePhotoView_->image();
    gfx::Size imageSize = image ? image->size() : gfx::Size{1, 1};
    zoomView_->setZoomScale(fittingZoom(size, imageSize), animated);
    // Called directly so that the picture is centred even when it already had the fitting scale.
    if (auto* self = this) self->scrollViewDidZoom(*zoomView_);
}

std::shared_ptr<views::View> CollectionDentCell::viewForZooming(views::ScrollView& scrollView) {
    return &scrollView == zoomView_.get() ? fullsizePhotoView_ : nullptr;
}

void CollectionDentCell::scrollViewDidZoom(views::ScrollView& scrollView) {
    if (&scrollView != zoomView_.get()) return;
    // The frame is used because it includes the zoom, unlike the image's size. A picture zoomed to
    // 300 by 200 in a 300 by 600 view gets its centre at (150, 300).
    gfx::Rect frame = fullsizePhotoView_->frame();
    gfx::Point origin = centredOrigin(scrollView.bounds().size, frame.size);
    fullsizePhotoView_->setCenter({origin.x + frame.width() / 2, origin.y + frame.height() / 2});
}

void CollectionDentCell::setSelectedForMultitagging(bool selected) {
    selected_ = selected;
    showMarkSelected(*multitaggedButton_, selected);
}

void CollectionDentCell::toggleMultitagging() {
    if (auto* list = findDentListResponder(this)) list->toggleMultitagging(dent_);
}

std::shared_ptr<views::View> CollectionDentCell::hitTest(gfx::Point point, const views::Event* event) {
    // The delegate hears of each hit test that reaches the cell, before its result is known and
    // even if no view is hit. It is not a count of taps.
    if (auto delegate = delegate_.lock()) delegate->collectionDentCellHitTestReceived(*this);
    return views::CollectionViewCell::hitTest(point, event);
}

void CollectionDentCell::prepareForReuse() {
    views::CollectionViewCell::prepareForReuse();
    // With no record set, image answers still on their way for the old one fail their comparison
    // and cannot fill the reused cell.
    dent_.reset();
    photoView_->setImage(nullptr);
    if (fullsizePhotoView_) fullsizePhotoView_->setImage(nullptr);
}

void CollectionDentCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    gfx::Rect box = contentView()->bounds();
    photoView_->setFrame(box);
    if (zoomView_) {
        // Compared before the new frame is set, as afterwards the sizes would agree. Only a real
        // change fits the image again, which resets the user's zoom and position; other layout
        // passes leave them alone.
        bool changed = zoomView_->bounds().size != box.size;
        zoomView_->setFrame(box);
        progress_->setFrame({box.midX() - 20, box.midY() - 20, 40, 40});
        if (changed && fullsizePhotoView_->image()) showFullsizeImage(fullsizePhotoView_->image());
    }
    multitaggedButton_->setFrame({box.maxX() - 30, 6, 24, 24});
}

// DentHeaderView.

DentHeaderView::DentHeaderView() {
    setBackgroundColor(gfx::Color::white().withAlpha(0.95));
    dateView_ = std::make_shared<views::Label>(gfx::Rect{});
    dateView_->setFont(Theme::font(Theme::Semibold, 14));
    dateView_->setTextColor(Theme::color(ColorRole::olderHeaderText));
    addSubview(dateView_);
    multitaggedButton_ = makeSelectionMark();
    multitaggedButton_->layer()->setBorderColor(Theme::color(ColorRole::olderHeaderMarkBorder));
    View* raw = this;
    multitaggedButton_->addTarget(
        [raw](views::Control&) {
            if (auto self = std::dynamic_pointer_cast<DentHeaderView>(raw->shared_from_this()))
                self->toggleMultitaggingDate();
        },
        views::ControlEvent::TouchUpInside);
    addSubview(multitaggedButton_);
}

std::string DentHeaderView::formattedDay(double date) {
    static const base::DateFormatter formatter = [] {
        base::DateFormatter made(base::DateStyle::None, base::DateStyle::None);
        // The template names only the wanted parts: weekday, day, short month and year. Their
        // order and punctuation come from the locale.
        made.setLocalizedDateFormatFromTemplate("eeeedMMMyyyy");
        return made;
    }();
    return formatter.string(base::Date(date));
}

// Without a date the label is empty and toggleMultitaggingDate does nothing.
void DentHeaderView::setDate(std::optional<double> date) {
    date_ = date;
    dateView_->setText(date ? formattedDay(*date) : std::string());
}

void DentHeaderView::setSelectedForMultitagging(bool selected) {
    selected_ = selected;
    showMarkSelected(*multitaggedButton_, selected);
}

void DentHeaderView::toggleMultitaggingDate() {
    if (!date_) return;
    // The list is given only the day's date, not the records under it, and the search for it
    // starts at the header's next responder.
    if (auto* list = findDentListResponder(nextResponder())) list->toggleMultitaggingDate(*date_);
}

void DentHeaderView::layoutSubviews() {
    views::CollectionReusableView::layoutSubviews();
    gfx::Size size = bounds().size;
    // Leaves room for the mark: at width 320 the label ends at 272 and the mark starts at 284.
    dateView_->setFrame({12, 0, size.width - 60, size.height});
    multitaggedButton_->setFrame({size.width - 36, size.height / 2 - 12, 24, 24});
}

}  // namespace murvel
