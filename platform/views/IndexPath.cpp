#include "views/IndexPath.h"

namespace views {

std::string IndexPath::description() const {
    return "{" + std::to_string(section) + ", " + std::to_string(row) + "}";
}

}  // namespace views
