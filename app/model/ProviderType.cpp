/*
 * Chooses the icon for a source type and finds the type that made a record. An icon request tries
 * the shipped picture first and goes on to the thumbnail request when there is none. Shipped
 * pictures pass through one process-wide cache keyed by the type's name, so types of equal name
 * share one image.
 */
#include "model/ProviderType.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "base/Bundle.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"

namespace murvel {

namespace {

// A type name that can be a file name: lower-case letters, digits and "-".
bool isServiceFileName(const std::string& name) {
    // The name becomes part of a file path, so dots and slashes must not get through: "web-mail2"
    // passes, "../x" does not.
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

}  // namespace

std::shared_ptr<gfx::Image> ProviderType::bundledImage() const {
    const std::string name = text("name").value_or("");
    if (!isServiceFileName(name)) return nullptr;
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<gfx::Image>> pictures;  // nullptr: none shipped
    // Held through the file check and the load, so two threads asking for the same name cannot
    // both load it.
    std::lock_guard guard(lock);
    if (auto it = pictures.find(name); it != pictures.end()) return it->second;
    const auto folder = base::Bundle::main().resourcesPath() / "ServiceIcons";
    std::error_code error;
    std::shared_ptr<gfx::Image> picture;
    if (std::filesystem::is_regular_file(folder / (name + ".svg"), error))
        picture = gfx::Image::fromResourceFolder(folder, name);
    // A null picture is stored too, which spares the disk a second look for a type without one.
    pictures.emplace(name, picture);
    return picture;
}

std::shared_ptr<ProviderType> ProviderType::ofDent(const std::vector<std::shared_ptr<ProviderType>>& types,
                                                   const Dent& dent) {
    auto find = [&types](const base::String* wanted, std::optional<std::string> (Dent::*key)() const) {
        std::shared_ptr<ProviderType> found;
        if (!wanted) return found;
        const std::string text = *wanted;
        for (const auto& type : types)
            if (type && ((*type).*key)() == text) return type;
        return found;
    };
    // A uuid that is present but matches no type still falls through to the name.
    if (auto type = find(dent.values().getString("providerTypeUuid"), &Dent::uuid)) return type;
    return find(dent.values().getString("providerTypeName"), &Dent::displayName);
}

void ProviderType::requestProviderImageWithCompletion(DentImageCompletion completion,
                                                      DentImageFailure failure) {
    if (auto picture = bundledImage()) {
        // Here the completion runs before this method returns, on the caller's thread.
        auto self = base::weakSelf(this).lock();
        if (completion) completion(picture, self);
        return;
    }
    requestThumbnailImageWithCompletion(std::move(completion), std::move(failure));
}

}  // namespace murvel
