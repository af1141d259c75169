// One kind of source the backend can collect from (a mail server, a web service, an on-device provider), as
// listed by "getallprovidertypes". A record like any other; it adds the chooser's local selection mark, which
// never travels to the backend.
#pragma once

#include <memory>
#include <vector>

#include "model/Dent.h"

namespace murvel {

class ProviderType : public Dent {
public:
    explicit ProviderType(const base::Dictionary& dictionary) : Dent(dictionary) {}
    static std::shared_ptr<ProviderType> withDictionary(const base::Dictionary& dictionary) {
        return std::make_shared<ProviderType>(dictionary);
    }

    // The icon carried in the record ("imageType" and "image"), or nothing.
    std::shared_ptr<gfx::Image> image() const { return personImage(); }
    // The service's picture shipped with the application (resources/ServiceIcons/<name>.svg, by the type's
    // "name"), or nothing for a type it has none for.
    std::shared_ptr<gfx::Image> bundledImage() const;
    // The icon: the shipped picture or the carried one at once, else "imageURL" and "imageDigest" through the
    // content store (on the main queue); the failure (on the main queue) when there is none.
    void requestProviderImageWithCompletion(DentImageCompletion completion,
                                            DentImageFailure failure = nullptr);

    // The type among `types` that made a record: by the record's "providerTypeUuid", else by its
    // "providerTypeName" (a type's shown name); nothing when neither names one of them.
    static std::shared_ptr<ProviderType> ofDent(const std::vector<std::shared_ptr<ProviderType>>& types,
                                                const Dent& dent);

    // The kind of credential the service's sign-in produces: values "credentialType" (null when absent).
    base::Value credentialType() const { return values().get("credentialType"); }

    bool isSelected() const { return selected_; }
    // Observers of "selected" hear each change.
    void setSelected(bool selected) {
        if (selected_ == selected) return;
        selected_ = selected;
        didChange("selected");
    }
    void toggleSelected() { setSelected(!selected_); }

private:
    bool selected_ = false;
};

using ProviderTypePtr = std::shared_ptr<ProviderType>;

}  // namespace murvel
