/*
 * Gives tests a path for a picture, or nothing, in which case they skip writing it.
 */
#include "support/TestPictures.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace support {

std::optional<std::string> keptPicture(const std::string& group, const std::string& name) {
    const char* dir = std::getenv("MURVEL_TEST_PICTURES");
    if (!dir || !*dir) return std::nullopt;
    const auto folder = std::filesystem::path(dir) / group;
    std::error_code error;
    // A folder that already exists is no error; a failure yields nothing instead of throwing.
    std::filesystem::create_directories(folder, error);
    if (error) return std::nullopt;
    return (folder / name).string();
}

}  // namespace support
