/*
 * Draws the feed's cards, day headers and load indicator, and runs the collection view that
 * switches between the four flows. A cell is configured with a card, which creates its content
 * area and supplies its texts; the layout attributes applied to it then tell it the flow, and
 * layoutSubviews places everything accordingly. Pictures, icons and size changes can arrive late,
 * so callbacks hold the cell weakly and compare the card they were made for with the one shown
 * now. Before a cell takes another card, prepareForReuse has to empty it, because configuring adds
 * views without removing old ones. The collection view keeps one layout per flow, sizes them at
 * its first usable bounds and keeps the reader's place when it changes from one to another.
 */
#include "ViewControllers/feed/FeedRegularCell.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

#include "ViewControllers/feed/CollectionDataSource.h"
#include "ViewControllers/feed/FeedContentAreaView.h"
#include "ViewControllers/feed/FeedImages.h"
#include "base/Calendar.h"
#include "base/Log.h"
#include "base/SharedSelf.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/TextLayout.h"
#include "model/DeetSearchToken.h"
#include "model/SearchToken.h"
#include "ui/MurvelActivityIndicator.h"
#include "ui/TagsPlateView.h"
#include "ui/Theme.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The cell's layout, in points (fractions where said).
// The rows of the list flows (clean and compressed; the others grow to their content) and the grid's tiles:
// four columns with a gutter between tiles and rows; the day headers above them.
constexpr double kListRowHeight = 70;
constexpr double kGridColumns = 4;
constexpr double kGridGutter = 5;
constexpr gfx::Size kDayHeaderSize{200, 45};
// The content area renders at most this much narrower than the feed.
constexpr double kContentRenderMargin = 40;
// The header: the category icons' strip (list flows below the header's top, the grid's at the tile's top),
// the icons' left edge and how far each starts after the one before, in icon widths; the gap between the
// icons and the texts; the title a point above the strip, and its margin from the header's right edge (the
// compressed flow's leaves room for the thumbnail).
constexpr double kIconsTop = 12;
constexpr double kIconsHeight = 31;
constexpr double kGridIconsHeight = 24;
constexpr double kIconsLeft = -3;
constexpr double kIconAdvance = 0.65;
constexpr double kGridIconAdvance = 0.4;
constexpr double kTextGap = 8;
constexpr double kTitleRaise = 1;
constexpr double kTitleRightMargin = 10;
constexpr double kCompressedTitleRightMargin = 65;
// The source line under the title (centred on the strip when there is no title): the provider's icon, a
// point left of and two above the line, and the advance past it; the tagged mark and its advance; the
// provider's name and the time, their text three points down, the time a gap after the name.
constexpr double kSourceLineRise = 11;
constexpr double kSourceLineHalfHeight = 7.5;
constexpr double kProviderIconSide = 20;
constexpr double kProviderIconOutdent = 1;
constexpr double kProviderIconRaise = 2;
constexpr double kProviderIconAdvance = 24;
constexpr gfx::Size kTaggedIconSize{15, 17};
constexpr double kTaggedIconAdvance = 21;
constexpr double kSourceTextDrop = 3;
constexpr double kTimestampGap = 8;
constexpr gfx::Size kSourceTextFit{1000, 40};
// The grid's provider icon, at the tile's left edge.
constexpr gfx::Rect kGridProviderIcon{4, 50, 10, 10};
// The multi-select mark, and its inset from the upper right corner by flow.
constexpr double kMarkSide = 24;
constexpr double kMarkInset = 10;
constexpr double kGridMarkInset = -5;
constexpr double kCompressedMarkInset = 11;
// The clean flow's space under its content; the compressed flow's square thumbnail at the right, inset from
// the top and bottom and from the right edge.
constexpr double kCleanBottomSpace = 15;
constexpr double kThumbnailInset = 4;
constexpr double kThumbnailRightInset = 8;
// The detailed flow's footer: the tag plate inset on every side, at least this tall, leaving room in its
// lower right for the tag button; the button's size and its place from the footer's right and bottom edges.
constexpr double kTagPlateInset = 8;
constexpr double kTagPlateMinimumHeight = 10;
constexpr double kTagButtonRoom = 50;
constexpr gfx::Size kTagButtonSize{36, 30};
constexpr double kTagButtonFromRight = 44;
constexpr double kTagButtonFromBottom = 34;
// The day header's title inset from both sides; the load indicator's side.
constexpr double kDayTitleInset = 15;
constexpr double kLoadIndicatorSide = 40;

const gfx::Font& titleFont() {
    static const gfx::Font font = Theme::font(Theme::Semibold, 16);
    return font;
}
const gfx::Font& smallFont() {
    static const gfx::Font font = Theme::font(Theme::Regular, 12);
    return font;
}
// One calendar serves the clock times in the cells and the dates in the day headers, so both read
// a moment the same way.
const base::Calendar& cellCalendar() {
    static const base::Calendar calendar;
    return calendar;
}

// A missing card or record gives an empty list, which the callers treat as a card without tags.
std::vector<std::shared_ptr<SearchToken>> tokensOf(const FeedItemData::Ptr& card) {
    std::vector<std::shared_ptr<SearchToken>> tokens;
    if (!card || !card->dent) return tokens;
    for (auto& token : card->dent->searchTokens()) tokens.push_back(token);
    return tokens;
}

}  // namespace

