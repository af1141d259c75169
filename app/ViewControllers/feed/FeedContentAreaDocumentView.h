// The content area of a document: a file icon, with the document's text beside it for the kinds of document
// that are text. Content that is not at hand is fetched; when it arrives the card grows to its full height.
#pragma once

#include <memory>

#include "ViewControllers/feed/FeedContentAreaView.h"

namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class FeedContentAreaDocumentView : public FeedContentAreaView {
public:
    explicit FeedContentAreaDocumentView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaDocumentView"; }

    // 70 once the record holds its content, 20 before.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);

    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    // Fills the icon and text from the card's downloaded content.
    void configureContentArea(const FeedItemData::Ptr& card);
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<views::ImageView>& icon() const { return icon_; }
    const std::shared_ptr<views::Label>& simpleText() const { return simpleText_; }

private:
    std::shared_ptr<views::ImageView> icon_;
    std::shared_ptr<views::Label> simpleText_;
};

}  // namespace murvel
