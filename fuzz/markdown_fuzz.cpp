// Markdown text: any bytes through the markdown rules, twice with the same parser (its rules are kept).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/KMMarkdownParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    murvel::KMMarkdownParser parser;
    parser.setFontName("ProximaNova-Regular");
    parser.setFontSize(18);
    parser.attributedStringFromString(text);
    parser.attributedStringFromString(text + "\n" + text);
    return 0;
}