// Tells the flow by the layout's class, there being no other mark of it. A null pointer, or a
// layout that is none of the four, such as one used during a transition, gives nothing.
std::optional<FeedFlow> feedFlowTypeOfLayout(const views::CollectionViewLayout* layout) {
    if (dynamic_cast<const FeedViewFlowLayoutClean*>(layout)) return FeedFlow::Clean;
    if (dynamic_cast<const FeedViewFlowLayoutGrid*>(layout)) return FeedFlow::Grid;
    if (dynamic_cast<const FeedViewFlowLayoutCompressed*>(layout)) return FeedFlow::Compressed;
    if (dynamic_cast<const FeedViewFlowLayoutDetailed*>(layout)) return FeedFlow::Detailed;
    return std::nullopt;
}

// The counterpart for a cell, which is handed attributes and not the layout itself; each flow's
// attributes have a class of their own for this.
std::optional<FeedFlow> feedFlowTypeOfAttributes(const views::CollectionViewLayoutAttributes& attributes) {
    if (dynamic_cast<const FeedViewLayoutAttributesClean*>(&attributes)) return FeedFlow::Clean;
    if (dynamic_cast<const FeedViewLayoutAttributesGrid*>(&attributes)) return FeedFlow::Grid;
    if (dynamic_cast<const FeedViewLayoutAttributesCompressed*>(&attributes)) return FeedFlow::Compressed;
    if (dynamic_cast<const FeedViewLayoutAttributesDetailed*>(&attributes)) return FeedFlow::Detailed;
    return std::nullopt;
}

// --- Cell ---

FeedRegularCell::FeedRegularCell() {
    build();
}
FeedRegularCell::~FeedRegularCell() = default;

// Makes the whole view tree once; configureCell later fills it and layoutSubviews places it. Only
// the content area and the category icons are added and removed per card.
void FeedRegularCell::build() {
    auto& content = contentView();
    content->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    setClipsToBounds(true);
    headerView_ = views::View::create();
    headerContent_ = views::View::create();
    headerView_->addSubview(headerContent_);
    categoryContainer_ = views::View::create();
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setFont(titleFont());
    titleLabel_->setTextColor(Theme::brand());
    providerIcon_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    providerIcon_->setContentMode(views::ContentMode::ScaleAspectFit);
    taggedIcon_ = std::make_shared<views::ImageView>(feedImage("feed_tagged_icon"));
    // The alpha doubles as the flag for the mark: layoutSubviews reserves room in the source line
    // when it is above 0.1.
    taggedIcon_->setAlpha(0);
    providerName_ = std::make_shared<views::Label>();
    providerName_->setFont(smallFont());
    providerName_->setTextColor(Theme::color(ColorRole::secondaryText));
    timestampLabel_ = std::make_shared<views::Label>();
    timestampLabel_->setFont(smallFont());
    timestampLabel_->setTextColor(Theme::color(ColorRole::quietText));
    mainView_ = views::View::create();
    // Content areas may reach past the main view: the music areas' side bar runs to the cell's bottom and
    // their list-view title into the header. The cell itself clips.
    mainView_->setClipsToBounds(false);
    footerView_ = views::View::create();
    tagAreaView_ = TagsPlateView::create();
    tagAreaView_->setLowerRightInset(kTagButtonRoom);
    tagButton_ = views::Button::createAs<DentButton>();
    tagButton_->setImage(gfx::Image::imageNamed("item_tag"), views::ControlState::Normal);
    // The button owns this handler, so it is captured weakly to avoid a cycle. The cell is reached
    // through the button's `cell`, which is set in configureCell and cleared in prepareForReuse: a
    // touch on a cell without a card ends here.
    tagButton_->addTarget(
        [button = std::weak_ptr<DentButton>(tagButton_)](views::Control&) {
            auto b = button.lock();
            auto cell = b ? b->cell.lock() : nullptr;
            auto delegate = cell ? cell->delegate_.lock() : nullptr;
            if (delegate) delegate->tagEditButtonPressed(*cell);
        },
        views::ControlEvent::TouchUpInside);
    locationButton_ = views::Button::createAs<DentButton>();
    locationButton_->addTarget(
        [button = std::weak_ptr<DentButton>(locationButton_)](views::Control&) {
            auto b = button.lock();
            auto cell = b ? b->cell.lock() : nullptr;
            auto delegate = cell ? cell->delegate_.lock() : nullptr;
            if (delegate) delegate->locationButtonPressed(*cell);
        },
        views::ControlEvent::TouchUpInside);
    multiSelectView_ = views::View::create();
    // The multi-select layer covers the whole cell, also while it is invisible; with interaction
    // off, touches reach what lies beneath.
    multiSelectView_->setUserInteractionEnabled(false);
    multiSelectCover_ = views::View::create();
    multiSelectMark_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());

    for (const auto& v : {categoryContainer_, std::static_pointer_cast<views::View>(titleLabel_),
                          std::static_pointer_cast<views::View>(providerIcon_),
                          std::static_pointer_cast<views::View>(taggedIcon_),
                          std::static_pointer_cast<views::View>(providerName_),
                          std::static_pointer_cast<views::View>(timestampLabel_)}) {
        headerContent_->addSubview(v);
    }
    footerView_->addSubview(tagAreaView_);
    footerView_->addSubview(tagButton_);
    footerView_->addSubview(locationButton_);
    multiSelectView_->addSubview(multiSelectCover_);
    multiSelectView_->addSubview(multiSelectMark_);
    // The order decides what lies on top: the main view can start at the cell's top edge, under
    // the header, so the header comes after it, and the multi-select layer has to cover both.
    content->addSubview(mainView_);
    content->addSubview(headerView_);
    content->addSubview(footerView_);
    content->addSubview(multiSelectView_);
    multiSelectView_->setAlpha(0);
}

