// Rewrites of a filter: a node added, replaced, merged, removed or negated, the categories narrowed or set,
// the search field's tokens set and committed. None changes the filter it starts from.
#include "model/DentFilter.h"

#include <algorithm>
#include <set>
#include <stdexcept>

#include "base/Format.h"
#include "model/DentFilterSupport.h"

namespace murvel {

namespace {

// A node that is not a dictionary, or has no string operation, gives nullopt. Two such nodes
// therefore compare as having the same operation.
std::optional<std::string> operationOf(const base::Value& node) {
    const auto* d = node.getDictionary();
    if (!d) return std::nullopt;
    const auto* op = d->getString("operation");
    return op ? std::optional<std::string>(*op) : std::nullopt;
}

// The operation of the operand of a "not", else the node's own.
std::optional<std::string> positiveOperationOf(const base::Value& node) {
    auto op = operationOf(node);
    // A missing operation also differs from "not" and returns here, so below this point the node
    // is known to be a dictionary and needs no null check. One level is opened: a "not" inside a
    // "not" still reports "not".
    if (op != "not") return op;
    const auto* d = node.getDictionary();
    return operationOf(d->get("operand"));
}

// One token with the name is enough; the others may have different names. A node without a token
// list has none.
bool hasTokenNamed(const base::Value& node, std::string_view name) {
    const auto* d = node.getDictionary();
    auto tokens = d ? d->getArray("tokens") : std::nullopt;
    if (!tokens) return false;
    for (const auto& t : *tokens) {
        const auto* token = t.getDictionary();
        const auto* tokenName = token ? token->getString("name") : nullptr;
        if (tokenName && *tokenName == name) return true;
    }
    return false;
}

}  // namespace

// No node left: nothing; one: that node alone; more: a new "and" of them.
static DentFilterPtr filterOfKept(base::Array kept) {
    // Callers must expect nullptr, which stands for a filter with no conditions left.
    if (kept.empty()) return nullptr;
    if (kept.size() == 1)
        if (const auto* only = kept.front().getDictionary()) return DentFilter::withDictionary(*only);
    return DentFilter::withAndConjuncts(std::move(kept));
}

static DentFilterPtr andOf(const base::Dictionary& first, const base::Dictionary& second) {
    return DentFilter::withAndConjuncts(base::Array{first, second});
}

// Adds n beside what is there and replaces nothing. When there is nothing to add, or the condition
// is already present, this same object comes back instead of a rebuilt one.
DentFilterPtr DentFilter::dentFilterByAddingOperation(const DentFilterPtr& n) const {
    if (!n || !n->filter_) return self();
    const auto tree = filterWithJunkRemoval();
    if (isEqual(*n)) return self();
    // Tested before the "and" case, so two "and" filters end up side by side under a new "and"
    // instead of n being appended to this one's list. Two category lists are likewise both kept.
    if (operation() == n->operation()) return andOf(tree, *n->filter_);
    if (isOperation("and")) {
        auto conjuncts = this->conjuncts().value_or(base::Array());
        if (conjuncts.contains(base::Value(*n->filter_))) return self();
        // Extends a copy, so that the receiver's own list keeps its length.
        auto extended = conjuncts.copy();
        extended.push_back(*n->filter_);
        return withAndConjuncts(std::move(extended));
    }
    return andOf(tree, *n->filter_);
}

// Lets n take the place of conditions with its operation, bare or under a "not". With the
// conjuncts inArea, not inPeriod, inCategories and a new inPeriod, the result is inArea,
// inCategories, inPeriod.
DentFilterPtr DentFilter::dentFilterByReplacingOperation(const DentFilterPtr& n) const {
    if (!n || !n->filter_) return self();
    const auto op = n->operation();
    // When the root itself is such a condition nothing of it survives, so n is returned as it is.
    if (positiveOperationOf(base::Value(filterWithJunkRemoval())) == op) return n;
    if (isOperation("and")) {
        base::Array kept;
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (positiveOperationOf(c) != op) kept.push_back(c);
        // The new node goes to the end whether or not something was dropped. The result stays an
        // "and" even when n is its sole conjunct.
        kept.push_back(*n->filter_);
        return withAndConjuncts(std::move(kept));
    }
    return andOf(filterWithJunkRemoval(), *n->filter_);
}

DentFilterPtr DentFilter::dentFilterByReplacingConjuncts(const base::Array& incoming) const {
    // The receiver must be an "and"; dentFilterByMergingFilter wraps other filters before calling
    // this.
    if (!isOperation("and"))
        throw std::invalid_argument(base::format("%s is not supported for %@ filters",
                                                 "-[DentFilter dentFilterByReplacingConjuncts:]",
                                                 operation().value_or("(null)")));
    // The operations are collected before a conjunct is dropped, and just old conjuncts are tested
    // against them. Several incoming nodes with the same operation therefore all survive.
    std::set<std::optional<std::string>> replaced;
    for (const auto& node : incoming) replaced.insert(operationOf(node));
    base::Array kept;
    for (const auto& c : conjuncts().value_or(base::Array())) {
        auto op = operationOf(c);
        if (replaced.count(op)) continue;
        // An operation of "not" proves that the conjunct is a dictionary, so the pointer can be
        // used directly. Incoming inCategories thus also replaces an old not inCategories.
        if (op == "not" && replaced.count(operationOf(c.getDictionary()->get("operand")))) continue;
        kept.push_back(c);
    }
    for (const auto& node : incoming) kept.push_back(node);
    return withAndConjuncts(std::move(kept));
}

// On a conflict the argument wins. The branches differ in which side is an "and": both, the
// receiver, the argument or neither.
DentFilterPtr DentFilter::dentFilterByMergingFilter(const DentFilterPtr& f) const {
    if (!f || !f->filter_) return self();
    const bool receiverIsAnd = isOperation("and"), argumentIsAnd = f->isOperation("and");
    const auto incoming = f->conjuncts().value_or(base::Array());
    if (receiverIsAnd && argumentIsAnd) return dentFilterByReplacingConjuncts(incoming);
    if (receiverIsAnd) return dentFilterByReplacingOperation(f);
    // The receiver is wrapped in an "and" of one, because dentFilterByReplacingConjuncts throws
    // for other operations.
    if (argumentIsAnd)
        return withAndConjuncts(base::Array{filterWithJunkRemoval()})
            ->dentFilterByReplacingConjuncts(incoming);
    if (operation() == f->operation()) return f;
    return andOf(filterWithJunkRemoval(), *f->filter_);
}

DentFilterPtr DentFilter::dentFilterByRemovingOperation(std::string_view op) const {
    // These two names stand for a token name combined with an originator, so they have to be
    // caught before the comparisons with real operations.
    if (op == "forPerson") return dentFilterByRemovingOperation("inSearchTokens", "person", "peopleView");
    if (op == "forTags") return dentFilterByRemovingOperation("inSearchTokens", "tag", "tagsView");
    // Negated conditions count as well: removing inArea from not inArea leaves nothing, reported
    // as nullptr.
    if (positiveOperationOf(base::Value(filterWithJunkRemoval())) == op) return nullptr;
    if (isOperation("and")) {
        base::Array kept;
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (positiveOperationOf(c) != op) kept.push_back(c);
        return filterOfKept(std::move(kept));
    }
    return self();
}

DentFilterPtr DentFilter::dentFilterByRemovingOperation(std::string_view op, std::string_view tokenName,
                                                        std::string_view originator) const {
    // As the whole filter, the node goes just when it has the named token and also came from the
    // given originator. Inside an "and", further down, the operation and the token decide.
    if (isOperation(op)) {
        const bool removable =
            hasTokenNamed(base::Value(*filter_), tokenName) && filterOriginator() == originator;
        return removable ? nullptr : self();
    }
    if (!isOperation("and")) return self();
    const auto all = conjuncts().value_or(base::Array());
    // Returning here keeps the filter as it is when nothing can match. Going on to filterOfKept
    // would unwrap an "and" of one conjunct and turn an empty one into nullptr.
    if (std::none_of(all.begin(), all.end(), [&](const base::Value& c) { return operationOf(c) == op; }))
        return self();
    base::Array kept;
    for (const auto& c : all)
        if (!(operationOf(c) == op && hasTokenNamed(c, tokenName))) kept.push_back(c);
    return filterOfKept(std::move(kept));
}

DentFilterPtr DentFilter::dentFilterByRemovingFilter(const DentFilterPtr& f) const {
    // Identity is tested before the check for a tree, so a filter removed from itself gives
    // nullptr even when it has no tree. dentFilterBySettingSearchTokens depends on nullptr for
    // that case.
    if (f.get() == this) return nullptr;
    if (!f || !f->filter_) return self();
    if (isOperation("and")) {
        base::Array kept;
        const base::Value removed(*f->filter_);
        // Compares by value, so all conjuncts equal to f go, not just one.
        for (const auto& c : conjuncts().value_or(base::Array()))
            if (c != removed) kept.push_back(c);
        return filterOfKept(std::move(kept));
    }
    return isEqual(*f) ? nullptr : self();
}

// Works in two ways: given itself, the filter returns its own opposite; given another filter, it
// swaps the equal conjunct inside this "and" for its opposite.
DentFilterPtr DentFilter::dentFilterByNegatingFilter(const DentFilterPtr& f) const {
    if (f.get() == this) {
        // Negating twice takes the "not" off again instead of stacking a second one.
        if (isOperation("not")) return positiveFilter();
        if (isOperation("inCategories")) {
            const auto listed = categories().value_or(base::Array());
            std::vector<std::string> rest;
            std::size_t start = 0;
            const auto& all = allCategoriesKey();
            // Walks the comma-separated names; the last one has no comma, so its end is the text's
            // length and the next start lies beyond it, ending the loop. With "a,b,c" and b
            // listed, the starts are 0, 2 and 4 and the rest is a, c.
            while (start <= all.size()) {
                auto end = all.find(',', start);
                if (end == std::string::npos) end = all.size();
                auto name = all.substr(start, end - start);
                if (!listed.contains(base::Value(name))) rest.push_back(name);
                start = end + 1;
            }
            // Not one of the six: nothing matches any more.
            if (rest.empty()) return dentFilterMatchingNothing();
            return withCategories(rest);
        }
        return withDictionary(node("not", "operand", filterWithJunkRemoval()));
    }
    if (!f || !f->filter_ || !isOperation("and")) return self();
    auto conjuncts = this->conjuncts().value_or(base::Array());
    const base::Value target(*f->filter_);
    for (std::size_t i = 0; i < conjuncts.size(); ++i) {
        if (conjuncts[i] != target) continue;
        // Passing f to itself enters the first branch above, so a conjunct is negated by the same
        // rules as a whole filter.
        auto negation = f->dentFilterByNegatingFilter(f);
        base::Array result;
        for (std::size_t j = 0; j < conjuncts.size(); ++j) {
            // The opposite takes the position of the original, so the order of the conjuncts is
            // kept. Just the first equal conjunct is changed.
            if (j != i)
                result.push_back(conjuncts[j]);
            else if (negation && negation->filter_)
                result.push_back(*negation->filter_);
        }
        return withAndConjuncts(std::move(result));
    }
    return self();
}

// Searches depth first and stops at the first category list, so later lists in the tree are not
// consulted.
std::optional<base::Array> DentFilter::findCategoriesForFilter(const base::Dictionary& n) {
    const auto op = operationOf(base::Value(n));
    if (op == "inCategories") return n.getArray("categories");
    if (op == "not") {
        auto operand = n.getDictionary("operand");
        return operand ? findCategoriesForFilter(*operand) : std::nullopt;
    }
    if (op == "and" || op == "or") {
        auto children = n.getArray(op == "and" ? "conjuncts" : "disjuncts");
        if (!children) return std::nullopt;
        for (const auto& child : *children)
            if (const auto* d = child.getDictionary())
                if (auto found = findCategoriesForFilter(*d)) return found;
    }
    return std::nullopt;
}

DentFilterPtr DentFilter::dentFilterByNarrowingWithCategories(const std::vector<std::string>& wanted) const {
    // A wish list that normalizes to nothing sets no limit, and the filter stays unchanged.
    if (!normalizeCategories(wanted)) return self();
    auto existing = findCategoriesForFilter(filterWithJunkRemoval());
    if (!existing) return dentFilterByMergingFilter(withCategories(wanted));
    // Keeps the wanted names that the existing list also has, in the wanted order. With message,
    // event existing and event, media wanted, just event is taken.
    std::vector<std::string> taken;
    for (const auto& name : wanted)
        for (const auto& e : *existing)
            if (e == base::Value(name)) taken.push_back(name);
    // Without a common category no item can satisfy both lists, so the answer is a filter matching
    // nothing, not one with the condition left out.
    if (taken.empty()) return dentFilterMatchingNothing();
    auto narrowed = withCategories(taken);
    return narrowed ? dentFilterByMergingFilter(narrowed) : self();
}

// Replaces the old categories, where narrowing would intersect with them. A list that normalizes
// to nothing removes the condition, which can return nullptr when it was the whole filter.
DentFilterPtr DentFilter::dentFilterBySettingCategories(const std::vector<std::string>& categories) const {
    if (auto normalized = normalizeCategories(categories))
        return dentFilterByReplacingOperation(withCategories(*normalized));
    return dentFilterByRemovingOperation("inCategories");
}

DentFilterPtr DentFilter::dentFilterByAddingSearchTokens(
    const std::vector<std::shared_ptr<SearchToken>>& tokens, bool fromSearchField) const {
    return dentFilterByAddingOperation(withSearchTokens(tokens, fromSearchField));
}

DentFilterPtr DentFilter::dentFilterBySettingSearchTokens(
    const std::vector<std::shared_ptr<SearchToken>>& tokens, bool fromSearchField) const {
    if (!fromSearchField) return dentFilterByAddingOperation(withSearchTokens(tokens, false));
    // Finds the subfilter that the search field set earlier, so that new input replaces it instead
    // of piling up beside it. If several carry the mark, the last one is taken.
    DentFilterPtr marked;
    for (const auto& sub : subfilters())
        if (sub->filter_ && sub->filter_->get("fromSearchField").boolValue()) marked = sub;
    auto rest = marked ? dentFilterByRemovingFilter(marked) : self();
    auto added = withSearchTokens(tokens, true);
    // Nothing remains when the marked node was the whole filter, and the new tokens then stand
    // alone. If no token filter was made, the remaining filter comes back unchanged.
    return rest ? rest->dentFilterByAddingOperation(added) : added;
}

// Drops the search field's mark from each subfilter while keeping the conditions. A later call
// that sets tokens from the field finds no marked node to replace and adds beside these.
DentFilterPtr DentFilter::dentfilterByCommittingSearchFieldTokens() const {
    base::Array committed;
    for (const auto& sub : subfilters()) committed.push_back(sub->filterWithoutFromSearchField());
    // One remaining condition is returned without an "and" around it. The element was put in as a
    // dictionary just above, so the pointer is not null.
    if (committed.size() == 1) return withDictionary(*committed.front().getDictionary());
    return withAndConjuncts(std::move(committed));
}

base::Dictionary DentFilter::filterWithoutFromSearchField() const {
    // The mark is taken from a copy, leaving the tree it came from as it was.
    auto root = filterWithJunkRemoval().copy();
    root.remove("fromSearchField");
    return root;
}

}  // namespace murvel
