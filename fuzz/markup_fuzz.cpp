// Markup text: any bytes through the converter, with and without the line-height style.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/XmlToAttributedString.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    murvel::XmlToAttributedString converter;
    converter.setNormalFont(gfx::Font("ProximaNova-Regular", 14));
    converter.setBoldFont(gfx::Font("ProximaNova-Bold", 14));
    converter.setItalicFont(gfx::Font("ProximaNova-Italic", 14));
    converter.setLineHeightMultiplier(size % 2 ? 1.2 : 1);
    converter.parseString(text);
    converter.parseString("<xml>" + text + "</xml>");
    return 0;
}