std::shared_ptr<views::CollectionViewFlowLayout> FeedRegularCell::flowLayoutForType(FeedFlow flowType) {
    switch (flowType) {
        case FeedFlow::Clean:
            return std::make_shared<FeedViewFlowLayoutClean>();
        case FeedFlow::Grid:
            return std::make_shared<FeedViewFlowLayoutGrid>();
        case FeedFlow::Compressed:
            return std::make_shared<FeedViewFlowLayoutCompressed>();
        case FeedFlow::Detailed:
            return std::make_shared<FeedViewFlowLayoutDetailed>();
        // A number cast to FeedFlow may lie outside the four values; it gets no layout, and
        // callers must be ready for null.
        default:
            return nullptr;
    }
}

// Measures the tags once per width and keeps the result in the card. At 375 points the plate is
// 375 - 16 = 359 wide; tags 30 high give 30 + 16 = 46. The width is the cache's only key, so code
// that changes a card's tokens must also reset cachedTagWidth. Without a card the result is the
// bare minimum of 10, with no insets.
double FeedRegularCell::footerHeightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    if (!card) return kTagPlateMinimumHeight;
    if (card->cachedTagWidth != cellWidth) {
        double height = TagsPlateView::CalculateSizeForTokens(tokensOf(card), cellWidth - 2 * kTagPlateInset,
                                                              kTagButtonRoom)
                            .height;
        card->cachedTagHeight = std::max(kTagPlateMinimumHeight, height);
        card->cachedTagWidth = cellWidth;
    }
    return card->cachedTagHeight + 2 * kTagPlateInset;
}

// Sets a layout's fixed measures from the feed's size. False means that the size was empty and the
// call must be repeated; a layout of a kind not known here gives true, since trying again would
// change nothing.
bool FeedRegularCell::updateLayout(views::CollectionViewLayout& layout, gfx::Size size) {
    if (size.width == 0 || size.height == 0) {
        base::Log::error("ERROR: Bad layout size!");
        return false;
    }
    auto* flow = dynamic_cast<views::CollectionViewFlowLayout*>(&layout);
    if (!flow) return true;
    auto type = feedFlowTypeOfLayout(flow);
    flow->sectionHeadersPinToVisibleBounds = false;
    if (!type) return true;
    flow->sectionInset = {};
    switch (*type) {
        case FeedFlow::Clean:
        case FeedFlow::Compressed:
            flow->itemSize = {size.width, kListRowHeight};
            flow->minimumLineSpacing = 0;
            break;
        case FeedFlow::Grid: {
            // Four tiles share the width with three gutters: at 375 points (375 - 15) / 4 = 90, at
            // 320 points 76.25 rounded down to 76. Rounding down matters, as a tile too wide would
            // push the fourth one out of the line.
            double s = std::floor((size.width - (kGridColumns - 1) * kGridGutter) / kGridColumns);
            flow->itemSize = {s, s};
            flow->minimumLineSpacing = kGridGutter;
            flow->minimumInteritemSpacing = kGridGutter;
            // A day's tiles start at the left and keep the gutters, however few they are.
            flow->packsLines = true;
            break;
        }
        case FeedFlow::Detailed:
            flow->itemSize = {size.width,
                              HeaderHeight + footerHeightForData(nullptr, FeedFlow::Detailed, size.width)};
            flow->minimumLineSpacing = 0;
            break;
    }
    flow->headerReferenceSize = kDayHeaderSize;
    flow->footerReferenceSize = {0, 0};
    return true;
}

// Gives the cell a content area for the card. The old one must be gone by then, as it is neither
// removed nor checked for here. The frame passed in is provisional: layoutSubviews fits the area
// to the main view.
void FeedRegularCell::makeContentArea(const FeedItemData::Ptr& card,
                                      const std::shared_ptr<FeedRegularCellDelegate>& delegate) {
    contentArea_ = FeedContentAreaView::feedContentAreaViewForData(card, mainView_->bounds());
    mainView_->addSubview(contentArea_);
    if (delegate) contentArea_->setMaximumRenderWidth(delegate->queryFullWidth() - kContentRenderMargin);
    auto weak = base::weakSelf(this);
    // The area may report a new size after the cell has moved on to another card. While the card
    // is still shown, the delegate hears about the cell; otherwise it hears about the card alone,
    // so that the wrong cell is not resized.
    contentArea_->configureContentArea(card, [weak, card] {
        auto self = weak.lock();
        if (!self) return;
        auto d = self->delegate_.lock();
        if (!d) return;
        if (self->data_ == card)
            d->cellSizeChanged(*self);
        else
            d->cardSizeChanged(card);
    });
}

// Clears the pointer as well as removing the view: restorePicture takes a missing area as its sign
// that one has to be made.
void FeedRegularCell::letGoOfContentArea() {
    if (!contentArea_) return;
    contentArea_->removeFromSuperview();
    contentArea_ = nullptr;
}

