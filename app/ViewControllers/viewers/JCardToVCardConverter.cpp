/*
 * Walks a parsed jCard from the top down: the card, its property list, each property, each value.
 * The vCard text is put together on the way back up, with text values escaped and each finished
 * line folded. A property that can't be written gives nothing, and the callers hand that result
 * upwards, so the whole card is dropped. The methods keep no state between calls.
 */
#include "ViewControllers/viewers/JCardToVCardConverter.h"

#include <algorithm>

#include "base/Json.h"

namespace murvel {

namespace {

// The lambda takes unsigned char because toupper is undefined for negative values, which bytes
// above 0x7F would be where char is signed.
std::string upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// Gives one part more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty part. The parts point into text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string_view::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// A parameter value: quoted when it holds ":", ";" or ","; line breaks, quotes and carets in caret form.
std::string parameterValue(std::string_view value) {
    std::string out;
    bool quote = false;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '^')
            out += "^^";
        else if (c == '"')
            out += "^'";
        else if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') {
            // The pair CR LF is one line break, so both characters are consumed for a single "^n".
            out += "^n";
            ++i;
        } else if (c == '\n' || c == '\r')
            out += "^n";
        else {
            if (c == ':' || c == ';' || c == ',') quote = true;
            out.push_back(c);
        }
    }
    // Quotes go around the value only after its own quotes have been replaced, so none inside can
    // end it early: a"b;c becomes "a^'b;c".
    return quote ? "\"" + out + "\"" : out;
}

