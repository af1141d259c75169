// Turns a contact kept as jCard (the JSON form of vCard) into vCard text for other applications:
// "BEGIN:VCARD", one line per property value, "END:VCARD", each line ended by LF alone, long lines folded
// after 70 UTF-16 code units (never inside a character), text properties with a CHARSET parameter, and
// extension properties
// ("X-...") of type text with VALUE=TEXT as well. Text values are escaped as vCard requires (backslash,
// comma, semicolon, line break), so that the receiver reads them back as they were. Any shape error anywhere
// gives nothing: a partial vCard is never produced.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/Value.h"

namespace murvel {

class JCardToVCardConverter {
public:
    JCardToVCardConverter() = delete;

    static std::optional<std::string> convertJCardToVCard(const base::Data& jCard);
    static std::optional<std::string> decodeVCard(const base::Value& card);
    static std::optional<std::string> decodeVCardProperties(const base::Array& properties);
    static std::optional<std::string> decodeVCardProperty(const base::Value& property);
    static std::optional<std::string> decodeVCardPropertyName(const base::Value& name,
                                                              const base::Value& parameters,
                                                              const base::Value& type,
                                                              const base::Value& value);
    // A text or structured value, escaped, components joined by `separator` (lists inside by ",").
    static std::optional<std::string> decodeVCardValues(const base::Value& value, char separator);
    static std::string decodePhotoUri(std::string_view rest);
    static std::string reformatLongLine(std::string_view line);
    // Escapes one text component: backslash, comma, semicolon and line breaks.
    static std::string escapeText(std::string_view text);
};

}  // namespace murvel
