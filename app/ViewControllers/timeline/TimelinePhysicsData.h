// What the timeline's force model reads and writes of an item: its time, size and display scale, its place,
// velocity and spring anchor, and its friction. Horizontal values are points; `y` and `anchorY` are axis
// positions in seconds; velocities are points per step. The fields are plain members, since one physics step
// reads them about a hundred times per item.
#pragma once

namespace murvel {

class TimelinePhysicsData {
public:
    virtual ~TimelinePhysicsData() = default;

    bool placeItemAtTop() const { return placeItemAtTop_; }
    double position() const { return position_; }
    bool left() const { return left_; }
    double radius() const { return radius_; }
    double scale() const { return scale_; }
    int itemType() const { return itemType_; }
    void setItemType(int type) { itemType_ = type; }
    double x() const { return x_; }
    void setX(double x) { x_ = x; }
    double y() const { return y_; }
    void setY(double y) { y_ = y; }
    double velocityX() const { return velocityX_; }
    void setVelocityX(double v) { velocityX_ = v; }
    double velocityY() const { return velocityY_; }
    void setVelocityY(double v) { velocityY_ = v; }
    double anchorX() const { return anchorX_; }
    void setAnchorX(double a) { anchorX_ = a; }
    double anchorY() const { return anchorY_; }
    void setAnchorY(double a) { anchorY_ = a; }
    double friction() const { return friction_; }
    void setFriction(double f) { friction_ = f; }

    void setPosition(double position) { position_ = position; }
    void setRadius(double radius) { radius_ = radius; }
    void setScale(double scale) { scale_ = scale; }

protected:
    bool placeItemAtTop_ = false;
    bool left_ = false;
    int itemType_ = 0;
    double position_ = 0;
    double radius_ = 0;
    double scale_ = 1;
    double x_ = 0, y_ = 0;
    double velocityX_ = 0, velocityY_ = 0;
    double anchorX_ = 0, anchorY_ = 0;
    double friction_ = 0.6;
};

}  // namespace murvel
