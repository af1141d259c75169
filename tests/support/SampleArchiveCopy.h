// The backend's sample archive, seeded once per build (tests/seed), for tests that start a backend on it:
//
//   support::copySampleArchive(dataDir);          // before the backend::Service opens dataDir
//   service = std::make_unique<backend::Service>(dataDir);
//
// Each test gets a private copy (the archive, its content key, the certificates and the sample account's
// password file), so it may change the archive freely; copying costs a fraction of generating it.
#pragma once

#include <filesystem>

namespace support {

// Copies the seeded archive into `dataDir` (made when missing; files already there are replaced). Throws when
// the build has not seeded it.
void copySampleArchive(const std::filesystem::path& dataDir);

}  // namespace support
