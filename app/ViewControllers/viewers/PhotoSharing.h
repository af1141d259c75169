// Sharing one photo through the share sheet: the picture (as JPEG) and, when there is one, its title.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace gfx {
class Image;
}

namespace murvel {

void sharePhoto(const std::shared_ptr<gfx::Image>& photo, const std::optional<std::string>& title);

}  // namespace murvel
