/*
 * Fills a test's data directory from the seeded directory named at compile time, and throws when
 * the build names none or its archive.sqlite is absent.
 */
#include "support/SampleArchiveCopy.h"

#include <stdexcept>

namespace support {

void copySampleArchive(const std::filesystem::path& dataDir) {
#if defined(MURVEL_SAMPLE_ARCHIVE_DIR)
    const std::filesystem::path seeded = MURVEL_SAMPLE_ARCHIVE_DIR;
    if (!std::filesystem::exists(seeded / "archive.sqlite"))
        throw std::runtime_error("no seeded sample archive in " + seeded.string() +
                                 " (build murvel_sample_archive)");
    std::filesystem::create_directories(dataDir);
    // Access is narrowed to the owner before the copy, since a content key and a password file are
    // among what arrives.
    std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    std::filesystem::copy(
        seeded, dataDir,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
#else
    (void)dataDir;
    throw std::runtime_error("this build has no stand-in backend to seed a sample archive with");
#endif
}

}  // namespace support
