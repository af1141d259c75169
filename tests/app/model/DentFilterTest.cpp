/*
 * Checks DentFilter as a wrapper around a dictionary tree: factories build the tree from
 * categories, tokens or other filters, and inspection methods read it back. Much of the expected
 * behaviour rests on sharing, because copies and subfilters refer to the same dictionaries, so a
 * change made through one wrapper may or may not show through another. The tests compare trees by
 * content with ==, by identity with same(), and in their written JSON form. One test swaps in a
 * process-wide error observer and has to take it out again before its local list goes away.
 */
#include "model/DentFilter.h"

#include <gtest/gtest.h>

#include "Vello/ErrorReporter.h"
#include "Vello/RequestHelpers.h"
#include "base/Json.h"
#include "model/DeetSearchToken.h"
#include "model/TextSearchToken.h"

namespace murvel {
namespace {

// Both results are dereferenced unchecked, so the text passed in must be valid JSON with an object
// at its root.
base::Dictionary tree(std::string_view json) {
    return *base::Json::parse(json).value().getDictionary();
}
DentFilterPtr filterOf(std::string_view json) {
    return DentFilter::withDictionary(tree(json));
}

TEST(DentFilter, EmptyFilterPathForm) {
    // The expected text goes through the same escaping helper, so the test pins the JSON and its
    // key order without spelling out escape rules.
    const std::string expected =
        stringByAddingPercentEscapesForNonASCIICharacters(R"({"operation":"and","conjuncts":[]})");
    EXPECT_EQ(DentFilter::emptyFilter()->urlRepresentation(), expected);
    EXPECT_EQ(DentFilter::withDictionary(std::nullopt)->urlRepresentation(), expected);
    EXPECT_EQ(DentFilter::emptyFilterURLRepresentation(), expected);
    // Two calls must give two separate trees. If they shared one, an edit to one empty filter
    // could show up in another.
    EXPECT_FALSE(DentFilter::emptyFilter()->filter()->same(*DentFilter::emptyFilter()->filter()));
}

// Names come out sorted without regard to case, which is why "b", "C", "a" gives a, b, C; plain
// byte order would put C first.
TEST(DentFilter, CategoryNormalisation) {
    auto categories = [](std::vector<std::string> names) -> std::optional<std::string> {
        auto f = DentFilter::withCategories(names);
        // A factory result of null is turned into nullopt, so a refused list can be told apart
        // from a filter with an empty one.
        if (!f) return std::nullopt;
        return base::Json::write(*f->filter());
    };
    EXPECT_EQ(categories({"media"}), R"({"operation":"inCategories","categories":["media"]})");
    EXPECT_EQ(categories({"message", "event"}),
              R"({"operation":"inCategories","categories":["event","message"]})");
    EXPECT_EQ(categories({"b", "C", "a"}), R"({"operation":"inCategories","categories":["a","b","C"]})");
    EXPECT_FALSE(categories({}));
    EXPECT_FALSE(categories({"message", "document", "media", "event", "contact", "music"}));
    // The limit counts the names as passed, not the distinct ones: six times "mail" gives no
    // filter, while five times "mail" on the next line still does.
    EXPECT_FALSE(categories({"mail", "mail", "mail", "mail", "mail", "mail"}));
    EXPECT_TRUE(categories({"mail", "mail", "mail", "mail", "mail"}));
}

// Deet tokens are gathered into one inSearchTokens node, while each text token gets an
// inTextTokens node of its own. An "and" is wrapped around them when there is more than one node.
TEST(DentFilter, MixedTokenBuilding) {
    auto person =
        std::make_shared<DeetSearchToken>(tree(R"({"displayValue":"Ann","name":"person","value":"7"})"));
    // Built without a value, this token adds no entry to the tokens array, yet its presence is
    // enough to create the inSearchTokens node.
    auto valueless = std::make_shared<DeetSearchToken>("holiday", 2);
    auto beach = std::make_shared<TextSearchToken>("beach");
    auto sun = std::make_shared<TextSearchToken>("sun");
    auto build = [](std::vector<SearchTokenPtr> tokens) {
        return DentFilter::withSearchTokens(tokens, false);
    };

    // The input order is beach, person, holiday, sun, but the deet group comes first and the text
    // tokens follow in their own order.
    EXPECT_EQ(*build({beach, person, valueless, sun})->filter(), tree(R"({"operation":"and","conjuncts":[
                  {"operation":"inSearchTokens","tokens":[{"displayValue":"Ann","name":"person","value":"7"}],
                   "fromSearchField":false},
                  {"operation":"inTextTokens","tokens":["beach"],"fromSearchField":false},
                  {"operation":"inTextTokens","tokens":["sun"],"fromSearchField":false}]})"));
    EXPECT_EQ(*build({valueless})->filter(),
              tree(R"({"operation":"inSearchTokens","tokens":[],"fromSearchField":false})"));
    EXPECT_EQ(*DentFilter::withSearchTokens({beach}, true)->filter(),
              tree(R"({"operation":"inTextTokens","tokens":["beach"],"fromSearchField":true})"));
    EXPECT_EQ(*build({beach, sun})->filter(), tree(R"({"operation":"and","conjuncts":[
                  {"operation":"inTextTokens","tokens":["beach"],"fromSearchField":false},
                  {"operation":"inTextTokens","tokens":["sun"],"fromSearchField":false}]})"));

