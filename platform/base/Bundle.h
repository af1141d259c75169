// The application's bundle: its Info keys, its resource files and its localization table.
//
// Resources live in one folder: $MURVEL_RESOURCES when set (an installed run), else the source tree's
// resources/ folder. Info keys come from Info.json there ("CFBundleName", "CFBundleVersion",
// "MurvelVersion", "CFBundleIdentifier", ...), texts from Localizable.json (key -> text).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace base {

class Bundle {
public:
    using Path = std::filesystem::path;

    static Bundle& main();

    const Path& resourcesPath() const { return resources_; }
    const Dictionary& infoDictionary() const { return info_; }
    Value objectForInfoDictionaryKey(std::string_view key) const { return info_.get(key); }
    std::string infoString(std::string_view key) const;  // "" when absent or not a text

    // The settings' "bundleIdentifier" when set, else Info's "CFBundleIdentifier". It is also the
    // application's own URL scheme.
    std::string bundleIdentifier() const;

    // The path of an existing resource file: `name` may hold sub-folders but never leaves the resources
    // folder. The extension, when given, is appended after a ".".
    std::optional<Path> pathForResource(std::string_view name, std::string_view extension = {}) const;

    // The text for `key` in the localization table, or the key itself when the table has none.
    std::string localizedString(std::string_view key) const;

    // Reads another resources folder (tests); nullopt goes back to the default one.
    static void setResourcesPathForTesting(std::optional<Path> path);

private:
    explicit Bundle(Path resources);

    Path resources_;
    Dictionary info_;
    Dictionary strings_;
};

}  // namespace base
