// Rewrites of filters: each table row names a receiver, an argument and the answer, and whether the answer
// is the receiver object, the argument object, a new filter or no filter at all.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/Json.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilter.h"
#include "model/TextSearchToken.h"

namespace murvel {
namespace {

// EXPECT_TRUE does not stop the test, so text that fails to parse or is not an object is reported
// and an empty dictionary is used from there on. An empty string therefore counts as a failure,
// and callers must not pass the empty placeholders of a row through here.
base::Dictionary checkedTree(const std::string& json) {
    auto parsed = base::Json::parse(json);
    EXPECT_TRUE(parsed && parsed->isDictionary()) << json;
    return parsed && parsed->isDictionary() ? parsed->dictionary() : base::Dictionary();
}
// Each call parses afresh, so two filters built from the same text are equal in content yet
// separate objects. The identity checks below depend on that.
DentFilterPtr checkedFilterOf(const std::string& json) {
    return DentFilter::withDictionary(checkedTree(json));
}

// Node texts.
std::string cat(const std::string& names) {
    // The names come in already quoted and separated by commas, unlike the bare word that text()
    // quotes itself.
    return R"({"operation":"inCategories","categories":[)" + names + "]}";
}
std::string text(const std::string& word) {
    return R"({"operation":"inTextTokens","tokens":[")" + word + R"("],"fromSearchField":false})";
}
std::string notOf(const std::string& node) {
    return R"({"operation":"not","operand":)" + node + "}";
}
// Takes nodes joined by commas. An empty string gives an "and" without conjuncts, and a single
// node gives an "and" of one, which the tests treat as different from the bare node.
std::string andOf(const std::string& nodes) {
    return R"({"operation":"and","conjuncts":[)" + nodes + "]}";
}
std::string period(int from) {
    // The range always ends nine after its start: period(1) runs from 1 to 10.
    return R"({"operation":"inPeriod","from":)" + std::to_string(from) + R"(,"to":)" +
           std::to_string(from + 9) + "}";
}
// The extra text is pasted in right behind the tokens array, so it has to begin with a comma.
std::string tokens(const std::string& name, const std::string& extra = "") {
    return R"({"operation":"inSearchTokens","tokens":[{"name":")" + name +
           R"(","value":"1","displayValue":"V"}])" + extra + "}";
}
const std::string kMedia = cat(R"("media")");
const std::string kEvent = cat(R"("event")");
// An "or" without disjuncts is the tree expected of an answer that matches nothing.
const std::string kNothing = R"({"operation":"or","disjuncts":[]})";

// New also demands that the answer is not the match-nothing filter, so a row that expects that
// filter has to say MatchNothing.
enum class Is { Receiver, Argument, New, Nil, MatchNothing };

struct Row {
    std::string receiver;
    // May stay empty only in tables that hand check() a null argument, because runFilterRows
    // parses this text for every row.
    std::string argument;
    std::string expected;  // ignored for Nil
    Is is;
};

// Checks one answer against its row.
void check(const Row& row, const DentFilterPtr& receiver, const DentFilterPtr& argument,
           const DentFilterPtr& answer) {
    SCOPED_TRACE("receiver " + row.receiver + "\nargument " + row.argument);
    // Nil rows end here, before the expected text is parsed, which is why that text can be empty.
    // The description is streamed only if the expectation fails, so a null answer is never
    // dereferenced.
    if (row.is == Is::Nil) {
        EXPECT_FALSE(answer) << answer->description();
        return;
    }
    // A failed ASSERT leaves only this function, so the caller goes on with its next row.
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->filter());
    EXPECT_EQ(*answer->filter(), checkedTree(row.expected))
        << *base::Json::write(base::Value(*answer->filter()));
    switch (row.is) {
        // Content was compared above, so what remains is which object came back. A copy equal to
        // the receiver would pass the tree comparison and fail here.
        case Is::Receiver:
            EXPECT_EQ(answer, receiver);
            break;
        case Is::Argument:
            EXPECT_EQ(answer, argument);
            break;
        case Is::MatchNothing:
            EXPECT_TRUE(answer->filterMatchingNothing());
            break;
        // Only New gets here, since Nil has already returned. With a null argument the second
        // comparison holds trivially, as the answer is known to be non-null.
        default:
            EXPECT_NE(answer, receiver);
            EXPECT_NE(answer, argument);
            EXPECT_FALSE(answer->filterMatchingNothing());
    }
    // The receiver and the argument are never changed.
    EXPECT_EQ(*receiver->filter(), checkedTree(row.receiver));
    if (argument) {
        EXPECT_EQ(*argument->filter(), checkedTree(row.argument));
    }
}

