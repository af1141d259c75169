/*
 * Holds one process-wide dictionary of settings, read from a JSON file and replaced as a whole on
 * each load. The typed getters go through value(), which takes the lock, and then convert the
 * result without holding it.
 */
#include "base/Settings.h"

#include <cstdlib>

#include "base/BuiltResources.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"

namespace base {

Settings& Settings::shared() {
    static Settings* settings = [] {
        auto* s = new Settings();  // lives for the whole process
        s->load(defaultFile());
        return s;
    }();
    return *settings;
}

std::filesystem::path Settings::defaultFile() {
    // A variable that is set but empty counts as unset, so the search moves on to the next place.
    if (const char* path = std::getenv("MURVEL_SETTINGS"); path && *path) return path;
    if (const char* resources = std::getenv("MURVEL_RESOURCES"); resources && *resources)
        return std::filesystem::path(resources) / "settings.json";
    return base::builtResourcesDirectory() / "settings.json";
}

bool Settings::load(const std::filesystem::path& path) {
    // Reading and parsing happen before the lock is taken, so readers keep getting the old values
    // meanwhile. After a failure this is still empty and replaces them all the same.
    Dictionary values;
    bool ok = false;
    if (auto bytes = Files::readFile(path)) {
        JsonError error;
        auto value = Json::parse(*bytes, &error);
        if (value && value->isDictionary()) {
            values = value->dictionary();
            ok = true;
        } else {
            base::Log::warning("Settings: cannot read %s (%s at %zu)", path.c_str(),
                               value ? "not an object" : error.message.c_str(), error.offset);
        }
    } else {
        base::Log::warning("Settings: no file at %s", path.c_str());
    }
    std::lock_guard lock(mutex_);
    values_ = values;
    // Recorded even when reading failed, so file() names the last path tried.
    file_ = path;
    return ok;
}

bool Settings::loadFromFile(const std::filesystem::path& path) {
    return shared().load(path);
}

void Settings::reload() {
    shared().load(defaultFile());
}

void Settings::setForTesting(const Dictionary& overrides) {
    Settings& s = shared();
    std::lock_guard lock(s.mutex_);
    // Starts from the current values, so successive calls add up until a load replaces everything.
    Dictionary merged = s.values_.copy();
    for (const auto& [key, value] : overrides) merged.set(key, value);
    s.values_ = merged;
}

Value Settings::value(std::string_view key) const {
    std::lock_guard lock(mutex_);
    return values_.get(key);
}

std::optional<std::filesystem::path> Settings::file() const {
    std::lock_guard lock(mutex_);
    return file_;
}

std::string Settings::string(std::string_view key, std::string_view fallback) const {
    Value v = value(key);
    // A value of another type gives the fallback, but an empty text that is present is returned as
    // it is.
    if (auto* text = v.getString()) return *text;
    return std::string(fallback);
}

std::vector<std::string> Settings::stringList(std::string_view key) const {
    std::vector<std::string> list;
    Value v = value(key);
    if (auto* array = v.getArray()) {
        for (const Value& item : *array)
            if (auto* text = item.getString()) list.push_back(*text);
    } else if (auto* text = v.getString()) {
        std::string_view rest = *text;
        // "a||b|" gives "a" and "b": the empty piece between the bars is dropped, and the loop
        // ends once nothing follows the last bar.
        while (!rest.empty()) {
            std::size_t bar = rest.find('|');
            std::string_view piece = rest.substr(0, bar);
            if (!piece.empty()) list.emplace_back(piece);
            if (bar == std::string_view::npos) break;
            rest.remove_prefix(bar + 1);
        }
    }
    return list;
}

bool Settings::boolean(std::string_view key, bool fallback) const {
    Value v = value(key);
    // Numbers and texts are converted by boolValue(); a missing key, a list or a dictionary gives
    // the fallback.
    if (v.isBool() || v.isInt() || v.isDouble() || v.isString()) return v.boolValue();
    return fallback;
}

}  // namespace base
