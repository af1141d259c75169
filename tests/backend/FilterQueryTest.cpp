// The filter language evaluated by the service over stored records, through "query" and "querycount".
#include "BackendFixture.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <set>

namespace backendtest {
namespace {

// Checks which records a filter selects by running it over a small fixed archive. SetUp stores
// five records that differ in category, date, place, provider type and tags, and keeps their ids;
// the tests name the expected records by these ids. The matching helper sends a filter through
// both query and querycount, so a set comparison also checks that the two commands agree. Further
// tests cover refused filters, paging and clusters, where the filter handed out with a cluster is
// sent back and must select what the cluster counted.
class FilterQueryTest : public BackendFixture {
protected:
    // The base class goes first because addRecord works on the fixture it prepares. The dates lie
    // 1000 apart, so date order equals the order of adding and period limits can fall exactly on a
    // record.
    void SetUp() override {
        BackendFixture::SetUp();
        mail = addRecord(R"({"category":"mail","date":1000,"title":"Dinner plans","providerTypeUuid":"A",
            "location":{"latitude":59.3,"longitude":18.0},
            "searchTokens":[{"name":"person","value":"p1","displayValue":"Anna"},{"name":"tag","value":"family"}]})");
        photo = addRecord(R"({"category":"image","date":2000,"title":"Beach","providerTypeUuid":"B",
            "location":{"latitude":41.4,"longitude":2.2},"searchTokens":[{"name":"tag","value":"travel"}]})");
        sms = addRecord(R"({"category":"sms","date":3000,"title":"On my way","providerTypeUuid":"A"})");
        // The tag has a capital F, unlike the mail's, so that one filter can show that case is
        // ignored. There is no provider type and no place.
        note = addRecord(
            R"({"category":"note","date":4000,"title":"Gift ideas","searchTokens":[{"name":"tag","value":"Family"}]})");
        play = addRecord(R"({"category":"music","date":5000,"title":"Slow Orbit","providerTypeUuid":"C"})");
    }

    // Returns the ids a filter selects. A set drops the order, which the paging test checks
    // instead. The page of 100 must stay larger than the number of records, or the comparison with
    // querycount would fail.
    std::set<std::int64_t> matching(const std::string& filter) {
        Reply r = call("query", {filter, "0", "100"});
        EXPECT_EQ(r.status, 200) << filter << " -> " << r.body;
        std::set<std::int64_t> ids;
        auto doc = json(r.body);
        // A refused filter answers with something other than an array; the failure is already
        // recorded above, and iterating would break RapidJSON's precondition.
        if (!doc.IsArray()) return ids;
        for (const auto& e : doc.GetArray()) ids.insert(e["dentId"].GetInt64());
        // The second command must count the same records; a record returned twice would show here
        // as well, since the set holds it once.
        Reply count = call("querycount", {filter});
        EXPECT_EQ(count.body, std::to_string(ids.size())) << filter;
        return ids;
    }

    std::int64_t mail = 0, photo = 0, sms = 0, note = 0, play = 0;
};

TEST_F(FilterQueryTest, EveryOperationSelectsTheRecordsItNames) {
    // A filter text paired with the exact ids it must select, so one record too many fails just
    // like one too few.
    struct Case {
        std::string filter;
        std::set<std::int64_t> expected;
    };
    const std::set<std::int64_t> all{mail, photo, sms, note, play};
    // Ids may be given as text or as numbers: this one is sent in quotes, while the music record's
    // goes in bare.
    const std::string id = std::to_string(sms);
    // An empty "and" holds for all records and an empty "or" for none. "message" stands for both
    // mail and sms, while "media" covers the image but not the music. The period from 0 to 2000
    // ends just at the photo's date and so leaves it out. The area spans latitudes 40 to 45 and
    // longitudes 0 to 5, which takes in the photo at 41.4, 2.2 but not the mail at 59.3, 18.0.
    const std::vector<Case> cases = {
        {R"({"operation":"and","conjuncts":[]})", all},
        {R"({"operation":"or","disjuncts":[]})", {}},
        {R"({"operation":"inCategories","categories":["message"]})", {mail, sms}},
        {R"({"operation":"inCategories","categories":["media","music"]})", {photo, play}},
        {R"({"operation":"inCategories","categories":["document"]})", {note}},
        {R"({"operation":"not","operand":{"operation":"inCategories","categories":["message"]}})",
         {photo, note, play}},
        {R"({"operation":"or","disjuncts":[{"operation":"inCategories","categories":["media"]},
            {"operation":"inDentIds","ids":[)" +
             std::to_string(play) + R"(],"displayValue":"x"}]})",
         {photo, play}},
        {R"({"operation":"and","conjuncts":[{"operation":"inCategories","categories":["message"]},
            {"operation":"inPeriod","from":0,"to":2000}]})",
         {mail}},
        // Token values compare without regard to case; every token must be carried.
        {R"({"operation":"inSearchTokens","tokens":[{"name":"tag","value":"family"}],"fromSearchField":false})",
         {mail, note}},
        {R"({"operation":"inSearchTokens","tokens":[{"name":"tag","value":"family"},{"name":"person","value":"p1"}]})",
         {mail}},
        {R"({"operation":"inTextTokens","tokens":["GIFT"],"fromSearchField":true})", {note}},
        {R"({"operation":"inTextTokens","tokens":["on","way"]})", {sms}},
        {R"({"operation":"inDentIds","ids":[")" + id + R"("],"displayValue":"one"})", {sms}},
        // The period includes its start and excludes its end.
        {R"({"operation":"inPeriod","from":2000,"to":4000})", {photo, sms}},
        {R"({"operation":"inArea","minLatitude":40,"minLongitude":0,"latitudeSpan":5,"longitudeSpan":5})",
         {photo}},
        {R"({"operation":"inProviderTypes","providerTypes":["A"]})", {mail, sms}},
        // Side keys are ignored; unknown operations match nothing, so their negation matches everything.
        {R"({"operation":"inCategories","categories":["media"],"displayName":"x","filterOriginator":"tagsView",
            "expandedMusicSessions":["s1"],"displayValue":"y"})",
         {photo}},
        {R"({"operation":"inMoonPhase","phase":"full"})", {}},
        {R"({"operation":"not","operand":{"operation":"inMoonPhase"}})", all},
    };
    for (const auto& c : cases) EXPECT_EQ(matching(c.filter), c.expected) << c.filter;
}

