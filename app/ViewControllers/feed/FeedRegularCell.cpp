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

const gfx::Font& titleFont() {
    static const gfx::Font font = Theme::font(Theme::Semibold, 16);
    return font;
}
const gfx::Font& smallFont() {
    static const gfx::Font font = Theme::font(Theme::Regular, 12);
    return font;
}
const base::Calendar& cellCalendar() {
    static const base::Calendar calendar;
    return calendar;
}

std::vector<std::shared_ptr<SearchToken>> tokensOf(const FeedItemData::Ptr& card) {
    std::vector<std::shared_ptr<SearchToken>> tokens;
    if (!card || !card->dent) return tokens;
    for (auto& token : card->dent->searchTokens()) tokens.push_back(token);
    return tokens;
}

}  // namespace

std::optional<FeedFlow> feedFlowTypeOfLayout(const views::CollectionViewLayout* layout) {
    if (dynamic_cast<const FeedViewFlowLayoutClean*>(layout)) return FeedFlow::Clean;
    if (dynamic_cast<const FeedViewFlowLayoutGrid*>(layout)) return FeedFlow::Grid;
    if (dynamic_cast<const FeedViewFlowLayoutCompressed*>(layout)) return FeedFlow::Compressed;
    if (dynamic_cast<const FeedViewFlowLayoutDetailed*>(layout)) return FeedFlow::Detailed;
    return std::nullopt;
}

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
    taggedIcon_->setAlpha(0);
    providerName_ = std::make_shared<views::Label>();
    providerName_->setFont(smallFont());
    providerName_->setTextColor(gfx::Color::fromWhite(0.45));
    timestampLabel_ = std::make_shared<views::Label>();
    timestampLabel_->setFont(smallFont());
    timestampLabel_->setTextColor(gfx::Color::fromWhite(0.55));
    mainView_ = views::View::create();
    // Content areas may reach past the main view: the music areas' side bar runs to the cell's bottom and
    // their list-view title into the header. The cell itself clips.
    mainView_->setClipsToBounds(false);
    footerView_ = views::View::create();
    tagAreaView_ = TagsPlateView::create();
    tagAreaView_->setLowerRightInset(50);
    tagButton_ = views::Button::createAs<DentButton>();
    tagButton_->setImage(gfx::Image::imageNamed("item_tag"), views::ControlState::Normal);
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
        default:
            return nullptr;
    }
}

double FeedRegularCell::footerHeightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    if (!card) return 10;
    if (card->cachedTagWidth != cellWidth) {
        double height = TagsPlateView::CalculateSizeForTokens(tokensOf(card), cellWidth - 16, 50).height;
        card->cachedTagHeight = std::max(10.0, height);
        card->cachedTagWidth = cellWidth;
    }
    return card->cachedTagHeight + 16;
}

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
            flow->itemSize = {size.width, 70};
            flow->minimumLineSpacing = 0;
            break;
        case FeedFlow::Grid: {
            double s = std::floor((size.width - 15) * 0.25);
            flow->itemSize = {s, s};
            flow->minimumLineSpacing = 5;
            flow->minimumInteritemSpacing = 5;
            // A day's tiles start at the left and keep the 5-point gutters, however few they are.
            flow->packsLines = true;
            break;
        }
        case FeedFlow::Detailed:
            flow->itemSize = {size.width,
                              HeaderHeight + footerHeightForData(nullptr, FeedFlow::Detailed, size.width)};
            flow->minimumLineSpacing = 0;
            break;
    }
    flow->headerReferenceSize = {200, 45};
    flow->footerReferenceSize = {0, 0};
    return true;
}

