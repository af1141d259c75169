/*
 * Exercises the tokens a search is built from: how they are read from a JSON object or made from
 * plain text, and how icons, equality, special status and filters follow from their fields. Most
 * tests parse a small JSON literal with tokenObject() and hand the dictionary to a
 * DeetSearchToken, so a key left out of the literal is a case of its own. Free-text words go
 * through TextSearchToken, which differs in equality and makes no filter. Results are read at
 * once, without a transport or an event loop.
 */
#include <gtest/gtest.h>

#include "base/Json.h"
#include "model/DeetSearchToken.h"
#include "model/DentFilter.h"
#include "model/TextSearchToken.h"

namespace murvel {
namespace {

// Neither the parse nor the object lookup is checked here, so pass only valid JSON with an object
// at the top.
base::Dictionary tokenObject(std::string_view json) {
    return *base::Json::parse(json).value().getDictionary();
}

TEST(DeetSearchToken, FromTokenObject) {
    // A displayValue that is present but null reads as "-", while a missing key, as in the second
    // token below, gives no display value at all.
    DeetSearchToken token(
        tokenObject(R"({"displayValue": null, "name": "tag", "value": "42", "category": 2})"));
    EXPECT_EQ(token.displayValue(), "-");
    EXPECT_EQ(token.deetType(), "tag");
    EXPECT_EQ(token.value(), "42");
    EXPECT_EQ(token.instanceIconName(true), "white_autotag_icon");
    EXPECT_TRUE(token.hasValue());
    DeetSearchToken absent(tokenObject(R"({"name": "tag"})"));
    EXPECT_FALSE(absent.displayValue());
    EXPECT_FALSE(absent.hasValue());
}

TEST(DeetSearchToken, IconTable) {
    struct Case {
        const char* type;
        int category;
        bool light;
        const char* icon;
    };
    // The type picks the icon family, then category and light pick the variant: person with
    // category 2 goes from autog_contact to white_people_autotag_icon when light is set. For genre
    // neither makes a difference. Matching is case-sensitive, so "Person" falls through to the
    // unknown icon.
    const Case cases[] = {
        {"person", 1, false, "persontagg_icon"}, {"person", 1, true, "white_peopletag_icon"},
        {"person", 2, false, "autog_contact"},   {"person", 2, true, "white_people_autotag_icon"},
        {"event", 2, true, "autog_event"},       {"tagfenro", 0, false, "item_tag"},
        {"tagUuid", 2, false, "autotagg_icon"},  {"location", 2, true, "positiontagg_icon"},
        {"genre", 1, false, "tag_music"},        {"genre", 2, true, "tag_music"},
        {"Person", 1, false, "unknowntag_icon"}, {"weather", 2, true, "unknowntag_icon"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeetSearchToken::instanceIconNameForDeetType(std::string(c.type), c.category, c.light),
                  c.icon)
            << c.type << c.category << c.light;
    // For the same type, category and light the table above gives autog_contact, so this shows
    // that classIconName() leaves the token's own category out.
    DeetSearchToken automatic(tokenObject(R"({"name": "person", "category": 2})"));
    EXPECT_EQ(automatic.classIconName(false), "persontagg_icon");  // the class icon is the plain one
}

TEST(DeetSearchToken, EqualityIgnoresCategoryAndDigest) {
    // a and b differ in category and digest alone, and c has another value. Equal tokens must also
    // hash alike, or hashed containers would keep both.
    DeetSearchToken a(
        tokenObject(R"({"displayValue": "Ann", "name": "person", "value": "7", "category": 1})"));
    DeetSearchToken b(tokenObject(R"({"displayValue": "Ann", "name": "person", "value": "7", "category": 2,
                                 "imageDigest": "d"})"));
    DeetSearchToken c(tokenObject(R"({"displayValue": "Ann", "name": "person", "value": "8"})"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isEqual(c));

    // Two missing values count as equal, so tokens without a value can still match by name and
    // display text.
    DeetSearchToken noValue1(tokenObject(R"({"displayValue": "x", "name": "tag"})"));
    DeetSearchToken noValue2(tokenObject(R"({"displayValue": "x", "name": "tag"})"));
    EXPECT_TRUE(noValue1.isEqual(noValue2));
    EXPECT_FALSE(noValue1.isEqual(a));

    // Words compare by identity: the same text in two objects is not equal, but an object equals
    // itself.
    TextSearchToken w1("word"), w2("word");
    EXPECT_FALSE(w1.isEqual(w2));
    EXPECT_TRUE(w1.isEqual(w1));
    EXPECT_FALSE(a.isEqual(w1));
}

TEST(DeetSearchToken, MadeFromTextAndIconType) {
    // Icon type 2 becomes the deet type "tag", while 7 maps to no type. Text gives a display value
    // but no value, so the written form has two keys and valuesForTokens() yields nothing for such
    // a token.
    DeetSearchToken tag("holiday", 2);
    EXPECT_EQ(*base::Json::write(tag.dictionaryRepresentation()),
              R"({"displayValue":"holiday","name":"tag"})");
    EXPECT_FALSE(tag.hasValue());
    EXPECT_EQ(DentFilter::valuesForTokens({std::make_shared<DeetSearchToken>("holiday", 2)}).size(), 0u);
    EXPECT_FALSE(DeetSearchToken("x", 7).deetType());
}

TEST(DeetSearchToken, SpecialAndPredefined) {
    // An empty argument leaves the category key out of the JSON altogether, which tests absence
    // and not an empty value.
    auto special = [](std::string_view category) {
        auto json = std::string(R"({"displayValue": "murvel:who-is-this?")") +
                    (category.empty() ? "" : std::string(R"(, "category": )") + std::string(category)) + "}";
        return DeetSearchToken(tokenObject(json)).isSpecialToken();
    };
    EXPECT_TRUE(special("2"));
    EXPECT_TRUE(special(""));
    // The same text stops being special once its category is 1.
    EXPECT_FALSE(special("1"));
    EXPECT_TRUE(DeetSearchToken(tokenObject(R"({"name": "tagfenro"})")).isPredefinedTag());
    EXPECT_FALSE(DeetSearchToken(tokenObject(R"({"name": "tag"})")).isPredefinedTag());
}

TEST(DeetSearchToken, OwnFilter) {
    DeetSearchToken t(tokenObject(R"({"displayValue": "Ann", "name": "person", "value": "7", "category": 1,
                                 "imageDigest": "d"})"));
    // The filter's token carries name, value, display text and category; imageDigest, though set
    // on the token, is left out.
    auto filter = t.dentFilter();
    EXPECT_EQ(*filter->filter(),
              tokenObject(R"({"operation": "inSearchTokens", "tokens": [{"name": "person", "value": "7",
                         "displayValue": "Ann", "category": 1}]})"));
}

TEST(TextSearchToken, Basics) {
    TextSearchToken word("beach");
    EXPECT_TRUE(word.hasValue());
    EXPECT_EQ(word.valueRepresentation(), base::Value("beach"));
    EXPECT_EQ(word.instanceIconName(true), "freetext_icon");
    EXPECT_FALSE(TextSearchToken(std::nullopt).hasValue());
    auto tokens = TextSearchToken::searchTokensForItems({"a", "b"});
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[1]->token(), "b");
}

TEST(SearchTokenDeathTest, WordsAndTheBaseMakeNoFilter) {
    // EXPECT_DEATH runs the statement in a child process, and the empty pattern accepts any error
    // output. GoogleTest runs suites whose names end in DeathTest ahead of the others.
    EXPECT_DEATH(TextSearchToken("x").dentFilter(), "");
}

}  // namespace
}  // namespace murvel
