// The filter language, compiled once per request and evaluated over records.
//
// Operations: "and" (conjuncts), "or" (disjuncts), "not" (operand), "inCategories", "inSearchTokens",
// "inTextTokens", "inDentIds", "inPeriod", "inArea", "inProviderTypes". Side keys on any node are ignored.
// A node of any other operation matches nothing. A tree whose known operations lack their keys, or hold
// values of the wrong kind, is refused as a bad filter.
#pragma once

#include "Json.h"
#include "Record.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace backend {

class Filter {
public:
    // The empty filter: matches every record.
    Filter();
    // Compiles the JSON text of a filter; nothing (with a reason) when it is malformed.
    static std::optional<Filter> parse(std::string_view text, std::string* error = nullptr);
    static std::optional<Filter> fromJson(const JsonValue& tree, std::string* error = nullptr);

    bool matches(const Record& record) const;
    bool isEmpty() const;  // an "and" without conjuncts
    const std::string& jsonText() const { return text_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    std::string text_;
};

}  // namespace backend
