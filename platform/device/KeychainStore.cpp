/*
 * Provides two interchangeable stores of named texts: one file per item in a folder, or one Secret
 * Service entry per item, tagged with the folder so that keychains of different folders stay
 * apart. In both, list gives pairs sorted by name, or nothing if an item cannot be read, and put
 * replaces an item of the same name. secretService probes the service before handing out a store
 * and otherwise returns null with a reason, so that the caller can turn to files.
 */
#include "device/KeychainStore.h"

#include <algorithm>
#include <cstdlib>

#include "base/Files.h"

#ifdef MURVEL_LIBSECRET
#include <libsecret/secret.h>
#endif

namespace device {

namespace {

class FileStore final : public KeychainStore {
public:
    explicit FileStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

    std::optional<std::vector<std::pair<std::string, std::string>>> list() override {
        std::vector<std::pair<std::string, std::string>> items;
        // A missing folder is an empty store and not a failure, since put creates the folder on
        // the first write.
        if (!base::Files::isDirectory(folder_)) return items;
        for (const auto& entry : base::Files::listDirectory(folder_)) {  // sorted by name
            // rfind with position 0 tests for a prefix. Other files in the folder are ignored
            // rather than treated as damaged items.
            if (entry.isDirectory || entry.name.rfind("item-", 0) != 0 || !entry.name.ends_with(".json"))
                continue;
            auto bytes = base::Files::readFile(folder_ / entry.name);
            // One unreadable file fails the whole list. Skipping it would make the item look
            // absent, and Keychain::add could then store a second one for the same account.
            if (!bytes) return std::nullopt;
            items.emplace_back(entry.name, bytes->toString());
        }
        return items;
    }
    bool put(const std::string& name, const std::string& text) override {
        // The file is written only if the folder exists or could be made.
        return base::Files::createDirectories(folder_, 0700) &&
               base::Files::writeFileAtomically(folder_ / name, text, 0600);
    }
    bool remove(const std::string& name) override { return base::Files::removeFile(folder_ / name); }
    std::string description() const override { return "files of mode 0600 in " + folder_.string(); }

private:
    std::filesystem::path folder_;
};

#ifdef MURVEL_LIBSECRET
// An entry is identified by its folder and item attributes together; the null name ends the
// attribute list. With no flags set, libsecret also matches the schema name, which keeps other
// programs' entries out of the results.
const SecretSchema* schema() {
    static const SecretSchema s = {"com.murvel.Murvel.Keychain",
                                   SECRET_SCHEMA_NONE,
                                   {{"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {"item", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                    {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

class SecretStore final : public KeychainStore {
public:
    explicit SecretStore(std::string folder) : folder_(std::move(folder)) {}

    std::optional<std::vector<std::pair<std::string, std::string>>> list() override {
        GError* error = nullptr;
        // ALL is needed because a search otherwise returns just one match. UNLOCK may prompt the
        // user, so this call can block until they answer.
        auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                    SECRET_SEARCH_LOAD_SECRETS);
        GList* found =
            secret_password_search_sync(schema(), flags, nullptr, &error, "folder", folder_.c_str(), nullptr);
        if (error) {
            g_error_free(error);
            return std::nullopt;
        }
        std::vector<std::pair<std::string, std::string>> items;
        bool ok = true;
        for (GList* l = found; l; l = l->next) {
            auto* retrievable = static_cast<SecretRetrievable*>(l->data);
            GHashTable* attributes = secret_retrievable_get_attributes(retrievable);
            const char* name =
                attributes ? static_cast<const char*>(g_hash_table_lookup(attributes, "item")) : nullptr;
            SecretValue* value = secret_retrievable_retrieve_secret_sync(retrievable, nullptr, &error);
            if (error) {
                g_error_free(error);
                error = nullptr;
                // Notes the failure and goes on, so that the references of each remaining entry
                // are still released; the list is rejected after the loop.
                ok = false;
            } else if (name && value) {
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                // Built from the reported length, so a zero byte inside the secret does not cut it
                // short.
                items.emplace_back(name, std::string(bytes, length));
            }
            if (value) secret_value_unref(value);
            if (attributes) g_hash_table_unref(attributes);
        }
        g_list_free_full(found, g_object_unref);
        if (!ok) return std::nullopt;
        // The service promises no order, while Keychain relies on name order to find the oldest
        // match first.
        std::sort(items.begin(), items.end());
        return items;
    }
    bool put(const std::string& name, const std::string& text) override {
        GError* error = nullptr;
        // The label is what password managers show to the user; lookups go by the attributes.
        std::string label = "Murvel keychain item " + name;
        SecretValue* value =
            secret_value_new(text.data(), static_cast<gssize>(text.size()), "application/json");
        gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                            label.c_str(), value, nullptr, &error, "folder",
                                                            folder_.c_str(), "item", name.c_str(), nullptr);
        // The value holds its own copy of the text, and this drops the reference made above,
        // whether or not storing worked.
        secret_value_unref(value);
        if (error) g_error_free(error);
        return stored;
    }
    bool remove(const std::string& name) override {
        GError* error = nullptr;
        secret_password_clear_sync(schema(), nullptr, &error, "folder", folder_.c_str(), "item", name.c_str(),
                                   nullptr);
        // The call's return value is also false when nothing matched, so the error alone decides:
        // removing an absent item counts as success.
        if (error) {
            g_error_free(error);
            return false;
        }
        return true;
    }
    std::string description() const override { return "the Secret Service"; }

private:
    std::string folder_;
};
#endif

}  // namespace

std::unique_ptr<KeychainStore> KeychainStore::files(std::filesystem::path folder) {
    return std::make_unique<FileStore>(std::move(folder));
}

std::unique_ptr<KeychainStore> KeychainStore::secretService(const std::string& folder, std::string* why) {
#ifdef MURVEL_LIBSECRET
    // Without a session bus, asking would start one (or wait for one): files at once instead.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // An empty variable counts as unset. With XDG_RUNTIME_DIR at /run/user/1000, the bus is looked
    // for at /run/user/1000/bus.
    bool hasBus = (bus && *bus) ||
                  (runtime && *runtime && base::Files::fileExists(std::filesystem::path(runtime) / "bus"));
    if (!hasBus) {
        if (why) *why = "no session bus";
        return nullptr;
    }
    GError* error = nullptr;
    // Only tests that a service answers. The reference is released below, since the password calls
    // of the store find the service themselves.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error || !service) {
        // The message is copied into why before the error that owns it is freed.
        if (why) *why = error ? error->message : "no Secret Service";
        if (error) g_error_free(error);
        if (service) g_object_unref(service);
        return nullptr;
    }
    g_object_unref(service);
    auto store = std::make_unique<SecretStore>(folder);
    if (!store->list()) {  // answers, but cannot be read (locked and not unlocked, or no default collection)
        if (why) *why = "the Secret Service cannot be read";
        return nullptr;
    }
    return store;
#else
    (void)folder;
    if (why) *why = "this build has no libsecret";
    return nullptr;
#endif
}

}  // namespace device
