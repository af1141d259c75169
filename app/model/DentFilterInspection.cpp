// Reading a filter's tree: the keys of its root node, its subfilters, the area and period it holds, the
// categories it takes in; and the two side keys, the only changes to a filter once it is built.
#include "model/DentFilter.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace murvel {

// ---- inspection

const base::Value* DentFilter::key(std::string_view name) const {
    // The pointer leads into the current tree, so it must not be kept across a call that replaces
    // filter_, such as setFilterOriginator. Without a tree each name is simply not found.
    return filter_ ? filter_->find(name) : nullptr;
}

// A value of another type is treated like a missing one, so callers have a single failure case to
// handle.
std::optional<base::Array> DentFilter::arrayKey(std::string_view name) const {
    const auto* v = key(name);
    if (!v || !v->isArray()) return std::nullopt;
    return v->array();
}

std::optional<std::string> DentFilter::stringKey(std::string_view name) const {
    const auto* v = key(name);
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

// Without a tree, or with an operation that is missing or not a string, the answer is false for
// each name asked. A true answer therefore also proves that filter_ is set, which the rewrites
// rely on when they dereference it.
bool DentFilter::isOperation(std::string_view op) const {
    const auto* v = key("operation");
    return v && v->isString() && v->string() == op;
}

std::optional<std::string> DentFilter::operation() const {
    return stringKey("operation");
}

std::optional<base::Array> DentFilter::conjuncts() const {
    return arrayKey("conjuncts");
}

std::optional<base::Array> DentFilter::disjuncts() const {
    return arrayKey("disjuncts");
}

std::optional<base::Array> DentFilter::categories() const {
    return arrayKey("categories");
}

std::optional<base::Array> DentFilter::providerTypes() const {
    return arrayKey("providerTypes");
}

std::optional<std::string> DentFilter::displayName() const {
    return stringKey("displayName");
}

std::optional<base::Array> DentFilter::dentIds() const {
    // The operation is checked first, so an "ids" list on some other kind of node is not reported.
    return isOperation("inDentIds") ? arrayKey("ids") : std::nullopt;
}

bool DentFilter::isDeetSearchFilter() const {
    return isOperation("inSearchTokens");
}

// Does not look at the operation. On a node whose tokens are plain strings it gives an empty
// vector, while nullopt means there is no token array at all; textSearchTokens is the mirror
// image, keeping the strings.
std::optional<std::vector<base::Dictionary>> DentFilter::deetSearchTokens() const {
    auto tokens = arrayKey("tokens");
    if (!tokens) return std::nullopt;
    std::vector<base::Dictionary> result;
    for (const auto& t : *tokens)
        if (const auto* d = t.getDictionary()) result.push_back(*d);
    return result;
}

std::optional<std::vector<std::string>> DentFilter::textSearchTokens() const {
    auto tokens = arrayKey("tokens");
    if (!tokens) return std::nullopt;
    std::vector<std::string> result;
    for (const auto& t : *tokens)
        if (const auto* s = t.getString()) result.push_back(*s);
    return result;
}

std::optional<std::vector<std::string>> DentFilter::deetTypes() const {
    if (!isDeetSearchFilter()) return std::nullopt;
    // The set removes repeats and sorts: tokens named tag, person, tag give person, tag. A token
    // without a string name adds nothing, so the result can be empty, which differs from the
    // nullopt given for other operations.
    std::set<std::string> names;
    if (auto tokens = deetSearchTokens())
        for (const auto& t : *tokens)
            if (const auto* name = t.getString("name")) names.insert(*name);
    return std::vector<std::string>(names.begin(), names.end());
}

// Nodes that are not dictionaries are skipped, so the result can be shorter than the input and
// positions need not correspond.
std::vector<DentFilterPtr> DentFilter::wrapEach(const base::Array& nodes) const {
    std::vector<DentFilterPtr> result;
    result.reserve(nodes.size());
    for (const auto& n : nodes)
        if (const auto* d = n.getDictionary()) result.push_back(withDictionary(*d));
    return result;
}

// Opens one level of "and"; a nested "and" stays a single entry. Other filters count as their own
// sole subfilter, so callers can loop without a special case, and that entry is this very object,
// not a copy. An "and" without conjuncts gives an empty list.
std::vector<DentFilterPtr> DentFilter::subfilters() const {
    if (isOperation("and")) return wrapEach(conjuncts().value_or(base::Array()));
    return {self()};
}

std::vector<DentFilterPtr> DentFilter::andOrSubfilters() const {
    if (isOperation("and")) return wrapEach(conjuncts().value_or(base::Array()));
    if (isOperation("or")) return wrapEach(disjuncts().value_or(base::Array()));
    return {self()};
}

// Takes off one "not" and no more. If the operand is missing or not a dictionary, the result is a
// filter made without a tree, not the "not" itself.
DentFilterPtr DentFilter::positiveFilter() const {
    if (isOperation("not")) {
        const auto* operand = key("operand");
        if (operand && operand->isDictionary()) return withDictionary(operand->dictionary());
        return withDictionary(std::nullopt);
    }
    return self();
}

// Gives a result just when the match is unambiguous: an "and" holding two "inArea" nodes yields
// nullptr, as does one holding none. A node under a "not" does not match, since its operation is
// "not".
DentFilterPtr DentFilter::singleSubfilter(std::string_view op) const {
    if (isOperation(op)) return self();
    if (!isOperation("and")) return nullptr;
    DentFilterPtr found;
    for (const auto& sub : subfilters()) {
        if (!sub->isOperation(op)) continue;
        if (found) return nullptr;
        found = sub;
    }
    return found;
}

DentFilterPtr DentFilter::regionFilter() const {
    return singleSubfilter("inArea");
}

DentFilterPtr DentFilter::periodFilter() const {
    return singleSubfilter("inPeriod");
}

// For an "and", one conjunct listing the category is enough, however deeply the "and" is nested.
// Categories under an "or" or a "not" are not considered.
bool DentFilter::includesCategory(std::string_view category) const {
    if (isOperation("inCategories")) {
        auto list = categories();
        return list && list->contains(base::Value(category));
    }
    if (isOperation("and")) {
        for (const auto& sub : subfilters())
            if (sub->includesCategory(category)) return true;
    }
    return false;
}

// The two empty answers differ: nullopt means no category condition was found, an empty vector
// means the conditions leave no category. A single list keeps its stored order, while the result
// for an "and" is sorted.
std::optional<std::vector<std::string>> DentFilter::includedCategories() const {
    if (isOperation("inCategories")) {
        std::vector<std::string> names;
        if (auto list = categories())
            for (const auto& c : *list)
                if (const auto* s = c.getString()) names.push_back(*s);
        return names;
    }
    if (!isOperation("and")) return std::nullopt;
    std::optional<std::set<std::string>> common;
    for (const auto& sub : subfilters()) {
        auto list = sub->includedCategories();
        // A conjunct that says nothing about categories must not narrow the result, so it is
        // passed over instead of being treated as an empty set.
        if (!list) continue;
        std::set<std::string> these(list->begin(), list->end());
        if (!common) {
            common = std::move(these);
        } else {
            std::set<std::string> both;
            // The algorithm needs sorted ranges, which the sets supply. The lists message, event
            // and event, media leave event; a third list without event would leave an empty set,
            // which stays distinct from "no condition".
            std::set_intersection(common->begin(), common->end(), these.begin(), these.end(),
                                  std::inserter(both, both.begin()));
            common = std::move(both);
        }
    }
    if (!common) return std::nullopt;
    return std::vector<std::string>(common->begin(), common->end());
}

// Joins the names in stored order, so the same categories in another order give another key. A
// filter of a different kind answers with the key for all categories.
std::string DentFilter::categoriesKey() const {
    if (!isOperation("inCategories")) return allCategoriesKey();
    std::string key;
    if (auto list = categories()) {
        for (const auto& c : *list) {
            if (!key.empty()) key += ',';
            key += c.stringValue();
        }
    }
    return key;
}

bool DentFilter::isFeasibleForTagging() const {
    auto subs = subfilters();
    if (subs.empty()) return false;
    // Some subfilter has to be something other than a category list. An "and" of two category
    // lists fails, and adding a period to it makes it pass.
    return !std::all_of(subs.begin(), subs.end(),
                        [](const DentFilterPtr& f) { return f->isOperation("inCategories"); });
}

// ---- side keys

std::optional<std::string> DentFilter::filterOriginator() const {
    return stringKey("filterOriginator");
}

void DentFilter::setFilterOriginator(std::optional<std::string> originator) {
    // Edits a copy and then puts it in place of the old tree; a filter without a tree gets one
    // here. Pointers obtained from key() before this call are no longer valid.
    base::Dictionary tree = filter_ ? filter_->copy() : base::Dictionary();
    if (originator)
        tree.set("filterOriginator", std::move(*originator));
    else
        tree.remove("filterOriginator");
    filter_ = std::move(tree);
}

bool DentFilter::inExpandedMusicSession(std::string_view identifier) const {
    auto list = arrayKey("expandedMusicSessions");
    return list && list->contains(base::Value(identifier));
}

void DentFilter::addExpandedMusicSession(const std::string& identifier) {
    auto list = arrayKey("expandedMusicSessions");
    if (!list) {
        // The first identifier has to create the list, so the tree is copied, or started empty,
        // and replaced. Existing entries are not checked, so adding the same identifier again
        // stores it again.
        base::Dictionary tree = filter_ ? filter_->copy() : base::Dictionary();
        list = base::Array();
        tree.set("expandedMusicSessions", *list);
        filter_ = std::move(tree);
    }
    list->push_back(identifier);
}

void DentFilter::removeExpandedMusicSession(std::string_view identifier) {
    auto list = arrayKey("expandedMusicSessions");
    if (!list) return;
    // Equal entries go together, which undoes repeated additions in one call.
    list->removeAll(base::Value(identifier));
}

}  // namespace murvel
