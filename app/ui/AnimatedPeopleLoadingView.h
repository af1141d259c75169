// The placeholder grid the index views (tags, people) show while their list loads: pale discs with a bar for
// the name, laid out like the collection view it stands in for (its flow layout's item size, spacing and
// insets), slowly pulsing. It takes no touches.
#pragma once

#include <memory>
#include <vector>

#include "views/View.h"

namespace views {
class CollectionView;
}

namespace murvel {

class AnimatedPeopleLoadingView : public views::View {
public:
    static constexpr const char* AnimationKey = "pulse";
    static constexpr double PulseDuration = 0.9;

    explicit AnimatedPeopleLoadingView(const gfx::Rect& frame = {});
    static std::shared_ptr<AnimatedPeopleLoadingView> create(const gfx::Rect& frame = {});

    // The collection view whose grid the placeholders copy.
    void setTemplateView(const std::shared_ptr<views::CollectionView>& collection);
    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return animating_; }
    std::size_t placeholderCount() const { return discs_.size(); }
    void layoutSubviews() override;

private:
    std::weak_ptr<views::CollectionView> template_;
    std::vector<std::shared_ptr<views::View>> discs_;
    std::vector<std::shared_ptr<views::View>> bars_;
    bool animating_ = false;
};

}  // namespace murvel
