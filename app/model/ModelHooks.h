// What the records get from the layers above at start (murvel::startUp hands them in): the provider types
// the application holds, the vCard of a contact's jCard, and the picture of a view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/StartUpHook.h"
#include "base/Value.h"

namespace gfx {
class Image;
}
namespace views {
class View;
}

namespace murvel {

class Dent;
class ProviderType;

struct ModelHooks {
    // Answers the provider type the application holds for a record, or nothing: at once when the types are
    // known, otherwise once they are.
    base::StartUpHook<void(const std::shared_ptr<Dent>& dent,
                           std::function<void(std::shared_ptr<ProviderType>)> answer)>
        providerTypeOf{"Records: the provider type of a record"};
    // jCard bytes to vCard text; nothing when they cannot be converted. Read on any thread.
    base::StartUpHook<std::optional<std::string>(const base::Data& jCard)> vCardOf{
        "Records: the vCard of a contact's jCard"};
    // A source view as a picture (the whole hierarchy after pending layout, at the frame's size and the
    // screen's scale).
    base::StartUpHook<std::shared_ptr<gfx::Image>(views::View& view)> snapshotOf{
        "The action wheel: the picture of a view"};

    static ModelHooks& installed() { return base::installedHooks<ModelHooks>(); }
};

}  // namespace murvel
