// Pictures that tests keep for a person to look at. They are written only when MURVEL_TEST_PICTURES names a
// folder (as MURVEL_WINDOW_PICTURES does for the window tests), so that test runs of several checkouts never
// write into the same place:
//
//   if (auto path = support::keptPicture("shell", "menu-open.png")) views::Renderer::renderToPNG(*window,
//   *path, 2);
#pragma once

#include <optional>
#include <string>

namespace support {

// <MURVEL_TEST_PICTURES>/<group>/<name>, its folder made; nothing when the variable is unset or empty.
std::optional<std::string> keptPicture(const std::string& group, const std::string& name);

}  // namespace support
