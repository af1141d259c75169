// Topics without a backend: decoding a topic and its type, states and the "topicinteraction" report, the
// loader's "gettopics" arguments and its sequential save and delete runs, and the topics view's limit, reload
// rule, failure texts, multi-select buttons and disc selection.
#include <gtest/gtest.h>

#include <algorithm>

#include "ViewControllers/topics/TopicsDataLoader.h"
#include "ViewControllers/topics/TopicsMessageBoxViewController.h"
#include "ViewControllers/topics/TopicsSetup.h"
#include "ViewControllers/topics/TopicsViewController.h"
#include "app/Vello/VelloFixture.h"
#include "app/model/FakeArchive.h"
#include "app/services/ContentSealing.h"
#include "base/Crypto.h"
#include "base/Json.h"
#include "base/Log.h"
#include "base/UserDefaults.h"
#include "gfx/Context.h"
#include "gfx/Image.h"
#include "gfx/ImageBudget.h"
#include "gfx/ImageCache.h"
#include "model/HTMLColor.h"
#include "model/ModelHooks.h"
#include "model/ProviderType.h"
#include "support/TempAppFolder.h"
#include "ui/HintBoxView.h"
#include "views/AnimationEngine.h"
#include "views/Application.h"
#include "views/Button.h"
#include "views/GestureRecognizer.h"
#include "views/ImageView.h"
#include "views/Label.h"
#include "views/Slider.h"
#include "views/Storyboard.h"
#include "views/TestDriver.h"
#include "views/Window.h"

namespace murvel {
namespace {

using support::FakeTransport;
using testing_support::pathComponents;

// The arguments are pasted in unescaped, so they must already be valid inside JSON strings. The
// extra text lands after the empty "images" list and just before the closing brace, so it has to
// start with a comma. A caller may repeat the "images" key there: the cover test does so and
// counts on the later list being the one that is decoded.
std::string topicJson(const std::string& uuid, const std::string& state = "explored",
                      const std::string& extra = "") {
    return R"({"uuid":")" + uuid + R"(","displayName":"Topic )" + uuid +
           R"(","topicType":"media","dentCount":4,"queryFilter":{"operation":"inCategories","categories":["media"]},)"
           R"("areaFilter":null,"state":")" +
           state + R"(","categoryNames":["Discover"],"images":[])" + extra + "}";
}

// Malformed JSON, or JSON that is not an object, breaks here and not in the code under test, so
// pass only well-formed objects. The dictionary is returned by value because the parsed tree is a
// temporary that ends with the statement.
base::Dictionary dictionary(const std::string& json) {
    return *base::Json::parse(json).value().getDictionary();
}

// Fixture that answers the topic commands from its own members. The responder reads those members
// when a request arrives, so a test may change an answer at any time before the request is sent.
class TopicsDataTest : public VelloFixture {
protected:
    // The base set-up runs first because the responder is installed on its transport. The
    // animation engine and the application are shared objects, so they are reset here and again in
    // TearDown to keep one test's state out of the next.
    void SetUp() override {
        VelloFixture::SetUp();
        // First-sighting times and the stored topic limit live in the user defaults. Starting from
        // an empty in-memory store makes "nothing stored" the initial condition of the tests.
        base::UserDefaults::install(base::UserDefaults::inMemory());
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        // At scale 1 a point is a pixel, so the pixel sizes expected below can be read directly as
        // disc sizes.
        TopicsDiscItem::setImageScale(1);
        // By default a cover request is answered at once with no data, so topics get no photo.
        // Tests that need covers install their own loader over this one.
        TopicsDiscItem::setContentLoader(
            [](const std::optional<std::string>&, const std::string&,
               std::function<void(std::optional<base::Data>)> done) { done(std::nullopt); });
        // The third path component selects the answer. Paths with fewer than three components and
        // commands not listed here get no answer from this responder.
        fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
            auto parts = pathComponents(request.url.path());
            if (parts.size() < 3) return std::nullopt;
            const std::string& command = parts[2];
            if (command == "gettopics") return FakeTransport::answer(200, topicsAnswer);
            if (command == "queryproviders") return FakeTransport::answer(200, providersAnswer);
            if (command == "reportevent") return FakeTransport::answer(200, "ok");
            if (command == "updatetopic" || command == "removetopic") {
                // The fifth path component is the topic's uuid as it stands in the path, still
                // percent-escaped. An entry in the failing list must therefore be escaped too:
                // "b%2Fx" matches the topic "b/x", the plain uuid would not.
                bool fails = std::find(failing.begin(), failing.end(), parts[4]) != failing.end();
                return FakeTransport::answer(fails ? 500 : 200, fails ? "failed" : "ok");
            }
            return std::nullopt;
        });
    }
    void TearDown() override {
        // Some tests install a loader that captures their local variables by reference. Those
        // locals are gone once the test body returns, so the loader has to be removed before
        // anything else can ask for a cover.
        TopicsDiscItem::setContentLoader(nullptr);
        TopicsDiscItem::setImageScale(std::nullopt);
        views::AnimationEngine::shared().reset();
        views::Application::shared().reset();
        VelloFixture::TearDown();
    }
    // The paths sent for a command.
    std::vector<std::string> paths(const std::string& command) const {
        // Goes through the journal in its own order and joins the components from the fifth on,
        // dropping the command and what precedes it. A request for the "Saved" topics thus reads
        // "Saved/0/200". The components stay percent-escaped, so a slash inside a uuid cannot be
        // mistaken for a separator.
        std::vector<std::string> result;
        for (const auto& e : fake->journal()) {
            auto parts = pathComponents(e.request.url.path());
            if (parts.size() > 2 && parts[2] == command) {
                std::string rest;
                for (std::size_t i = 4; i < parts.size(); ++i) rest += (i > 4 ? "/" : "") + parts[i];
                result.push_back(rest);
            }
        }
        return result;
    }
    // A decoding failure is recorded as a test failure, but the item is returned all the same, so
    // the calling test goes on with it.
    TopicsDiscItemPtr topic(const std::string& uuid, const std::string& state = "explored") {
        auto item = TopicsDiscItem::initWithZoom(0.5);
        EXPECT_TRUE(item->decodeData(dictionary(topicJson(uuid, state))));
        return item;
    }
    // A finished request may start an animation, and a frame may queue new work, so idle runs and
    // frames alternate for five rounds. The last idle run picks up what the final frame queued.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            runUntilIdle();
            views::TestDriver::stepFrames(1);
        }
        runUntilIdle();
    }

    // One new and one explored topic. The category in the request is not looked at, so "Discover"
    // and "Saved" both receive this same list.
    std::string topicsAnswer = "[" + topicJson("a", "new") + "," + topicJson("b") + "]";
    std::string providersAnswer = "[]";
    // Escaped uuids for which saving and deleting answer 500; the others answer 200.
    std::vector<std::string> failing;
};