void FeedRegularCell::makeContentArea(const FeedItemData::Ptr& card,
                                      const std::shared_ptr<FeedRegularCellDelegate>& delegate) {
    contentArea_ = FeedContentAreaView::feedContentAreaViewForData(card, mainView_->bounds());
    mainView_->addSubview(contentArea_);
    if (delegate) contentArea_->setMaximumRenderWidth(delegate->queryFullWidth() - 40);
    std::weak_ptr<FeedRegularCell> weak = self();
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

void FeedRegularCell::letGoOfContentArea() {
    if (!contentArea_) return;
    contentArea_->removeFromSuperview();
    contentArea_ = nullptr;
}

void FeedRegularCell::restorePicture() {
    if (contentArea_ || !data_) return;
    makeContentArea(data_, delegate_.lock());
    setNeedsLayout();
}

void FeedRegularCell::configureCell(const FeedItemData::Ptr& card,
                                    const std::shared_ptr<FeedRegularCellDelegate>& delegate) {
    data_ = card;
    delegate_ = delegate;
    tagButton_->cell = self();
    locationButton_->cell = self();
    locationButton_->setHidden(true);
    switch (card->backgroundType) {
        case FeedCardBackground::Even:
            setBackgroundColor(gfx::Color::fromWhite(0.95));
            break;
        case FeedCardBackground::Odd:
            setBackgroundColor(gfx::Color::fromWhite(0.9));
            break;
        case FeedCardBackground::InOpenSession:
            setBackgroundColor(gfx::Color::fromWhite(0.925));
            break;
        case FeedCardBackground::Synthetic:
            setBackgroundColor(gfx::Color::fromWhite(1));
            break;
    }
    tagPlateFilled_ = false;
    if (flowType_ == FeedFlow::Detailed) fillTagPlate();

    makeContentArea(card, delegate);

    const auto& dent = card->dent;
    std::string t = contentArea_->queryTitle().value_or(dent ? dent->title().value_or("") : "");
    regularTitle_ = contentArea_->queryRegularTitle().value_or(t);
    compressedTitle_ = contentArea_->queryCompressedTitle().value_or(t);
    detailedTitle_ = contentArea_->queryDetailedTitle().value_or(t);
    gridTitle_ = contentArea_->queryGridTitle().value_or(t);
    titleLabel_->setText(regularTitle_);

    providerName_->setText(dent ? dent->providerTypeName().value_or("") : "");
    providerName_->sizeToFit();
    std::string time = dent ? dent->dateDescription() : "";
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
        std::weak_ptr<FeedRegularCell> weak = self();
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
            categoryContainer_->insertSubview(view, 0);
            categoryIcons_.push_back(view);
        }
    }
    categoryContainer_->setHidden(!contentArea_->queryShowCategoryImages());

    isMultiSelected_ = delegate && delegate->isMultiSelected(*card);
    multiSelectView_->setAlpha(delegate && delegate->queryMultiSelectModeOn() ? 1 : 0);
    setNeedsLayout();
    setNeedsDisplay();
}

void FeedRegularCell::fillTagPlate() {
    if (tagPlateFilled_) return;
    tagPlateFilled_ = true;
    tagAreaView_->setTagsWithTokens(tokensOf(data_),
                                    std::static_pointer_cast<TagImageButtonDelegate>(
                                        std::static_pointer_cast<FeedRegularCell>(shared_from_this())));
}

void FeedRegularCell::tagButtonPressed(TagImageButton& button) {
    auto delegate = delegate_.lock();
    if (delegate && data_) delegate->tagButtonPressed(*this, button.token());
}

WheelActionItemPtr FeedRegularCell::actionItemForCell() const {
    if (contentArea_) {
        if (auto item = contentArea_->actionItem()) return item;
    }
    return data_ ? data_->dent : nullptr;
}

void FeedRegularCell::multiSelectButtonPressed() {
    isMultiSelected_ = !isMultiSelected_;
    if (auto d = delegate_.lock()) d->multiSelectStateChanged(*this, isMultiSelected_);
    setNeedsLayout();
    layoutIfNeeded();
}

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

