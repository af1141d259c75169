/*
 * Converts text between UTF-8 and a named charset, going through UTF-16 because that is what ICU
 * converters read and write. UTF-8 itself skips ICU and is only validated or repaired. Each call
 * opens its own converter and closes it on return, so no state passes between calls.
 */
#include "base/Charset.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <memory>

#include "base/Text.h"

namespace base {

namespace {

struct CloseConverter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, CloseConverter>;

Converter open(std::string_view name, Charset::Invalid invalid) {
    // A NUL inside the name would end it early in c_str(), so a different name from the one given
    // would be looked up.
    if (name.empty() || name.size() > 64 || name.find('\0') != name.npos) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    Converter c(ucnv_open(std::string(name).c_str(), &status));
    if (U_FAILURE(status) || !c) return nullptr;
    // By default ICU substitutes what it cannot convert, which is what Replace wants. Fail
    // installs callbacks that stop with an error instead.
    if (invalid == Charset::Invalid::Fail) {
        ucnv_setToUCallBack(c.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(c.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    }
    return U_SUCCESS(status) ? std::move(c) : nullptr;
}

bool isUTF8Name(std::string_view name) {
    return equalsCaseInsensitive(name, "utf-8") || equalsCaseInsensitive(name, "utf8");
}

}  // namespace

bool Charset::isKnown(std::string_view name) {
    return open(name, Invalid::Fail) != nullptr;
}

std::optional<std::string> Charset::toUTF8(std::string_view bytes, std::string_view charset,
                                           Invalid invalid) {
    if (isUTF8Name(charset)) {
        if (isValidUTF8(bytes)) return std::string(bytes);
        if (invalid == Invalid::Fail) return std::nullopt;
        return repairUTF8(bytes);
    }
    Converter c = open(charset, invalid);
    if (!c) return std::nullopt;
    // Comes after the converter check, so even empty input answers nothing for an unknown charset.
    if (bytes.empty()) return std::string();
    // A first guess at the size: 3 bytes get room for 14 units.
    std::u16string units(bytes.size() * 2 + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(c.get());
        const int32_t n = ucnv_toUChars(c.get(), units.data(), static_cast<int32_t>(units.size()),
                                        bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            // On overflow ICU reports the full length without the terminator, so the second
            // attempt gets exactly that plus one.
            units.assign(static_cast<std::size_t>(n) + 1, u'\0');
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        units.resize(static_cast<std::size_t>(n));
        return utf16ToUtf8(units);
    }
    return std::nullopt;
}

std::optional<std::string> Charset::fromUTF8(std::string_view text, std::string_view charset,
                                             Invalid invalid) {
    // Both sides are UTF-8 here, so the same check or repair serves this direction.
    if (isUTF8Name(charset)) return toUTF8(text, charset, invalid);
    Converter c = open(charset, invalid);
    if (!c) return std::nullopt;
    // The converter sees only UTF-16, so its stop callback cannot notice malformed UTF-8; it has
    // to be caught before the conversion.
    if (invalid == Invalid::Fail && !isValidUTF8(text)) return std::nullopt;
    const std::u16string units = utf8ToUtf16(text);
    if (units.empty()) return std::string();
    std::string out(units.size() * 4 + 8, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(c.get());
        const int32_t n = ucnv_fromUChars(c.get(), out.data(), static_cast<int32_t>(out.size()), units.data(),
                                          static_cast<int32_t>(units.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n) + 1, '\0');
            continue;
        }
        if (U_FAILURE(status)) return std::nullopt;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return std::nullopt;
}

}  // namespace base
