/*
 * Builds Dent records from short JSON texts and checks what can be read back from them: fields
 * after nulls are dropped, equality and hashing, the position, the search tokens, age texts and
 * phone numbers taken from titles. Most tests go through parsedDent, which hands a parsed
 * dictionary to the constructor; the answer-object test uses Dent::withAnswerObject on records
 * that stay inside a parsed array. The age test needs the manual clock in place before it reads
 * the time, because its cases lie exactly on the limits between wordings.
 */
#include "model/Dent.h"

#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Json.h"
#include "support/ManualClockFixture.h"

namespace murvel {
namespace {

// The text must parse to an object at the top level. The dictionary is returned by value because
// the parsed value is a temporary that is gone once the function returns.
base::Dictionary object(std::string_view json) {
    return *base::Json::parse(json).value().getDictionary();
}
Dent parsedDent(std::string_view json) {
    return Dent(object(json));
}

TEST(Dent, NullsAreDroppedAtTheTopLevelOnly) {
    auto d = parsedDent(R"({"dentId": 5, "title": null, "date": null, "location": {"latitude": null}})");
    EXPECT_FALSE(d.values().contains("title"));
    EXPECT_FALSE(d.title());
    EXPECT_FALSE(d.timestamp());
    // A missing date shows as no timestamp from timestamp() but as 0 from rawTimestamp(), so the
    // two must be told apart by callers.
    EXPECT_EQ(d.rawTimestamp(), 0u);
    EXPECT_NE(d.description().find("ID:5 (? - (null))"), std::string::npos);
    EXPECT_TRUE(d.values().getDictionary("location")->contains("latitude"));
}

TEST(Dent, AnswerObjectsLoseTheirTopLevelNullsWhereTheyAre) {
    auto answer =
        base::Json::parse(R"([{"dentId": 5, "title": null, "location": {"latitude": null}, "date": 1},
                                        {"dentId": 6, "title": "t"}])");
    const auto& records = answer->array();
    auto withNull = Dent::withAnswerObject(*records[0].getDictionary());
    EXPECT_FALSE(withNull->values().contains("title"));
    // Four keys came in and the null title went, which leaves dentId, location and date.
    EXPECT_EQ(withNull->values().size(), 3u);
    EXPECT_TRUE(withNull->values().getDictionary("location")->contains("latitude"));
    auto plain = Dent::withAnswerObject(*records[1].getDictionary());
    EXPECT_EQ(*plain->title(), "t");
    EXPECT_EQ(plain->values().size(), 2u);
}

TEST(Dent, IdentityByDentId) {
    // All three records share "id" 1, so the results below show that this field plays no part in
    // equality.
    auto a = parsedDent(R"({"id": 1, "dentId": 9, "title": "a"})");
    auto b = parsedDent(R"({"id": 1, "dentId": 9, "title": "b"})");
    auto c = parsedDent(R"({"id": 1, "dentId": 10, "title": "a"})");
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(a.isContentEqualToDent(b));
    EXPECT_FALSE(a.isEqual(c));
    EXPECT_NE(a.hash(), c.hash());  // the hash follows "dentId" as equality does
    auto noId = parsedDent(R"({"title": "a"})");
    // Without a dentId there is nothing to compare, so such a record is not equal even to itself.
    EXPECT_FALSE(noId.isEqual(noId));

    auto copy = a.copy();
    EXPECT_TRUE(copy->isContentEqualToDent(a));
    // The copy has equal contents, yet the two records do not share one dictionary.
    EXPECT_FALSE(copy->values().same(a.values()));
}

TEST(Dent, Location) {
    // A latitude beyond 90 makes the whole position invalid, even though the longitude is in
    // range.
    EXPECT_FALSE(parsedDent(R"({"location": {"latitude": 91, "longitude": 10}})").hasLocation());
    EXPECT_EQ(parsedDent(R"({"location": {"latitude": 91, "longitude": 10}})").coordinate(),
              Coordinate::invalid());
    EXPECT_FALSE(parsedDent(R"({"location": [1, 2]})").hasLocation());
    // Coordinates given as text are read as numbers.
    auto texts = parsedDent(R"({"location": {"latitude": "59.3", "longitude": "18.1"}})");
    EXPECT_TRUE(texts.hasLocation());
    EXPECT_DOUBLE_EQ(texts.coordinate().latitude, 59.3);

    auto d = parsedDent(R"({"dentId": 1})");
    d.setCoordinate({10.5, -20.25});
    EXPECT_TRUE(d.hasLocation());
    EXPECT_EQ(d.coordinate(), (Coordinate{10.5, -20.25}));
    d.removeLocation();
    EXPECT_FALSE(d.hasLocation());

    auto moved = parsedDent(R"({"searchTokens": [{"name": "tag", "value": "1", "displayValue": "x"},
        {"name": "locationOrigin", "value": "{\"latitude\": 1.5, \"longitude\": 2.5}"},
        {"name": "locationOrigin", "value": "not json"},
        {"name": "artist", "value": "3"}]})");
    EXPECT_TRUE(moved.hasLocationOrigin());
    EXPECT_EQ(moved.locationOrigin(), (Coordinate{1.5, 2.5}));
    // Of the four tokens only the tag is listed. Both locationOrigin entries are left out, and the
    // unreadable second one does not spoil the position read from the first.
    ASSERT_EQ(moved.searchTokens().size(), 1u);
    EXPECT_EQ(moved.searchTokens()[0]->deetType(), "tag");
}

