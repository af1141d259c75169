// A row of equally wide segments, each a title; touching one selects it and sends ValueChanged (a momentary
// control selects nothing lasting and sends ValueChanged on every touch). No selection is index -1.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gfx/Font.h"
#include "views/Control.h"

namespace views {

class SegmentedControl : public Control {
public:
    static constexpr int noSegment = -1;

    explicit SegmentedControl(std::vector<std::string> titles = {});
    static std::shared_ptr<SegmentedControl> create(std::vector<std::string> titles = {}) {
        return std::make_shared<SegmentedControl>(std::move(titles));
    }

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    void insertSegment(const std::string& title, int index, bool animated = false);
    void removeSegment(int index, bool animated = false);
    void removeAllSegments();
    std::string titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    bool isEnabledForSegment(int index) const;
    void setEnabled(bool enabled, int index);
    using Control::setEnabled;

    // Setting it from code sends nothing; an index out of range selects nothing.
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    bool isMomentary = false;
    gfx::Font font = gfx::Font::systemFont(13);

    // The segment under a point of the bounds (noSegment outside).
    int segmentAt(gfx::Point point) const;

    gfx::Size sizeThatFits(gfx::Size size) const override;
    void drawRect(gfx::Context& context, const gfx::Rect& rect) override;

protected:
    void endTracking(const Touch* touch) override;

private:
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    std::vector<Segment> segments_;
    int selected_ = noSegment;
};

}  // namespace views