// Separates the two kinds of bad input: a wrong filter makes decoding return false, while a wrong
// state, category list or image digest is replaced by a default and the topic is kept.
TEST_F(TopicsDataTest, DecodingRejectsBadFiltersAndDefaultsTheRest) {
    base::Log::Capture log;
    auto item = TopicsDiscItem::initWithZoom(0.5);
    EXPECT_FALSE(item->decodeData(dictionary(R"({"uuid":"x","queryFilter":"text","areaFilter":null})")));
    EXPECT_TRUE(log.contains("Topics received bad data item, class = NSString, expected dictionary."));
    // Here the query filter is a valid, empty dictionary, so the missing "areaFilter" is what
    // causes the rejection. The key must be present even when there is no area, with an explicit
    // null, as topicJson writes it.
    EXPECT_FALSE(item->decodeData(dictionary(R"({"uuid":"x","queryFilter":{}})")));
    EXPECT_TRUE(log.contains("expected dictionary or NULL."));

    // Three faults that must not reject the topic: "categoryNames" is a string where a list is
    // expected, "sleeping" is no known state, and the second image has a number for its digest.
    EXPECT_TRUE(item->decodeData(dictionary(
        R"({"uuid":"u1","displayName":"Trips","topicType":"location","dentCount":12,"queryFilter":{"operation":"and","conjuncts":[]},)"
        R"("areaFilter":{"operation":"inArea","minLatitude":55,"minLongitude":5,"latitudeSpan":16,"longitudeSpan":23},)"
        R"("categoryNames":"Saved","state":"sleeping","images":[{"url":"https://x/1","digest":"d1"},{"digest":7}]})")));
    EXPECT_TRUE(log.contains("ERROR:Topics state is unknown 'sleeping'"));
    EXPECT_EQ(item->state, TopicsDiscItem::Explored);
    EXPECT_TRUE(item->categoryNames().empty());
    EXPECT_EQ(item->dentCount, 12);
    ASSERT_TRUE(item->areaFilter);
    EXPECT_TRUE(item->areaFilter->regionFilter());
    // An image with an unusable digest stays in the list with its digest unset, so the positions
    // of the images do not shift.
    ASSERT_EQ(item->images.size(), 2u);
    EXPECT_EQ(item->selectedImageDigest(), "d1");
    EXPECT_FALSE(item->images[1].imageDigest);
    EXPECT_TRUE(item->renderViewRequested);
    EXPECT_EQ(item->actionTitle(), "Trips");
    // The short name is the number of dents as text: a dentCount of 12 gives "12".
    EXPECT_EQ(item->abbreviatedName(), "12");
    // Without a state the topic counts as explored; the wheel's colour follows the type table.
    auto plain = topic("p");
    // Decoding again into the same item replaces what topicJson gave it: the type changes from
    // "media" to "music", and the colour checked below is that of "music".
    plain->decodeData(dictionary(R"({"uuid":"p","topicType":"music","queryFilter":{},"areaFilter":null})"));
    EXPECT_EQ(plain->state, TopicsDiscItem::Explored);
    EXPECT_EQ(plain->defaultColor(), HTMLColor::constant("9a3160"));
}

// An unknown type is no error for the caller: it gets a usable row with a colour and an empty icon
// name, and the log keeps the type that was not found.
TEST_F(TopicsDataTest, AnUnknownTypeLogsAndTakesTheUnknownRow) {
    base::Log::Capture log;
    auto row = TopicsDiscItem::topicDataFromTypeString("constellation");
    EXPECT_TRUE(log.contains("UNKNOWN TOPIC TYPE 'constellation'!"));
    EXPECT_EQ(row.color, "4A455D");
    EXPECT_EQ(row.icon, "");
    EXPECT_EQ(TopicsDiscItem::topicDataFromTypeString("providertype").color, "993b9b");
    EXPECT_EQ(TopicsDiscItem::topicDataFromTypeString("tbt").icon, "topic_tbt_icon");
}

TEST_F(TopicsDataTest, ACoverIsDecodedNoLargerThanItsDiscNeeds) {
    // A camera-sized photo for a 135-point disc at scale 1: decoded just large enough (135 pixels high fill
    // the disc), not whole; the disc then shows it.
    gfx::BitmapContext photo(gfx::Size{1024, 768}, 1);
    // One flat colour over the whole photo lets a single pixel be checked after JPEG compression
    // and scaling; the tolerance of 0.05 takes up the compression loss.
    photo.setFillColor(gfx::Color(0.9, 0.3, 0.1));
    photo.fillRect({0, 0, 1024, 768});
    const auto jpeg = photo.makeImage()->jpegData(0.9).value();
    TopicsDiscItem::setContentLoader([&](const std::optional<std::string>&, const std::string&,
                                         std::function<void(std::optional<base::Data>)> done) {
        done(base::Data(jpeg.data(), jpeg.size()));
    });
    // The empty list is replaced in the text itself, so the string searched for must match what
    // topicJson writes, character by character.
    std::string json = topicJson("c");
    const std::string none = R"("images":[])";
    json.replace(json.find(none), none.size(), R"("images":[{"digest":"cover-c","url":"https://x/c"}])");
    auto item = TopicsDiscItem::initWithZoom(0.5);
    ASSERT_TRUE(item->decodeData(dictionary(json)));
    ASSERT_EQ(item->images.size(), 1u);
    item->loadCover();
    settle();
    const auto& cover = item->images[0].image;
    ASSERT_TRUE(cover);
    // The shorter side decides, because the photo has to fill the disc. 768 pixels of height
    // become 135, and 1024 * 135 / 768 gives a width of 180.
    EXPECT_EQ(cover->pixelWidth(), 180);
    EXPECT_EQ(cover->pixelHeight(), 135);
    EXPECT_NEAR(cover->pixelAt(128, 96).red, 0.9, 0.05);
}

TEST_F(TopicsDataTest, SourceIconsAreTheShippedMarkOfAListedTypeElseTheLinkedPicture) {
    // A 1x1 PNG, the linked picture of a type the application has no mark for.
    const std::string png = base::Crypto::base64DecodeLenient(
                                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+"
                                "M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==")
                                ->toString();
    // Two different digests, so the listed type and the linked one cannot share stored content.
    // Only the linked picture is sealed and served, under its own digest.
    const std::string link = contenttest::digestOf(7), mark = contenttest::digestOf(9);
    support::TempAppFolderScope folder;  // no content kept from another run
    fake->respond("GET", "/linked", 200, contenttest::sealed(png, link), {}, true);
    auto spotify =
        ProviderType::withDictionary({{"uuid", "u-1"}, {"name", "spotify"}, {"displayName", "Spotify"}});
    // The test depends on this type having a bundled picture; without one it could not tell the
    // shipped mark from a linked one.
    ASSERT_TRUE(spotify->bundledImage());
    // The type lookup answers from a list that holds only this one type. Provider "u-1" is
    // therefore a listed type, and "u-2" is not and has to fall back to its link.
    base::StandIn finder(ModelHooks::installed().providerTypeOf,
                         [spotify](const DentPtr& dent, Dent::ProviderTypeAnswer answer) {
                             answer(ProviderType::ofDent({spotify}, *dent));
                         });
    // Three cases in one answer: a listed type that also has a link, an unlisted type with a link
    // and a digest, and one with a link but no digest. The last is logged and left out, which is
    // why two pictures are expected from three providers.
    providersAnswer =
        R"([{"providerTypeUuid":"u-1","displayName":"Spotify","imageURL":"https://store.example/mark","imageDigest":")" +
        mark +
        R"("},{"providerTypeUuid":"u-2","displayName":"Other","imageURL":"https://store.example/linked","imageDigest":")" +
        link + R"("},{"providerTypeUuid":"u-3","imageURL":"https://store.example/none"}])";
    // Capturing starts before the topic is made, because creating and decoding it is all it takes
    // to set off the provider query whose messages are checked.
    base::Log::Capture log;
    auto item = topic("a");
    settle();
    EXPECT_TRUE(log.contains("[TopicsDiscItem]:Bad image URL or digest for provider image"));
    ASSERT_EQ(item->providerImages.size(), 2u);
    EXPECT_EQ(item->decodedProviderImageCount, 2);
    for (const auto& icon : item->providerImages) {
        ASSERT_TRUE(icon.image);
        // Both sources end up at the same icon size: even the linked picture of one pixel by one
        // is brought to 14 by 14 points.
        EXPECT_EQ(icon.image->size(), (gfx::Size{14, 14}));
    }
    // The listed type's mark is the application's own: its link is never fetched.
    EXPECT_TRUE(fake->requests("GET", "/mark").empty());
    EXPECT_EQ(fake->requests("GET", "/linked").size(), 1u);
}

// Follows one topic from new to displayed to explored. The function's result tells whether a new
// topic remains among those passed in, and the time of the first sighting is kept in the user
// defaults under the topic's uuid.
TEST_F(TopicsDataTest, NewTopicsTurnDisplayedAfter600SecondsWithAReport) {
    auto fresh = topic("n1", "new");
    auto later = topic("n2", "new");
    // The first sighting is recorded only when asked to.
    EXPECT_TRUE(TopicsDiscItem::findAndUpdateNewTopics({fresh}, false));
    EXPECT_EQ(base::UserDefaults::standard().doubleForKey("topics-seen-n1"), 0);
    EXPECT_TRUE(TopicsDiscItem::findAndUpdateNewTopics({fresh}, true));
    EXPECT_GT(base::UserDefaults::standard().doubleForKey("topics-seen-n1"), 0);
    advance(599);
    // The second topic is first seen here, 599 seconds after the first one, so its own waiting
    // time starts now and it has no part in the change below.
    EXPECT_TRUE(TopicsDiscItem::findAndUpdateNewTopics({fresh, later}, true));
    EXPECT_EQ(fresh->state, TopicsDiscItem::New);
    // The 599 seconds and this one make exactly 600, so the limit itself already turns the topic
    // to displayed. Comparing with "more than 600" would break this check.
    advance(1);
    EXPECT_FALSE(TopicsDiscItem::findAndUpdateNewTopics({fresh}, true));
    EXPECT_EQ(fresh->state, TopicsDiscItem::Displayed);
    // Once the topic is no longer new its sighting time serves no purpose, and the key is removed
    // so that the defaults do not fill up with old uuids.
    EXPECT_EQ(base::UserDefaults::standard().objectForKey("topics-seen-n1").isNull(), true);
    runUntilIdle();
    auto reports = paths("reportevent");
    ASSERT_EQ(reports.size(), 1u);
    // Unescaped, the argument is {"uuids":["n1"],"state":"displayed"}. The JSON travels as a
    // single path component, so its quotes, braces and commas have to be percent-escaped.
    EXPECT_EQ(reports[0],
              "topicinteraction/%7B%22uuids%22%3A%5B%22n1%22%5D%2C%22state%22%3A%22displayed%22%7D");
    // Exploring an explored topic still reports, with no uuids.
    TopicsDiscItem::markTopicsAsExplored({fresh, topic("e")});
    EXPECT_EQ(fresh->state, TopicsDiscItem::Explored);
    TopicsDiscItem::markTopicsAsExplored({fresh});
    runUntilIdle();
    reports = paths("reportevent");
    // One report for the change to displayed and one for each of the two calls that explore. The
    // second of those calls changes nothing, and its uuid list is empty.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_NE(reports[1].find("%22n1%22"), std::string::npos);
    EXPECT_EQ(reports[2], "topicinteraction/%7B%22uuids%22%3A%5B%5D%2C%22state%22%3A%22explored%22%7D");
}

// A newer load replaces the block of an older one, so a view that switches category quickly is not
// handed the list of the category it has left.
TEST_F(TopicsDataTest, LoadsAskForTwoHundredAndOnlyTheLastBlockAnswers) {
    auto loader = TopicsDataLoader::create();
    std::vector<std::string> answered;
    // No idle run separates the two loads, so the first is still open when the second starts. If
    // its block ran as well, the list would also hold an entry starting with "1".
    loader->loadDataForCategory("Discover", [&](bool, const std::string& c, std::optional<base::Array>) {
        answered.push_back("1" + c);
    });
    loader->loadDataForCategory("Saved", [&](bool ok, const std::string& c, std::optional<base::Array> list) {
        answered.push_back("2" + c + (ok && list && list->size() == 2 ? " ok" : " failed"));
    });
    runUntilIdle();
    EXPECT_EQ(answered, (std::vector<std::string>{"2Saved ok"}));
    EXPECT_EQ(paths("gettopics").back(), "Saved/0/200");
    // An answer that is not a list fails.
    topicsAnswer = R"({"topics":[]})";
    // Starts as true, so the check below passes only if the block really ran and reported both no
    // success and no list.
    bool ok = true;
    loader->loadDataForCategory("Discover",
                                [&](bool success, const std::string&, std::optional<base::Array> list) {
                                    ok = success || list.has_value();
                                });
    runUntilIdle();
    EXPECT_FALSE(ok);
}

// Saving and deleting go through the topics in the order given. A failed step makes the overall
// result false and leaves its topic out of the returned list, but the topics after it still get
// their turn.
TEST_F(TopicsDataTest, SaveAndDeleteRunsGoOnePastFailures) {
    auto loader = TopicsDataLoader::create();
    // The uuid with a slash would add a path component if it were not escaped, and would shift the
    // arguments that follow it.
    auto a = topic("a"), b = topic("b/x"), c = topic("c");
    b->images = {};
    failing = {"b%2Fx"};
    std::optional<std::pair<bool, std::vector<TopicsDiscItemPtr>>> result;
    loader->changeTopicsCategory({a, b, c}, [&](bool all, std::vector<TopicsDiscItemPtr> done) {
        result = {all, done};
    });
    runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->first);
    // The topic after the failed one is in the list, which shows that the run did not stop at the
    // failure. Callers can rely on this list to know which topics really changed.
    EXPECT_EQ(result->second, (std::vector<TopicsDiscItemPtr>{a, c}));
    auto saves = paths("updatetopic");
    ASSERT_EQ(saves.size(), 3u);
    // uuid, type, filter, title, image ("-" without a cover), category (escaped).
    EXPECT_EQ(saves[1], "b%2Fx/media/" + *b->queryFilterLink() + "/Topic%20b%2Fx/-/Saved");
    // "updatetopic/" contains "topic/", so this also asserts that none of the saves went out as a
    // GET.
    for (const auto& e : fake->journal())
        EXPECT_FALSE(e.request.method == "GET" && e.request.url.path().find("topic/") != std::string::npos);

    // The failing topic is now the last one. The run has to end with a result even when there is
    // no later step to carry it on.
    result.reset();
    failing = {"c"};
    loader->removeTopics({a, c}, [&](bool all, std::vector<TopicsDiscItemPtr> done) {
        result = {all, done};
    });
    runUntilIdle();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->first);
    EXPECT_EQ(result->second, (std::vector<TopicsDiscItemPtr>{a}));
    EXPECT_EQ(paths("removetopic"), (std::vector<std::string>{"a", "c"}));

    // An empty list ends at once, with no request.
    result.reset();
    auto before = sent();
    loader->removeTopics({}, [&](bool all, std::vector<TopicsDiscItemPtr> done) { result = {all, done}; });
    runUntilIdle();
    ASSERT_TRUE(result);
    // With nothing to do, nothing has failed: the result is true with an empty list.
    EXPECT_TRUE(result->first);
    EXPECT_TRUE(result->second.empty());
    EXPECT_EQ(sent(), before);
}