// The rewrite is a callable that takes the receiver by reference and the argument as a pointer, so
// one loop serves methods with different signatures.
template <class Rewrite>
void runFilterRows(const std::vector<Row>& rows, Rewrite rewrite) {
    for (const auto& row : rows) {
        // Parsed separately even when both texts are the same. In a row such as media with media,
        // the answer can then be told apart as receiver or argument.
        auto receiver = checkedFilterOf(row.receiver), argument = checkedFilterOf(row.argument);
        check(row, receiver, argument, rewrite(*receiver, argument));
    }
}

// Adding a node that is already there, as the root or as a conjunct, gives back the receiver.
// Otherwise an "and" receiver gains one conjunct at its end, and any other receiver is wrapped in
// a new "and". An "and" argument is nested whole, not flattened.
TEST(DentFilterRewrite, AddingOperation) {
    runFilterRows(
        {
            {kMedia, kMedia, kMedia, Is::Receiver},
            {kMedia, kEvent, andOf(kMedia + "," + kEvent), Is::New},
            {andOf(kMedia), andOf(kEvent), andOf(andOf(kMedia) + "," + andOf(kEvent)), Is::New},
            {andOf(kMedia + "," + text("a")), text("a"), andOf(kMedia + "," + text("a")), Is::Receiver},
            {andOf(kMedia), text("a"), andOf(kMedia + "," + text("a")), Is::New},
            {text("a"), kMedia, andOf(text("a") + "," + kMedia), Is::New},
            {notOf(kMedia), notOf(kEvent), andOf(notOf(kMedia) + "," + notOf(kEvent)), Is::New},
        },
        [](const DentFilter& r, const DentFilterPtr& a) { return r.dentFilterByAddingOperation(a); });
}

// Nodes of the incoming operation give way, plain or negated. From text, not-media, media and
// period, the incoming event node drops both media entries and lands at the end: text, period,
// event. When nothing else would remain, the argument object itself is the answer, without an
// "and" around it.
TEST(DentFilterRewrite, ReplacingOperation) {
    runFilterRows(
        {
            {notOf(kMedia), kEvent, kEvent, Is::Argument},
            {kMedia, kEvent, kEvent, Is::Argument},
            {andOf(text("a") + "," + notOf(kMedia) + "," + kMedia + "," + period(1)), kEvent,
             andOf(text("a") + "," + period(1) + "," + kEvent), Is::New},
            {andOf(text("a")), kEvent, andOf(text("a") + "," + kEvent), Is::New},
            {text("a"), kEvent, andOf(text("a") + "," + kEvent), Is::New},
        },
        [](const DentFilter& r, const DentFilterPtr& a) { return r.dentFilterByReplacingOperation(a); });
}

TEST(DentFilterRewrite, ReplacingConjuncts) {
    runFilterRows(
        {
            // An incoming "not" drops every "not" conjunct, whatever it negates.
            {andOf(notOf(kMedia) + "," + notOf(text("a")) + "," + text("b")), andOf(notOf(period(1))),
             andOf(text("b") + "," + notOf(period(1))), Is::New},
            // A "not" conjunct goes when its operand's operation comes in.
            {andOf(kMedia + "," + notOf(kEvent) + "," + text("b")), andOf(cat(R"("music")")),
             andOf(text("b") + "," + cat(R"("music")")), Is::New},
            {andOf(""), andOf(kMedia + "," + text("b")), andOf(kMedia + "," + text("b")), Is::New},
        },
        [](const DentFilter& r, const DentFilterPtr& a) {
            // The method takes a bare conjunct array, so each argument in this table must be an
            // "and"; its conjuncts are dereferenced without a check.
            return r.dentFilterByReplacingConjuncts(*a->conjuncts());
        });
    // Here the receiver is a single category node, not an "and", and the call is expected to throw
    // instead of wrapping it.
    EXPECT_THROW(checkedFilterOf(kMedia)->dentFilterByReplacingConjuncts(base::Array()),
                 std::invalid_argument);
}

