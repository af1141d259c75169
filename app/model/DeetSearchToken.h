// A typed search token: a value the backend knows ("person", "event", "tag", "location", music names...),
// in the JSON form of a token object {"displayValue", "name", "value", "category", "imageDigest"}.
#pragma once

#include <vector>

#include "model/SearchToken.h"

namespace murvel {

class DeetSearchToken : public SearchToken {
public:
    DeetSearchToken() = default;
    // Takes the token object's fields as they are; a null "displayValue" becomes "-".
    explicit DeetSearchToken(const base::Dictionary& tokenObject);
    // `iconType`: 0 "person", 1 "event", 2 "tag", anything else no deet type.
    DeetSearchToken(std::string displayValue, int iconType);
    static std::shared_ptr<DeetSearchToken> withDictionary(const base::Dictionary& tokenObject);
    static std::vector<std::shared_ptr<DeetSearchToken>> searchTokensForItems(
        const base::Array& tokenObjects);

    // The deet types a record keeps as its tags: "tag", "person", "location", "tagfenro".
    static const std::vector<std::string>& keptDeetTypes();
    static bool isPredefinedTag(const std::optional<std::string>& deetType);
    static std::string instanceIconNameForDeetType(const std::optional<std::string>& deetType,
                                                   std::int64_t category, bool lightIcon);
    static std::string classIconNameForDeetType(const std::optional<std::string>& deetType, bool lightIcon);
    // Equal texts, or both absent.
    static bool isValueEqualTo(const std::optional<std::string>& a, const std::optional<std::string>& b);

    std::optional<std::string> displayValue() const override { return displayValue_; }
    const std::optional<std::string>& deetType() const { return deetType_; }
    const std::optional<std::string>& value() const { return value_; }
    // The "category" number as given (null when absent); 2 marks an automatic tag.
    const base::Value& category() const { return category_; }
    std::optional<std::string> imageDigest() const override { return imageDigest_; }
    void setDisplayValue(std::optional<std::string> v) { displayValue_ = std::move(v); }
    void setDeetType(std::optional<std::string> v) { deetType_ = std::move(v); }
    void setValue(std::optional<std::string> v) { value_ = std::move(v); }
    void setCategory(base::Value v) { category_ = std::move(v); }
    void setImageDigest(std::optional<std::string> v) { imageDigest_ = std::move(v); }

    bool isSpecialToken() const override;
    bool isPredefinedTag() const override { return isPredefinedTag(deetType_); }
    bool hasValue() const override { return deetType_.has_value() && value_.has_value(); }
    // {"displayValue", "name", "value", "category"}, each only when present; never "imageDigest".
    base::Dictionary dictionaryRepresentation() const;
    base::Value valueRepresentation() const override { return dictionaryRepresentation(); }
    std::optional<std::string> instanceIconName(bool light) const override;
    std::optional<std::string> classIconName(bool light) const override;
    std::shared_ptr<DentFilter> dentFilter() const override;

    // Equal display value, deet type and value; category and digest do not count.
    bool isEqual(const SearchToken& other) const override;
    std::size_t hash() const override;
    std::string description() const override;

private:
    std::optional<std::string> displayValue_;
    std::optional<std::string> deetType_;
    std::optional<std::string> value_;
    base::Value category_;
    std::optional<std::string> imageDigest_;
};

using DeetSearchTokenPtr = std::shared_ptr<DeetSearchToken>;

}  // namespace murvel
