// The readable form of a contact card (jCard): what the application shows of a contact, one item a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace backend {

class ContactCard {
public:
    // The name ("fn"), then a line for each phone number ("tel", without its "tel:"), e-mail address and
    // postal address ("adr", its non-empty parts joined by ", "), in the card's order. Nothing when the bytes
    // are not a jCard.
    static std::optional<std::string> text(std::string_view jcard);
};

}  // namespace backend