// Each item of a list is quoted by itself and the joining comma stays outside the quotes: the
// items home and a,b give home,"a,b". An item that isn't a string makes the whole parameter fail.
std::optional<std::string> parameterText(const base::Value& value) {
    if (const auto* text = value.getString()) return parameterValue(std::string_view(*text));
    if (const auto* list = value.getArray()) {
        std::string out;
        for (const auto& item : *list) {
            const auto* text = item.getString();
            if (!text) return std::nullopt;
            if (!out.empty()) out += ',';
            out += parameterValue(std::string_view(*text));
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace

// Works in one pass over the input, so the backslashes it adds are not escaped again: "a,b;c"
// becomes "a\,b\;c".
std::string JCardToVCardConverter::escapeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case ',':
                out += "\\,";
                break;
            case ';':
                out += "\\;";
                break;
            case '\r':
                // Skips the LF of a CR LF pair, so that one line break doesn't come out as two.
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n':
                out += "\\n";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> JCardToVCardConverter::convertJCardToVCard(const base::Data& jCard) {
    auto parsed = base::Json::parse(jCard);
    if (!parsed) return std::nullopt;
    return decodeVCard(*parsed);
}

std::optional<std::string> JCardToVCardConverter::decodeVCard(const base::Value& card) {
    const auto* array = card.getArray();
    // A card is an array of exactly two elements, the tag "vcard" and the array of properties.
    if (!array || array->size() != 2) return std::nullopt;
    const auto* tag = (*array)[0].getString();
    const auto* properties = (*array)[1].getArray();
    if (!tag || std::string_view(*tag) != "vcard" || !properties) return std::nullopt;
    auto lines = decodeVCardProperties(*properties);
    if (!lines) return std::nullopt;
    return "BEGIN:VCARD\n" + *lines + "END:VCARD\n";
}

std::optional<std::string> JCardToVCardConverter::decodeVCardProperties(const base::Array& properties) {
    // An empty property list counts as an error, so no card with only its BEGIN and END lines is
    // produced.
    if (properties.size() == 0) return std::nullopt;
    std::string out;
    for (const auto& property : properties) {
        auto lines = decodeVCardProperty(property);
        if (!lines) return std::nullopt;
        out += *lines;
    }
    return out;
}

std::optional<std::string> JCardToVCardConverter::decodeVCardProperty(const base::Value& property) {
    const auto* array = property.getArray();
    // Name, parameters and type come first, followed by at least one value, hence the minimum of
    // four.
    if (!array || array->size() < 4) return std::nullopt;
    const base::Value& name = (*array)[0];
    // Held as its own variable because parameters may be replaced below, while the property is
    // const.
    base::Value parameters = (*array)[1];
    const base::Value& type = (*array)[2];
    const auto* nameText = name.getString();
    const auto* typeText = type.getString();
    if (nameText && typeText && lower(std::string_view(*typeText)) == "text" &&
        lower(std::string_view(*nameText)) != "version" &&
        (parameters.isNull() || parameters.isDictionary())) {
        base::Dictionary extended = parameters.isNull() ? base::Dictionary{} : *parameters.getDictionary();
        // Compares without regard to case, so that a parameter already given as "Charset" is kept
        // and not added a second time. The name asked for must be in lower case.
        auto has = [&](std::string_view parameter) {
            return std::any_of(extended.begin(), extended.end(), [&](const auto& entry) {
                return lower(std::string_view(entry.first)) == parameter;
            });
        };
        bool changed = false;
        if (!has("charset")) {
            extended.set("CHARSET", base::Value("UTF-8"));
            changed = true;
        }
        // A reader has no default type for an extension property and would take its value as it stands,
        // backslashes included: the escaped text says what it is.
        if (lower(std::string_view(*nameText)).starts_with("x-") && !has("value")) {
            extended.set("VALUE", base::Value("TEXT"));
            changed = true;
        }
        if (changed) parameters = base::Value(extended);
    }
    std::string out;
    // Each value gets a line of its own with the same name and parameters: ["tel", {}, "text",
    // "1", "2"] gives "TEL;CHARSET=UTF-8:1" and "TEL;CHARSET=UTF-8:2".
    for (std::size_t i = 3; i < array->size(); ++i) {
        auto line = decodeVCardPropertyName(name, parameters, type, (*array)[i]);
        if (!line) return std::nullopt;
        // The line feed is added after folding, so it doesn't count towards the width.
        out += reformatLongLine(*line) + "\n";
    }
    return out;
}

// Writes one unfolded line for one value. The name n with the type text and the value ["Doe",
// "Ann"] becomes "N:Doe;Ann", with the parameters, if there are some, between the name and the
// colon.
std::optional<std::string> JCardToVCardConverter::decodeVCardPropertyName(const base::Value& name,
                                                                          const base::Value& parameters,
                                                                          const base::Value& type,
                                                                          const base::Value& value) {
    const auto* nameText = name.getString();
    const auto* typeText = type.getString();
    if (!nameText || !typeText) return std::nullopt;
    if (!parameters.isNull() && !parameters.isDictionary()) return std::nullopt;
    if (!value.isString() && !value.isArray()) return std::nullopt;
    std::string line = upper(std::string_view(*nameText));
    std::string_view kind(*typeText);
    if (kind == "text") {
        if (const auto* dictionary = parameters.getDictionary())
            for (const auto& [key, parameter] : *dictionary) {
                auto text = parameterText(parameter);
                if (!text) return std::nullopt;
                line += ";" + upper(std::string_view(key)) + "=" + *text;
            }
        auto text = decodeVCardValues(value, ';');
        if (!text) return std::nullopt;
        return line + ":" + *text;
    }
    // Types other than text need a single string; an array is accepted above but fails here.
    const auto* text = value.getString();
    if (!text) return std::nullopt;
    std::string_view raw(*text);
    // Line breaks can only travel escaped, whatever the type.
    std::string safe;
    // A raw line break would end the vCard line in the middle of the value. LF is escaped and CR
    // dropped, so CR LF leaves one "\n". Commas and semicolons stay as they are, which keeps a URI
    // intact.
    for (char c : raw) {
        if (c == '\n')
            safe += "\\n";
        else if (c != '\r')
            safe.push_back(c);
    }
    if (kind == "uri" && safe.size() >= 5 && lower(std::string_view(safe).substr(0, 5)) == "data:")
        return line + ";" + decodePhotoUri(std::string_view(safe).substr(5));
    return line + ":" + safe;
}

// Components are escaped before they are joined, so a separator inside a text can't be taken for a
// real one. With ";" the value ["Doe", ["Ann", "Mary"]] becomes "Doe;Ann,Mary", the inner list
// being joined by a recursive call.
std::optional<std::string> JCardToVCardConverter::decodeVCardValues(const base::Value& value,
                                                                    char separator) {
    if (const auto* text = value.getString()) return escapeText(std::string_view(*text));
    const auto* array = value.getArray();
    if (!array) return std::nullopt;
    std::string out;
    bool first = true;
    for (const auto& element : *array) {
        std::string piece;
        if (const auto* text = element.getString()) {
            piece = escapeText(std::string_view(*text));
        } else if (element.isArray()) {
            auto joined = decodeVCardValues(element, ',');
            if (!joined) break;
            piece = *joined;
        } else {
            break;  // a number, null or object ends the joining
        }
        // The flag, not an empty out, decides about the separator: ["", "Ann"] must give ";Ann",
        // since a component's position carries its meaning.
        if (!first) out.push_back(separator);
        out += piece;
        first = false;
    }
    return out;
}

// Expects what follows "data:". For "image/jpeg;base64,AAAA" the head splits into media type and
// encoding, and the result is "ENCODING=B;TYPE=JPEG:AAAA": the first letter of the encoding and
// the subtype, both in upper case.
std::string JCardToVCardConverter::decodePhotoUri(std::string_view rest) {
    auto pieces = split(rest, ',');
    if (pieces.size() != 2) return std::string(rest);
    auto head = split(pieces[0], ';');
    if (head.size() != 2) return std::string(rest);
    std::string_view mediaType = head[0], encoding = head[1];
    std::string encodingText = encoding.empty() ? std::string() : "ENCODING=" + upper(encoding.substr(0, 1));
    auto typeParts = split(mediaType, '/');
    std::string typeText = typeParts.size() == 2 ? "TYPE=" + upper(typeParts[1]) : std::string();
    return encodingText + ";" + typeText + ":" + std::string(pieces[1]);
}

// Breaks a line by a line feed and a space, which a reader removes again. 71 ASCII characters
// become 70, the break, then 1. The added space isn't counted, so a continuation line may hold 70
// units after it.
std::string JCardToVCardConverter::reformatLongLine(std::string_view line) {
    constexpr std::size_t width = 70;
    std::string out;
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        auto lead = static_cast<unsigned char>(line[i]);
        // The lead byte tells how many bytes the character has. A stray continuation byte counts
        // as one, so the loop moves on even through malformed text.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character cut off at the end of the line is shortened to the bytes that are there.
        length = std::min(length, line.size() - i);
        // Four-byte characters take two UTF-16 units. After 69 units such a character would reach
        // 71, so the break goes before it.
        std::size_t codeUnits = length == 4 ? 2 : 1;
        if (units + codeUnits > width) {
            out += "\n ";
            units = 0;
        }
        out.append(line.substr(i, length));
        units += codeUnits;
        i += length;
    }
    return out;
}

}  // namespace murvel
