/*
 * Carries out the item operations as scans over everything the store holds. Each one takes the
 * mutex, uses up a waiting injected failure, loads and decodes all items, and then filters, writes
 * or removes. The store is chosen on first use and again when the folder changes. Item names carry
 * a rising number, which makes name order the order of addition.
 */
#include "device/Keychain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "base/Json.h"

namespace device {

namespace {

constexpr const char* DataMarker = "$data";

// Items are JSON objects on disk; bytes travel as {"$data": "<base64>"}.
base::Value encode(const base::Value& value) {
    if (const auto* data = value.getData())
        return base::Dictionary{{DataMarker, base::Crypto::base64Encode(data->view())}};
    return value;
}

// Undoes encode. A dictionary is accepted only in the one-key marker form and an array not at all,
// so attributes stay flat; an empty result makes loadItems leave out the whole item.
std::optional<base::Value> decode(const base::Value& value) {
    if (const auto* dict = value.getDictionary()) {
        const auto* text = dict->getString(DataMarker);
        if (!text || dict->size() != 1) return std::nullopt;
        auto bytes = base::Crypto::base64Decode(*text);
        if (!bytes) return std::nullopt;
        return base::Value(std::move(*bytes));
    }
    if (value.isArray()) return std::nullopt;
    return value;
}

// These keys shape a request rather than describe an item, so they are skipped when matching and
// are not stored.
bool isControlKey(std::string_view key) {
    return key == "matchLimit" || key == "returnData" || key == "returnAttributes";
}

}  // namespace

Keychain& Keychain::shared() {
    static Keychain* keychain = new Keychain();  // lives for the whole process
    return *keychain;
}

Keychain::Keychain(std::optional<std::filesystem::path> folder) : folder_(std::move(folder)) {}

std::filesystem::path Keychain::folder() const {
    return folder_ ? *folder_ : base::AppPaths::appData() / "Keychain";
}

void Keychain::failNext(Operation operation, int status, int count) {
    std::lock_guard lock(mutex_);
    failures_.push_back({operation, status, count});
}

void Keychain::clearFailures() {
    std::lock_guard lock(mutex_);
    failures_.clear();
}

std::optional<int> Keychain::injectedFailure(Operation operation) {
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        if (it->operation != operation) continue;
        // The status is copied first because erase invalidates the iterator. A count of 2 answers
        // twice and is erased on the second call; a count of 0 still answers once. Callers hold
        // the mutex.
        int status = it->status;
        if (--it->remaining <= 0) failures_.erase(it);
        return status;
    }
    return std::nullopt;
}

KeychainStore& Keychain::store() {
    auto dir = folder();
    // The folder is compared on each call because the shared keychain's path may change. A change
    // replaces the store, so the returned reference must not be kept across calls.
    if (store_ && storeFolder_ == dir) return *store_;
    store_.reset();
    storeFolder_ = dir;
    const char* choice = std::getenv("MURVEL_KEYCHAIN");
    std::string why = "MURVEL_KEYCHAIN=files";
    if (!folder_ && !(choice && std::string_view(choice) == "files"))
        store_ = KeychainStore::secretService(dir.string(), &why);
    if (!store_) {
        store_ = KeychainStore::files(dir);
        // Static, so one message serves all keychains in the process.
        static std::once_flag said;
        std::call_once(said, [&] {
            std::fprintf(stderr, "Keychain: keeping items in %s (no Secret Service: %s)\n",
                         store_->description().c_str(), why.c_str());
        });
    }
    return *store_;
}

std::string Keychain::storeDescription() {
    std::lock_guard lock(mutex_);
    return store().description();
}

std::optional<std::vector<Keychain::StoredItem>> Keychain::loadItems() {
    auto stored = store().list();
    // Nothing means the store could not be read, which callers report as IOError; an empty list is
    // a valid keychain without items.
    if (!stored) return std::nullopt;
    std::vector<StoredItem> items;
    for (const auto& [name, text] : *stored) {  // sorted by name: order of addition
        auto json = base::Json::parse(text);
        if (!json || !json->isDictionary()) continue;  // a damaged file is no item
        base::Dictionary attributes;
        bool valid = true;
        for (const auto& [key, value] : json->dictionary()) {
            auto decoded = decode(value);
            if (!decoded) {
                valid = false;
                break;
            }
            attributes.set(key, std::move(*decoded));
        }
        if (valid) items.push_back({name, std::move(attributes)});
    }
    return items;
}