// Does nothing while the content area exists or when no card is shown, so it can be called on a
// cell in any state.
void FeedRegularCell::restorePicture() {
    if (contentArea_ || !data_) return;
    makeContentArea(data_, delegate_.lock());
    setNeedsLayout();
}

// Fills the cell from a card, which must not be null. It expects a new cell or one that went
// through prepareForReuse, since the content area and category icons are added to whatever is
// there. `data_` is set first because the callbacks made further down compare against it.
void FeedRegularCell::configureCell(const FeedItemData::Ptr& card,
                                    const std::shared_ptr<FeedRegularCellDelegate>& delegate) {
    data_ = card;
    delegate_ = delegate;
    tagButton_->cell = base::strongSelf(this);
    locationButton_->cell = base::strongSelf(this);
    locationButton_->setHidden(true);
    switch (card->backgroundType) {
        case FeedCardBackground::Even:
            setBackgroundColor(Theme::color(ColorRole::feedCardEven));
            break;
        case FeedCardBackground::Odd:
            setBackgroundColor(Theme::color(ColorRole::feedCardOdd));
            break;
        case FeedCardBackground::InOpenSession:
            setBackgroundColor(Theme::color(ColorRole::feedCardInSession));
            break;
        case FeedCardBackground::Synthetic:
            setBackgroundColor(gfx::Color::white());
            break;
    }
    tagPlateFilled_ = false;
    // Tags show in the detailed flow alone, so other flows put off building them; layoutSubviews
    // fills the plate if the cell turns detailed later.
    if (flowType_ == FeedFlow::Detailed) fillTagPlate();

    makeContentArea(card, delegate);

    const auto& dent = card->dent;
    // The content area is asked first and the record's title is the fallback. An empty string from
    // the area counts as an answer: the music areas return one, so a flow for which they name no
    // title of its own shows none, even if the record has one.
    std::string t = contentArea_->queryTitle().value_or(dent ? dent->title().value_or("") : "");
    regularTitle_ = contentArea_->queryRegularTitle().value_or(t);
    compressedTitle_ = contentArea_->queryCompressedTitle().value_or(t);
    detailedTitle_ = contentArea_->queryDetailedTitle().value_or(t);
    gridTitle_ = contentArea_->queryGridTitle().value_or(t);
    titleLabel_->setText(regularTitle_);

    providerName_->setText(dent ? dent->providerTypeName().value_or("") : "");
    providerName_->sizeToFit();
    std::string time = dent ? dent->dateDescription() : "";
    // The clock comes from the card's date and is added after the record's date text: 9 hours and
    // 5 minutes give "9:05", after two spaces.
    if (dent && contentArea_->queryIncludeTime()) {
        base::Date date(card->contentDate);
        int hour = cellCalendar().component(base::CalendarUnit::Hour, date);
        int minute = cellCalendar().component(base::CalendarUnit::Minute, date);
        char clock[16];
        std::snprintf(clock, sizeof clock, "%d:%02d", hour, minute);
        time += "  " + std::string(clock);
    }
    timestampLabel_->setText(time);
    timestampLabel_->sizeToFit();

    if (dent) {
        auto weak = base::weakSelf(this);
        // The icon may come when the cell already shows another record; comparing the records
        // keeps a late answer from putting the wrong provider's icon there.
        dent->requestProviderTypeIconWithCompletion([weak, dent](std::shared_ptr<gfx::Image> icon, DentPtr) {
            auto self = weak.lock();
            if (self && self->data_ && self->data_->dent == dent) self->providerIcon_->setImage(icon);
        });
    }
    taggedIcon_->setAlpha(dent && dent->mentioned() ? 1 : 0);

    if (dent) {
        std::vector<std::shared_ptr<gfx::Image>> icons{dent->dentIcon()};
        for (auto& icon : dent->subCategoriesIcons()) icons.push_back(icon);
        for (auto& icon : icons) {
            if (!icon) continue;
            auto view = std::make_shared<views::ImageView>(icon);
            view->setContentMode(views::ContentMode::ScaleAspectFit);
            // Inserting at the back leaves the first icon, the record's own, in front: icons A, B,
            // C are stacked C, B, A. The list below keeps the order A, B, C, by which
            // layoutSubviews places them from left to right.
            categoryContainer_->insertSubview(view, 0);
            categoryIcons_.push_back(view);
        }
    }
    categoryContainer_->setHidden(!contentArea_->queryShowCategoryImages());

    // The delegate holds the truth about the selection; the cell copies it at each configuration,
    // so a reused cell does not carry over the mark of its former card.
    isMultiSelected_ = delegate && delegate->isMultiSelected(*card);
    multiSelectView_->setAlpha(delegate && delegate->queryMultiSelectModeOn() ? 1 : 0);
    setNeedsLayout();
    setNeedsDisplay();
}

// Builds the tag buttons once per card. layoutSubviews calls this at each detailed layout, and the
// flag makes the repeats cheap; configureCell clears it for a new card.
void FeedRegularCell::fillTagPlate() {
    if (tagPlateFilled_) return;
    tagPlateFilled_ = true;
    tagAreaView_->setTagsWithTokens(tokensOf(data_), base::strongSelf(this));
}

void FeedRegularCell::tagButtonPressed(TagImageButton& button) {
    auto delegate = delegate_.lock();
    if (delegate && data_) delegate->tagButtonPressed(*this, button.token());
}