    // An empty token list still gives an object, but one without an operation. Such a filter is
    // unequal even to itself and hashes to 0, so callers cannot rely on isEqual being reflexive.
    auto none = build({});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->operation());
    EXPECT_FALSE(none->isEqual(*none));
    EXPECT_EQ(none->hash(), 0u);
}

TEST(DentFilter, EqualityAndHash) {
    auto a = filterOf(R"({"operation":"inPeriod","from":1,"to":2})");
    // Same members as above in another key order; neither equality nor the hash may depend on that
    // order.
    auto b = filterOf(R"({"to":2,"operation":"inPeriod","from":1})");
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_EQ(a->hash(), b->hash());
    // The originator takes part in isEqual although it is set outside the JSON, and clearing it
    // makes the two equal again.
    b->setFilterOriginator("peopleView");
    EXPECT_FALSE(a->isEqual(*b));
    EXPECT_EQ(b->filterOriginator(), "peopleView");
    b->setFilterOriginator(std::nullopt);
    EXPECT_TRUE(a->isEqual(*b));
}

TEST(DentFilter, TreeAndSessionListAliasing) {
    auto original = filterOf(R"({"operation":"inCategories","categories":["music"]})");
    auto before = original->copy();
    EXPECT_TRUE(before->filter()->same(*original->filter()));  // copies share the tree

    // The tree has no session list yet, so this first add gives `original` a new tree instead of
    // writing into the shared one. That is why `before` sees neither the session nor the key.
    original->addExpandedMusicSession("s1");
    auto after = original->copy();
    EXPECT_FALSE(before->inExpandedMusicSession("s1"));
    EXPECT_TRUE(after->inExpandedMusicSession("s1"));

    after->addExpandedMusicSession("s2");  // the shared list changes in place
    EXPECT_TRUE(original->inExpandedMusicSession("s2"));
    original->removeExpandedMusicSession("s1");
    EXPECT_FALSE(after->inExpandedMusicSession("s1"));
    EXPECT_FALSE(before->filter()->contains("expandedMusicSessions"));

    original->addExpandedMusicSession("s2");  // a second add appends again; one remove drops both
    EXPECT_EQ(original->filter()->getArray("expandedMusicSessions")->size(), 2u);
    // Removal also works in place on the shared list, so dropping both "s2" entries through
    // `after` empties it for `original` too.
    after->removeExpandedMusicSession("s2");
    EXPECT_FALSE(original->inExpandedMusicSession("s2"));

    // Subfilters wrap the very conjunct dictionaries.
    auto both =
        DentFilter::withConjunctFilters({original, filterOf(R"({"operation":"inPeriod","from":1,"to":2})")});
    auto subs = both->subfilters();
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_TRUE(subs[0]->filter()->same(*original->filter()));
    // The list is empty by now but still present, so this add appends in place and the subfilter
    // sees it. A first add would have moved `original` to a new tree and left the subfilter
    // behind, as happened to `before`.
    original->addExpandedMusicSession("s3");
    EXPECT_TRUE(subs[0]->inExpandedMusicSession("s3"));
    EXPECT_FALSE(both->inExpandedMusicSession("s3"));  // the root of the "and" has no list
    EXPECT_NE(both->urlRepresentation()->find("s3"), std::string::npos);
}

