// The content area of a contact: its picture (a circle beside the details in the simple and detailed views)
// and its details, the lines of its text after the first.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/feed/FeedContentAreaView.h"

namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class FeedContentAreaContactView : public FeedContentAreaView {
public:
    explicit FeedContentAreaContactView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaContactView"; }

    // 100 with a picture; otherwise 40 plus the text's byte length rounded down to 20s, at most 60 more.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
    // The lines of a contact's text after the first, joined again.
    static std::string detailsOfText(const std::string& text);

    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<views::ImageView>& personImage() const { return personImage_; }
    const std::shared_ptr<views::Label>& content() const { return content_; }
    const std::shared_ptr<views::Label>& titleLabel() const { return titleLabel_; }

private:
    std::shared_ptr<views::ImageView> personImage_;
    std::shared_ptr<views::Label> content_;
    std::shared_ptr<views::Label> titleLabel_;
    bool hasPicture_ = false;
};

}  // namespace murvel
