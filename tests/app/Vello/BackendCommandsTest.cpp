// Every command builder: its path below the base URL, its method and body; the "credentials" bodies.
#include <gtest/gtest.h>

#include <functional>

#include "VelloFixture.h"
#include "base/Json.h"
#include "model/BackendCommands.h"

namespace murvel {
namespace {

// The expected paths and URLs below rest on two values of the fixture: the session id
// `session-1234`, which the tests repeat literally, and `Base`, put in front where an absolute URL
// is compared. Changing either in the fixture changes what these tests must expect. The tests
// inspect the built requests and never fetch or post them.
class BackendCommandsTest : public VelloFixture {};

// One row of the path table. `build` is a function and not a finished request, so the builder runs
// inside the loop, where a failure is reported under the row's name. Its return type is the common
// base pointer, so builders of plain requests and of posts fit the same table.
struct PathCase {
    const char* name;
    std::function<std::shared_ptr<VelloRetriever>()> build;
    std::string path;  // "" when the builder must make nothing
    // Rows for GET commands leave this out. A row for a command with a body has to end in `true`,
    // because the loop compares the method of each request it gets, not just its path.
    bool post = false;
};

// The path segment expected where a builder is given no filter. It is asked of `DentFilter`
// itself, so the rows using it check that a null filter is replaced by the empty one and where
// that stands in the path, not how the empty filter is spelled.
std::string E() {
    return DentFilter::emptyFilterURLRepresentation();
}

// Builds each command of the table and compares its path and method. Bodies are left to the tests
// further down, so a row for a post says nothing about what is sent with it.
TEST_F(BackendCommandsTest, PathOfEveryCommand) {
    using C = BackendCommands;
    const auto empty = DentFilter::emptyFilter();
    const auto cats = DentFilter::withCategories({"mail"});
    // Taken from the filter and not written out, so a change in how filters are encoded doesn't
    // break these rows; they check only that the builder puts that text in the right segment. The
    // representation is optional, and dereferencing it relies on a category filter having one.
    const std::string F = *cats->urlRepresentation();
    const std::string S = "session-1234";
    // The percent-encoded form of {"latitude":1.5,"longitude":-2}, the single segment in which a
    // position travels. Latitude comes first, and the whole number is written as -2, without a
    // fraction. Every location row passes 1.5 and -2 so that it can share this text.
    const std::string loc = "%7B%22latitude%22%3A1.5%2C%22longitude%22%3A-2%7D";
    // The lambdas capture the locals above by reference, so the table must not outlive this
    // function. Awkward arguments are deliberate: the id `d:1/2` has to become `d%3A1%2F2`, or its
    // slash would split one segment into two, while `@` stays as it is and `+` becomes `%2B`.
    // Passwords are Base64 first and percent-encoded after, so `pw` gives `cHc=` and then
    // `cHc%3D`. A row with an empty path expects the builder to refuse its arguments, such as an
    // empty id or the prefix `Zü`.
    std::vector<PathCase> cases = {
        // Record queries and counts.
        {"query one", [&] { return C::queryDent(cats); }, "query/" + S + "/" + F + "/0/1"},
        {"query raw", [&] { return C::queryRawDent("d:1/2"); },
         "query/" + S + "/when/get/d%3A1%2F2/raw/0/1/time"},
        {"query raw, no id", [&] { return C::queryRawDent(""); }, ""},
        {"querycount", [&] { return C::queryCount(cats); }, "querycount/" + S + "/" + F},
        {"querycount, no filter", [&] { return C::queryCount(nullptr); }, "querycount/" + S + "/" + E()},
        {"queryproviders text", [&] { return C::queryProvidersText(cats); }, "queryproviders/" + S + "/" + F},
        {"queryproviders", [&] { return C::queryProviders(nullptr); }, "queryproviders/" + S + "/" + E()},
        {"querytime", [&] { return C::queryTime(nullptr); }, "querytime/" + S + "/" + E()},
        {"querynow", [&] { return C::queryNow(cats); }, "querynow/" + S + "/" + F},
        {"querygroups", [&] { return C::queryGroupsListenings(nullptr); },
         "querygroups/" + S + "/listenings/" + E()},
        {"queryarea", [&] { return C::queryArea(cats); }, "queryarea/" + S + "/" + F},
        {"querygeoclusters, filter",
         [&] { return C::queryGeoClusters(47.25, 8.5, 0.125, 1, cats, 320, 480.5); },
         "querygeoclusters/" + S + "/47.25/8.5/0.125/1/" + F + "/320/480.5/22"},
        {"querygeoclusters, no filter", [&] { return C::queryGeoClusters(-1, 2, 3, 4, nullptr, 10, 20); },
         "querygeoclusters/" + S + "/-1/2/3/4/10/20/22"},
        // Tags, locations, pinmarks, contacts.
        {"getcommontags", [&] { return C::getCommonTags(); }, "getcommontags/" + S},
        {"getprefixedtags", [&] { return C::getPrefixedTags("Zü r"); },
         "getprefixedtags/" + S + "/Z%C3%BC%20r"},
        {"getprefixedtags, short", [&] { return C::getPrefixedTags("Zü"); }, ""},
        {"addtagtodent", [&] { return C::addTagToDent("D1", "tag", "a/b"); },
         "addtagtodent/" + S + "/D1/tag/a%2Fb/2"},
        {"addtagtodent, empty value", [&] { return C::addTagToDent("D1", "tag", ""); }, ""},
        {"addtagtodent location", [&] { return C::addLocationToDent("D1", 1.5, -2); },
         "addtagtodent/" + S + "/D1/location/" + loc + "/2"},
        {"addtagtodents",
         [&] {
             // The two ids are joined with a comma and encoded as one segment, `a%2Cb`. With an
             // empty list, as in the next row, the segment is `-1` and not empty, so the tag and
             // its value keep their places in the path.
             return C::addTagToDents(cats, {"a", "b"}, "tag", "x y");
         },
         "addtagtodents/" + S + "/" + F + "/a%2Cb/tag/x%20y"},
        {"addtagtodents, none excluded", [&] { return C::addTagToDents(cats, {}, "tag", "x"); },
         "addtagtodents/" + S + "/" + F + "/-1/tag/x"},
        {"addtagtodents location", [&] { return C::addLocationToDents(cats, {"a"}, 1.5, -2); },
         "addtagtodents/" + S + "/" + F + "/a/location/" + loc},
        {"addtagtodents hide", [&] { return C::hideDents(cats, "hidden"); },
         "addtagtodents/" + S + "/" + F + "/-1/tag/hidden"},
        {"removetagfromdent", [&] { return C::removeTagFromDent("D1", "person", "Ann"); },
         "removetagfromdent/" + S + "/D1/person/Ann"},
        {"removetagfromdent location", [&] { return C::removeLocationFromDent("D1", 1.5, -2); },
         "removetagfromdent/" + S + "/D1/location/" + loc},
        {"getpinmarks", [&] { return C::getPinmarks(); }, "getpinmarks/" + S + "/0/9999"},
        {"getpinmarkinfo", [&] { return C::getPinmarkInfo("p1"); }, "getpinmarkinfo/" + S + "/p1"},
        {"createpinmark",
         [&] {
             // The dictionary travels in the path as compact JSON: {"plate":"ZH 1"} with its
             // braces, quotes, colon and space all percent-encoded. The name before it is encoded
             // on its own, `My car` giving `My%20car`.
             return C::createPinmark("My car", "vehicle", base::Dictionary{{"plate", "ZH 1"}});
         },
         "createpinmark/" + S + "/My%20car/vehicle/%7B%22plate%22%3A%22ZH%201%22%7D"},
        {"updatepinmark",
         [&] {
             // Unlike the creation above, the changed values don't show up in the path, which ends
             // at the pinmark's id, and the request is a post.
             return C::updatePinmark("p1", {{"name", "x"}});
         },
         "updatepinmark/" + S + "/p1", true},
        {"deletepinmark", [&] { return C::deletePinmark("p1", true); }, "deletepinmark/" + S + "/p1/true"},
        {"mergecontacts",
         [&] {
             // The last two ids are given in the opposite order to the list, so a builder that
             // swapped them, or took them from the list, would fail this row.
             return C::mergeContacts({"c1", "c2"}, "c2", "c1");
         },
         "mergecontacts/" + S + "/c1%2Cc2/c2/c1"},
        // Topics.
        {"createtopic", [&] { return C::createTopic(cats, std::nullopt, std::nullopt); },
         "createtopic/" + S + "/" + F + "/(no%20title)/-/Saved", true},
        {"updatetopic", [&] { return C::updateTopic("u1", "t", "f", "Trip", "dg", std::nullopt); },
         "updatetopic/" + S + "/u1/t/f/Trip/dg/Discover", true},
        {"updatetopic saved", [&] { return C::updateTopic("u1", "t", "f", "Trip", std::nullopt, "Saved"); },
         "updatetopic/" + S + "/u1/t/f/Trip/-/Saved", true},
        {"removetopic", [&] { return C::removeTopic("u1"); }, "removetopic/" + S + "/u1", true},
        // Providers and data collection.
        {"clientidsandscopes", [&] { return C::clientIdsAndScopes(); }, "clientidsandscopes"},
        {"getallprovidertypes", [&] { return C::getAllProviderTypes(); }, "getallprovidertypes/" + S},
        {"getallprovidertypes, no session", [&] { return C::getAllProviderTypesWithoutSession(); },
         "getallprovidertypes"},
        {"getproviders", [&] { return C::getProviders(); }, "getproviders/" + S},
        {"removeproviderbytype", [&] { return C::removeProviderByType("pt", "dev"); },
         "removeproviderbytype/" + S + "/pt/dev"},
        {"removeproviderbytype, no device", [&] { return C::removeProviderByType("pt", ""); }, ""},
        {"removeprovider", [&] { return C::removeProvider("7"); }, "removeprovider/" + S + "/7"},
        {"dentsavailable",
         [&] {
             // The array must leave no trace in the path, which ends at the session.
             return C::dentsAvailable(base::Array{1, 2});
         },
         "dentsavailable/" + S, true},
        {"providerparameters", [&] { return C::providerParameters("pt", "orig", 1, 2, 3); },
         "providerparameters/" + S + "/pt/orig", true},
        {"reportevent providerfailure", [&] { return C::reportProviderFailure("o", "p"); },
         "reportevent/" + S +
             "/providerfailure/%7B%22originator_token%22%3A%22o%22%2C%22provider_type%22%3A%22p%22%7D"},
        {"reportevent mobileuploadfailure", [&] { return C::reportMobileUploadFailure("o", "p", 4); },
         "reportevent/" + S +
             "/mobileuploadfailure/"
             "%7B%22originator_token%22%3A%22o%22%2C%22provider_type%22%3A%22p%22%2C%22count%22%3A4%7D"},
        {"reportevent topicinteraction", [&] { return C::reportTopicInteraction({"u1"}, "open"); },
         "reportevent/" + S +
             "/topicinteraction/%7B%22uuids%22%3A%5B%22u1%22%5D%2C%22state%22%3A%22open%22%7D"},
        {"reportevent", [&] { return C::reportEvent("visited"); }, "reportevent/" + S + "/visited"},
        // Sign-in, account and device.
        {"handshake validate", [&] { return C::handshakeValidate("DEV-1"); }, "handshake/validate/DEV-1"},
        {"handshake acknowledge", [&] { return C::handshakeAcknowledge("U-1"); },
         "handshake/acknowledge/U-1"},
        {"upgradeaccount", [&] { return C::upgradeAccount("a@b.c", "pa/ss", true); },
         "upgradeaccount/" + S + "/a@b.c/cGEvc3M%3D/a@b.c/true"},
        {"upgradeaccount, no password", [&] { return C::upgradeAccount("a@b.c", "", true); }, ""},
        {"attachaccount", [&] { return C::attachAccount("a@b.c", "pw", "tok"); },
         "attachaccount/" + S + "/a@b.c/cHc%3D/tok"},
        {"detachaccount", [&] { return C::detachAccount(); }, "detachaccount/" + S},
        {"resetpassword", [&] { return C::resetPassword("a+b@c.d"); }, "resetpassword/" + S + "/a%2Bb@c.d"},
        {"deleteaccount", [&] { return C::deleteAccount("pw"); }, "deleteaccount/" + S + "/cHc%3D"},
        {"authenticate challenge", [&] { return C::authenticateChallenge(); },
         "authenticate/" + S + "/challenge/-3"},
        {"authenticate response", [&] { return C::authenticateResponse("1234"); },
         "authenticate/" + S + "/response/-3/MTIzNA%3D%3D"},
        {"info", [&] { return C::info(); }, "info"},
        {"version", [&] { return C::version(); }, "version"},
        {"reportregistration", [&] { return C::reportRegistration("AD-1"); },
         "reportregistration/facebook/AD-1/ios"},
        // Content, preferences, messages, account data.
        {"gettemporaryurl", [&] { return C::getTemporaryURL("abc+/="); },
         "gettemporaryurl/" + S + "/abc%2B%2F%3D"},
        {"gettemporaryurlforsubdent", [&] { return C::getTemporaryURLForSubdent("D1", "c@1"); },
         "gettemporaryurlforsubdent/" + S + "/D1/contentId/c@1"},
        {"preferences", [&] { return C::preferences(); }, "preferences/" + S},
        {"preferences update", [&] { return C::updatePreferences({}); }, "preferences/" + S, true},
        {"messages", [&] { return C::messages(); }, "messages/" + S},
        {"messages markread", [&] { return C::markMessageRead("m1"); }, "messages/" + S + "/markread/m1"},
        {"messages post",
         [&] {
             // Reading and posting messages share one path, so the method alone tells the two rows
             // apart. The same holds for reading and updating the preferences.
             return C::postMessage(base::Dictionary{{"text", "hi"}});
         },
         "messages/" + S, true},
        {"getstatistics", [&] { return C::getStatistics(); }, "getstatistics/" + S},
        {"storage", [&] { return C::storage(); }, "storage/" + S},
        {"accesstoken", [&] { return C::spotifyAccessToken(); }, "accesstoken/" + S + "/12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = c.build();
        // A refused command is a null pointer, not a request with an empty path. The row ends here
        // because there is nothing further to inspect.
        if (c.path.empty()) {
            EXPECT_FALSE(request);
            continue;
        }
        // A null pointer here ends the whole test, leaving the later rows unchecked, since the
        // next lines dereference it. A wrong path or method only marks the row as failed and the
        // loop goes on.
        ASSERT_TRUE(request);
        EXPECT_EQ(request->requestPath(), c.path);
        EXPECT_EQ(request->isGET(), !c.post);
    }
}

TEST_F(BackendCommandsTest, PagedQueryAndTimeClusters) {
    auto cats = DentFilter::withCategories({"photo"});
    const std::string F = *cats->urlRepresentation();
    // The path doesn't follow the order of the arguments: `true` becomes the leading 1, then comes
    // 120, then 60, and the sort key is last. The numbers differ so that an exchange of the two
    // would show.
    auto grid = BackendCommands::queryDents(cats, 60, std::string("time"), 120, true);
    EXPECT_EQ(grid->requestPath(), "query/session-1234/" + F + "/1/120/60/time");
    // With no filter the empty filter's segment is still written, and without a sort key the path
    // simply ends after the 40.
    auto plain = BackendCommands::queryDents(nullptr, 40, std::nullopt);
    EXPECT_EQ(plain->requestPath(),
              "query/session-1234/" + DentFilter::emptyFilterURLRepresentation() + "/0/40");

    using P = std::vector<std::string>;
    // The time loses its fraction, 1700000000.4 giving `1700000000`, and the slash in the zone's
    // name is encoded so that it stays one parameter.
    EXPECT_EQ(BackendCommands::queryTimeClustersParameters(1700000000.4, "month", cats, "Europe/Zurich"),
              (P{"1700000000", "month", F, "Europe%2FZurich"}));
    // Here a missing filter is left out altogether, giving three parameters in place of four; the
    // query commands above write the empty filter instead.
    EXPECT_EQ(BackendCommands::queryTimeClustersParameters(1700000000, "month", nullptr, "UTC"),
              (P{"1700000000", "month", "UTC"}));
    // Without a time zone the answer is an empty list, not a list that lacks its last entry.
    EXPECT_TRUE(BackendCommands::queryTimeClustersParameters(1, "month", nullptr, "").empty());
}

TEST_F(BackendCommandsTest, BodiesOfTheWriteCommands) {
    // Bodies are compared as parsed values, so spacing in the JSON text doesn't matter. The helper
    // dereferences the optional body unchecked, so it is only for commands that have one.
    auto parse = [](const std::optional<base::Data>& body) { return base::Json::parse(body->view()); };
    auto parameters = BackendCommands::providerParameters("pt", "o", 1, 2, 3);
    EXPECT_EQ(*parse(parameters->postBody()),
              base::Value(base::Dictionary{{"successCount", 1}, {"errorCount", 2}, {"candidateCount", 3}}));
    // The body has to be present and empty: an absent optional would not equal an empty `Data`.
    // What the topic consists of is in the path.
    EXPECT_EQ(BackendCommands::createTopic(DentFilter::emptyFilter(), "t", "d")->postBody(), base::Data());
    EXPECT_EQ(
        *parse(BackendCommands::updatePreferences(base::Array{base::Dictionary{{"name", "x"}}})->postBody()),
        base::Value(base::Array{base::Dictionary{{"name", "x"}}}));
    EXPECT_TRUE(BackendCommands::preferences()->filterNulls());
    EXPECT_EQ(BackendCommands::instagramRedirectURL()->absoluteString(),
              std::string(Base) + "oauth/instagram/ios");
}

// Checks the body of each kind of credentials post as a whole and that all of them go to one
// address.
TEST_F(BackendCommandsTest, CredentialsBodies) {
    // `expected` holds only what is particular to a kind; the loop adds the two keys that all
    // bodies share. The posters are built while the array is initialised, before any row's name is
    // on the trace.
    struct Case {
        const char* name;
        std::shared_ptr<VelloPoster> poster;
        base::Dictionary expected;
    } cases[] = {
        {"pin", CredentialsPost::pinRegistration("U", "h"), {{"secret", "h"}}},
        {"remove", CredentialsPost::removeCredentials("U", "9"), {{"credentials_id", "9"}}},
        {"google",
         CredentialsPost::google("U", base::Array{"p1"}, "c"),
         {{"provider_type_ids", base::Array{"p1"}}, {"auth_code", "c"}}},
        {"dropbox", CredentialsPost::dropbox("U", "t", "n"), {{"access_token", "t"}, {"account_name", "n"}}},
        {"mail",
         CredentialsPost::mail("U", "a@b", "p", "h", "imaps"),
         {{"mail_address", "a@b"}, {"password", "p"}, {"host", "h"}, {"store", "imaps"}}},
        {"icloud", CredentialsPost::iCloud("U", "a", "p"), {{"apple_id", "a"}, {"password", "p"}}},
        {"evernote", CredentialsPost::evernote("U", "t"), {{"access_token", "t"}}},
        {"push", CredentialsPost::pushToken("U", "t", "d"), {{"deviceToken", "t"}, {"deviceUUID", "d"}}},
        {"twitter",
         CredentialsPost::twitter("U", "t", "s"),
         {{"oauth_token", "t"}, {"oauth_token_secret", "s"}}},
        {"microsoft",
         CredentialsPost::microsoft("U", base::Array{"p"}, "c", "r"),
         {{"provider_type_ids", base::Array{"p"}}, {"code", "c"}, {"redirectUrl", "r"}}},
        {"spotify",
         CredentialsPost::oauthCode("U", CredentialsPost::Spotify, "c", "r"),
         {{"code", "c"}, {"redirect_uri", "r"}}},
        {"device",
         CredentialsPost::onDeviceProvider("U", "pt", "d"),
         {{"provider_type_uuid", "pt"}, {"device_uuid", "d"}}},
    };
    // Matched to `cases` by position: `pin` expects -3, `remove` 0, `google` 2, and so on to
    // `device` with 17. The loop's bound comes from `cases` alone, so a new row needs its number
    // at the same place here.
    const int types[] = {-3, 0, 2, 3, 4, 5, 6, 7, 10, 11, 12, 17};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(cases[i].poster);
        auto body = base::Json::parse(cases[i].poster->content().view());
        ASSERT_TRUE(body && body->isDictionary());
        auto expected = cases[i].expected;
        expected.set("uuid", "U");
        expected.set("credential_type", types[i]);
        // Equality of the whole dictionary also catches a key that shouldn't be there, not just a
        // missing or wrong one.
        EXPECT_EQ(*body, base::Value(expected));
        // The address carries neither the session nor the kind of credentials, so
        // `credential_type` in the body is what tells the kinds apart.
        EXPECT_EQ(cases[i].poster->postURL()->absoluteString(), std::string(Base) + "credentials");
    }
    EXPECT_FALSE(CredentialsPost::evernote("", "t"));  // no user id: nothing to post
}

}  // namespace
}  // namespace murvel
