// What the sample archive holds beside its records: pinmarks (and the tags their phrases give), two
// connected accounts, the messages of the inbox, the topics, and the sample person's account.
#include "SampleGenerator.h"

#include "ServiceDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>

namespace backend::sample {

namespace {

// Pinmarks of each kind; their phrases tag the records that mention them.
struct Pin {
    // The name goes to applyPinmark and the name column, type fills stream_type, and args is JSON
    // text that is parsed for tagging but stored as it stands.
    const char *name, *type, *args;
};
// Both tagByPinmarks and extras walk this table, so an entry added here is applied to the records
// and also gets its row in pinmarks.
constexpr Pin kPins[] = {
    {"Volvo", "vehicle",
     R"({"phrases":["Volvo","ABC123"],"registrationNumber":"ABC123","countryCode":"SE"})"},
    {"Home", "residence",
     R"({"phrases":["Storgatan 12"],"thoroughfare":"Storgatan 12","locality":"Stockholm","postalCode":"11122","countryCode":"SE"})"},
    {"Gym", "other", R"({"phrases":["gym"]})"},
};

}  // namespace

// Works on the records that select returns at the time of the call, asked for again with a default
// filter for each pin, so the records must be in the archive first. A pin whose arguments do not
// parse as JSON is passed over.
void Generator::tagByPinmarks() {
    for (const auto& p : kPins)
        if (auto args = Json::parse(p.args))
            commands_.edits().applyPinmark(p.name, *args, archive_.select(Filter()));
}

// Writes rows straight into the side tables. The provider rows name no owner; account() later
// claims those whose owner is NULL, so it has to run after this.
void Generator::extras() {
    auto& db = archive_.db();
    for (const auto& p : kPins) {
        db.prepare(
              "INSERT INTO pinmarks(name, stream_type, arguments, provider_types) VALUES(?1, ?2, ?3, "
              "'[5,7]')")
            .bind(1, p.name)
            .bind(2, p.type)
            .bind(3, p.args)
            .run();
    }
    // Topics pick their covers from the JPEG content already stored, so the pictures must be in
    // the archive before this call.
    topics();
    // Two connected accounts, each under the name its service knows the person by.
    db.prepare(
          "INSERT INTO providers(provider_type_uuid, credential_type, display_name) VALUES(?1, 4, "
          "'sam@mail.example')")
        .bind(1, ServiceDefaults::providerKinds()[4].uuid)
        .run();
    // As for the account above, the kind is picked by its place in the list, so reordering
    // providerKinds() would connect this account to another service.
    db.prepare(
          "INSERT INTO providers(provider_type_uuid, credential_type, display_name) VALUES(?1, 12, "
          "'Sam Lindqvist')")
        .bind(1, ServiceDefaults::providerKinds()[11].uuid)
        .run();
    // Messages: three unread, one read.
    struct Message {
        const char* type;
        std::int64_t created, readAt;  // drawn times; readAt 0: unread
        const char* parameters;
    };
    const Message messages[] = {
        {"newdatatoday", 1734900000, 0, R"({"counters":{"photo":14,"mail":6,"note":1}})"},
        {"providerfailed", 1735000000, 0, R"({"provider_type":"imap","displayName":"Mail"})"},
        {"newtopics", 1735100000, 0, R"({"count":3})"},
        {"welcome", 1546300800, 1546400000, "{}"},
    };
    for (const auto& m : messages) {
        // A readAt of 0 is bound as it is, not moved: shifted in time it would no longer be 0,
        // NULLIF would not turn it into NULL, and the unread message would count as read.
        db.prepare(
              "INSERT INTO messages(message_type, created, read_at, parameters) VALUES(?1, ?2, "
              "NULLIF(?3, 0), ?4)")
            .bind(1, m.type)
            .bind(2, moved(m.created))
            .bind(3, m.readAt ? moved(m.readAt) : 0)
            .bind(4, m.parameters)
            .run();
    }
}

// Topics: hand-named suggestions in "Discover" and a few saved ones, then generated suggestions of every
// topic type (each with a cover from the photos) so that "Discover" holds more than the 200 one page
// shows.
void Generator::topics() {
    auto& db = archive_.db();
    std::vector<std::string> covers;
    // Row order keeps the choice of covers the same for the same sequence of stored pictures.
    for (auto st = db.prepare("SELECT digest FROM content WHERE content_type = 'image/jpeg' ORDER BY rowid");
         st.step();)
        covers.push_back(st.text(0));
    int position = 0;
    // Inserts one topic. The counter it shares across calls gives both the position and the uuid,
    // so a call put in between renumbers every topic after it.
    auto add = [&](const char* category, const std::string& type, const std::string& title,
                   const std::string& filter, const char* state) {
        ++position;
        // Steps seven pictures on for each topic and wraps round: with 10 covers, positions 1, 2
        // and 3 take indexes 7, 4 and 1. Without covers the empty text becomes NULL in the insert.
        std::string cover =
            covers.empty() ? "" : covers[static_cast<std::size_t>(position * 7) % covers.size()];
        db.prepare(
              "INSERT INTO topics(uuid, category, topic_type, display_name, filter, image_digest, state, "
              "position) "
              "VALUES(?1, ?2, ?3, ?4, ?5, NULLIF(?6, ''), ?7, ?8)")
            .bind(1, "topic-" + std::to_string(position))
            .bind(2, category)
            .bind(3, type)
            .bind(4, title)
            .bind(5, filter)
            .bind(6, cover)
            .bind(7, state)
            .bind(8, position)
            .run();
    };
    // Builds a filter for one search token, with the value serving as its display text too. The
    // value is pasted in without escaping, so it must hold no quotes or backslashes.
    auto tokens = [](const char* name, const std::string& value) {
        return R"({"operation":"inSearchTokens","tokens":[{"name":")" + std::string(name) + R"(","value":")" +
               value + R"(","displayValue":")" + value + R"("}],"fromSearchField":false})";
    };
    // Takes the south-west corner and the spans in degrees, not two corners: 55, 5, 16, 23 covers
    // latitudes 55 to 71 and longitudes 5 to 28.
    auto area = [](double lat, double lon, double latSpan, double lonSpan) {
        char text[200];
        std::snprintf(
            text, sizeof text,
            R"({"operation":"inArea","minLatitude":%g,"minLongitude":%g,"latitudeSpan":%g,"longitudeSpan":%g})",
            lat, lon, latSpan, lonSpan);
        return std::string(text);
    };
    // Joins a category test and a time span with "and". The categories arrive as the inside of a
    // JSON array, quotes included, such as "media","event".
    auto period = [](const std::string& categories, std::int64_t from, std::int64_t to) {
        return R"({"operation":"and","conjuncts":[{"operation":"inCategories","categories":[)" + categories +
               R"(]},{"operation":"inPeriod","from":)" + std::to_string(from) + R"(,"to":)" +
               std::to_string(to) + "}]}";
    };
    add("Discover", "location", "Trips to Barcelona", tokens("location", "Barcelona"), "new");
    add("Discover", "holiday", "Winter in Åre", tokens("location", "Åre"), "explored");
    add("Discover", "tag", "Receipts", tokens("tag", "receipts"), "explored");
    add("Discover", "music", "Music evenings", R"({"operation":"inCategories","categories":["music"]})",
        "new");
    add("Discover", "commonContact", "Family", tokens("tag", "family"), "displayed");
    {
        // The last whole year before the archive's final one.
        int year = yearOf(moved(kEnd) - 1) - 1;
        // The second taken off the end above matters when the archive ends exactly at a new year:
        // an end at the start of 2025 counts as 2024, which makes this topic 2023.
        add("Discover", "media", "Photos of " + std::to_string(year),
            period(R"("media")", yearStart(year), yearStart(year + 1)), "explored");
    }
    add("Saved", "location", "Tokyo", tokens("location", "Tokyo"), "explored");
    // The tag is the name of the Volvo entry in kPins, which tagByPinmarks hands to applyPinmark;
    // the two must be renamed together.
    add("Saved", "pinmark", "The Volvo", tokens("tag", "Volvo"), "explored");
    // Areas large enough to be named without a geocoding server.
    add("Discover", "location", "Places up north", area(55, 5, 16, 23), "new");
    add("Discover", "location", "Around the Baltic", area(48, 6, 20, 22), "explored");
    add("Saved", "location", "Travels in Europe", area(40, -4, 30, 32), "explored");

    struct Kind {
        const char* type;
        const char* categories;
        // Used as the snprintf format itself, so it needs exactly one "%s" and no other percent
        // sign.
        const char* title;  // "%s" takes the period's name
    };
    const Kind kinds[] = {
        {"autotag", R"("media")", "Sunny days, %s"},
        {"commonContact", R"("contact","message")", "Friends in %s"},
        {"contact", R"("message","contact")", "Calls of %s"},
        {"document", R"("document")", "Paperwork of %s"},
        {"event", R"("event")", "Calendar of %s"},
        {"holiday", R"("media","event")", "Holiday, %s"},
        {"location", R"("document")", "Places of %s"},
        {"media", R"("media")", "Photos of %s"},
        {"message", R"("message")", "Conversations, %s"},
        {"music", R"("music")", "Music of %s"},
        {"providertype", R"("message")", "Mail of %s"},
        {"tag", R"("document")", "Notes of %s"},
        {"tbt", R"("media")", "Throwback to %s"},
        {"unknown", R"("document")", "Odds and ends, %s"},
        {"user", R"("media","document")", "Your picks of %s"},
        {"pinmark", R"("event","document")", "Home life, %s"},
        {"artist", R"("music")", "Favourite artists, %s"},
        {"genre", R"("music")", "Moods of %s"},
        {"intenseday", R"("media","message")", "A busy day in %s"},
        {"intenseweek", R"("event","message")", "A busy week in %s"},
        {"intenseweekend", R"("media","event")", "Weekend away, %s"},
        {"intenseperiods", R"("message","event")", "Busy times, %s"},
        {"oldphotos", R"("media")", "Old photos from %s"},
        {"playlist", R"("music")", "Playlist of %s"},
        {"taggroup", R"("document","media")", "Collections of %s"},
    };
    const char* const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    const int kinds_ = static_cast<int>(std::size(kinds));
    // With 25 kinds, 205 topics give the first five kinds nine each and the others eight. Nine of
    // them go to "Saved", leaving 196 which, with the eight named above, make 204 in "Discover",
    // just over one page.
    for (int i = 0; i < 205; ++i) {
        const Kind& kind = kinds[i % kinds_];
        // Two-month periods walked backwards from the end of the archive, one per topic of a kind.
        int step = i / kinds_ * 3 + i % 3;
        // Counts months from the archive's start, 71 being the last. For i = 0 the step is 0 and
        // the index 71; for i = 25, the same kind again, the step is 3 + 1 = 4 and the index 63.
        // The highest step, 26, gives 19, so the remainder never wraps here.
        int monthIndex = (2024 - 2019) * 12 + 11 - (step * 2) % 72;
        // Starts one month before the index, so index 71 spans months 70 to 72 after kStart and
        // index 69 spans 68 to 70: neighbouring steps meet without a gap. Months here are all of
        // one fixed length, not calendar months.
        std::int64_t from = moved(kStart + static_cast<std::int64_t>(monthIndex) * 2629746 - 2629746);
        std::int64_t to = from + 2 * 2629746;
        // Named after the month the period's second half begins in.
        std::tm parts = utc(from + 2629746);
        // tm_mon counts from 0, which fits the array, and tm_year counts from 1900.
        std::string when = std::string(months[parts.tm_mon]) + " " + std::to_string(parts.tm_year + 1900);
        char title[120];
        std::snprintf(title, sizeof title, kind.title, when.c_str());
        // Of every ten topics one is new, the next two are displayed and the other seven explored.
        const char* state = i % 10 == 0 ? "new" : i % 10 < 3 ? "displayed" : "explored";
        add(i % 23 == 5 ? "Saved" : "Discover", kind.type, title, period(kind.categories, from, to), state);
    }
}

// Runs after the records and providers are in place, since it hands over what exists at that
// moment; anything added later is not given to this account here.
void Generator::account() {
    // The sample person's account; its password is made here and kept beside the archive.
    std::string password = ContentCipher::hex(ContentCipher::randomBytes(9));
    std::string id = commands_.createAccount("sample@murvel.local", password).value_or("");
    // The sample person connected the sample's providers, and the records are theirs.
    archive_.db().prepare("UPDATE providers SET owner = ?1 WHERE owner IS NULL").bind(1, id).run();
    archive_.giveRecords("", id);
    std::string path = archive_.dataDir() + "/sample-account.txt";
    // The file holds the password in clear text, so it is created readable and writable by its
    // owner only. O_TRUNC clears what an earlier run left, so the file describes one account.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        std::string text = "account=sample@murvel.local\nid=" + id + "\npassword=" + password + "\n";
        [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
        ::close(fd);
    }
}

}  // namespace backend::sample
