// Small persistent settings of the person and the device, by key: flags, counters, texts, small trees.
//
// standard() is the process-wide instance, kept in AppPaths::preferences()/<bundle identifier>.json and
// written atomically (temporary file, then rename) on every change. Tests install() an in-memory instance.
// Observers of a key (observe("key", ...), from KeyValueObservable) are called after it changes, on the
// changing thread. All operations are thread-safe.
//
// Binary data is stored as {"$data": "<base64>"}; doubles that JSON cannot hold (NaN, infinities) are
// kept in memory but written as null.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/KeyValueObservable.h"
#include "base/Value.h"

namespace base {

class UserDefaults : public KeyValueObservable {
public:
    static UserDefaults& standard();
    // Replaces the process-wide instance (tests); nullptr goes back to the file under the current AppPaths.
    static void install(std::shared_ptr<UserDefaults> defaults);
    static std::shared_ptr<UserDefaults> inMemory();

    UserDefaults();                                     // in memory only
    explicit UserDefaults(std::filesystem::path file);  // loaded from `file` now, written back on each change

    Value objectForKey(std::string_view key) const;  // null when absent; containers come as a private copy
    void setObject(std::string_view key, const Value& value);  // null removes the key
    void removeObjectForKey(std::string_view key);

    bool boolForKey(std::string_view key) const;  // lenient: numbers and texts convert
    std::int64_t integerForKey(std::string_view key) const;
    double doubleForKey(std::string_view key) const;
    std::optional<std::string> stringForKey(std::string_view key) const;  // texts, and numbers as text
    std::optional<Array> arrayForKey(std::string_view key) const;
    std::optional<Dictionary> dictionaryForKey(std::string_view key) const;
    std::optional<Data> dataForKey(std::string_view key) const;
    void setBool(std::string_view key, bool value) { setObject(key, Value(value)); }
    void setInteger(std::string_view key, std::int64_t value) { setObject(key, Value(value)); }
    void setDouble(std::string_view key, double value) { setObject(key, Value(value)); }
    void setString(std::string_view key, std::string_view value) { setObject(key, Value(value)); }

    Dictionary dictionaryRepresentation() const;  // a private deep copy of everything
    // Writes what is not yet on disk (after a failed write); true when the file is up to date.
    bool synchronize();

    const std::optional<std::filesystem::path>& file() const { return file_; }
    // The file was there at load but held no readable settings (cut short, empty, not an object): what it
    // held is lost, and a reader whose safe default is not "absent" can tell.
    bool loadedUnreadable() const { return loadedUnreadable_; }

private:
    bool writeLocked();

    std::optional<std::filesystem::path> file_;
    mutable std::mutex mutex_;
    Dictionary values_;
    bool dirty_ = false;
    bool loadedUnreadable_ = false;
};

}  // namespace base
