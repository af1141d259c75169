// The project's source tree, where the tests find their fixtures, samples and resources: MURVEL_SOURCE_DIR
// when set (ctest sets it), else the tree the test program was built from, so a test program finds them
// wherever it is started from.
#pragma once

#include <filesystem>

namespace support {

std::filesystem::path sourceTree();

}  // namespace support
