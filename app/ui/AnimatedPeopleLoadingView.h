// The cover of an index grid (the people view, the tags view) while its first data loads: grey person
// silhouettes (a disc above two bars) laid out like the grid's cells, drifting upwards in an endless stream
// of rows while random ones flash. The template is the grid whose flow layout the silhouettes copy. It takes
// no touches; its owner sets its alpha.
#pragma once

#include <cstdint>
#include <memory>

#include "gfx/Color.h"
#include "gfx/Geometry.h"
#include "views/View.h"

namespace gfx {
class Image;
}
namespace views {
class CollectionView;
}

namespace murvel {

class AnimatedPeopleLoadingView : public views::View {
public:
    static constexpr double MoveDuration = 20;
    static constexpr double FlashInterval = 0.25;

    // The silhouettes' arrangement for a view size and a template's flow layout (or the defaults).
    struct Geometry {
        gfx::Size cellSize{65, 75};
        gfx::EdgeInsets inset{0, 15, 0, 15};
        double itemSpacing = 5;
        double rowSpacing = 10;
        std::int32_t placeholderRows = 0;
        std::int32_t placeholderCols = 0;
        double moveDistance = 0;
        double moveDuration = MoveDuration;
        double verticalSpacing = 0;
    };
    static Geometry geometryFor(gfx::Size viewSize, const views::CollectionView* templateView);

    explicit AnimatedPeopleLoadingView(const gfx::Rect& frame = {});
    static std::shared_ptr<AnimatedPeopleLoadingView> create(const gfx::Rect& frame = {}) {
        return std::make_shared<AnimatedPeopleLoadingView>(frame);
    }

    void setTemplateView(const std::shared_ptr<views::CollectionView>& templateView) {
        templateView_ = templateView;
    }
    void startAnimation();
    void stopAnimation();
    bool animating() const { return animating_; }
    const Geometry& geometry() const { return geometry_; }
    const std::shared_ptr<gfx::Image>& personImage() const { return personImage_; }
    const gfx::Color& elementColor() const { return elementColor_; }

    // The silhouette for a cell width: a w x 1.5w picture.
    static std::shared_ptr<gfx::Image> constructPeoplePlaceholderImage(double cellWidth,
                                                                       const gfx::Color& color);

private:
    void setupPlaceholderData();
    void addElementsForRow(std::int32_t row);
    void feed();
    void flash();

    std::weak_ptr<views::CollectionView> templateView_;
    Geometry geometry_;
    std::shared_ptr<gfx::Image> personImage_;
    gfx::Color elementColor_;
    bool animating_ = false;
    std::uint32_t flashSeed_ = 17;
};

}  // namespace murvel