// Conjuncts of the same operation are replaced and the others kept, whether the incoming node is
// bare or wrapped in an "and". The wrapping still shows in the result: media merged with an "and"
// of event gives a new "and" of one, while bare event comes back as the argument object.
TEST(DentFilterRewrite, Merging) {
    const std::string a = text("a"), b = kMedia, b2 = kEvent;
    runFilterRows(
        {
            {andOf(a + "," + b), andOf(b2), andOf(a + "," + b2), Is::New},
            {andOf(a + "," + b), b2, andOf(a + "," + b2), Is::New},
            {b, andOf(a), andOf(b + "," + a), Is::New},
            {b, andOf(b2), andOf(b2), Is::New},
            {b, b2, b2, Is::Argument},
            // The receiver's own operation counts: a "not" is not replaced by a node of its operand's kind.
            {notOf(b), b2, andOf(notOf(b) + "," + b2), Is::New},
            {a, b, andOf(a + "," + b), Is::New},
        },
        [](const DentFilter& r, const DentFilterPtr& f) { return r.dentFilterByMergingFilter(f); });
}

// An "and" shrinks with what is left: several conjuncts stay an "and", a single one is returned
// bare, and none gives no filter. If nothing matches, the receiver itself comes back. Negated
// nodes of the operation go too.
TEST(DentFilterRewrite, RemovingOperation) {
    struct OpRow {
        Row row;
        const char* operation;
    };
    // Same token name as the plain tokens("person") node, but with an originator. The rows use the
    // two variants to show where the originator matters.
    const std::string person = tokens("person", R"(,"filterOriginator":"peopleView")");
    const std::string tag = tokens("tag", R"(,"filterOriginator":"tagsView")");
    std::vector<OpRow> rows = {
        {{andOf(""), "", "", Is::Nil}, "inCategories"},
        {{kMedia, "", "", Is::Nil}, "inCategories"},
        {{notOf(kMedia), "", "", Is::Nil}, "inCategories"},
        {{text("a"), "", text("a"), Is::Receiver}, "inCategories"},
        {{andOf(kMedia + "," + text("a")), "", text("a"), Is::New}, "inCategories"},
        {{andOf(kMedia + "," + notOf(kEvent) + "," + text("a") + "," + period(1)), "",
          andOf(text("a") + "," + period(1)), Is::New},
         "inCategories"},
        {{andOf(kMedia + "," + kEvent), "", "", Is::Nil}, "inCategories"},
        // The person and tag views remove their own node: at the root only with the matching originator.
        {{person, "", "", Is::Nil}, "forPerson"},
        {{tokens("person"), "", tokens("person"), Is::Receiver}, "forPerson"},
        {{tag, "", tag, Is::Receiver}, "forPerson"},
        {{tag, "", "", Is::Nil}, "forTags"},
        {{person, "", person, Is::Receiver}, "forTags"},
        // Inside an "and" every token node with such a token goes, whatever its originator.
        {{andOf(tokens("person") + "," + tag + "," + text("a")), "", andOf(tag + "," + text("a")), Is::New},
         "forPerson"},
        {{andOf(tokens("person") + "," + tag), "", tokens("person"), Is::New}, "forTags"},
        {{andOf(text("a") + "," + kMedia), "", andOf(text("a") + "," + kMedia), Is::Receiver}, "forPerson"},
    };
    for (const auto& [row, operation] : rows) {
        // The operation is not part of Row, so it is added to the failure trace here.
        SCOPED_TRACE(operation);
        auto receiver = checkedFilterOf(row.receiver);
        check(row, receiver, nullptr, receiver->dentFilterByRemovingOperation(operation));
    }
}

// A bare argument is matched by content, against the root or against a conjunct. An "and" that
// ends up with one conjunct is unwrapped even if nothing was removed, as in the row where an "and"
// of one meets an equal but separate "and".
TEST(DentFilterRewrite, RemovingFilter) {
    const std::string a = text("a"), b = kMedia;
    runFilterRows(
        {
            {andOf(a + "," + b), b, a, Is::New},
            {andOf(a + "," + b + "," + kEvent), b, andOf(a + "," + kEvent), Is::New},
            // An equal "and" that is another object is no conjunct of the receiver: its content stays.
            {andOf(a + "," + b), andOf(a + "," + b), andOf(a + "," + b), Is::New},
            {andOf(a), andOf(a), a, Is::New},
            {andOf(""), andOf(""), "", Is::Nil},
            {a, a, "", Is::Nil},
            {a, b, a, Is::Receiver},
        },
        [](const DentFilter& r, const DentFilterPtr& f) { return r.dentFilterByRemovingFilter(f); });
    // Passing the receiver object itself removes everything, whereas the table row with an equal
    // "and" still leaves its content.
    auto receiver = checkedFilterOf(andOf(a));
    EXPECT_FALSE(receiver->dentFilterByRemovingFilter(receiver));
}