// An edit sends the same request as a save, but with the title and image given by the caller and
// with the topic's own category in place of "Saved".
TEST_F(TopicsDataTest, AnEditUsesTheFirstCategoryOrDiscoverAndAnswersOnce) {
    auto loader = TopicsDataLoader::create();
    auto t = topic("e");
    // topicJson puts the topic in "Discover"; emptying the list makes sure that the category in
    // the path below is the fallback and not the topic's own.
    t->topicCategoryNames = {};
    std::vector<bool> answers;
    loader->updateTopic(t, "New title", "-", [&](bool ok) { answers.push_back(ok); });
    runUntilIdle();
    EXPECT_EQ(paths("updatetopic").back(), "e/media/" + *t->queryFilterLink() + "/New%20title/-/Discover");
    failing = {"e"};
    loader->updateTopic(t, "Again", "d", [&](bool ok) { answers.push_back(ok); });
    runUntilIdle();
    // Goes past the timeout of a step that has already failed. A timeout still pending would
    // answer a second time and leave three entries in the list in place of two.
    advance(TopicsDataLoader::StepTimeout + 1);
    runUntilIdle();
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
}

TEST(TopicsTexts, LimitsAndMessages) {
    // An integer default reads as 0 when nothing is stored, and 1 stands for no limit, written -1.
    // Other limits are stored with 2 added to keep clear of those two values: 12 is read as 10,
    // and a limit of 5 is stored as 7.
    EXPECT_EQ(TopicsViewController::limitForStoredValue(0), 37);
    EXPECT_EQ(TopicsViewController::limitForStoredValue(1), -1);
    EXPECT_EQ(TopicsViewController::limitForStoredValue(12), 10);
    // The slider cannot show -1, so its value 201 stands for no limit, in both directions. Values
    // between whole numbers are cut and not rounded: 5.7 gives 5.
    EXPECT_EQ(TopicsViewController::sliderValueForLimit(-1), 201);
    EXPECT_EQ(TopicsViewController::limitForSliderValue(201), -1);
    EXPECT_EQ(TopicsViewController::limitForSliderValue(5.7), 5);
    EXPECT_EQ(TopicsViewController::saveMessage(1), "Save selected topic?");
    EXPECT_EQ(TopicsViewController::saveMessage(3), "Save 3 selected topics?");
    EXPECT_EQ(TopicsViewController::deleteMessage(1),
              "Are you sure you want to permanently delete this topic?");
    EXPECT_EQ(TopicsViewController::deleteMessage(2),
              "Are you sure you want to permanently delete 2 topics?");
    // The first argument chooses the verb, true for deleting and false for saving; the count
    // chooses between "one topic" and a number with the plural.
    EXPECT_EQ(TopicsViewController::failureMessage(true, 1), "Failed to delete one topic");
    EXPECT_EQ(TopicsViewController::failureMessage(false, 2), "Failed to save 2 topics");
}

