// The middle of a feed card: a view made for the kind of the card's record. The base is the factory and the
// class map from a card's extended category (and its "-outbound" twin) to the content-area class; it
// answers a card's content height per view mode by asking that class. The base's answers to the cell's
// questions are the defaults. Until a kind has its own drawing, its area shows the record's summary (and a
// photo its thumbnail).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/feed/FeedItemData.h"
#include "views/View.h"

namespace views {
class Label;
class ImageView;
}  // namespace views

namespace murvel {

class FeedContentAreaView : public views::View {
public:
    using SizeChange = std::function<void()>;
    using Factory = std::function<std::shared_ptr<FeedContentAreaView>(const gfx::Rect& frame)>;
    using Height = std::function<double(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth)>;
    struct Kind {
        std::string className;
        Factory make;
        Height height;
    };

    explicit FeedContentAreaView(const gfx::Rect& frame = {});
    ~FeedContentAreaView() override;

    // Builds the class map (24 keys), replacing any earlier one.
    static void setupCategoryMap();
    // The class name a key maps to, or nothing.
    static std::optional<std::string> classNameForKey(const std::string& key);
    // A new content area of the class mapped from the card's extended category (the base when none),
    // resizing with its container.
    static std::shared_ptr<FeedContentAreaView> feedContentAreaViewForData(const FeedItemData::Ptr& card,
                                                                           const gfx::Rect& frame);
    // The mapped class's content height; 100 for a key not in the map.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);

    virtual const char* className() const { return "FeedContentAreaView"; }
    virtual void setMaximumRenderWidth(double) {}
    virtual void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange);
    virtual std::optional<std::string> queryTitle() const { return std::nullopt; }
    virtual std::optional<std::string> queryRegularTitle() const { return std::nullopt; }
    virtual std::optional<std::string> queryCompressedTitle() const { return std::nullopt; }
    virtual std::optional<std::string> queryDetailedTitle() const { return std::nullopt; }
    virtual std::optional<std::string> queryGridTitle() const { return std::nullopt; }
    virtual bool queryShowCategoryImages() const { return true; }
    virtual bool queryIncludeTime() const { return false; }
    virtual bool queryContentAreaShouldIncludeHeader() const { return false; }
    virtual void layoutSubviewsForFlowType(FeedFlow flowType);
    virtual WheelActionItemPtr actionItem() const { return nullptr; }

    const FeedItemData::Ptr& card() const { return card_; }

protected:
    // The summary text (and picture) the plain areas show.
    void showSummary(bool withPicture);

    FeedItemData::Ptr card_;
    SizeChange onSizeChange_;
    std::shared_ptr<views::Label> summaryLabel_;
    std::shared_ptr<views::ImageView> pictureView_;
    FeedFlow flowType_ = FeedFlow::Clean;
};

}  // namespace murvel
