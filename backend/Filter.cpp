/*
 * Compiles a JSON filter into a tree of nodes and tests records against it. parse() reads the text
 * and hands the document to fromJson(), where compile() checks each node and fills a Node
 * recursively; matches() then walks that tree for a record without touching JSON again. All checks
 * of shape happen in compile(), and matching relies on them. The finished tree is held as const,
 * so copies of a Filter share it.
 */
#include "Filter.h"

#include <algorithm>
#include <cstdlib>

namespace backend {

// One struct serves every operation: op tells which of the other fields count, and the rest keep
// their defaults. A fresh Node is an "and" without children, which matches every record.
struct Filter::Node {
    enum class Op {
        And,
        Or,
        Not,
        Categories,
        SearchTokens,
        TextTokens,
        DentIds,
        Period,
        Area,
        ProviderTypes,
        Nothing
    };
    Op op = Op::And;
    std::vector<Node> children;
    std::set<std::string> categories;                         // filter or record categories, as named
    std::vector<std::pair<std::string, std::string>> tokens;  // name, value
    std::vector<std::string> words;                           // lower case
    std::set<std::int64_t> ids;
    double from = 0, to = 0;
    double minLat = 0, minLon = 0, latSpan = 0, lonSpan = 0;
    std::set<std::string> providerTypes;