// Titles shrink to fit their disc, but never below the smallest size; what does not fit then ends in "…".
TEST(TopicsTexts, TitlesShrinkNoFurtherThanTheSmallestSize) {
    const gfx::Size disc{135, 135};
    // The first three titles fit at some size between the smallest and 19. The fourth has too many
    // words even at the smallest size, and the last is a single word with no space to break at, so
    // both must be cut.
    struct Case {
        std::string title;
        bool whole;  // drawn uncut
    } cases[] = {
        {"Family", true},
        {"Calendar of December 2022", true},
        {"A busy week in September 2023", true},
        {"Photos of the summer holiday with the whole family in the mountains of Northern Italy, July 2023",
         false},
        {"Donaudampfschifffahrtsgesellschaftskapitänswitwe", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        auto drawn = TopicsDiscItem::titleAsDrawn(c.title, disc);
        EXPECT_GE(drawn.fontSize, TopicsDiscItem::MinimumTitleSize);
        EXPECT_LE(drawn.fontSize, 19);
        if (c.whole) {
            EXPECT_EQ(drawn.text, c.title);
        } else {
            ASSERT_GE(drawn.text.size(), 3u);
            // The ellipsis takes three bytes in UTF-8, and the string's size counts bytes, hence
            // the 3 here and in the check before it.
            EXPECT_EQ(drawn.text.substr(drawn.text.size() - 3), "\u2026");
            // Cutting is the last resort: a title may be shortened only after the font has gone
            // down to the smallest size.
            EXPECT_EQ(drawn.fontSize, TopicsDiscItem::MinimumTitleSize);
            EXPECT_LT(drawn.text.size(), c.title.size());
        }
    }
    // Spaces around a title must not cost it any size: the word alone fits at 19, and it still
    // gets 19 with them.
    EXPECT_EQ(TopicsDiscItem::titleAsDrawn("  Family ", disc).fontSize, 19);
}

// Adds a window and a live topics view to the data fixture. Tests drive the appearance themselves
// through appear and disappear, so nothing is loaded until a test asks for it.
class TopicsViewTest : public TopicsDataTest {
protected:
    void SetUp() override {
        TopicsDataTest::SetUp();
        installTopics();
        window->makeKeyAndVisible();
        root = std::make_shared<views::ViewController>();
        window->setRootViewController(root);
        // A fatal assertion leaves only the function it stands in. Without this wrapper the set-up
        // would carry on with a null controller after a failed attach.
        ASSERT_NO_FATAL_FAILURE(attach());
    }
    // A fresh topics view from the storyboard, as the root container loads it (the segues to the confirmation
    // boxes come with it), in the root.
    void attach() {
        // Replaces the controller held so far, so a caller that attaches again must first take the
        // old view and the old controller out of the root. The new controller starts with no
        // loaded lists and no selection.
        controller = std::dynamic_pointer_cast<TopicsViewController>(
            views::Storyboard(TopicsViewController::StoryboardName)
                .instantiate(TopicsViewController::SceneName));
        ASSERT_TRUE(controller);
        root->addChild(controller);
        root->view()->addSubview(controller->view());
        controller->didMoveToParent(root.get());
    }
    // Runs both halves of the transition without animation, so the view counts as fully visible
    // when this returns.
    void appear() {
        controller->beginAppearanceTransition(views::Appearing, views::NotAnimated);
        controller->endAppearanceTransition();
    }
    void disappear() {
        controller->beginAppearanceTransition(views::Disappearing, views::NotAnimated);
        controller->endAppearanceTransition();
    }

    // Created together with the fixture object, and so before SetUp resets the shared application.
    // It is made the key window only after that reset.
    std::shared_ptr<views::Window> window = views::Window::create({0, 0, 390, 844});
    std::shared_ptr<views::ViewController> root;
    std::shared_ptr<TopicsViewController> controller;
};

// The limit has three forms that must agree: the stored number, the slider's value and the label.
// The test checks them after a change and again in a second controller that starts from the stored
// number.
TEST_F(TopicsViewTest, TheStoredLimitAndTheSlider) {
    EXPECT_EQ(controller->topicsScrollView()->maxTopicCount(), 37);
    EXPECT_EQ(controller->slider()->value(), 37);
    // 201 is the slider's place for no limit. It is stored as 1, while the 5 below is stored as 5
    // + 2 = 7.
    controller->maxTopicsChanged(201);
    EXPECT_EQ(base::UserDefaults::standard().integerForKey("TopicsMaxVisibleItems"), 1);
    EXPECT_EQ(controller->maxTopicsLabel()->text(), "all");
    controller->maxTopicsChanged(5);
    EXPECT_EQ(base::UserDefaults::standard().integerForKey("TopicsMaxVisibleItems"), 7);
    EXPECT_EQ(controller->maxTopicsLabel()->text(), "5");

    base::UserDefaults::standard().setInteger("TopicsMaxVisibleItems", 1);
    auto second = TopicsViewController::create();
    // The stored limit is applied while the view loads, so the scroll view, slider and label have
    // to be read after this call.
    second->loadViewIfNeeded();
    EXPECT_EQ(second->topicsScrollView()->maxTopicCount(), -1);
    EXPECT_EQ(second->slider()->value(), 201);
    EXPECT_EQ(second->maxTopicsLabel()->text(), "all");
}

// The age of a list is kept per category: loading "Discover" leaves "Saved" in need of a refresh.
// Appearing again loads only when the list has reached its age limit.
TEST_F(TopicsViewTest, LoadsOnFirstAppearanceAndReloadsOnlyAfterSixtySeconds) {
    appear();
    advance(0.4);
    settle();
    ASSERT_EQ(paths("gettopics").size(), 1u);
    EXPECT_EQ(controller->topicsForCategory("Discover").size(), 2u);
    EXPECT_EQ(controller->topicsScrollView()->topics().size(), 2u);
    EXPECT_FALSE(controller->needsRefresh("Discover"));
    EXPECT_TRUE(controller->needsRefresh("Saved"));
    // The new topic was seen while visible.
    EXPECT_GT(base::UserDefaults::standard().doubleForKey("topics-seen-a"), 0);
    disappear();
    // After 59 seconds the list still counts as fresh, so appearing sends nothing but must still
    // start the physics engine. One more second away from the view brings the reload.
    advance(59);
    appear();
    settle();
    EXPECT_EQ(paths("gettopics").size(), 1u);
    EXPECT_TRUE(controller->topicsScrollView()->physicsEngineRunning());
    disappear();
    advance(1);
    appear();
    settle();
    EXPECT_EQ(paths("gettopics").size(), 2u);

    // "Saved" loads the first time; "Discover" then comes back from the stored list.
    controller->subMenuItemSelected(1);
    advance(0.4);
    settle();
    EXPECT_EQ(paths("gettopics").back(), "Saved/0/200");
    controller->subMenuItemSelected(0);
    advance(0.4);
    settle();
    // Two loads of "Discover" and one of "Saved"; going back to a fresh list adds no fourth
    // request.
    EXPECT_EQ(paths("gettopics").size(), 3u);
    EXPECT_EQ(controller->topicsScrollView()->topics().size(), 2u);
}

// Takes the deletion by its direct entry point, without the confirmation box, and checks what is
// left when one of two requests fails.
TEST_F(TopicsViewTest, SelectionButtonsAndAFailedDeletion) {
    appear();
    advance(0.4);
    settle();
    controller->multiSelectActivation(true);
    auto topics = controller->topicsForCategory("Discover");
    ASSERT_EQ(topics.size(), 2u);
    // A long press in select mode does nothing; a tap toggles the check mark.
    topics[0]->buttonLongPressed(static_cast<int>(views::GestureState::Began));
    topics[0]->buttonPressed();
    EXPECT_TRUE(topics[0]->isSelected());
    EXPECT_EQ(topics[0]->selectIcon->alpha(), 1);
    EXPECT_EQ(controller->getMultiSelectCount(), 1);
    // Edit (0) takes one topic; the star (1) and delete (2) take any number.
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(0));
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(1));
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(2));
    // With two topics chosen only the edit button goes off, because an edit changes the title and
    // image of a single topic.
    topics[1]->buttonPressed();
    EXPECT_FALSE(controller->multiSelectButtonIsEnabled(0));
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(1));
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(2));
    EXPECT_TRUE(controller->multiSelectButtonIsEnabled(3));

    // Delete both, the second fails: one goes, and the hint tells of the other.
    failing = {"b"};
    controller->unwindDeleteOK();
    runUntilIdle();
    advance(0.5);
    settle();
    // Topic "a" goes because its request succeeded; "b" stays in the list because the server still
    // has it.
    EXPECT_EQ(controller->topicsForCategory("Discover").size(), 1u);
    EXPECT_EQ(paths("removetopic"), (std::vector<std::string>{"a", "b"}));
    // Select mode ends even after a partial failure, so the topic that is left is no longer
    // marked.
    EXPECT_FALSE(controller->isMultiselectActive());
    bool hinted = false;
    // The search calls itself, which a lambda held by auto could not do by name, hence the
    // std::function. It walks the whole tree, so the test does not depend on where the hint is
    // placed.
    std::function<void(const views::View&)> find = [&](const views::View& v) {
        if (auto hint = dynamic_cast<const HintBoxView*>(&v);
            hint && hint->message() == "Failed to delete one topic")
            hinted = true;
        for (const auto& sub : v.subviews()) find(*sub);
    };
    find(*controller->view());
    EXPECT_TRUE(hinted);
}

