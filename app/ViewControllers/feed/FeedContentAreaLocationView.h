// The content area of a place where the phone stayed: its coordinates, after its place's name (or "Location:"
// until the name is known) in the simple and detailed views, and as "lat" and "long" lines in the grid.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ViewControllers/feed/FeedContentAreaView.h"
#include "model/Coordinate.h"

namespace views {
class Label;
}

namespace murvel {

class FeedContentAreaLocationView : public FeedContentAreaView {
public:
    explicit FeedContentAreaLocationView(const gfx::Rect& frame = {});
    const char* className() const override { return "FeedContentAreaLocationView"; }

    static double heightForData(const FeedItemData::Ptr&, FeedFlow, double) { return 50; }
    static std::string verboseText(const Coordinate& coordinate,
                                   const std::optional<std::string>& placeName = std::nullopt);
    static std::string gridText(const Coordinate& coordinate);

    bool queryIncludeTime() const override { return true; }
    void configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) override;
    void layoutSubviewsForFlowType(FeedFlow flowType) override;

    const std::shared_ptr<views::Label>& locationLabel() const { return locationLabel_; }

private:
    std::shared_ptr<views::Label> locationLabel_;
    std::string verboseLocationString_;
    std::string gridLocationString_;
};

}  // namespace murvel
