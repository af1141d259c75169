// The icons of the root container's bars: the application's image of that name when it has one, else a
// simple white line drawing of our own (24 x 24 points at the screen's scale).
#pragma once

#include <memory>
#include <string>

namespace gfx {
class Image;
}

namespace murvel {

// Null for a name that is neither an image nor one of the drawn icons.
std::shared_ptr<gfx::Image> shellIcon(const std::string& name, double alpha = 1);

}  // namespace murvel