// What the content area offers goes before the record, so an area can stand for something other
// than the one record, such as a session. Null when there is neither.
WheelActionItemPtr FeedRegularCell::actionItemForCell() const {
    if (contentArea_) {
        if (auto item = contentArea_->actionItem()) return item;
    }
    return data_ ? data_->dent : nullptr;
}

// Switches the cell's own copy, tells the delegate, and lays out at once so that the mark changes
// without waiting for the next layout pass.
void FeedRegularCell::multiSelectButtonPressed() {
    isMultiSelected_ = !isMultiSelected_;
    if (auto d = delegate_.lock()) d->multiSelectStateChanged(*this, isMultiSelected_);
    setNeedsLayout();
    layoutIfNeeded();
}

// Undoes what configureCell added. Clearing `data_` makes late icon answers for the old card miss
// their check, and clearing the buttons' `cell` makes their touches do nothing. The flow type
// stays as it is, since it belongs to the layout and not to the card.
void FeedRegularCell::prepareForReuse() {
    views::CollectionViewCell::prepareForReuse();
    data_ = nullptr;
    tagButton_->cell.reset();
    locationButton_->cell.reset();
    titleLabel_->setText("");
    providerName_->setText("");
    timestampLabel_->setText("");
    providerIcon_->setImage(nullptr);
    compressedTitle_.clear();
    regularTitle_.clear();
    detailedTitle_.clear();
    gridTitle_.clear();
    for (auto& icon : categoryIcons_) icon->removeFromSuperview();
    categoryIcons_.clear();
    letGoOfContentArea();
}

