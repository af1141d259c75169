// The keychain: small secret items kept for the application, each a dictionary of attributes and its data.
//
// The shared keychain keeps its items in the desktop's Secret Service (gnome-keyring, KeePassXC and the like)
// through libsecret. Without one (no session bus, no service, a build without libsecret, or
// MURVEL_KEYCHAIN=files in the environment) it keeps them one per file in AppPaths::appData()/Keychain (mode
// 0600, each write atomic), in a folder of mode 0700, and says so once on the standard error. A keychain made
// for a given folder always uses files. Operations answer the platform's status codes: Success, ItemNotFound
// (-25300), DuplicateItem (-25299), or IOError when the folder or a file cannot be read or written.
//
// Attributes are text keys; the item's secret is the Data attribute ("data", bytes). A query holds the item
// class and any attributes (and optionally the data) that an item must have, all compared exactly; queries
// match items in the order they were added. Tests inject failures per operation.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Value.h"
#include "device/KeychainStore.h"

namespace device {

class Keychain {
public:
    enum Status : int {
        Success = 0,
        IOError = -36,
        Param = -50,
        DuplicateItem = -25299,
        ItemNotFound = -25300,
        InteractionNotAllowed = -25308,
    };
    enum class Operation { CopyMatching, Add, Update, Delete };

    // Attribute keys and values.
    static constexpr const char* Class = "class";
    static constexpr const char* ClassInternetPassword = "internetPassword";
    static constexpr const char* Account = "account";
    static constexpr const char* Description = "description";
    static constexpr const char* Comment = "comment";
    static constexpr const char* Data = "data";
    static constexpr const char* Accessible = "accessible";
    static constexpr const char* AccessibleAfterFirstUnlockThisDeviceOnly = "afterFirstUnlockThisDeviceOnly";
    static constexpr const char* AccessibleWhenUnlocked = "whenUnlocked";

    static Keychain& shared();
    // A keychain in `folder`; the shared one uses AppPaths::appData()/"Keychain" as it is at each call.
    explicit Keychain(std::optional<std::filesystem::path> folder = std::nullopt);

    // The first item that matches `query`: its attributes and data.
    int copyMatching(const base::Dictionary& query, base::Dictionary* item);
    // Adds an item; DuplicateItem when an item of the class already has the same account.
    int add(const base::Dictionary& attributes);
    // Applies `changes` (attributes; a null value removes one) to every item that matches `query`.
    int update(const base::Dictionary& query, const base::Dictionary& changes);
    int deleteItem(const base::Dictionary& query);

    // Tests: the next `count` calls of `operation` answer `status` and change nothing.
    void failNext(Operation operation, int status, int count = 1);
    void clearFailures();

    std::filesystem::path folder() const;
    // What holds the items now: "the Secret Service" or "files of mode 0600 in <folder>".
    std::string storeDescription();

private:
    struct StoredItem {
        std::string name;
        base::Dictionary attributes;
    };
    KeychainStore& store();
    std::optional<int> injectedFailure(Operation operation);
    // Reads every item in order of addition; nothing when the folder cannot be read.
    std::optional<std::vector<StoredItem>> loadItems();
    static bool matches(const base::Dictionary& item, const base::Dictionary& query);
    bool write(const std::string& name, const base::Dictionary& attributes);

    std::optional<std::filesystem::path> folder_;
    std::unique_ptr<KeychainStore> store_;
    std::filesystem::path storeFolder_;  // the folder store_ was chosen for
    mutable std::recursive_mutex mutex_;
    struct Failure {
        Operation operation;
        int status;
        int remaining;
    };
    std::vector<Failure> failures_;
};

}  // namespace device
