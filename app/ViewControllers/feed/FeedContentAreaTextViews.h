// The content areas of records whose substance is a short text: events, calls and text messages. They share
// their views and layout (the text in the simple and detailed views; the time and a title line in the grid)
// and differ in their heights, in how they fill the title line and in whether the cell shows the hour.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/feed/FeedCellTextView.h"
#include "ViewControllers/feed/FeedContentAreaView.h"

namespace views {
class Label;
}

namespace murvel {

class FeedTextFamilyAreaView : public FeedContentAreaView {
public:
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<FeedCellTextView>& content() const { return content_; }
    const std::shared_ptr<views::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }

    // The title line of a call or message: the part after ": " when the title splits into exactly two.
    static std::string titleAfterColon(const std::optional<std::string>& title);

protected:
    enum class Kind { Event, Call, Message };
    FeedTextFamilyAreaView(const gfx::Rect& frame, Kind kind);
    // Without a record or text data `missing`; 0 for empty or broken text; else measured against `limit`
    // (no limit: `missing` for any text) and `fixed` above it.
    static double familyHeight(const FeedItemData::Ptr& card, double cellWidth, FeedCellTextView* measurer,
                               double missing, double limit, double fixed);

private:
    Kind kind_;
    std::shared_ptr<FeedCellTextView> content_;
    std::shared_ptr<views::Label> timeLabel_;
    std::shared_ptr<views::Label> titleLabel_;
};

class FeedContentAreaEventView : public FeedTextFamilyAreaView {
public:
    explicit FeedContentAreaEventView(const gfx::Rect& frame = {})
        : FeedTextFamilyAreaView(frame, Kind::Event) {}
    const char* className() const override { return "FeedContentAreaEventView"; }
    bool queryIncludeTime() const override { return true; }
    // 100 without text data; 0 for empty text; the measured text + 20 under 200, else 220.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
};

class FeedContentAreaCallView : public FeedTextFamilyAreaView {
public:
    explicit FeedContentAreaCallView(const gfx::Rect& frame = {})
        : FeedTextFamilyAreaView(frame, Kind::Call) {}
    const char* className() const override { return "FeedContentAreaCallView"; }
    bool queryIncludeTime() const override { return false; }
    // 50, or 0 for empty text.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
};

class FeedContentAreaSMSView : public FeedTextFamilyAreaView {
public:
    explicit FeedContentAreaSMSView(const gfx::Rect& frame = {})
        : FeedTextFamilyAreaView(frame, Kind::Message) {}
    const char* className() const override { return "FeedContentAreaSMSView"; }
    bool queryIncludeTime() const override { return false; }
    // 50 without text data; 0 for empty text; the measured text + 20 under 150, else 170.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
};

}  // namespace murvel