// The service keeps the records of the filters asked for lately: a change of the records must show in the
// next answer to the same question.
TEST_F(FilterQueryTest, TheSameQuestionAfterAChangeSeesTheChange) {
    const std::string messages = R"({"operation":"inCategories","categories":["message"]})";
    // Asking once before the change matters: without it there would be no earlier answer that
    // could wrongly be reused. The extra parentheses keep the macro from splitting its arguments
    // at the comma inside the braces.
    EXPECT_EQ(matching(messages), (std::set<std::int64_t>{mail, sms}));
    auto later = addRecord(R"({"category":"sms","date":6000,"title":"Running late"})");
    EXPECT_EQ(matching(messages), (std::set<std::int64_t>{mail, sms, later}));
}

TEST_F(FilterQueryTest, BadFiltersAreRefusedWithoutAnswer) {
    // Sixty negations around a valid filter, closed by as many braces. The text is well-formed, so
    // only its depth can be the reason for refusing it.
    std::string deep;
    for (int i = 0; i < 60; ++i) deep += R"({"operation":"not","operand":)";
    deep += R"({"operation":"and","conjuncts":[]})" + std::string(60, '}');
    // Covers broken JSON, a wrong top-level type, missing members, members of the wrong type, an
    // id that is no number and a conjunct that is no object. An unknown operation is not among
    // them, since it is answered as matching nothing.
    const std::vector<std::string> bad = {
        "{bad",
        "[]",
        "{}",
        R"({"operation":"and"})",
        R"({"operation":"or","disjuncts":{}})",
        R"({"operation":"inCategories","categories":"media"})",
        R"({"operation":"inPeriod","from":"yesterday","to":1})",
        R"({"operation":"inDentIds","ids":["x1"]})",
        R"({"operation":"not"})",
        R"({"operation":"and","conjuncts":[7]})",
        deep,
    };
    for (const auto& f : bad) {
        Reply r = call("querycount", {f});
        EXPECT_EQ(r.status, 400) << f;
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(r.body.rfind("Bad filter", 0), 0u) << r.body;
    }
}

TEST_F(FilterQueryTest, PagesFollowTheOrderWithoutGapsOrRepeats) {
    const std::string empty = R"({"operation":"and","conjuncts":[]})";
    std::vector<std::int64_t> seen;
    // Offsets 0, 2 and 4 over five records give pages of 2, 2 and 1.
    for (int offset = 0; offset < 6; offset += 2) {
        auto page = json(call("query", {empty, std::to_string(offset), "2"}).body);
        ASSERT_TRUE(page.IsArray());
        EXPECT_EQ(page.Size(), offset < 4 ? 2u : 1u);
        for (const auto& e : page.GetArray()) seen.push_back(e["dentId"].GetInt64());
    }
    // Default order: newest first.
    EXPECT_EQ(seen, (std::vector<std::int64_t>{play, note, sms, photo, mail}));

    // "Beach" and "Dinner plans" are the first two of the five titles by alphabet, though they are
    // the oldest two by date.
    auto byName = json(call("query", {empty, "0", "2", "name"}).body);
    EXPECT_EQ(byName[0]["title"].GetString(), std::string("Beach"));
    EXPECT_EQ(byName[1]["title"].GetString(), std::string("Dinner plans"));

    // The photo grid's extra component keeps the pictures only.
    auto photos = json(call("query", {empty, "1", "0", "60"}).body);
    ASSERT_EQ(photos.Size(), 1u);
    EXPECT_EQ(photos[0]["dentId"].GetInt64(), photo);

    // The answer is 0 although the same filter matches all five records in query.
    EXPECT_EQ(call("querynow", {empty}).body, "0");
}

