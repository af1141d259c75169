// The feed's pictures by name: the bundled image when there is one, otherwise a drawn stand-in of the same
// role (the check marks, the tagged mark, the sub-menu icons and the sketched cards of the loading column).
#pragma once

#include <memory>
#include <string_view>

namespace gfx {
class Image;
}

namespace murvel {

std::shared_ptr<gfx::Image> feedImage(std::string_view name);

}  // namespace murvel
