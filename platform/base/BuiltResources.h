// The resources folder of the source tree this program was built from: where a program run from its build
// folder finds its fonts, images, settings and localization when $MURVEL_RESOURCES does not name another.
// Only BuiltResources.cpp knows the path, so that the rest of the code compiles the same in every checkout.
#pragma once

#include <filesystem>

namespace base {

std::filesystem::path builtResourcesDirectory();

}  // namespace base