// Places everything for the flow and progress last set by applyLayoutAttributes. The order
// matters: the icons' total width decides where the texts start, the common placement comes before
// the switch that overrides parts of it, and the content area comes last because it fills the main
// view placed by the switch.
void FeedRegularCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // 1. The category icons' container. Each icon starts a fraction of an icon's width after the one before.
    double iconAdvance = kIconAdvance, iconsLeft = kIconsLeft;
    if (flowType_ == FeedFlow::Clean || flowType_ == FeedFlow::Compressed ||
        flowType_ == FeedFlow::Detailed) {
        categoryContainer_->setFrame({0, kIconsTop, 0, kIconsHeight});
    } else if (flowType_ == FeedFlow::Grid) {
        categoryContainer_->setFrame({0, 0, 0, kGridIconsHeight});
        iconAdvance = kGridIconAdvance;
        iconsLeft = 0;
    }
    // 2. The icons overlap, the record's own in front.
    gfx::Rect container = categoryContainer_->frame();
    double right = 0;
    for (std::size_t n = 0; n < categoryIcons_.size(); ++n) {
        auto& icon = categoryIcons_[n];
        double iconHeight = container.size.height;
        double iconWidth = iconHeight;
        // An icon keeps its picture's proportions at the strip's height; with no picture, or one
        // of no height, it is taken as square, which also avoids dividing by zero.
        if (auto image = icon->image(); image && image->size().height > 0) {
            iconWidth = iconHeight * image->size().width / image->size().height;
        }
        // For square icons 31 points high the first runs from -3 to 28, the second from 0.65 * 31
        // - 3 = 17.15 to 48.15. In the grid, at 24 points, they start at 0 and 9.6.
        double x = static_cast<double>(n) * iconAdvance * iconWidth + iconsLeft;
        icon->setFrame({x, icon->frame().origin.y, iconWidth, iconHeight});
        right = x + iconWidth;
    }
    // The width ends at the last icon's right edge, so with the two icons above the texts start at
    // 48.15 + 8 = 56.15. Whether the container is hidden makes no difference to this.
    container.size.width = categoryIcons_.empty() ? 0 : right;
    categoryContainer_->setFrame(container);
    // 3. The title of the mode.
    titleLabel_->setText(flowType_ == FeedFlow::Grid         ? gridTitle_
                         : flowType_ == FeedFlow::Compressed ? compressedTitle_
                         : flowType_ == FeedFlow::Detailed   ? detailedTitle_
                                                             : regularTitle_);
    titleLabel_->sizeToFit();
    // The header's parts keep a margin from the cell's edge.
    headerView_->setFrame({0, 0, w, HeaderHeight});
    // Narrowed at the left only, so its right edge is the cell's, and the title's right margins
    // count from there. A width below zero is cut to zero, as a cell can be laid out before it has
    // a size.
    headerContent_->setFrame({HeaderMargin, 0, std::max(0.0, w - HeaderMargin), HeaderHeight});
    const double headerWidth = headerContent_->frame().width();
    double textLeft = container.origin.x + container.size.width + kTextGap;
    double headerTop = container.origin.y;
    double titleRightMargin =
        flowType_ == FeedFlow::Compressed ? kCompressedTitleRightMargin : kTitleRightMargin;
    titleLabel_->setFrame({textLeft, headerTop - kTitleRaise,
                           std::max(0.0, headerWidth - textLeft - titleRightMargin),
                           titleLabel_->frame().size.height});
    // 4.-6. The source line.
    double sourceLineTop = titleLabel_->text().empty()
                               ? headerTop + container.size.height / 2 - kSourceLineHalfHeight
                               : headerTop + container.size.height - kSourceLineRise;
    // With icons from 12 and 31 high the source line lies at 12 + 31 - 11 = 32 under a title, and
    // at 12 + 15.5 - 7.5 = 20 without one. The provider's icon then sits at 30 or 18.
    providerIcon_->setFrame({textLeft - kProviderIconOutdent, sourceLineTop - kProviderIconRaise,
                             kProviderIconSide, kProviderIconSide});
    textLeft += kProviderIconAdvance;
    // The line is set from left to right with `textLeft` as the running edge: an absent mark takes
    // no room and the name moves 21 points to the left.
    if (taggedIcon_->alpha() > 0.1) {
        taggedIcon_->setFrame({{textLeft, sourceLineTop}, kTaggedIconSize});
        textLeft += kTaggedIconAdvance;
    }
    auto nameSize = providerName_->sizeThatFits(kSourceTextFit);
    providerName_->setFrame({textLeft, sourceLineTop + kSourceTextDrop, nameSize.width, nameSize.height});
    auto timeSize = timestampLabel_->sizeThatFits(kSourceTextFit);
    timestampLabel_->setFrame({textLeft + nameSize.width + kTimestampGap, sourceLineTop + kSourceTextDrop,
                               timeSize.width, timeSize.height});
    // 7. Multi-select.
    multiSelectCover_->setBackgroundColor(isMultiSelected_ ? gfx::Color::white().withAlpha(0.6)
                                                           : gfx::Color::clear());
    static const auto checked = feedImage("check_icon");
    static const auto unchecked = feedImage("select_checkbox");
    multiSelectMark_->setImage(isMultiSelected_ ? checked : unchecked);
    multiSelectView_->setFrame({0, 0, w, h});
    multiSelectCover_->setFrame({0, 0, w, h});
    multiSelectMark_->setFrame({0, 0, kMarkSide, kMarkSide});
    // 9. By flow type.
    double contentTop =
        contentArea_ && contentArea_->queryContentAreaShouldIncludeHeader() ? 0 : HeaderHeight;
    double markInset = kMarkInset;
    // The texts are hidden by alpha and keep their frames; each flow has to set them, because the
    // same cell passes from one flow to another.
    auto setOpaqueLabels = [&](bool opaque) {
        for (auto* v : {titleLabel_.get(), providerName_.get(), timestampLabel_.get()})
            v->setAlpha(opaque ? 1 : 0);
    };
    bool laidOut = true;
    switch (flowType_) {
        case FeedFlow::Clean:
            // A cell 285 high under a 70-point header leaves 285 - 70 - 15 = 200 for the content.
            // An area that includes the header starts at 0 and gets the 70 points as well.
            mainView_->setFrame({0, contentTop, w, std::max(0.0, h - contentTop - kCleanBottomSpace)});
            footerView_->setAlpha(0);
            setOpaqueLabels(true);
            markInset = kMarkInset;
            break;
        case FeedFlow::Grid:
            // A tile has no header of its own, so the content takes all of it whatever the area
            // says about the header, and the provider's icon is moved from the source line to its
            // place on the tile.
            mainView_->setFrame({0, 0, w, h});
            providerIcon_->setFrame(kGridProviderIcon);
            footerView_->setAlpha(0);
            setOpaqueLabels(false);
            markInset = kGridMarkInset;
            break;
        case FeedFlow::Compressed: {
            // In a 70-point row the thumbnail is 70 - 8 = 62 points square and starts at w - 70,
            // for instance at 305 in a cell 375 wide.
            double side = h - 2 * kThumbnailInset;
            mainView_->setFrame({w - side - kThumbnailRightInset, kThumbnailInset, side, side});
            footerView_->setAlpha(0);
            setOpaqueLabels(true);
            markInset = kCompressedMarkInset;
            break;
        }
        case FeedFlow::Detailed: {
            double footerHeight = footerHeightForData(data_, FeedFlow::Detailed, w);
            double footerShown = flowProgress_;
            // During a transition the footer shows in part and the content takes up the rest: a
            // cell 300 high with a footer of 46 at half progress shows 23 of it and leaves 300 -
            // 70 - 23 = 207 for the content.
            mainView_->setFrame(
                {0, contentTop, w, std::max(0.0, h - contentTop - footerHeight * footerShown)});
            footerView_->setFrame({0, h - footerHeight * footerShown, w, footerHeight * footerShown});
            // The plate keeps its full height while the footer is still growing, so the tags do
            // not rearrange during the transition.
            tagAreaView_->setFrame({kTagPlateInset, kTagPlateInset, std::max(0.0, w - 2 * kTagPlateInset),
                                    std::max(0.0, footerHeight - 2 * kTagPlateInset)});
            // Needed for a cell that was configured in another flow and is now shown as detailed
            // without being configured again.
            fillTagPlate();
            // The tag button sits in the corner the tag plate leaves free.
            tagButton_->setFrame(
                {{w - kTagButtonFromRight, std::max(0.0, footerHeight * footerShown - kTagButtonFromBottom)},
                 kTagButtonSize});
            footerView_->setAlpha(1);
            setOpaqueLabels(true);
            markInset = kMarkInset;
            break;
        }
        default:
            laidOut = false;
    }
    // 10. The mark in the upper right corner.
    if (laidOut) {
        double markSide = multiSelectMark_->frame().size.width;
        // The whole side, not half of it, is added to the inset: 24 + 10 puts the centre 34 points
        // from both edges and the mark's own edge 22. The grid's negative inset gives 19 and 7,
        // which suits the small tile.
        multiSelectMark_->setCenter({w - (markSide + markInset), markSide + markInset});
    }
    // 11. The content area fills the main view.
    if (contentArea_) {
        // The main view's bounds, not its frame, because the area is its subview and is placed in
        // its coordinates.
        contentArea_->setFrame(mainView_->bounds());
        contentArea_->layoutSubviewsForFlowType(flowType_);
    }
}