// A category list is negated to its complement within six names, in alphabetical order: event and
// message become contact, document, media and music. Other nodes are wrapped in a "not", and an
// existing "not" is unwrapped.
TEST(DentFilterRewrite, NegatingItself) {
    std::vector<Row> rows = {
        {kMedia, "", cat(R"("contact","document","event","message","music")"), Is::New},
        {cat(R"("event","message")"), "", cat(R"("contact","document","media","music")"), Is::New},
        {notOf(text("a")), "", text("a"), Is::New},
        {text("a"), "", notOf(text("a")), Is::New},
        {andOf(kMedia), "", notOf(andOf(kMedia)), Is::New},
        // A list of none of the six categories negates to everything: no filter is left.
        {cat(R"("mail")"), "", "", Is::Nil},
        // A list of all six negates to nothing at all.
        {cat(R"("contact","document","event","media","message","music")"), "", kNothing, Is::MatchNothing},
    };
    for (const auto& row : rows) {
        auto receiver = checkedFilterOf(row.receiver);
        // The receiver is passed as its own argument, because negating the whole filter depends on
        // object identity. check() gets null instead, since these rows have no argument text.
        check(row, receiver, nullptr, receiver->dentFilterByNegatingFilter(receiver));
    }
    // Another object, merely equal, is not the receiver.
    auto receiver = checkedFilterOf(kMedia);
    EXPECT_EQ(receiver->dentFilterByNegatingFilter(checkedFilterOf(kMedia)), receiver);
}

// The conjunct is found by content and negated in its place; of two equal ones only the first
// changes. An argument that is not found leaves the receiver as it is. Negating the unknown
// category drops the conjunct, and here the emptied "and" remains instead of turning into no
// filter.
TEST(DentFilterRewrite, NegatingAConjunct) {
    runFilterRows(
        {
            {andOf(kMedia + "," + text("a")), kMedia,
             andOf(cat(R"("contact","document","event","message","music")") + "," + text("a")), Is::New},
            {andOf(text("a") + "," + notOf(kEvent)), notOf(kEvent), andOf(text("a") + "," + kEvent), Is::New},
            {andOf(text("a")), text("b"), andOf(text("a")), Is::Receiver},
            {andOf(cat(R"("mail")")), cat(R"("mail")"), andOf(""), Is::New},
            {andOf(text("a") + "," + text("a")), text("a"), andOf(notOf(text("a")) + "," + text("a")),
             Is::New},
        },
        [](const DentFilter& r, const DentFilterPtr& f) { return r.dentFilterByNegatingFilter(f); });
}

TEST(DentFilterRewrite, NarrowingAndSettingCategories) {
    using Names = std::vector<std::string>;
    struct CatRow {
        Row row;
        Names names;
    };
    const std::string x = text("x"), mediaMessage = cat(R"("media","message")");
    // Deliberately not in alphabetical order: all six names mean no restriction in whatever order
    // they are given.
    const Names six = {"message", "document", "media", "event", "contact", "music"};
    // Narrowing intersects with the categories already present. Media and message narrowed by
    // event and media leave media, placed at the end; narrowed by event alone they leave nothing,
    // so the whole filter becomes the match-nothing one. Without a category node the names are
    // added in sorted order, and an empty list or all six change nothing.
    std::vector<CatRow> narrowing = {
        {{andOf(mediaMessage + "," + x), "", andOf(x + "," + kMedia), Is::New}, {"event", "media"}},
        {{andOf(mediaMessage + "," + x), "", kNothing, Is::MatchNothing}, {"event"}},
        {{mediaMessage, "", kMedia, Is::New}, {"media"}},
        {{x, "", andOf(x + "," + cat(R"("event","media")")), Is::New}, {"media", "event"}},
        {{x, "", x, Is::Receiver}, six},
        {{x, "", x, Is::Receiver}, {}},
        // Categories found under a "not" still count; the "not" itself is kept.
        {{notOf(kMedia), "", andOf(notOf(kMedia) + "," + kMedia), Is::New}, {"media", "event"}},
    };
    for (const auto& [row, names] : narrowing) {
        auto receiver = checkedFilterOf(row.receiver);
        check(row, receiver, nullptr, receiver->dentFilterByNarrowingWithCategories(names));
    }
    // Setting replaces the categories instead of intersecting them, so media set to event gives
    // event. An empty list or all six remove the category node, and then no filter is left if it
    // was the only conjunct.
    std::vector<CatRow> setting = {
        {{andOf(kMedia), "", "", Is::Nil}, six},
        {{andOf(kMedia), "", "", Is::Nil}, {}},
        {{andOf(kMedia + "," + x), "", x, Is::New}, {}},
        {{notOf(kMedia), "", kEvent, Is::New}, {"event"}},
        {{andOf(x + "," + kMedia), "", andOf(x + "," + cat(R"("event","media")")), Is::New},
         {"media", "event"}},
    };
    for (const auto& [row, names] : setting) {
        auto receiver = checkedFilterOf(row.receiver);
        check(row, receiver, nullptr, receiver->dentFilterBySettingCategories(names));
    }
}