// The confirmation boxes as the person meets them: the bar's button opens the box with its message, Cancel
// closes it and changes nothing, the confirm button closes it, runs the requests one by one and tells of the
// topics that failed.
TEST_F(TopicsViewTest, ConfirmationBoxesCancelAndConfirm) {
    struct Case {
        bool deleting;
        bool inSaved;  // the topics are chosen under "Saved"
        std::vector<std::string> failing;
        std::string message, confirm, hint;
        // Topics expected under each category at the end. Saving moves topics, so a full success
        // gives 0 and 2; deleting two saved topics leaves the 2 under "Discover" untouched.
        std::size_t discoverLeft, savedAfter;
    };
    const Case cases[] = {
        {true,
         false,
         {"b"},
         "Are you sure you want to permanently delete 2 topics?",
         "Delete",
         "Failed to delete one topic",
         1,
         0},
        {false, false, {"a", "b"}, "Save 2 selected topics?", "Save", "Failed to save 2 topics", 2, 0},
        {false, false, {}, "Save 2 selected topics?", "Save", "", 0, 2},
        // Saved topics can be deleted, and are not offered for saving again.
        {true, true, {}, "Are you sure you want to permanently delete 2 topics?", "Delete", "", 2, 0},
    };
    views::TestDriver driver(window);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message + " / " + c.hint);
        // paths reads the whole journal, so requests from the case before would be counted in this
        // one if they were kept.
        fake->clearJournal();
        failing = c.failing;
        // The view of the case before is taken out of the root before a new one is attached; a
        // hint it still shows can then not be taken for this case's.
        controller->view()->removeFromSuperview();
        controller->removeFromParent();
        ASSERT_NO_FATAL_FAILURE(attach());
        appear();
        advance(0.4);
        settle();
        if (c.inSaved) {
            // The fake answers "Saved" with the same two topics as "Discover", so this case can
            // choose and delete topics without saving them first.
            controller->subMenuItemSelected(1);
            advance(0.4);
            settle();
        }
        auto topics = controller->topicsForCategory(c.inSaved ? "Saved" : "Discover");
        ASSERT_EQ(topics.size(), 2u);
        controller->multiSelectActivation(true);
        for (const auto& t : topics) t->buttonPressed();
        ASSERT_EQ(controller->getMultiSelectCount(), 2);
        EXPECT_EQ(controller->multiSelectButtonIsEnabled(1), !c.inSaved);
        EXPECT_TRUE(controller->multiSelectButtonIsEnabled(2));

        // Opens the box the way the bar's button does and gives the presentation half a second to
        // finish. The result is null when nothing, or some other controller, is presented, so
        // callers must check it.
        auto open = [&] {
            if (c.deleting)
                controller->multiSelectDeleteButtonPressed();
            else
                controller->multiSelectSaveButtonPressed();
            advance(0.5);
            settle();
            return std::dynamic_pointer_cast<TopicsMessageBoxViewController>(root->presentedViewController());
        };
        // Looks the button up by its title and taps the middle of it, so the press goes through
        // real hit testing and the box's own wiring. The failed lookup ends only this lambda, not
        // the test, and the title is printed to tell which button was not found.
        auto press = [&](const std::shared_ptr<TopicsMessageBoxViewController>& box,
                         const std::string& title) {
            std::shared_ptr<views::Button> found;
            std::function<void(const std::shared_ptr<views::View>&)> find =
                [&](const std::shared_ptr<views::View>& v) {
                    if (auto b = std::dynamic_pointer_cast<views::Button>(v); b && b->currentTitle() == title)
                        found = b;
                    for (const auto& sub : v->subviews()) find(sub);
                };
            find(box->view());
            ASSERT_TRUE(found) << title;
            // Converting to nullptr gives window coordinates, which is what the driver's tap on
            // the window needs; the button's own coordinates would hit another place.
            driver.tap(found->convertPointTo(found->bounds().center(), nullptr));
            advance(0.5);
            settle();
        };

        auto box = open();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->messageLabel->text(), c.message);
        press(box, "Cancel");
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_TRUE(controller->isMultiselectActive());
        EXPECT_TRUE(paths("removetopic").empty() && paths("updatetopic").empty());

        // Opening a second time without choosing again works only if Cancel left the selection as
        // it was; the message is built from that count.
        box = open();
        ASSERT_TRUE(box);
        press(box, c.confirm);
        EXPECT_FALSE(root->presentedViewController());
        // Both requests are sent in the failing cases too, since a failure does not end the run.
        EXPECT_EQ(paths(c.deleting ? "removetopic" : "updatetopic").size(), 2u);
        EXPECT_FALSE(controller->isMultiselectActive());
        EXPECT_EQ(controller->topicsForCategory("Discover").size(), c.discoverLeft);
        EXPECT_EQ(controller->topicsForCategory("Saved").size(), c.savedAfter);
        // Stays empty when no hint is found, which is exactly what the cases without failures
        // expect.
        std::string hint;
        std::function<void(const views::View&)> findHint = [&](const views::View& v) {
            if (auto h = dynamic_cast<const HintBoxView*>(&v)) hint = h->message();
            for (const auto& sub : v.subviews()) findHint(*sub);
        };
        findHint(*controller->view());
        EXPECT_EQ(hint, c.hint);
    }
}

