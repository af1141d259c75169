// A row of the add menu: the action's icon, its title with the count text under it, and the add icon at the
// right. Disabled rows are drawn at half opacity by their sheet.
#pragma once

#include <memory>
#include <string>

#include "views/Control.h"

namespace gfx {
class Image;
}
namespace views {
class ImageView;
class Label;
}  // namespace views

namespace murvel {

class SlidingActionMenuButton : public views::Control {
public:
    explicit SlidingActionMenuButton(const gfx::Rect& frame);
    static std::shared_ptr<SlidingActionMenuButton> create(const gfx::Rect& frame);

    void setTitle(const std::string& title);
    void setSongCount(const std::string& text);
    void setAddIcon(std::shared_ptr<gfx::Image> image);
    void setActionIcon(std::shared_ptr<gfx::Image> image);

    std::string title() const;
    std::string songCount() const;

private:
    void build();
    std::shared_ptr<views::ImageView> actionIcon_;
    std::shared_ptr<views::ImageView> addIcon_;
    std::shared_ptr<views::Label> titleLabel_;
    std::shared_ptr<views::Label> countLabel_;
};

}  // namespace murvel
