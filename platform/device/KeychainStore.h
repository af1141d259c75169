// Where the keychain's items are kept: named texts, listed in name order. Two kinds: files of mode 0600 in a
// folder of mode 0700, and the desktop's Secret Service (libsecret), where each item is a secret with the
// attributes "folder" (which keychain) and "item" (its name).
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace device {

class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    // Every item as (name, text), in name order; nothing when the store cannot be read.
    virtual std::optional<std::vector<std::pair<std::string, std::string>>> list() = 0;
    virtual bool put(const std::string& name, const std::string& text) = 0;
    virtual bool remove(const std::string& name) = 0;
    virtual std::string description() const = 0;

    static std::unique_ptr<KeychainStore> files(std::filesystem::path folder);
    // The Secret Service's store for the keychain known as `folder`; nothing when the build has no libsecret
    // or no Secret Service answers (`why` then says what is missing).
    static std::unique_ptr<KeychainStore> secretService(const std::string& folder, std::string* why);
};

}  // namespace device