// Topic "a" arrives as new and therefore has a badge. The tap marks it explored, which takes the
// badge away and sends a report naming it.
TEST_F(TopicsViewTest, ATapExploresAndAnExploredDiscHasNoBadge) {
    appear();
    advance(0.4);
    settle();
    auto topic = controller->topicsForCategory("Discover")[0];
    EXPECT_EQ(topic->state, TopicsDiscItem::New);
    ASSERT_TRUE(topic->badgeImageView);
    topic->buttonPressed();
    runUntilIdle();
    EXPECT_EQ(topic->state, TopicsDiscItem::Explored);
    EXPECT_FALSE(topic->badgeImageView);
    // The topic has no images, so only the discs that need no photo may be found in the bubble.
    EXPECT_FALSE(topic->topicBubbleView->viewWithTag(TopicsDiscItem::PhotoDiscTag));
    EXPECT_TRUE(topic->topicBubbleView->viewWithTag(TopicsDiscItem::InfoDiscTag));
    EXPECT_NE(paths("reportevent").back().find("%22a%22"), std::string::npos);
    // A topic without a filter does nothing on a tap.
    auto bare = TopicsDiscItem::initWithZoom(0.5);
    auto before = sent();
    controller->shortPressedTopicsDiscItem(bare);
    runUntilIdle();
    EXPECT_EQ(sent(), before);
}

