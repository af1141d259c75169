#include "support/TempAppFolder.h"

#include <cstdlib>

#include "base/AppPaths.h"
#include "base/Settings.h"

namespace support {

TempAppFolderScope::TempAppFolderScope() {
    base::AppPaths::setRoot(root());
    // The keychain keeps its items in the temporary folder too, never in the desktop's Secret Service.
    if (const char* keychain = std::getenv("MURVEL_KEYCHAIN")) keychainChoice_ = keychain;
    ::setenv("MURVEL_KEYCHAIN", "files", 1);
    defaults_ = base::UserDefaults::inMemory();
    base::UserDefaults::install(defaults_);
}

TempAppFolderScope::~TempAppFolderScope() {
    base::UserDefaults::install(nullptr);
    base::AppPaths::setRoot(std::nullopt);
    if (keychainChoice_)
        ::setenv("MURVEL_KEYCHAIN", keychainChoice_->c_str(), 1);
    else
        ::unsetenv("MURVEL_KEYCHAIN");
    base::Settings::reload();
}

}  // namespace support
