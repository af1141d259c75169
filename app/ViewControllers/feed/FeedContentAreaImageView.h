// The content area of a photo: the record's thumbnail, resized once per picture width and kept in the card
// (the thumbnail under "thumb", each resized copy under its width in points), so a card shown again, or at a
// new width, needs no new request.
#pragma once

#include <memory>
#include <string>

#include "ViewControllers/feed/FeedContentAreaView.h"

namespace views {
class ImageView;
}

namespace murvel {

class FeedContentAreaImageView : public FeedContentAreaView {
public:
    explicit FeedContentAreaImageView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaImageView"; }

    // The kept thumbnail's height, scaled down to cellWidth - 40 when wider; without one, cellWidth - 40 over
    // the record's aspect ratio (above 0.0001), else 100.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
    // The key of a resized copy: the width in points as decimal text ("335", "167.5").
    static std::string keyForWidth(double width);

    std::optional<std::string> queryRegularTitle() const override { return std::string(); }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<views::ImageView>& mainImage() const { return mainImage_; }
    const std::shared_ptr<views::ImageView>& loadingImage() const { return loadingImage_; }

private:
    void showResized(const FeedItemData::Ptr& card, const std::shared_ptr<gfx::Image>& thumbnail,
                     const std::string& key);

    std::shared_ptr<views::ImageView> mainImage_;
    std::shared_ptr<views::ImageView> loadingImage_;
    std::weak_ptr<FeedItemData> data_;
    std::weak_ptr<FeedItemData>
        requestedFor_;  // the card whose image was asked for (once per card, not per view)
};

}  // namespace murvel