// The one place where a cell learns its flow. Attributes of an unknown kind leave the former flow
// in force. Progress counts as 1 outside a transition, which shows the detailed footer whole.
void FeedRegularCell::applyLayoutAttributes(const views::CollectionViewLayoutAttributes& attributes) {
    if (auto type = feedFlowTypeOfAttributes(attributes)) {
        flowType_ = *type;
    } else {
        base::Log::info("apply custom layout: -");
    }
    flowProgress_ = transitionLayout_ ? transitionLayout_->transitionProgress() : 1;
    setNeedsLayout();
    // Laying out right away makes the cell follow each step of a transition instead of lagging
    // until the next pass.
    layoutIfNeeded();
}

// Cares only about the start of a transition layout. The cell does not know its collection view,
// so it climbs its superviews to find one and keeps that view's transition layout, from which
// applyLayoutAttributes reads the progress.
void FeedRegularCell::willTransitionFromLayout(views::CollectionViewLayout*,
                                               views::CollectionViewLayout* newLayout) {
    if (!dynamic_cast<views::CollectionViewTransitionLayout*>(newLayout)) return;
    for (auto view = superview(); view; view = view->superview()) {
        if (auto* collection = dynamic_cast<views::CollectionView*>(view.get())) {
            transitionLayout_ = collection->transitionLayout();
            return;
        }
    }
}

// Lets go of the transition layout when an ordinary one takes over; kept longer, it would go on
// supplying a progress that no longer applies.
void FeedRegularCell::didTransitionFromLayout(views::CollectionViewLayout* oldLayout,
                                              views::CollectionViewLayout* newLayout) {
    if (dynamic_cast<views::CollectionViewTransitionLayout*>(oldLayout) &&
        !dynamic_cast<views::CollectionViewTransitionLayout*>(newLayout)) {
        transitionLayout_ = nullptr;
    }
}

// --- Day header ---

FeedHeaderCollectionReusableView::FeedHeaderCollectionReusableView() {
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setFont(Theme::font(Theme::Semibold, 15));
    titleLabel_->setTextColor(Theme::brand());
    selectMarkView_ = std::make_shared<views::ImageView>(std::shared_ptr<gfx::Image>());
    selectMarkView_->setAlpha(0);
    addSubview(titleLabel_);
    addSubview(selectMarkView_);
}

std::string FeedHeaderCollectionReusableView::titleForDate(double seconds) {
    static const std::array<const char*, 7> weekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
    static const std::array<const char*, 12> months{"Jan.", "Feb.", "Mar.", "Apr.", "May",  "June",
                                                    "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};
    // The calendar counts weekdays from Sunday as 1 and months from 1, the tables from 0. Weekday
    // 3, day 5, month 3 of 2024 give "Tuesday, 5 Mar. 2024". Missing parts fall back to 1 (the
    // year to 0), and clamping keeps the indices inside the tables.
    auto c = cellCalendar().components(base::Date(seconds));
    int weekday = std::clamp(c.weekday.value_or(1), 1, 7);
    int month = std::clamp(c.month.value_or(1), 1, 12);
    char text[96];
    std::snprintf(text, sizeof text, "%s, %d %s %d", weekdays[static_cast<std::size_t>(weekday - 1)],
                  c.day.value_or(1), months[static_cast<std::size_t>(month - 1)], c.year.value_or(0));
    return text;
}

void FeedHeaderCollectionReusableView::configureWithDate(
    double seconds, const std::shared_ptr<CollectionDataSource>& delegate) {
    delegate_ = delegate;
    setBackgroundColor(gfx::Color::white());
    titleLabel_->setText(titleForDate(seconds));
    setNeedsLayout();
}

void FeedHeaderCollectionReusableView::layoutSubviews() {
    selectMarkView_->setAlpha(0);
    titleLabel_->setFrame(
        {kDayTitleInset, 0, std::max(0.0, bounds().width() - 2 * kDayTitleInset), bounds().height()});
}

// --- Load indicator cell ---

FeedLoadIndicatorCell::FeedLoadIndicatorCell() {
    auto holder = views::View::create({0, 0, kLoadIndicatorSide, kLoadIndicatorSide});
    holder->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin |
                                views::Autoresizing::FlexibleRightMargin);
    auto indicator = MurvelActivityIndicator::create({0, 0, kLoadIndicatorSide, kLoadIndicatorSide});
    holder->addSubview(indicator);
    contentView()->addSubview(holder);
    indicator->setHidden(true);
}

// --- Collection view ---

FeedCollectionView::FeedCollectionView(const gfx::Rect& frame)
    : views::CollectionView(frame, FeedRegularCell::flowLayoutForType(FeedFlow::Clean)) {
    // The base class needs a layout before this object's members exist, so the clean one is made
    // for it and then taken over as entry 0. The entries are indexed by the value of FeedFlow, so
    // a change of its numbering must be followed here.
    layouts_[0] = std::static_pointer_cast<views::CollectionViewFlowLayout>(collectionViewLayout());
    for (int type = 1; type < 4; ++type)
        layouts_[type] = FeedRegularCell::flowLayoutForType(static_cast<FeedFlow>(type));
}