// A disc shows its first cover, decoded just large enough for the disc: the others are never fetched. Once
// drawn into the disc the cover is kept by the shared cache only, and the colour disc under a photo that
// covers it holds no picture. Leaving the view lets the discs' colour, photo and title pictures go; they are
// drawn again before the view shows, the photo from the shared cache, or once its cover is loaded again (the
// colour showing meanwhile); a disc drawn anew, or the action wheel asking for the picture, takes the cover
// from the shared cache, or loads it again.
TEST_F(TopicsViewTest, OnlyTheShownCoverIsLoadedAndLeavingLetsItGo) {
    // The extra text repeats the "images" key with three covers, so a disc that loaded more than
    // its first would show up in the list of digests asked for.
    topicsAnswer = "[" +
                   topicJson("a", "explored",
                             R"(,"images":[{"url":"https://x/1","digest":"d1"},)"
                             R"({"url":"https://x/2","digest":"d2"},{"url":"https://x/3","digest":"d3"}])") +
                   "]";
    gfx::BitmapContext painted({600, 400}, 1);
    painted.setFillColor(gfx::Color(0.2, 0.6, 0.9));
    painted.fillRect({0, 0, 600, 400});
    base::Data jpeg(painted.makeImage()->jpegData(0.9).value());
    std::vector<std::string> asked;
    TopicsDiscItem::setContentLoader([&](const std::optional<std::string>&, const std::string& digest,
                                         std::function<void(std::optional<base::Data>)> done) {
        asked.push_back(digest);
        done(jpeg);
    });
    // The cover cache is shared by the whole process. A "d1" left in it by another test would be
    // used without asking the loader, and the count below would be wrong.
    TopicsDiscItem::clearImageCache();
    appear();
    advance(2.5);  // the covers are asked for within two seconds of the answer
    settle();
    auto topic = controller->topicsForCategory("Discover").at(0);
    EXPECT_EQ(asked, std::vector<std::string>{"d1"});
    ASSERT_TRUE(topic->photoDisc);
    EXPECT_TRUE(topic->photoDisc->image());
    // The topic drops its own reference once the disc is drawn, so the cover's memory is governed
    // by the cache alone.
    EXPECT_FALSE(topic->images[0].image);
    std::shared_ptr<gfx::Image> cover;
    auto askPicture = [&] {
        // Cleared first, so that a picture from an earlier call cannot pass for the answer to this
        // one.
        cover.reset();
        topic->requestImageWithCompletion([&](std::shared_ptr<gfx::Image> image, auto) { cover = image; },
                                          nullptr);
    };
    askPicture();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->pixelHeight(), int(topic->bubbleRadius));  // the disc's side
    EXPECT_EQ(asked.size(), 1u);                                // from the cache
    advance(1.1);                                               // the photo faded in
    settle();
    EXPECT_FALSE(topic->coloredDisc->image());

    // The discs' pictures count in the budget of pictures while the topics show, and leave it with them.
    auto discPictures = [] {
        // The budget lists its holders by name. No entry under this name means that no disc
        // pictures are counted, and gives 0.
        for (const auto& [name, bytes] : gfx::ImageBudget::shared().held())
            if (name == "topic discs") return bytes;
        return std::size_t(0);
    };
    // Only the photo and the title of this one disc. The budget may count more than that, so this
    // is a lower bound and is compared with "at least".
    std::size_t shown = gfx::ImageCache::bytesOf(*topic->photoDisc->image()) +
                        gfx::ImageCache::bytesOf(*topic->infoDisc->image());
    EXPECT_GE(discPictures(), shown);
    // The turn with a filled cache comes first, because the other one empties it and has to load
    // the cover again.
    for (bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cover still cached" : "cover let go of by the cache");
        std::size_t counted = discPictures();
        disappear();
        // Written as a sum because the sizes are unsigned: subtracting could wrap round to a huge
        // number and hide a failure.
        EXPECT_LE(discPictures() + shown, counted);
        EXPECT_FALSE(topic->images[0].image);
        // Leaving removes the pictures but keeps the disc views, so coming back only has to fill
        // them again.
        ASSERT_TRUE(topic->photoDisc);
        EXPECT_FALSE(topic->photoDisc->image());
        EXPECT_FALSE(topic->coloredDisc->image());
        EXPECT_FALSE(topic->infoDisc->image());
        if (!cached) TopicsDiscItem::clearImageCache();
        asked.clear();
        appear();  // drawn again before the view shows
        // The colour shows until the photo is back.
        ASSERT_EQ(topic->coloredDisc->image() != nullptr, !cached);
        if (!cached) {
            EXPECT_EQ(topic->coloredDisc->image()->pixelWidth(), int(topic->bubbleRadius));
        }
        EXPECT_TRUE(topic->infoDisc->image());
        EXPECT_EQ(asked.size(), cached ? 0u : 1u);
        settle();
        ASSERT_TRUE(topic->photoDisc);
        ASSERT_TRUE(topic->photoDisc->image());
        EXPECT_EQ(topic->photoDisc->image()->pixelWidth(), int(topic->bubbleRadius));
        // The colour picture may go only once the photo has faded in over it; dropping it earlier
        // would let the background show through during the fade.
        advance(1.1);
        settle();
        EXPECT_FALSE(topic->coloredDisc->image());
        EXPECT_FALSE(topic->images[0].image);
    }
    asked.clear();
    topic->renderTopicBubbleView();
    // Checked without settling, so the cover has to come from the cache within the call itself.
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(topic->photoDisc);  // from the cache, at once

    // Both places a cover could come from are emptied, so drawing has to begin with the colour
    // disc and ask the loader. The photo disc appears only after the loop has run.
    topic->releaseCover();
    TopicsDiscItem::clearImageCache();
    topic->renderTopicBubbleView();
    EXPECT_FALSE(topic->photoDisc);
    EXPECT_TRUE(topic->coloredDisc->image());
    EXPECT_EQ(asked, std::vector<std::string>{"d1"});
    settle();
    EXPECT_TRUE(topic->photoDisc);

    TopicsDiscItem::clearImageCache();
    asked.clear();
    askPicture();
    settle();
    EXPECT_EQ(asked, std::vector<std::string>{"d1"});
    EXPECT_TRUE(cover);
}

