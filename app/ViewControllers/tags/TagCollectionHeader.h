// The section header of the tag grid, with one face per order: the time span of the section ("Latest"), its
// letter ("All") or a bar that shortens down the list ("Most common"). It shows the face last set.
#pragma once

#include <memory>
#include <string>

#include "views/CollectionReusableView.h"

namespace views {
class Label;
}

namespace murvel {

class TagCollectionHeader : public views::CollectionReusableView {
public:
    static constexpr const char* ReuseIdentifier = "TagsHeaderCommon";
    static constexpr const char* FooterReuseIdentifier = "TagsFooterCommon";
    // Room the bar leaves beside it in its track's superview.
    static constexpr double BarMargin = 60;

    TagCollectionHeader();

    void setTimeSpan(const std::string& text);
    void setAlphaString(const std::string& text);
    // Kept clamped to 0..1.
    void setProgress(double fraction);
    double progress() const { return progress_; }
    void layoutSubviews() override;

    // Faces, for the tests.
    const std::shared_ptr<views::View>& latestView() const { return latestView_; }
    const std::shared_ptr<views::View>& alphaView() const { return alphaView_; }
    const std::shared_ptr<views::View>& commonView() const { return commonView_; }
    const std::shared_ptr<views::Label>& timeSpanLabel() const { return timeSpanLabel_; }
    const std::shared_ptr<views::Label>& alphaLabel() const { return alphaLabel_; }
    const std::shared_ptr<views::View>& progressView() const { return progressView_; }
    const std::shared_ptr<views::View>& progressBackgroundView() const { return progressBackgroundView_; }

private:
    void showFace(const std::shared_ptr<views::View>& face);
    std::shared_ptr<views::View> latestView_, alphaView_, commonView_;
    std::shared_ptr<views::Label> timeSpanLabel_, alphaLabel_;
    std::shared_ptr<views::View> latestLineView_, alphaLineView_;
    std::shared_ptr<views::View> progressView_, progressBackgroundView_;
    double progress_ = 1.0;
};

}  // namespace murvel