// Use this rather than the constructor, which registers no classes: without them the view cannot
// make cells for the reuse ids.
std::shared_ptr<FeedCollectionView> FeedCollectionView::create(const gfx::Rect& frame) {
    auto view = std::make_shared<FeedCollectionView>(frame);
    view->registerFeedClasses();
    return view;
}

void FeedCollectionView::registerFeedClasses() {
    registerClass<FeedRegularCell>(FeedItemData::cellReuseId());
    registerClass<FeedLoadIndicatorCell>(CollectionDataSource::LoadIndicatorReuseId);
    registerClassForSupplementaryView<FeedHeaderCollectionReusableView>(elementKindSectionHeader,
                                                                        CollectionDataSource::HeaderReuseId);
}

std::shared_ptr<views::CollectionViewFlowLayout> FeedCollectionView::layoutForFlowType(
    FeedFlow flowType) const {
    auto index = static_cast<int>(flowType);
    // Tests the range before indexing, as a FeedFlow cast from a menu number may be outside the
    // four entries.
    if (index < 0 || index > 3) return nullptr;
    return layouts_[index];
}

void FeedCollectionView::selectLayoutType(FeedFlow flowType, bool animated) {
    auto layout = layoutForFlowType(flowType);
    // Choosing the flow already shown changes nothing, and neither does an unknown one.
    if (!layout || layout == collectionViewLayout()) return;
    // The layouts share one place in the feed rather than one offset: the first card showing below the top
    // stays where it is on screen, so that a switch does not jump to other dates.
    const gfx::EdgeInsets inset = adjustedContentInset();
    const double top = contentOffset().y + inset.top;
    std::optional<views::IndexPath> anchor;
    double onScreen = 0;
    // Within a point of the top no anchor is taken, so a feed that has not been scrolled is left
    // at its start.
    if (contentOffset().y > -inset.top + 1) {
        for (const auto& path : indexPathsForVisibleItems()) {
            auto attributes = layoutAttributesForItemAtIndexPath(path);
            // Passes over cards wholly above the top edge and keeps the earliest of the rest,
            // whatever order the visible paths come in.
            if (!attributes || attributes->frame.maxY() <= top || (anchor && !(path < *anchor))) continue;
            anchor = path;
            // The distance can be negative for a card that is cut off: at offset 500, a card
            // starting at 450 gives -50. If it starts at 1200 in the new layout, the offset
            // becomes 1200 + 50 = 1250.
            onScreen = attributes->frame.minY() - contentOffset().y;
        }
    }
    setCollectionViewLayout(layout, animated);
    if (!anchor) return;
    // Asked again after the switch, because the frame found before belongs to the old layout.
    auto attributes = layoutAttributesForItemAtIndexPath(*anchor);
    if (!attributes) return;
    const double lowest = contentSize().height + adjustedContentInset().bottom - bounds().height();
    // The top limit is applied last and so wins when the feed is shorter than the screen: content
    // 300 high in a view of 600 without insets gives a lowest offset of -300, and the result is 0.
    const double y =
        std::max(-adjustedContentInset().top, std::min(attributes->frame.minY() - onScreen, lowest));
    setContentOffset({contentOffset().x, y});
}

// In the clean and detailed flows a card's height follows its content; the other two keep the
// layout's fixed size. So does a path without a card, and a layout that is not a flow layout gets
// a row of the view's width and 70 points.
gfx::Size FeedCollectionView::sizeForItemAtIndexPath(views::CollectionViewLayout& layout,
                                                     views::IndexPath indexPath,
                                                     const CollectionDataSource* dataSource) {
    auto* flow = dynamic_cast<views::CollectionViewFlowLayout*>(&layout);
    gfx::Size size = flow ? flow->itemSize : gfx::Size{bounds().width(), kListRowHeight};
    auto card = dataSource ? dataSource->dataItemForIndexPath(indexPath) : nullptr;
    auto type = feedFlowTypeOfLayout(&layout);
    if (card && (type == FeedFlow::Clean || type == FeedFlow::Detailed))
        size.height = card->dynamicHeightForFlowType(*type, size.width);
    return size;
}

// Only the clean and detailed layouts have heights that depend on the cards, so the other two need
// no new pass. The empty batch adds and removes nothing; it is there to have the new heights taken
// up.
void FeedCollectionView::updateCollectionViewLayout() {
    layouts_[static_cast<int>(FeedFlow::Clean)]->invalidateLayout();
    layouts_[static_cast<int>(FeedFlow::Detailed)]->invalidateLayout();
    performBatchUpdates(nullptr, nullptr);
}

// The bounds may still be empty when the view is made, so the layouts are sized here, at the first
// pass with a real size, and before the base class lays out cells with them.
void FeedCollectionView::layoutSubviews() {
    if (!didSetFrameSizes_) {
        bool sized = true;
        // updateLayout stands before `sized` in the condition so that it runs for each layout; the
        // other way round, one failure would skip the rest.
        for (auto& layout : layouts_) sized = FeedRegularCell::updateLayout(*layout, bounds().size) && sized;
        didSetFrameSizes_ = sized;
        if (sized) collectionViewLayout()->invalidateLayout();
    }
    views::CollectionView::layoutSubviews();
}

}  // namespace murvel
