/*
 * Finds the tree at run time; an empty MURVEL_SOURCE_DIR counts as unset.
 */
#include "support/SourceTree.h"

#include <cstdlib>

namespace support {

std::filesystem::path sourceTree() {
    if (const char* dir = std::getenv("MURVEL_SOURCE_DIR"); dir && *dir) return dir;
    return MURVEL_BUILT_FROM_SOURCE_DIR;
}

}  // namespace support