TEST_F(FilterQueryTest, ClusterFiltersSelectExactlyTheirClusters) {
    // A stay is a place: no category chooses it and no cluster counts it, though it has a place and a time.
    std::int64_t stay = addRecord(R"({"category":"document","contentType":"application/gpx+xml","date":4500,
        "title":"Stay in Lund","location":{"latitude":55.7,"longitude":13.2}})");
    // The stay has the category "document", yet the note remains the only match.
    EXPECT_EQ(matching(R"({"operation":"inCategories","categories":["document"]})"),
              std::set<std::int64_t>{note});
    // Being left out of the category makes the stay match its negation, so it is still a record
    // that filters can reach.
    EXPECT_EQ(
        matching(R"({"operation":"not","operand":{"operation":"inCategories","categories":["document"]}})")
            .count(stay),
        1u);
    // The five records from SetUp and the stay.
    EXPECT_EQ(matching(R"({"operation":"and","conjuncts":[]})").size(), 6u);

    // Time clusters of the decade from 1970 in UTC, and map clusters of the world.
    auto time = json(call("querytimeclusters", {"0", "decade", "UTC"}).body);
    ASSERT_TRUE(time.HasMember("dentClusters"));
    std::int64_t total = 0;
    // Each cluster brings its own filter, and sending that back must give the count the cluster
    // claims.
    for (const auto& c : time["dentClusters"].GetArray()) {
        total += c["count"].GetInt64();
        EXPECT_EQ(call("querycount", {backend::Json::write(c["filter"])}).body,
                  std::to_string(c["count"].GetInt64()));
    }
    // Five and not six, because the stay is dated 4500 but belongs to no cluster.
    EXPECT_EQ(total, 5);

    auto map = json(call("querygeoclusters", {"-90", "-180", "180", "360", "320", "480", "22"}).body);
    // Only the mail and the photo are counted; the stay has a place too and would make a third.
    ASSERT_EQ(map["dentClusters"].Size(), 2u);
    for (const auto& c : map["dentClusters"].GetArray()) {
        EXPECT_EQ(c["count"].GetInt64(), 1);
        EXPECT_EQ(call("querycount", {backend::Json::write(c["filter"])}).body, "1");
    }
    // With a filter the argument list has one more component.
    auto media = json(call("querygeoclusters",
                           {"-90", "-180", "180", "360",
                            R"({"operation":"inCategories","categories":["media"]})", "320", "480", "22"})
                          .body);
    // With the media filter the mail drops out and the photo's cluster remains.
    ASSERT_EQ(media["dentClusters"].Size(), 1u);
    EXPECT_EQ(media["dentClusters"][0]["category"].GetString(), std::string("media"));
}

// Uploads two categories containing JSON syntax and checks that the cluster filters carry them as
// plain text.
TEST_F(FilterQueryTest, AnUploadedCategoryCannotChangeAClusterFilter) {
    // A category that, pasted into the filter text, would close the node and widen it to every record.
    const std::string quote = R"(x"]},{"operation":"and","conjuncts":[]},{"categories":["x)";
    // The letter y and one backslash, since a raw string does not escape. Pasted in unescaped, it
    // would swallow the closing quote of its text.
    const std::string backslash = R"(y\)";
    for (const std::string& category : {quote, backslash}) {
        rapidjson::StringBuffer text;
        // The writer escapes the category, so the record is valid JSON and the service receives
        // the exact characters.
        rapidjson::Writer<rapidjson::StringBuffer> w(text);
        w.StartObject();
        // Both records get the same date and place, so nothing but the category can tell them
        // apart in the counts below.
        w.Key("category"), w.String(category.c_str()), w.Key("date"), w.Int(6000);
        w.Key("location"), w.StartObject(), w.Key("latitude"), w.Double(10.5), w.Key("longitude"),
            w.Double(20.5), w.EndObject();
        w.EndObject();
        addRecord(text.GetString());
    }

    auto time = json(call("querytimeclusters", {"0", "decade", "UTC"}).body);
    auto map = json(call("querygeoclusters", {"-90", "-180", "180", "360", "320", "480", "22"}).body);
    for (const auto* answer : {&time, &map}) {
        std::set<std::string> seen;
        for (const auto& c : (*answer)["dentClusters"].GetArray()) {
            std::string category = c["category"].GetString();
            // Passes over the clusters of the records that SetUp added.
            if (category != quote && category != backslash) continue;
            seen.insert(category);
            // The category stays one text inside its own node, and the filter selects the one record.
            const auto& conjuncts = c["filter"]["conjuncts"];
            // A category that broke out of its text would add further conjuncts here. The check
            // also guards the access to the second one.
            ASSERT_EQ(conjuncts.Size(), 2u);
            const auto& node = conjuncts[1];
            EXPECT_EQ(node["operation"].GetString(), std::string("inCategories"));
            ASSERT_EQ(node["categories"].Size(), 1u);
            EXPECT_EQ(node["categories"][0].GetString(), category);
            EXPECT_EQ(call("querycount", {backend::Json::write(c["filter"])}).body, "1") << category;
        }
        // Without this the loop could pass by skipping every cluster; both categories must have
        // been found in each answer.
        EXPECT_EQ(seen.size(), 2u);
    }
}

}  // namespace
}  // namespace backendtest
