// The disc of one cluster on the places map: a picture made once per set-up (the category's icon, or the
// cluster's photo in a ring, with the count), offset when it stands in a stack of clusters on one point, and
// a transparent `ClusterButton` over it whose tap travels up the responder chain as "shortPressedCluster:".
#pragma once

#include <memory>

#include "ViewControllers/places/PlacesCluster.h"
#include "views/Button.h"
#include "views/MapView.h"

namespace gfx {
class Context;
class Image;
}  // namespace gfx
namespace views {
class ImageView;
}

namespace murvel {

class ClusterButton : public views::Button {
public:
    std::shared_ptr<DentCluster> cluster;
    DentFilterPtr clusterFilter() const { return cluster ? cluster->clusterFilter() : nullptr; }
};

class ClusterAnnotationView : public views::MapAnnotationView {
public:
    static constexpr const char* ReuseIdentifier = "ClusterAnnotationView";
    enum Tag { DiscImageTag = 1, ButtonTag = 2 };

    ClusterAnnotationView(std::shared_ptr<views::MapAnnotation> annotation, std::string reuseIdentifier);
    static std::shared_ptr<ClusterAnnotationView> create(std::shared_ptr<views::MapAnnotation> annotation,
                                                         std::string reuseIdentifier = ReuseIdentifier);

    void setAnnotation(std::shared_ptr<views::MapAnnotation> annotation) override;
    // Redraws the disc with the cluster's photo, fading the new picture in over 1 s.
    void updateSubviewsWithImage();

    // Disc pictures drawn in one frame at most (a millisecond or so each): an answer brings dozens of new
    // discs at once. A disc whose picture has not been drawn before stands in its place at once, and its
    // picture comes with one of the next frames.
    static constexpr int PicturesPerFrame = 6;
    bool awaitsPicture() const { return awaitsPicture_; }
    // Discs, of any map, whose picture is still to be drawn.
    static std::size_t picturesOwed();

    PlacesClusterPtr cluster() const { return std::dynamic_pointer_cast<PlacesCluster>(annotation()); }

    // Touches land on the disc as drawn: its picture can be larger than the view's bounds, and the corners of
    // the bounds outside the circle belong to whatever is drawn below.
    bool pointInside(gfx::Point point, const views::Event* event) const override;
    gfx::Rect discFrame() const { return discFrame_; }

    // The drawing steps.
    static double radiusForCluster(const PlacesCluster& cluster);
    static double discDiameterForCount(std::int64_t count);
    static gfx::Point offsetForCluster(const PlacesCluster& cluster);
    static std::shared_ptr<gfx::Image> preRenderImage(const PlacesCluster& cluster);
    // The disc picture when it has been drawn before (and is still kept), else none; draws nothing.
    static std::shared_ptr<gfx::Image> drawnImage(const PlacesCluster& cluster);
    static std::shared_ptr<gfx::Image> finalizeIcon(std::int64_t count, gfx::Size size,
                                                    const std::string& category);
    static std::shared_ptr<gfx::Image> finalizeDiscImage(std::int64_t count, const gfx::Image& photo,
                                                         gfx::Size size, const std::string& category);
    static void drawDiscOutline(gfx::Context& context, const gfx::Rect& rect, double alpha);
    static void drawDiscLabel(gfx::Context& context, const gfx::Rect& rect, std::int64_t labelValue);
    // The count label's box in a disc of `rect`, top-left coordinates.
    static gfx::Rect labelRect(const gfx::Rect& rect, std::int64_t labelValue);

private:
    friend class OwedDiscPictures;
    void setupSubviews();
    // The disc's image view of `size` with `image` (none: the picture is owed to it).
    std::shared_ptr<views::ImageView> makeDiscImageView(const std::shared_ptr<gfx::Image>& image,
                                                        gfx::Size size);
    void drawOwedPicture();

    gfx::Rect discFrame_;
    bool awaitsPicture_ = false;
};

}  // namespace murvel
