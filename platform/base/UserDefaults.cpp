/*
 * Keeps settings as a dictionary in memory and, when there is a file, rewrites the whole of it as
 * JSON on each change. Binary data is wrapped in a tagged object on the way out and unwrapped on
 * loading. One mutex guards the values and the dirty flag; changes are stored and written under
 * it, and observers are told after it is released, so they may read or change settings themselves.
 * The typed getters go through objectForKey() and so work on copies.
 */
#include "base/UserDefaults.h"

#include <cmath>

#include "base/AppPaths.h"
#include "base/Bundle.h"
#include "base/Crypto.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

namespace base {

namespace {

constexpr const char* kDataKey = "$data";

std::mutex& instanceMutex() {
    static std::mutex mutex;
    return mutex;
}

// To be touched only with instanceMutex() held.
std::shared_ptr<UserDefaults>& instance() {
    static std::shared_ptr<UserDefaults> defaults;
    return defaults;
}

// A copy of a tree in which `replace` may stand in for any node (nothing: keep the node, copying containers).
template <class Replace>
Value mapTree(const Value& v, const Replace& replace) {
    // A replacement is taken as it stands and not walked into, so the tagged object made for
    // binary data is not mapped again.
    if (std::optional<Value> replacement = replace(v)) return *replacement;
    if (auto* a = v.getArray()) {
        Array::Storage items;
        items.reserve(a->size());
        for (const Value& item : *a) items.push_back(mapTree(item, replace));
        return Array(std::move(items));
    }
    if (auto* d = v.getDictionary()) {
        std::vector<Dictionary::Entry> entries;
        entries.reserve(d->size());
        for (const auto& [key, item] : *d) entries.emplace_back(key, mapTree(item, replace));
        return Dictionary(std::move(entries));
    }
    return v;
}

// Value -> what the JSON file holds.
Value storable(const Value& tree) {
    return mapTree(tree, [](const Value& v) -> std::optional<Value> {
        if (auto* data = v.getData())
            return Value(Dictionary{{kDataKey, Crypto::base64Encode(data->view())}});
        if (auto* d = v.getDouble(); d && !std::isfinite(*d)) return Value();
        return std::nullopt;
    });
}

// What the JSON file holds -> Value.
Value restored(const Value& tree) {
    return mapTree(tree, [](const Value& v) -> std::optional<Value> {
        auto* d = v.getDictionary();
        // Only a dictionary with the tag as its single key and a text under it is taken for data;
        // {"$data": "...", "n": 1} stays a dictionary, as does one whose text does not decode.
        if (!d || d->size() != 1) return std::nullopt;
        auto* text = d->getString(kDataKey);
        if (!text) return std::nullopt;
        if (auto data = Crypto::base64Decode(*text)) return Value(*data);
        return std::nullopt;
    });
}

// Used on the way in and on the way out, so that a caller editing its own array or dictionary
// cannot change the stored tree without the lock, a write and a notification.
Value privateCopy(const Value& v) {
    if (auto* a = v.getArray()) return a->deepCopy();
    if (auto* d = v.getDictionary()) return d->deepCopy();
    return v;
}

}  // namespace

UserDefaults& UserDefaults::standard() {
    // Held while the file is loaded too, so that threads racing for the first call get the same
    // instance. A reference kept across install() stays valid only while something else owns the
    // old instance.
    std::lock_guard lock(instanceMutex());
    auto& defaults = instance();
    if (!defaults) {
        auto file = AppPaths::preferences() / (Bundle::main().bundleIdentifier() + ".json");
        defaults = std::make_shared<UserDefaults>(file);
    }
    return *defaults;
}

void UserDefaults::install(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(instanceMutex());
    instance() = std::move(defaults);
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory() {
    return std::make_shared<UserDefaults>();
}

UserDefaults::UserDefaults() = default;

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
    auto bytes = Files::readFile(*file_);
    // With no bytes to read, the settings start empty and loadedUnreadable_ stays false; that flag
    // is for content that was read but is not a JSON object.
    if (!bytes) return;
    JsonError error;
    auto value = Json::parse(*bytes, &error);
    if (value && value->isDictionary()) {
        values_ = restored(*value).dictionary();
    } else {
        // Start afresh; the next change writes a sound file over the broken one.
        loadedUnreadable_ = true;
        base::Log::warning("UserDefaults: ignoring unreadable %s (%s at %zu)", file_->c_str(),
                           value ? "not an object" : error.message.c_str(), error.offset);
    }
}

Value UserDefaults::objectForKey(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return privateCopy(values_.get(key));
}

void UserDefaults::setObject(std::string_view key, const Value& value) {
    if (value.isNull()) {
        removeObjectForKey(key);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        values_.set(std::string(key), privateCopy(value));
        // Written under the same lock as the change, so that the file follows the order of
        // changes. If the write fails, the new value still counts in memory and observers are
        // still told.
        writeLocked();
    }
    didChange(key);
}

void UserDefaults::removeObjectForKey(std::string_view key) {
    {
        std::lock_guard lock(mutex_);
        // Removing an absent key neither writes the file nor notifies anyone.
        if (!values_.remove(key)) return;
        writeLocked();
    }
    didChange(key);
}

bool UserDefaults::boolForKey(std::string_view key) const {
    return objectForKey(key).boolValue();
}

std::int64_t UserDefaults::integerForKey(std::string_view key) const {
    return objectForKey(key).intValue();
}

double UserDefaults::doubleForKey(std::string_view key) const {
    return objectForKey(key).doubleValue();
}

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
    Value v = objectForKey(key);
    // Null, containers and binary data give nothing rather than some text form of them.
    if (v.isString() || v.isInt() || v.isDouble() || v.isBool()) return v.stringValue();
    return std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (auto* a = v.getArray()) return *a;
    return std::nullopt;
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (auto* d = v.getDictionary()) return *d;
    return std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(std::string_view key) const {
    Value v = objectForKey(key);
    if (auto* d = v.getData()) return *d;
    return std::nullopt;
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    return values_.deepCopy();
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    // Touches the disk only when the last write failed.
    return !dirty_ || writeLocked();
}

// The caller must hold mutex_; it is not recursive, so locking it again here would deadlock.
bool UserDefaults::writeLocked() {
    if (!file_) return true;
    auto text = Json::write(storable(values_));
    // Each step runs only if the one before succeeded, so a tree that cannot be turned into JSON
    // leaves the existing file alone. The modes give access to the owner only.
    bool ok = text && Files::createDirectories(file_->parent_path(), 0700) &&
              Files::writeFileAtomically(*file_, *text, 0600);
    // Every write carries the whole dictionary, so one success also makes up for earlier failures.
    dirty_ = !ok;
    if (!ok) base::Log::warning("UserDefaults: could not write %s", file_->c_str());
    return ok;
}

}  // namespace base
