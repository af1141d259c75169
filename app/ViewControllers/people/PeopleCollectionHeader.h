// A section header of the people grid: a time span ("Latest"), a letter ("All") or a progress bar ("Most
// common"), each with its own group of views; setting one shows its group and hides the other two.
#pragma once

#include <memory>
#include <string>

#include "views/CollectionReusableView.h"

namespace views {
class Label;
}

namespace murvel {

class PeopleCollectionHeader : public views::CollectionReusableView {
public:
    static constexpr const char* ReuseIdentifier = "PeopleHeaderCommon";
    static constexpr const char* FooterReuseIdentifier = "PeopleFooterCommon";
    static constexpr double Height = 34;

    explicit PeopleCollectionHeader(const gfx::Rect& frame = {});

    // The fraction is kept within 0..1 (the eleventh section on would give 0 or less).
    void setProgress(double progress);
    double progress() const { return progress_; }
    void setTimeSpan(const std::string& text);
    void setAlphaString(const std::string& text);
    // The width of the filled bar for a progress and the width of the bar's container.
    static double progressWidth(double progress, double containerWidth);

    void layoutSubviews() override;

    const std::shared_ptr<views::View>& latestView() const { return latestView_; }
    const std::shared_ptr<views::View>& alphaView() const { return alphaView_; }
    const std::shared_ptr<views::View>& commonView() const { return commonView_; }
    const std::shared_ptr<views::Label>& timeSpanLabel() const { return timeSpanLabel_; }
    const std::shared_ptr<views::Label>& alphaLabel() const { return alphaLabel_; }
    const std::shared_ptr<views::View>& progressView() const { return progressView_; }
    const std::shared_ptr<views::View>& progressBackgroundView() const { return progressBackgroundView_; }

private:
    void buildPieces();
    void show(const std::shared_ptr<views::View>& group);

    std::shared_ptr<views::View> latestView_, latestLineView_, alphaView_, alphaLineView_, commonView_;
    std::shared_ptr<views::Label> timeSpanLabel_, alphaLabel_;
    std::shared_ptr<views::View> progressView_, progressBackgroundView_;
    double progress_ = 1.0;
};

}  // namespace murvel