// The photo disc has the topic's colour under its photo, so that it stands for the colour disc too: where the
// cover lets it through, the colour shows.
TEST_F(TopicsDataTest, APhotoDiscShowsTheColourWhereTheCoverLetsItThrough) {
    // Scale 1 makes the 40-point disc 40 pixels wide, so the pixel positions below can be worked
    // out directly.
    TopicsDiscItem::setImageScale(1);
    gfx::BitmapContext clear(gfx::Size{40, 40}, 1);  // a cover with nothing on it
    auto item = topic("c");
    auto disc = item->createPhotoDisc(gfx::Color(1, 0, 0), clear.makeImage(), {40, 40}, false);
    ASSERT_TRUE(disc);
    auto middle = disc->pixelAt(20, 20);
    EXPECT_NEAR(middle.alpha, 1, 0.01);
    // The shade darkens the colour, so red is only required to stay clearly strongest and not to
    // reach 1.
    EXPECT_GT(middle.red, 0.7);  // the colour under the disc's shade
    EXPECT_LT(middle.green, 0.25);
    // The disc's middle is at 20, 20 and its radius is 20. The corner pixel lies about 26 away
    // from the middle, so it must stay transparent.
    EXPECT_NEAR(disc->pixelAt(1, 1).alpha, 0, 0.01);  // outside the disc
}

// Topics of a type share their colour: the colour discs alive share one picture of each colour, size and
// notch, and a picture no disc holds is drawn anew.
TEST_F(TopicsDataTest, ColourDiscsAliveShareOnePicturePerColour) {
    TopicsDiscItem::setImageScale(1);
    gfx::Color red(1, 0, 0), blue(0, 0, 1);
    auto first = TopicsDiscItem::createColoredDisc(red, {40, 40}, true);
    ASSERT_TRUE(first);
    // Compares the pointers and not the pixels: the second request must return the very same
    // picture object.
    EXPECT_EQ(TopicsDiscItem::createColoredDisc(red, {40, 40}, true), first);
    // Each of the three differs from the first in one respect only, colour, notch or size, so a
    // key that left one of them out would be caught.
    for (auto other : {TopicsDiscItem::createColoredDisc(blue, {40, 40}, true),
                       TopicsDiscItem::createColoredDisc(red, {40, 40}, false),
                       TopicsDiscItem::createColoredDisc(red, {30, 30}, true)}) {
        ASSERT_TRUE(other);
        EXPECT_NE(other, first);
    }
    EXPECT_NEAR(TopicsDiscItem::createColoredDisc(blue, {40, 40}, false)->pixelAt(20, 20).blue, 1, 0.01);
    // The scale has to count as well: the same 40 points need 80 pixels at scale 2, and sharing
    // the picture made at scale 1 would give a blurred disc.
    TopicsDiscItem::setImageScale(2);
    auto sharper = TopicsDiscItem::createColoredDisc(red, {40, 40}, true);
    EXPECT_EQ(sharper->pixelWidth(), 80);
    TopicsDiscItem::setImageScale(1);
    // The weak pointer does not keep the picture alive. After the reset it expires only if the
    // sharing table holds no owning reference of its own.
    std::weak_ptr<gfx::Image> weak = first;
    first.reset();
    EXPECT_TRUE(weak.expired());  // the shared picture is held by the discs only
}

}  // namespace
}  // namespace murvel
