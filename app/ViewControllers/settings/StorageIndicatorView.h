// The storage header of the statistics screen: a thin track (the account's limit) with the used part from its
// left edge, and a label under the track whose right edge follows the end of the used part. It asks the
// backend "storage" once per `loadStorageData` and hands the answer dictionary to the completion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"
#include "base/Value.h"
#include "gfx/Color.h"
#include "gfx/Font.h"
#include "ui/Theme.h"
#include "views/View.h"

namespace views {
class Label;
}

namespace murvel {

class JSONVelloRetriever;

class StorageIndicatorView : public views::View {
public:
    static constexpr double TrackHeight = 4;

    explicit StorageIndicatorView(const gfx::Rect& frame = {});
    static std::shared_ptr<StorageIndicatorView> create(const gfx::Rect& frame);
    ~StorageIndicatorView() override;

    // A byte count as a short text: "0 B", "1023 B", "1 KB", "1.5 KB", "4.7 GB" (units of 1024).
    static std::string shortNumberStringFromNumber(std::int64_t bytes);
    // The text and the used fraction of a "storage" answer: "%@ of %@ used" and min(used / limit, 1) with a
    // positive limit, else "%@ used" and a half-full bar.
    static std::pair<std::string, double> describeStorage(const base::Dictionary& answer);

    void loadStorageData(std::function<void(const base::Dictionary&)> completion);
    void updateAppearance();
    void layoutSubviews() override;

    bool calculating = true;
    gfx::Color totalColor = gfx::Color::black().withAlpha(0.3);
    gfx::Color limitColor = gfx::Color::black();
    gfx::Color labelColor = gfx::Color::black();
    std::string limitString;
    gfx::Font limitFont = Theme::caption();
    double limitPercentageValue = 0;
    gfx::EdgeInsets inset{0, 30, 5, 30};

    const std::shared_ptr<views::View>& totalBarView() const { return totalBarView_; }
    const std::shared_ptr<views::View>& limitBarView() const { return limitBarView_; }
    const std::shared_ptr<views::Label>& limitLabel() const { return limitLabel_; }

private:
    std::shared_ptr<views::View> totalBarView_;
    std::shared_ptr<views::View> limitBarView_;
    std::shared_ptr<views::Label> limitLabel_;
    RequestSlot<JSONVelloRetriever> retriever_;
    std::function<void(const base::Dictionary&)> completion_;
};

}  // namespace murvel
