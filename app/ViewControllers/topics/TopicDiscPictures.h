// The pictures of a topic's disc: the colour disc (with the notch for the "new" badge), the photo disc of its
// cover and the information disc of its title and source icons, each drawn once into an image at the scale it
// is shown at, so that the force layout only moves and scales finished views. Also the title's fitting rules.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/Color.h"
#include "gfx/Geometry.h"

namespace gfx {
class Image;
}
namespace views {
class ImageView;
}

namespace murvel {

class TopicDiscPictures {
public:
    // The image scale of drawn discs: the screen's, unless set (nullopt restores it).
    static void setScale(std::optional<double> scale);
    static double screenScale();
    // The size in whole points (pictures are drawn at whole points).
    static gfx::Size wholePoints(gfx::Size size);

    // A filled ellipse of the colour over the whole size, at `scale` device pixels a point; shared by the
    // discs alive that ask for the same one.
    static std::shared_ptr<gfx::Image> coloredDisc(const gfx::Color& color, gfx::Size size, bool punchOut,
                                                   double scale);
    // The cover filling the disc over its colour, darkened a little.
    static std::shared_ptr<gfx::Image> photoDisc(const gfx::Color& color,
                                                 const std::shared_ptr<gfx::Image>& photo, gfx::Size size,
                                                 bool punchOut, double scale);
    // The title, a separator and up to four source icons (a grey dot for one not yet loaded; "+N" for more).
    static std::shared_ptr<gfx::Image> infoDisc(const std::string& title,
                                                const std::vector<std::shared_ptr<gfx::Image>>& icons,
                                                gfx::Size size, double scale);

    // Where a one-line and a wrapped title are drawn in an information disc of `size`.
    static gfx::Rect titleRect(gfx::Size size, bool oneLine);
    // The smallest size a title is shrunk to: a month and year ("September 2023") still fits one line of
    // the disc whole, and on an outer disc at the canvas's resting zoom it is still read (a long title
    // shrank as far as 4 points before).
    static constexpr double MinimumTitleSize = 14;
    // The title as the information disc of `size` draws it: the text (cut short where it does not fit at the
    // smallest size), the font size and whether it stands on one line.
    struct DrawnTitle {
        std::string text;
        double fontSize;
        bool oneLine;
    };
    static DrawnTitle titleAsDrawn(const std::string& title, gfx::Size size);

    // A square view of `side` points showing `image`, not touchable: one layer of the disc.
    static std::shared_ptr<views::ImageView> discView(std::shared_ptr<gfx::Image> image, double side);
};

}  // namespace murvel