TEST(Dent, Tags) {
    auto d = parsedDent(R"({"searchTokens": [{"name": "person", "value": "7", "displayValue": "Ann"},
                                        {"name": "genre", "value": "jazz"}]})");
    d.addSearchTokenWithDeetType("tag", "3", "trip");
    ASSERT_EQ(d.searchTokens().size(), 2u);  // the list was built before the tag was added
    // A separate object with the same type, value and display text, so finding it does not depend
    // on object identity.
    DeetSearchToken trip(object(R"({"name": "tag", "value": "3", "displayValue": "trip"})"));
    EXPECT_TRUE(d.hasSearchToken(trip));
    d.removeSearchTokenWithDeetType("person", "7");
    // The two listed tokens were the person and the added tag; the genre entry was not among them.
    // Removing the person leaves the tag.
    ASSERT_EQ(d.searchTokens().size(), 1u);
    EXPECT_EQ(d.values().getArray("searchTokens")->size(), 2u);  // values keep the answer's tokens
}

TEST(Dent, AgeString) {
    support::ManualClockScope scope;
    // Read once under the manual clock, so that the ages below are exact and 9 seconds cannot
    // drift into the 10 second wording.
    double now = base::Clock::current().now();
    struct Case {
        double ago;
        const char* text;
    };
    const Case cases[] = {
        {9, "just now"},           {10, "10 secs ago"},
        {90, "2 min ago"},         {120, "2 mins ago"},
        {3600, "1 hour ago"},      {3 * 3600, "3 hours ago"},
        {86400, "1 day ago"},      {3 * 86400, "3 days ago"},
        {7 * 86400, "1 week ago"}, {14 * 86400, "2 weeks ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(Dent::ageString(now - c.ago), c.text) << c.ago;
    EXPECT_EQ(Dent::ageString(std::nullopt), "");
    // From 28 days the text is no longer relative, but it is still not empty. A time in the
    // future, checked last, gets no relative text either.
    auto old = Dent::ageString(now - 28 * 86400);
    EXPECT_EQ(old.find("ago"), std::string::npos);
    EXPECT_FALSE(old.empty());
    EXPECT_EQ(Dent::ageString(now + 3600).find("ago"), std::string::npos);
}

TEST(Dent, PhoneNumbers) {
    struct Case {
        const char* json;
        std::optional<std::string> number;
    };
    // A number needs the category call or sms and a title starting with "from:" or "to:" in either
    // case. It comes back with its spaces and signs kept, while "12" is too short to count.
    const Case cases[] = {
        {R"({"category": "call", "title": "From: +46 (8) 555-01"})", "+46 (8) 555-01"},
        {R"({"category": "sms", "title": "TO: 0701234567"})", "0701234567"},
        {R"({"category": "call", "title": "to: 12"})", std::nullopt},
        {R"({"category": "mail", "title": "From: 0701234567"})", std::nullopt},
        {R"({"category": "sms", "title": "From: Ann"})", std::nullopt},
        {R"({"category": "sms"})", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsedDent(c.json).fromPhoneNumber(), c.number) << c.json;
    // Fifteen digits is the longest number accepted; the first text has sixteen.
    EXPECT_FALSE(Dent::isValidPhoneNumber("1234567890123456"));
    EXPECT_TRUE(Dent::isValidPhoneNumber("123456789012345"));
}

}  // namespace
}  // namespace murvel
