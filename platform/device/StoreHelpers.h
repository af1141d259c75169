// Small helpers shared by the folder-backed device stores.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Value.h"

namespace device::store {

// The largest file a store reads: pictures, and text files (cards, calendars, tracks).
constexpr std::uint64_t MaxPictureBytes = 128ull << 20;
constexpr std::uint64_t MaxTextFileBytes = 32ull << 20;

// The regular files of `folder` whose extension (lower case, with the dot) is one of `extensions`, sorted by
// name; with `recursive`, the files of its sub-folders too (paths relative to `folder`). Hidden entries and
// symbolic links (to files or folders) are skipped; a missing folder gives nothing.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder,
                                           const std::vector<std::string>& extensions, bool recursive);
// The bytes of the file at `relative` inside `folder`: only a regular file below the folder, reached without
// a symbolic link, of at most `maxBytes`, and not changed while it was read. Nothing, and `error` set,
// otherwise.
std::optional<base::Data> readFileInFolder(const std::filesystem::path& folder,
                                           const std::filesystem::path& relative, std::uint64_t maxBytes,
                                           std::string* error = nullptr);
// The file's modification time in seconds since 1970.
std::optional<double> modificationTime(const std::filesystem::path& file);
// A date-time text in the basic or extended ISO 8601 form ("20240501T083000Z", "2024-05-01T08:30:00.5Z",
// "2024-05-01T10:00:00-05:00", "2024-05-01"): a zone designator is "Z" or a numeric offset (+hh:mm, +hhmm or
// +hh, "-" west of UTC); without one the time is read as UTC. White space around it is ignored. Nothing when
// it does not parse.
std::optional<double> parseIsoDateTime(std::string_view text);

}  // namespace device::store