TEST(DentFilterRewrite, SearchTokens) {
    std::vector<SearchTokenPtr> words = {std::make_shared<TextSearchToken>("sun")};
    auto marked = [](const std::string& word) {
        return R"({"operation":"inTextTokens","tokens":[")" + word + R"("],"fromSearchField":true})";
    };
    struct TokenRow {
        Row row;
        bool fromSearchField;
    };
    // With the flag set, the last marked node is dropped and the new one goes to the end. In the
    // second row "older" gives way to "sun" while the earlier marked "old" stays. With the flag
    // off, the tokens are just added.
    std::vector<TokenRow> rows = {
        {{kMedia, "", andOf(kMedia + "," + text("sun")), Is::New}, false},
        {{andOf(marked("old") + "," + kMedia + "," + marked("older")), "",
          andOf(marked("old") + "," + kMedia + "," + marked("sun")), Is::New},
         true},
        {{marked("old"), "", marked("sun"), Is::New}, true},
        {{kMedia, "", andOf(kMedia + "," + marked("sun")), Is::New}, true},
        {{andOf(marked("old") + "," + kMedia), "", andOf(kMedia + "," + marked("sun")), Is::New}, true},
    };
    for (const auto& [row, flag] : rows) {
        auto receiver = checkedFilterOf(row.receiver);
        check(row, receiver, nullptr, receiver->dentFilterBySettingSearchTokens(words, flag));
    }
    auto receiver = checkedFilterOf(kMedia);
    check({kMedia, "", andOf(kMedia + "," + text("sun")), Is::New}, receiver, nullptr,
          receiver->dentFilterByAddingSearchTokens(words, false));
    // Adding no tokens builds no node and changes nothing.
    EXPECT_EQ(receiver->dentFilterByAddingSearchTokens({}, false), receiver);
}

// Committing removes the fromSearchField key altogether instead of setting it to false. It reaches
// the root node and the direct conjuncts, but not the nodes of a nested "and", which keep their
// marks.
TEST(DentFilterRewrite, CommittingSearchFieldMarks) {
    const std::string markedWord = R"({"operation":"inTextTokens","tokens":["a"],"fromSearchField":true})";
    const std::string nested = andOf(markedWord);
    struct CommitRow {
        std::string receiver, expected;
    } rows[] = {
        {markedWord, R"({"operation":"inTextTokens","tokens":["a"]})"},
        {andOf(markedWord + "," + nested),
         andOf(R"({"operation":"inTextTokens","tokens":["a"]})" + std::string(",") + nested)},
        {andOf(""), andOf("")},
    };
    for (const auto& row : rows) {
        auto receiver = checkedFilterOf(row.receiver);
        auto committed = receiver->dentfilterByCommittingSearchFieldTokens();
        ASSERT_TRUE(committed);
        // A new object is expected even for the empty "and", where there is no mark to remove.
        EXPECT_NE(committed, receiver);
        EXPECT_EQ(*committed->filter(), checkedTree(row.expected)) << row.receiver;
        EXPECT_EQ(*receiver->filter(), checkedTree(row.receiver));
    }
}

// The search returns the first category list it meets in order and looks inside "not" and "or"
// nodes as well. In the first case the negated event node comes before media, so event is the
// answer.
TEST(DentFilterRewrite, FindingCategories) {
    EXPECT_EQ(DentFilter::findCategoriesForFilter(
                  checkedTree(andOf(text("a") + "," + notOf(kEvent) + "," + kMedia))),
              checkedTree(kEvent).getArray("categories"));
    EXPECT_EQ(DentFilter::findCategoriesForFilter(
                  checkedTree(R"({"operation":"or","disjuncts":[)" + kMedia + "]}")),
              checkedTree(kMedia).getArray("categories"));
    EXPECT_FALSE(DentFilter::findCategoriesForFilter(checkedTree(text("a"))));
}

}  // namespace
}  // namespace murvel
