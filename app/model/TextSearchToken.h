// A free-text search word. Two tokens with the same word are still two different tokens.
#pragma once

#include <vector>

#include "model/SearchToken.h"

namespace murvel {

class TextSearchToken : public SearchToken {
public:
    explicit TextSearchToken(std::optional<std::string> token) : token_(std::move(token)) {}
    static std::vector<std::shared_ptr<TextSearchToken>> searchTokensForItems(
        const std::vector<std::string>& words);

    const std::optional<std::string>& token() const { return token_; }
    const std::optional<std::string>& stringRepresentation() const { return token_; }
    std::optional<std::string> displayValue() const override { return token_; }
    bool hasValue() const override { return token_.has_value(); }
    base::Value valueRepresentation() const override;
    static const std::string& lightIconName();
    static const std::string& darkIconName();
    std::optional<std::string> instanceIconName(bool light) const override;
    std::optional<std::string> classIconName(bool light) const override { return instanceIconName(light); }
    // A word makes no filter by itself: calling this stops the program.
    std::shared_ptr<DentFilter> dentFilter() const override;
    std::string description() const override;

private:
    std::optional<std::string> token_;
};

using TextSearchTokenPtr = std::shared_ptr<TextSearchToken>;

}  // namespace murvel
