/*
 * Wraps free-text words as search tokens that carry the word itself as their value and share one
 * icon.
 */
#include "model/TextSearchToken.h"

#include "base/Assert.h"

namespace murvel {

std::vector<std::shared_ptr<TextSearchToken>> TextSearchToken::searchTokensForItems(
    const std::vector<std::string>& words) {
    std::vector<std::shared_ptr<TextSearchToken>> tokens;
    tokens.reserve(words.size());
    // Repeated words are kept: {"tea", "tea"} gives two tokens, in the order of the input.
    for (const auto& word : words) tokens.push_back(std::make_shared<TextSearchToken>(word));
    return tokens;
}

base::Value TextSearchToken::valueRepresentation() const {
    // A token without a word gives a null value, so it contributes nothing to a filter.
    if (!token_) return {};
    return *token_;
}

const std::string& TextSearchToken::lightIconName() {
    static const std::string name = "freetext_icon";
    return name;
}

const std::string& TextSearchToken::darkIconName() {
    // Both variants are the same image, so the `light` flag makes no difference to
    // instanceIconName or classIconName.
    return lightIconName();
}

std::optional<std::string> TextSearchToken::instanceIconName(bool light) const {
    return light ? lightIconName() : darkIconName();
}

std::shared_ptr<DentFilter> TextSearchToken::dentFilter() const {
    MURVEL_ASSERT(false, "a free-text token makes no filter by itself");
    return nullptr;
}

std::string TextSearchToken::description() const {
    return "<TextSearchToken \"" + token_.value_or("(null)") + "\">";
}

}  // namespace murvel
