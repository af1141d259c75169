/*
 * Turns the compile-time macro MURVEL_RESOURCES_DIR into a filesystem path.
 */
#include "base/BuiltResources.h"

namespace base {

std::filesystem::path builtResourcesDirectory() {
    return MURVEL_RESOURCES_DIR;
}

}  // namespace base
