// Every test that touches the application's folders runs in a temporary app folder:
//
//   class MyTest : public support::TempAppFolder {};
//   TEST_F(MyTest, ...) { ... root() ... base::UserDefaults::standard() ... }
//
// or, outside a fixture class, hold a support::TempAppFolderScope for the test's duration.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "base/TemporaryFolder.h"
#include "base/UserDefaults.h"

namespace support {

// Makes a fresh folder (mode 0700), puts every AppPaths folder under it (the keychain's files too:
// MURVEL_KEYCHAIN=files) and installs in-memory user defaults; on destruction restores the real folders and
// defaults, reloads the settings (dropping test overrides) and removes the folder.
class TempAppFolderScope {
public:
    TempAppFolderScope();
    ~TempAppFolderScope();
    TempAppFolderScope(const TempAppFolderScope&) = delete;
    TempAppFolderScope& operator=(const TempAppFolderScope&) = delete;

    const std::filesystem::path& root() const { return folder_.path(); }
    base::UserDefaults& defaults() { return *defaults_; }

private:
    base::TemporaryFolder folder_{"murvel-test"};
    std::shared_ptr<base::UserDefaults> defaults_;
    std::optional<std::string> keychainChoice_;  // MURVEL_KEYCHAIN as it was
};

class TempAppFolder : public ::testing::Test {
protected:
    const std::filesystem::path& root() const { return scope_.root(); }
    base::UserDefaults& defaults() { return scope_.defaults(); }

private:
    TempAppFolderScope scope_;
};

}  // namespace support