TEST(DentFilter, Inspection) {
    auto twoAreas = filterOf(R"({"operation":"and","conjuncts":[{"operation":"inArea","minLatitude":1},
                                {"operation":"inArea","minLatitude":2},{"operation":"inPeriod","from":0,"to":1}]})");
    // With two areas among the conjuncts there is no single region to return, so the answer is
    // null and not the first match.
    EXPECT_FALSE(twoAreas->regionFilter());
    EXPECT_EQ(twoAreas->periodFilter()->operation(), "inPeriod");
    auto oneArea = filterOf(R"({"operation":"and","conjuncts":[{"operation":"inArea","minLatitude":1}]})");
    ASSERT_TRUE(oneArea->regionFilter());
    EXPECT_TRUE(oneArea->regionFilter()->filter()->same(*oneArea->conjuncts()->front().getDictionary()));
    auto area = filterOf(R"({"operation":"inArea"})");
    // Pointers are compared here: a filter that is itself an area returns itself, not a new
    // wrapper.
    EXPECT_EQ(area->regionFilter(), area);
    EXPECT_FALSE(DentFilter::withDictionary(std::nullopt)->regionFilter());

    auto negated =
        filterOf(R"({"operation":"not","operand":{"operation":"inCategories","categories":["mail"]}})");
    EXPECT_FALSE(negated->includesCategory("mail"));
    EXPECT_EQ(negated->positiveFilter()->categories()->size(), 1u);
    // A negated list yields no positive categories, so the key names all six, "mail" not being
    // among them.
    EXPECT_EQ(negated->categoriesKey(), "message,document,media,event,contact,music");

    auto nested = filterOf(R"({"operation":"and","conjuncts":[
        {"operation":"inCategories","categories":["mail","sms","call"]},
        {"operation":"and","conjuncts":[{"operation":"inCategories","categories":["sms","mail","note"]}]},
        {"operation":"inPeriod","from":0,"to":1}]})");
    // One mention at any depth is enough for includesCategory, whereas includedCategories
    // intersects the lists: {mail, sms, call} with {sms, mail, note} leaves mail and sms.
    EXPECT_TRUE(nested->includesCategory("note"));
    auto included = nested->includedCategories();
    ASSERT_TRUE(included);
    // Sorted first because the order of the result is not part of what is being checked.
    std::sort(included->begin(), included->end());
    EXPECT_EQ(*included, (std::vector<std::string>{"mail", "sms"}));
    EXPECT_FALSE(filterOf(R"({"operation":"inPeriod"})")->includedCategories());
    EXPECT_TRUE(nested->isFeasibleForTagging());
    EXPECT_FALSE(filterOf(R"({"operation":"inCategories","categories":["a"]})")->isFeasibleForTagging());
    EXPECT_EQ(filterOf(R"({"operation":"inCategories","categories":["a","b"]})")->categoriesKey(), "a,b");

    auto tokens = filterOf(
        R"({"operation":"inSearchTokens","tokens":[{"name":"tag"},{"name":"person"},{"name":"tag"}]})");
    auto types = *tokens->deetTypes();
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"person", "tag"}));
    EXPECT_FALSE(area->deetTypes());
}

TEST(DentFilter, MatchingNothingIsOneObject) {
    auto nothing = DentFilter::dentFilterMatchingNothing();
    EXPECT_EQ(nothing, DentFilter::dentFilterMatchingNothing());
    EXPECT_TRUE(nothing->filterMatchingNothing());
    // The copy has equal content, but being the match-nothing filter is a matter of object
    // identity, so the copy does not count as it.
    auto copy = nothing->copy();
    EXPECT_TRUE(copy->isEqual(*nothing));
    EXPECT_FALSE(copy->filterMatchingNothing());
}

TEST(DentFilter, UnwritableTreeIsReported) {
    std::vector<ErrorReporter::Report> reports;
    // The observer holds a reference to the local `reports`, so it must be removed before this
    // function returns.
    ErrorReporter::setObserver([&](const ErrorReporter::Report& r) { reports.push_back(r); });
    auto bad =
        DentFilter::withDictionary(base::Dictionary{{"operation", "inPeriod"}, {"from", base::Data("x")}});
    EXPECT_FALSE(bad->urlRepresentation());
    ErrorReporter::setObserver(nullptr);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].function, "-[DentFilter urlRepresentation]");
    // Searching backwards from position 0 makes this a prefix test; the rest of the message is
    // left open.
    EXPECT_EQ(reports[0].message.rfind("JSON conversion failed: ", 0), 0u);
}

}  // namespace
}  // namespace murvel
