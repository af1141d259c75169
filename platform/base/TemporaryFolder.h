// A folder of its own under the system's temporary folder ($TMPDIR, else /tmp), made 0700 with a name no
// other process has, and removed with everything in it when the object goes. For the tests, the benchmarks
// and the look-book, which must never write into the person's own folders:
//
//   base::TemporaryFolder scratch("murvel-paging-test");
//   backend::Service service((scratch.path() / "backend").string());
#pragma once

#include <filesystem>
#include <string_view>

namespace base {

class TemporaryFolder {
public:
    // `prefix` begins the folder's name (six random characters follow). Throws std::runtime_error when the
    // folder cannot be made.
    explicit TemporaryFolder(std::string_view prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Leaves the folder and what is in it in place when the object goes (to look at after a run).
    void keep() { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

}  // namespace base
