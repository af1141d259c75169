/*
 * Gives events, calls and text messages one view with a text, a time and a title, and works out
 * the cell heights for each kind. Configuration fills all three from the record whatever the flow,
 * and the layout then decides by alpha which of them are seen, so a change of flow needs no new
 * data. The height functions are static and work from the card alone, all through familyHeight()
 * with their own numbers. The text view and the measuring views take the same font, so that
 * measured and drawn text agree.
 */
#include "ViewControllers/feed/FeedContentAreaTextViews.h"

#include <cmath>
#include <cstdio>

#include "ViewControllers/feed/FeedAreaSupport.h"
#include "base/Calendar.h"
#include "base/Date.h"
#include "ui/Theme.h"
#include "views/Label.h"

namespace murvel {

namespace {

// The list flows' text, inset from the left, top and right; the grid's time at the top, right of the category
// icon, as far from the tile's right edge as its title.
constexpr double kTextInset = 10;
// With these values a tile 150 wide gives the time a width of 150 - (32 + 5) = 113, so it ends at
// 145.
constexpr double kGridTimeLeft = 32;
constexpr double kGridTimeTop = 7;
constexpr double kGridTimeHeight = 20;
constexpr double kGridTimeRightInset = 5;

struct FamilyFonts {
    gfx::Font text = Theme::font(Theme::Light, 15);
    gfx::Font time = Theme::font(Theme::Light, 16);
    gfx::Font title = Theme::font(Theme::Light, 10);
};

// The fonts are made on the first call rather than during static initialisation, so the theme is
// not asked before the program is running.
const FamilyFonts& familyFonts() {
    static const FamilyFonts fonts;
    return fonts;
}

std::string hourAndMinute(const DentPtr& dent) {
    auto seconds = dent ? dent->timestamp() : std::nullopt;
    // A record without a timestamp gives an empty text rather than 0:00.
    if (!seconds) return {};
    static const base::Calendar calendar;
    auto parts = calendar.components(base::Date(*seconds));
    char text[16];
    // Only the minutes are padded: five past nine becomes "9:05".
    std::snprintf(text, sizeof text, "%d:%02d", parts.hour.value_or(0), parts.minute.value_or(0));
    return text;
}

}  // namespace

FeedTextFamilyAreaView::FeedTextFamilyAreaView(const gfx::Rect& frame, Kind kind)
    : FeedContentAreaView(frame), kind_(kind) {
    const auto& fonts = familyFonts();
    content_ = std::make_shared<FeedCellTextView>();
    content_->setFont(fonts.text);
    // Only an event's text takes touches; for calls and messages they are not handled by the text
    // view.
    if (kind != Kind::Event) content_->setUserInteractionEnabled(false);
    addSubview(content_);
    timeLabel_ = std::make_shared<views::Label>();
    timeLabel_->setTextAlignment(gfx::TextAlignment::right);
    timeLabel_->setBackgroundColor(gfx::Color::clear());
    timeLabel_->setTextColor(gfx::Color::darkGray());
    timeLabel_->setFont(fonts.time);
    addSubview(timeLabel_);
    titleLabel_ = std::make_shared<views::Label>();
    titleLabel_->setBackgroundColor(gfx::Color::clear());
    titleLabel_->setTextColor(gfx::Color::darkGray());
    titleLabel_->setFont(fonts.title);
    titleLabel_->setNumberOfLines(0);
    addSubview(titleLabel_);
}

std::string FeedTextFamilyAreaView::titleAfterColon(const std::optional<std::string>& title) {
    if (!title) return {};
    auto at = title->find(": ");
    // A second ": " makes the split unclear, so the result is empty. "Call: Home" is found at 4
    // and gives "Home", "A: B: C" gives nothing, and "12:30" has no space after its colon and does
    // not split. A title ending in ": " is fine, as substr() at the very end returns an empty
    // string.
    if (at == std::string::npos || title->find(": ", at + 2) != std::string::npos) return {};
    return title->substr(at + 2);
}

double FeedTextFamilyAreaView::familyHeight(const FeedItemData::Ptr& card, double cellWidth,
                                            FeedCellTextView* measurer, double missing, double limit,
                                            double fixed) {
    // Missing text and empty text are different cases: the first takes the `missing` height, the
    // second collapses the area to 0. The empty case is tested before the measurer, so that calls,
    // which have none, also collapse.
    auto text = card && card->dent ? feedRecordText(card->dent) : std::nullopt;
    if (!text) return missing;
    if (text->empty()) return 0;
    if (!measurer) return missing;
    measurer->setText(*text);
    return measurer->measuredHeight(cellWidth, limit, fixed);
}

double FeedContentAreaEventView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    static FeedCellTextView* measurer = &FeedCellTextView::makeMeasuringView(familyFonts().text);
    // For an event, text measuring 90 gives 110, and text too tall for the limit of 200 gives 220.
    return familyHeight(card, cellWidth, measurer, 100, 200, 220);
}

double FeedContentAreaCallView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    // With no measurer, familyHeight() returns before it reads the last two numbers, so any text
    // that is not empty gives 50.
    return familyHeight(card, cellWidth, nullptr, 50, 0, 50);
}

double FeedContentAreaSMSView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    // This measuring view is kept between calls, and familyHeight() replaces its text before each
    // measurement.
    static FeedCellTextView* measurer = &FeedCellTextView::makeMeasuringView(familyFonts().text);
    return familyHeight(card, cellWidth, measurer, 50, 150, 170);
}

void FeedTextFamilyAreaView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    const DentPtr dent = card ? card->dent : nullptr;
    if (auto text = feedRecordText(dent)) {
        content_->setText(*text);
    } else if (kind_ == Kind::Message) {
        content_->setText("");
    }
    timeLabel_->setText(hourAndMinute(dent));
    auto title = dent ? dent->title() : std::nullopt;
    // An event shows its whole title, or nothing if it has none; calls and messages show only what
    // follows the colon.
    titleLabel_->setText(kind_ == Kind::Event ? title.value_or("") : titleAfterColon(title));
}

void FeedTextFamilyAreaView::layoutSubviewsForFlowType(FeedFlow flowType) {
    flowType_ = flowType;
    double w = bounds().width(), h = bounds().height();
    switch (flowType) {
        case FeedFlow::Clean:
        case FeedFlow::Detailed:
            // At a width of 320 the text is 300 wide; its height is reduced only by the top inset,
            // so it reaches the lower edge.
            content_->setFrame({kTextInset, kTextInset, w - 2 * kTextInset, h - kTextInset});
            content_->setAlpha(1);
            timeLabel_->setAlpha(0);
            titleLabel_->setAlpha(0);
            break;
        case FeedFlow::Grid:
            content_->setAlpha(0);
            // The frame is worked out from the current width, so this has to run again when the
            // tile's size changes.
            timeLabel_->setFrame(
                {kGridTimeLeft, kGridTimeTop, w - (kGridTimeLeft + kGridTimeRightInset), kGridTimeHeight});
            timeLabel_->setAlpha(1);
            titleLabel_->setFrame(feedGridTitleFrame({w, h}));
            titleLabel_->setAlpha(1);
            break;
        case FeedFlow::Compressed:
            // In this flow the area shows none of its three views.
            content_->setAlpha(0);
            timeLabel_->setAlpha(0);
            titleLabel_->setAlpha(0);
            break;
        default:
            break;
    }
}

}  // namespace murvel