    bool matches(const Record& r) const {
        switch (op) {
            // Without children "and" is true and "or" is false, as all_of and any_of define it for
            // an empty range.
            case Op::And:
                return std::all_of(children.begin(), children.end(),
                                   [&](const Node& n) { return n.matches(r); });
            case Op::Or:
                return std::any_of(children.begin(), children.end(),
                                   [&](const Node& n) { return n.matches(r); });
            case Op::Not:
                // front() needs a child to exist; compile() adds exactly one for "not" or refuses
                // the filter.
                return !children.front().matches(r);
            case Op::Categories:
                // A record without a filterCategory is never matched here, even when its category
                // is in the list.
                return !r.filterCategory.empty() &&
                       (categories.count(r.filterCategory) > 0 || categories.count(r.category) > 0);
            case Op::SearchTokens:
                return std::all_of(tokens.begin(), tokens.end(),
                                   [&](const auto& t) { return r.hasToken(t.first, t.second); });
            case Op::TextTokens:
                // Every word has to occur, in any order, and may lie inside a longer word: "art"
                // is found in "party". An empty list matches every record.
                return std::all_of(words.begin(), words.end(), [&](const std::string& w) {
                    return r.searchText.find(w) != std::string::npos;
                });
            case Op::DentIds:
                return ids.count(r.dentId) > 0;
            case Op::Period:
                // The end is exclusive, so periods that adjoin never share a record: from 100 to
                // 200 takes 100 but not 200.
                return r.date >= from && r.date < to;
            case Op::Area: {
                if (!r.hasLocation) return false;
                if (r.latitude < minLat || r.latitude > minLat + latSpan) return false;
                double lon = r.longitude;
                // With minLon 170 and lonSpan 20, a record at -175 becomes 185 and lies within 170
                // to 190.
                if (lon < minLon) lon += 360;  // a rectangle that crosses the antimeridian
                return lon >= minLon && lon <= minLon + lonSpan;
            }
            case Op::ProviderTypes:
                return providerTypes.count(r.providerUuid) > 0;
            case Op::Nothing:
                return false;
        }
        return false;
    }
};

namespace {

using Node = Filter::Node;

// Returns false so that a check can report and leave in one statement; the caller may pass no
// place for the message.
bool fail(std::string* error, std::string message) {
    if (error) *error = std::move(message);
    return false;
}

// Null stands both for a missing key and for a value that is not an array, so callers need one
// test for the two.
const JsonValue* arrayMember(const JsonValue& v, const char* key) {
    const JsonValue* m = Json::member(v, key);
    return m && m->IsArray() ? m : nullptr;
}

// Fills the node in place and calls itself for the children. After false the node may be half
// filled and has to be dropped, as fromJson() does.
bool compile(const JsonValue& v, Node& node, std::string* error) {
    if (!v.IsObject()) return fail(error, "a filter node is not an object");
    const JsonValue* opValue = Json::member(v, "operation");
    if (!opValue || !opValue->IsString()) return fail(error, "a filter node has no operation");
    std::string op(opValue->GetString(), opValue->GetStringLength());

    if (op == "and" || op == "or") {
        node.op = op == "and" ? Node::Op::And : Node::Op::Or;
        const JsonValue* list = arrayMember(v, op == "and" ? "conjuncts" : "disjuncts");
        if (!list) return fail(error, op + " without its list");
        for (const auto& e : list->GetArray()) {
            // The child is added first and filled where it lies. The recursion only grows the
            // child's own list, so the reference from back() stays valid.
            node.children.emplace_back();
            if (!compile(e, node.children.back(), error)) return false;
        }
    } else if (op == "not") {
        node.op = Node::Op::Not;
        const JsonValue* operand = Json::member(v, "operand");
        if (!operand) return fail(error, "not without operand");
        node.children.emplace_back();
        if (!compile(*operand, node.children.back(), error)) return false;
    } else if (op == "inCategories") {
        node.op = Node::Op::Categories;
        const JsonValue* list = arrayMember(v, "categories");
        if (!list) return fail(error, "inCategories without categories");
        for (const auto& e : list->GetArray()) {
            if (!e.IsString()) return fail(error, "a category is not text");
            node.categories.insert(e.GetString());
        }
    } else if (op == "inSearchTokens") {
        node.op = Node::Op::SearchTokens;
        const JsonValue* list = arrayMember(v, "tokens");
        if (!list) return fail(error, "inSearchTokens without tokens");
        for (const auto& e : list->GetArray()) {
            if (!e.IsObject()) return fail(error, "a token is not an object");
            const JsonValue* value = Json::member(e, "value");
            auto text = value ? Json::scalarText(*value) : std::nullopt;
            if (!text) return fail(error, "a token has no value");
            node.tokens.emplace_back(std::string(Json::text(e, "name")), *text);
        }
    } else if (op == "inTextTokens") {
        node.op = Node::Op::TextTokens;
        const JsonValue* list = arrayMember(v, "tokens");
        if (!list) return fail(error, "inTextTokens without tokens");
        for (const auto& e : list->GetArray()) {
            if (!e.IsString()) return fail(error, "a word is not text");
            std::string w = lowerCase(e.GetString());
            // An empty word would be found in every text, so it is left out instead of being
            // stored.
            if (!w.empty()) node.words.push_back(std::move(w));
        }
    } else if (op == "inDentIds") {
        node.op = Node::Op::DentIds;
        const JsonValue* list = arrayMember(v, "ids");
        if (!list) return fail(error, "inDentIds without ids");
        for (const auto& e : list->GetArray()) {
            auto text = Json::scalarText(e);
            char* end = nullptr;
            long long id = text ? std::strtoll(text->c_str(), &end, 10) : 0;
            // The order of the tests matters: without text, end is still null and must not be
            // read. Empty text is tested by itself because strtoll stops at its closing zero, just
            // as after a whole number. "12a" stops at the "a" and is refused.
            if (!text || text->empty() || *end != '\0') return fail(error, "a record id is not a number");
            node.ids.insert(id);
        }
    } else if (op == "inPeriod") {
        node.op = Node::Op::Period;
        auto from = Json::number(v, "from"), to = Json::number(v, "to");
        if (!from || !to) return fail(error, "inPeriod without from and to");
        node.from = *from;
        node.to = *to;
    } else if (op == "inArea") {
        node.op = Node::Op::Area;
        auto a = Json::number(v, "minLatitude"), b = Json::number(v, "minLongitude");
        auto c = Json::number(v, "latitudeSpan"), d = Json::number(v, "longitudeSpan");
        if (!a || !b || !c || !d) return fail(error, "inArea without its corner and spans");
        node.minLat = *a;
        node.minLon = *b;
        node.latSpan = *c;
        node.lonSpan = *d;
    } else if (op == "inProviderTypes") {
        node.op = Node::Op::ProviderTypes;
        const JsonValue* list = arrayMember(v, "providerTypes");
        if (!list) return fail(error, "inProviderTypes without providerTypes");
        for (const auto& e : list->GetArray()) {
            if (!e.IsString()) return fail(error, "a provider type is not text");
            node.providerTypes.insert(e.GetString());
        }
    } else {
        // An unknown operation still compiles, so the rest of the filter keeps working. Under
        // "not" such a node matches every record.
        node.op = Node::Op::Nothing;
    }
    return true;
}

}  // namespace

// The text has to say the same as the default Node, since jsonText() hands it out for this filter.
Filter::Filter() : root_(std::make_shared<Node>()), text_(R"({"operation":"and","conjuncts":[]})") {}

std::optional<Filter> Filter::parse(std::string_view text, std::string* error) {
    auto doc = Json::parse(text, 48);
    if (!doc) {
        if (error) *error = "the filter is not JSON";
        return std::nullopt;
    }
    return fromJson(*doc, error);
}

std::optional<Filter> Filter::fromJson(const JsonValue& tree, std::string* error) {
    auto node = std::make_shared<Node>();
    if (!compile(tree, *node, error)) return std::nullopt;
    // Starts as the empty filter; tree and text are then replaced together so that they keep
    // describing the same filter.
    Filter f;
    f.root_ = std::move(node);
    f.text_ = Json::write(tree);
    return f;
}

bool Filter::matches(const Record& record) const {
    return root_->matches(record);
}

bool Filter::isEmpty() const {
    // Looks only at the form of the root: an "and" that holds another empty "and" matches every
    // record too, but is not empty here.
    return root_->op == Node::Op::And && root_->children.empty();
}

}  // namespace backend