void FeedRegularCell::layoutSubviews() {
    views::CollectionViewCell::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // 1. The category icons' container. Each icon starts a fraction of an icon's width after the one before.
    double iconAdvance = 0.65, iconsLeft = -3;
    if (flowType_ == FeedFlow::Clean || flowType_ == FeedFlow::Compressed ||
        flowType_ == FeedFlow::Detailed) {
        categoryContainer_->setFrame({0, 12, 0, 31});
    } else if (flowType_ == FeedFlow::Grid) {
        categoryContainer_->setFrame({0, 0, 0, 24});
        iconAdvance = 0.4;
        iconsLeft = 0;
    }
    // 2. The icons overlap, the record's own in front.
    gfx::Rect container = categoryContainer_->frame();
    double right = 0;
    for (std::size_t n = 0; n < categoryIcons_.size(); ++n) {
        auto& icon = categoryIcons_[n];
        double iconHeight = container.size.height;
        double iconWidth = iconHeight;
        if (auto image = icon->image(); image && image->size().height > 0) {
            iconWidth = iconHeight * image->size().width / image->size().height;
        }
        double x = static_cast<double>(n) * iconAdvance * iconWidth + iconsLeft;
        icon->setFrame({x, icon->frame().origin.y, iconWidth, iconHeight});
        right = x + iconWidth;
    }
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
    headerContent_->setFrame({HeaderMargin, 0, std::max(0.0, w - HeaderMargin), HeaderHeight});
    const double headerWidth = headerContent_->frame().width();
    double textLeft = container.origin.x + container.size.width + 8;
    double headerTop = container.origin.y;
    double titleRightMargin = flowType_ == FeedFlow::Compressed ? 65 : 10;
    titleLabel_->setFrame({textLeft, headerTop - 1, std::max(0.0, headerWidth - textLeft - titleRightMargin),
                           titleLabel_->frame().size.height});
    // 4.-6. The source line.
    double sourceLineTop = titleLabel_->text().empty() ? headerTop + container.size.height / 2 - 7.5
                                                       : headerTop + container.size.height - 11;
    providerIcon_->setFrame({textLeft - 1, sourceLineTop - 2, 20, 20});
    textLeft += 24;
    if (taggedIcon_->alpha() > 0.1) {
        taggedIcon_->setFrame({textLeft, sourceLineTop, 15, 17});
        textLeft += 21;
    }
    auto nameSize = providerName_->sizeThatFits({1000, 40});
    providerName_->setFrame({textLeft, sourceLineTop + 3, nameSize.width, nameSize.height});
    auto timeSize = timestampLabel_->sizeThatFits({1000, 40});
    timestampLabel_->setFrame(
        {textLeft + nameSize.width + 8, sourceLineTop + 3, timeSize.width, timeSize.height});
    // 7. Multi-select.
    multiSelectCover_->setBackgroundColor(isMultiSelected_ ? gfx::Color::fromWhite(1, 0.6)
                                                           : gfx::Color::clear());
    static const auto checked = feedImage("check_icon");
    static const auto unchecked = feedImage("select_checkbox");
    multiSelectMark_->setImage(isMultiSelected_ ? checked : unchecked);
    multiSelectView_->setFrame({0, 0, w, h});
    multiSelectCover_->setFrame({0, 0, w, h});
    multiSelectMark_->setFrame({0, 0, 24, 24});
    // 9. By flow type.
    double contentTop =
        contentArea_ && contentArea_->queryContentAreaShouldIncludeHeader() ? 0 : HeaderHeight;
    double markInset = 10;
    auto setOpaqueLabels = [&](bool opaque) {
        for (auto* v : {titleLabel_.get(), providerName_.get(), timestampLabel_.get()})
            v->setAlpha(opaque ? 1 : 0);
    };
    bool laidOut = true;
    switch (flowType_) {
        case FeedFlow::Clean:
            mainView_->setFrame({0, contentTop, w, std::max(0.0, h - contentTop - 15)});
            footerView_->setAlpha(0);
            setOpaqueLabels(true);
            markInset = 10;
            break;
        case FeedFlow::Grid:
            mainView_->setFrame({0, 0, w, h});
            providerIcon_->setFrame({4, 50, 10, 10});
            footerView_->setAlpha(0);
            setOpaqueLabels(false);
            markInset = -5;
            break;
        case FeedFlow::Compressed: {
            double side = h - 8;
            mainView_->setFrame({w - side - 8, 4, side, side});
            footerView_->setAlpha(0);
            setOpaqueLabels(true);
            markInset = 11;
            break;
        }
        case FeedFlow::Detailed: {
            double footerHeight = footerHeightForData(data_, FeedFlow::Detailed, w);
            double footerShown = flowProgress_;
            mainView_->setFrame(
                {0, contentTop, w, std::max(0.0, h - contentTop - footerHeight * footerShown)});
            footerView_->setFrame({0, h - footerHeight * footerShown, w, footerHeight * footerShown});
            tagAreaView_->setFrame({8, 8, std::max(0.0, w - 16), std::max(0.0, footerHeight - 16)});
            fillTagPlate();
            // The tag button sits in the corner the tag plate leaves free.
            tagButton_->setFrame({w - 44, std::max(0.0, footerHeight * footerShown - 34), 36, 30});
            footerView_->setAlpha(1);
            setOpaqueLabels(true);
            markInset = 10;
            break;
        }
        default:
            laidOut = false;
    }
    // 10. The mark in the upper right corner.
    if (laidOut) {
        double markSide = multiSelectMark_->frame().size.width;
        multiSelectMark_->setCenter({w - (markSide + markInset), markSide + markInset});
    }
    // 11. The content area fills the main view.
    if (contentArea_) {
        contentArea_->setFrame(mainView_->bounds());
        contentArea_->layoutSubviewsForFlowType(flowType_);
    }
}

