// The base of search tokens: one item of the search field or of a record's tags. Abstract; the answers here
// are the defaults that the typed (`DeetSearchToken`) and free-text (`TextSearchToken`) tokens override.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/Value.h"

namespace murvel {

class DentFilter;

class SearchToken {
public:
    virtual ~SearchToken() = default;

    virtual bool isSpecialToken() const { return false; }
    virtual bool isPredefinedTag() const { return false; }
    virtual std::optional<std::string> displayValue() const { return std::nullopt; }
    virtual bool hasValue() const { return false; }
    // What the token contributes to a filter's "tokens" list (null when nothing).
    virtual base::Value valueRepresentation() const { return {}; }
    // Names of the token's icon images in the asset catalogue (the white variant when `light`).
    virtual std::optional<std::string> instanceIconName(bool light) const;
    virtual std::optional<std::string> classIconName(bool light) const;
    virtual std::optional<std::string> imageDigest() const { return std::nullopt; }
    // The filter that this token stands for. Subclasses that make no filter stop the program.
    virtual std::shared_ptr<DentFilter> dentFilter() const;

    // Identity unless a subclass compares by value.
    virtual bool isEqual(const SearchToken& other) const { return this == &other; }
    virtual std::size_t hash() const;
    virtual std::string description() const;
};

using SearchTokenPtr = std::shared_ptr<SearchToken>;

}  // namespace murvel
