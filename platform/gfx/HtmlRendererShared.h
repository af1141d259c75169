// What the HTML renderer's files share that needs nothing of litehtml (see HtmlContainer.h for what does).
// Private to the HTML renderer.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace gfx::html {

// Which of the user-agent selectors can apply to a document: those whose tag appears in it as a start or
// end tag, or is one the HTML parser makes up on its own ('1' for each kept selector).
std::string userAgentSelection(std::string_view html);
// The user-agent sheet with the rules of `selection` only.
std::string userAgentStyleSheetFor(const std::string& selection);

inline bool hasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

}  // namespace gfx::html