// Each key of the query must be present and equal. A query that is empty or holds only control
// keys therefore matches every item, which matters most for update and deleteItem.
bool Keychain::matches(const base::Dictionary& item, const base::Dictionary& query) {
    for (const auto& [key, value] : query) {
        if (isControlKey(key)) continue;
        const auto* own = item.find(key);
        if (!own || !(*own == value)) return false;
    }
    return true;
}

// Replaces everything stored under the name, so callers pass the full set of attributes and not
// just the changed ones.
bool Keychain::write(const std::string& name, const base::Dictionary& attributes) {
    base::Dictionary stored;
    for (const auto& [key, value] : attributes) stored.set(key, encode(value));
    auto text = base::Json::write(stored);
    return text && store().put(name, *text);
}

int Keychain::copyMatching(const base::Dictionary& query, base::Dictionary* item) {
    std::lock_guard lock(mutex_);
    if (auto failure = injectedFailure(Operation::CopyMatching)) return *failure;
    auto items = loadItems();
    if (!items) return IOError;
    for (const auto& stored : *items) {
        if (!matches(stored.attributes, query)) continue;
        // Written only on a match, so the caller's dictionary is untouched on failure. A null item
        // turns the call into a test for existence.
        if (item) *item = stored.attributes.deepCopy();
        return Success;
    }
    return ItemNotFound;
}

int Keychain::add(const base::Dictionary& attributes) {
    std::lock_guard lock(mutex_);
    if (auto failure = injectedFailure(Operation::Add)) return *failure;
    if (!attributes.getString(Class)) return Param;
    auto items = loadItems();
    if (!items) return IOError;
    for (const auto& stored : *items) {
        if (stored.attributes[Class] == attributes[Class] &&
            stored.attributes[Account] == attributes[Account])
            return DuplicateItem;
    }
    // Numbers come from the raw names, not from the loaded items: a damaged entry is missing from
    // items but still occupies its name, and reusing that name would overwrite it.
    auto names = store().list();
    if (!names) return IOError;
    unsigned long next = 1;
    for (const auto& entry : *names) {
        unsigned long number = 0;
        if (std::sscanf(entry.first.c_str(), "item-%lu.json", &number) == 1)
            next = std::max(next, number + 1);
    }
    char name[40];
    // Zero padding makes text order follow number order: after item-0000000009.json comes
    // item-0000000010.json, which without padding would sort before 9.
    std::snprintf(name, sizeof name, "item-%010lu.json", next);
    base::Dictionary clean;
    for (const auto& [key, value] : attributes)
        if (!isControlKey(key) && !value.isNull()) clean.set(key, value);
    return write(name, clean) ? Success : IOError;
}

int Keychain::update(const base::Dictionary& query, const base::Dictionary& changes) {
    std::lock_guard lock(mutex_);
    if (auto failure = injectedFailure(Operation::Update)) return *failure;
    auto items = loadItems();
    if (!items) return IOError;
    bool found = false;
    for (auto& stored : *items) {
        if (!matches(stored.attributes, query)) continue;
        found = true;
        base::Dictionary updated = stored.attributes.copy();
        for (const auto& [key, value] : changes) {
            // The class of an item is fixed once added; a change to it is skipped without an
            // error.
            if (key == Class || isControlKey(key)) continue;
            if (value.isNull())
                updated.remove(key);
            else
                updated.set(key, value);
        }
        // Matches are written one at a time, so after an IOError those already written keep their
        // changes.
        if (!write(stored.name, updated)) return IOError;
    }
    return found ? Success : ItemNotFound;
}

int Keychain::deleteItem(const base::Dictionary& query) {
    std::lock_guard lock(mutex_);
    if (auto failure = injectedFailure(Operation::Delete)) return *failure;
    auto items = loadItems();
    if (!items) return IOError;
    bool found = false;
    // The loop walks a loaded snapshot, so removing entries from the store does not disturb it.
    // All matches are removed, not just the first.
    for (const auto& stored : *items) {
        if (!matches(stored.attributes, query)) continue;
        found = true;
        if (!store().remove(stored.name)) return IOError;
    }
    return found ? Success : ItemNotFound;
}

}  // namespace device