void FeedRegularCell::applyLayoutAttributes(const views::CollectionViewLayoutAttributes& attributes) {
    if (auto type = feedFlowTypeOfAttributes(attributes)) {
        flowType_ = *type;
    } else {
        base::Log::info("apply custom layout: -");
    }
    flowProgress_ = transitionLayout_ ? transitionLayout_->transitionProgress() : 1;
    setNeedsLayout();
    layoutIfNeeded();
}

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
    titleLabel_->setFrame({15, 0, std::max(0.0, bounds().width() - 30), bounds().height()});
}

// --- Load indicator cell ---

FeedLoadIndicatorCell::FeedLoadIndicatorCell() {
    auto holder = views::View::create({0, 0, 40, 40});
    holder->setAutoresizingMask(views::Autoresizing::FlexibleLeftMargin |
                                views::Autoresizing::FlexibleRightMargin);
    auto indicator = MurvelActivityIndicator::create({0, 0, 40, 40});
    holder->addSubview(indicator);
    contentView()->addSubview(holder);
    indicator->setHidden(true);
}

// --- Collection view ---

FeedCollectionView::FeedCollectionView(const gfx::Rect& frame)
    : views::CollectionView(frame, FeedRegularCell::flowLayoutForType(FeedFlow::Clean)) {
    layouts_[0] = std::static_pointer_cast<views::CollectionViewFlowLayout>(collectionViewLayout());
    for (int type = 1; type < 4; ++type)
        layouts_[type] = FeedRegularCell::flowLayoutForType(static_cast<FeedFlow>(type));
}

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
    if (index < 0 || index > 3) return nullptr;
    return layouts_[index];
}

void FeedCollectionView::selectLayoutType(FeedFlow flowType, bool animated) {
    auto layout = layoutForFlowType(flowType);
    if (!layout || layout == collectionViewLayout()) return;
    // The layouts share one place in the feed rather than one offset: the first card showing below the top
    // stays where it is on screen, so that a switch does not jump to other dates.
    const gfx::EdgeInsets inset = adjustedContentInset();
    const double top = contentOffset().y + inset.top;
    std::optional<views::IndexPath> anchor;
    double onScreen = 0;
    if (contentOffset().y > -inset.top + 1) {
        for (const auto& path : indexPathsForVisibleItems()) {
            auto attributes = layoutAttributesForItemAtIndexPath(path);
            if (!attributes || attributes->frame.maxY() <= top || (anchor && !(path < *anchor))) continue;
            anchor = path;
            onScreen = attributes->frame.minY() - contentOffset().y;
        }
    }
    setCollectionViewLayout(layout, animated);
    if (!anchor) return;
    auto attributes = layoutAttributesForItemAtIndexPath(*anchor);
    if (!attributes) return;
    const double lowest = contentSize().height + adjustedContentInset().bottom - bounds().height();
    const double y =
        std::max(-adjustedContentInset().top, std::min(attributes->frame.minY() - onScreen, lowest));
    setContentOffset({contentOffset().x, y});
}

gfx::Size FeedCollectionView::sizeForItemAtIndexPath(views::CollectionViewLayout& layout,
                                                     views::IndexPath indexPath,
                                                     const CollectionDataSource* dataSource) {
    auto* flow = dynamic_cast<views::CollectionViewFlowLayout*>(&layout);
    gfx::Size size = flow ? flow->itemSize : gfx::Size{bounds().width(), 70};
    auto card = dataSource ? dataSource->dataItemForIndexPath(indexPath) : nullptr;
    auto type = feedFlowTypeOfLayout(&layout);
    if (card && (type == FeedFlow::Clean || type == FeedFlow::Detailed))
        size.height = card->dynamicHeightForFlowType(*type, size.width);
    return size;
}

void FeedCollectionView::updateCollectionViewLayout() {
    layouts_[static_cast<int>(FeedFlow::Clean)]->invalidateLayout();
    layouts_[static_cast<int>(FeedFlow::Detailed)]->invalidateLayout();
    performBatchUpdates(nullptr, nullptr);
}

void FeedCollectionView::layoutSubviews() {
    if (!didSetFrameSizes_) {
        bool sized = true;
        for (auto& layout : layouts_) sized = FeedRegularCell::updateLayout(*layout, bounds().size) && sized;
        didSetFrameSizes_ = sized;
        if (sized) collectionViewLayout()->invalidateLayout();
    }
    views::CollectionView::layoutSubviews();
}

}  // namespace murvel
