/*
 * Loads two JSON tables from the resources folder and answers key, text and file lookups from
 * them. The shared bundle is made on the first call of main() and kept until the testing override
 * changes; one mutex guards both the override and that bundle. Lookups on a bundle take no lock,
 * since its tables do not change after construction.
 */
#include "base/Bundle.h"

#include <cstdlib>
#include <memory>
#include <mutex>

#include "base/BuiltResources.h"
#include "base/Files.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/Settings.h"

namespace base {

namespace {

std::mutex& bundleMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unique_ptr<Bundle>& mainBundle() {
    static std::unique_ptr<Bundle> bundle;
    return bundle;
}

std::optional<Bundle::Path>& resourcesOverride() {
    static std::optional<Bundle::Path> path;
    return path;
}

Bundle::Path defaultResources() {
    // A variable that is set but empty counts as unset.
    if (const char* r = std::getenv("MURVEL_RESOURCES"); r && *r) return r;
    return builtResourcesDirectory();
}

Dictionary readTable(const Bundle::Path& file) {
    auto bytes = Files::readFile(file);
    // A file that cannot be read gives an empty table without a warning; only bad JSON or a
    // non-object is logged.
    if (!bytes) return {};
    JsonError error;
    auto value = Json::parse(*bytes, &error);
    if (value && value->isDictionary()) return value->dictionary();
    base::Log::warning("Bundle: cannot read %s (%s at %zu)", file.c_str(),
                       value ? "not an object" : error.message.c_str(), error.offset);
    return {};
}

}  // namespace

// resources_ is declared before the tables in the class, so it is already set when they are read
// from it.
Bundle::Bundle(Path resources)
    : resources_(std::move(resources)),
      info_(readTable(resources_ / "Info.json")),
      strings_(readTable(resources_ / "Localizable.json")) {}

Bundle& Bundle::main() {
    std::lock_guard lock(bundleMutex());
    auto& bundle = mainBundle();
    if (!bundle) bundle.reset(new Bundle(resourcesOverride().value_or(defaultResources())));
    return *bundle;
}

void Bundle::setResourcesPathForTesting(std::optional<Path> path) {
    std::lock_guard lock(bundleMutex());
    resourcesOverride() = std::move(path);
    // Destroys the current bundle, so references obtained from main() before this call must not be
    // used after it.
    mainBundle().reset();
}

std::string Bundle::infoString(std::string_view key) const {
    const base::String* text = info_.getString(key);
    return text ? *text : std::string();
}

std::string Bundle::bundleIdentifier() const {
    std::string fromSettings = Settings::shared().string("bundleIdentifier");
    return fromSettings.empty() ? infoString("CFBundleIdentifier") : fromSettings;
}

std::optional<Bundle::Path> Bundle::pathForResource(std::string_view name, std::string_view extension) const {
    std::string file(name);
    if (!extension.empty()) file.append(".").append(extension);
    // Normalizing first exposes hidden climbs: "a/../../b" becomes "../b" and is refused, while
    // "a/../b" becomes "b" and is allowed.
    Path relative = Path(file).lexically_normal();
    if (file.empty() || relative.is_absolute() || relative.empty() || *relative.begin() == "..")
        return std::nullopt;
    Path path = resources_ / relative;
    if (!Files::fileExists(path) || Files::isDirectory(path)) return std::nullopt;
    return path;
}

std::string Bundle::localizedString(std::string_view key) const {
    const base::String* text = strings_.getString(key);
    return text ? *text : std::string(key);
}

}  // namespace base
