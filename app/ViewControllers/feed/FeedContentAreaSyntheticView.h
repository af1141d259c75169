// The content area of a record the service made itself: its HTML content rendered off screen to a picture by
// one renderer that all such cards share, kept in the card, and shown when it arrives (the card then takes
// the picture's height). The page is untrusted: no script runs and nothing remote is loaded.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/feed/FeedContentAreaView.h"

namespace views {
class ImageView;
}

namespace murvel {

class WebViewRenderer;

class FeedContentAreaSyntheticView : public FeedContentAreaView {
public:
    explicit FeedContentAreaSyntheticView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaSyntheticView"; }

    // 100 until the card keeps its picture; then the picture's height, scaled down to cellWidth - 40.
    static double heightForData(const FeedItemData::Ptr& card, FeedFlow flowType, double cellWidth);
    // The renderer of every service-made card, made on first need (tests may put their own in its place).
    static std::shared_ptr<WebViewRenderer>& renderer();

    std::optional<std::string> queryCompressedTitle() const override { return syntheticTitle_; }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<views::ImageView>& mainImage() const { return mainImage_; }

private:
    void queueRendering(const base::Data& content, const FeedItemData::Ptr& card);

    std::shared_ptr<views::ImageView> mainImage_;
    std::optional<std::string> syntheticTitle_;
};

}  // namespace murvel
