// The share-sheet item of one record. Its placeholder is empty data; when the sheet asks for the item (on the
// sheet's worker thread) it fetches the record's content and waits for it at most 30 s on the clock:
//   - a music play: the text "Listen to %@ (%@):\n%@\n" (title, artists joined by ", ", the track's external
//     link), read from the play-history object that is its content;
//   - a contact kept as jCard ("application/vcard+json"): vCard text in UTF-8, through the installed
//     converter;
//   - anything else: the content bytes as they are.
// No content, or no answer within 30 s, cancels the share rather than sharing nothing.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"
#include "device/ActivityItemProvider.h"
#include "model/ActivityItemProvider.h"

namespace murvel {

// Both the record's item in the action wheel's share lists and an item the share sheet asks for.
class DentContentProvider : public murvel::ActivityItemProvider, public device::ActivityItemProvider {
public:
    static constexpr double ItemTimeout = 30;
    explicit DentContentProvider(std::shared_ptr<Dent> dent);

    std::optional<base::Value> item() override;
    std::string subject() const override;
    std::string dataTypeIdentifier() const override;
    std::shared_ptr<gfx::Image> thumbnailImage() const override;

    // The share text of a music play from its play-history content; nothing when the content is not one.
    static std::optional<std::string> musicText(const std::optional<std::string>& title,
                                                const base::Data& content);
};

}  // namespace murvel
