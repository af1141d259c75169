// The records the providers build: jCard, jCal and GPX byte for byte, the stays and their merging, the photo
// records with the cellular allowance, and the caps of a run.
#include "app/Providers/ProvidersFixture.h"

#include <unistd.h>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Providers/CalendarProvider.h"
#include "Providers/LocationProvider.h"
#include "Providers/PhotosProvider.h"
#include "Vello/RequestHelpers.h"
#include "base/Crypto.h"
#include "base/UserDefaults.h"
#include "device/LocationManager.h"
#include "support/FakeDeviceStores.h"
#if MURVEL_TEST_PICTURE_ENCODERS
#include "base/Files.h"
#include "support/PictureFixtures.h"
#endif

namespace murvel {
namespace {

using support::FakeTransport;

// An unwritable value becomes a readable text, so a comparison fails with a message instead of
// dereferencing nothing.
std::string json(const base::Value& value) {
    return base::Json::write(value).value_or("(unwritable)");
}

// The record must have a "content" text, which is dereferenced unchecked. Content that is not
// valid base64 gives an empty string and so fails the comparison.
std::string decodedContent(const base::Value& record) {
    auto bytes = base::Crypto::base64Decode(*record.dictionary().getString("content"));
    return bytes ? bytes->toString() : std::string();
}

// Comparing the written text pins the order of the deets and the kind of each value, such as the
// number 7 against the text "7".
std::string deetsOf(const base::Value& record) {
    return json(base::Value(*record.dictionary().getArray("deets")));
}

class RecordsTest : public ProvidersFixture {
protected:
    void SetUp() override {
        ProvidersFixture::SetUp();
        fake->setFallback(FakeTransport::answer(200, "ok"));  // uploads and reports
    }
    // Scripts the backend's answer about which items it has or wants, then makes one run. The
    // hiatus date is moved to now because a run within the interval is otherwise refused. The
    // block captures the provider by value, which keeps it alive until the queue gets to it.
    void runWithAnswer(const std::shared_ptr<Provider>& p, const std::string& answer) {
        fake->respond("POST", "/Vello/dentsavailable/", 200, answer);
        p->setHiatusDate(base::Date::now());
        queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
        runUntilIdle();
    }
};

TEST_F(RecordsTest, ContactsTravelAsJCardWithTheirPicture) {
    device::Contact c;
    c.recordId = 7;
    c.compositeName = "Åsa Berg";
    // Each number shows one rule. Punctuation and spaces go, giving "+45678"; text after a line
    // break goes, giving "5551"; a missing label is written as "<null>"; and an empty number is
    // left out altogether.
    c.phones = {{device::ContactLabel::Mobile, "+4 (5) 6-7.8"},
                {"Boat club", "555 1\n666"},
                {std::nullopt, "1"},
                {device::ContactLabel::Work, ""}};
    c.emails = {{device::ContactLabel::HomeFax, "asa@example.com"}};
    // The half second appears as ".500Z" in the card's "rev" but is cut off in the deets, which
    // carry "1714552200".
    c.modificationDate = 1714552200.5;
    auto picture = base::Data::fromString("JPEG");
    EXPECT_EQ(
        json(base::Value(ContactsProvider::jCard(c, picture))),
        R"(["vcard",[["version",{},"text","4.0"],["fn",{},"text","Åsa Berg"],)"
        R"(["tel",{"type":"mobile"},"uri","tel:+45678"],["tel",{"type":"Boat club"},"uri","tel:5551"],)"
        R"(["tel",{"type":"<null>"},"uri","tel:1"],["email",{"type":"homefax"},"uri","asa@example.com"],)"
        R"(["rev",{},"timestamp","2024-05-01T08:30:00.500Z"],["photo",{},"uri","data:image/jpeg;base64,SlBFRw=="]]])");

    auto p = ContactsProvider::make(std::make_shared<support::FakeContactStore>());
    // The finished card text is handed in, so a short marker is enough to show that it is encoded
    // unchanged. The picture becomes a second record of its own.
    auto body = p->uploadBody(c, picture, "JCARD");
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(decodedContent(body[0]), "JCARD");
    EXPECT_EQ(*body[0].dictionary().getString("contentType"), "application/vcard+json");
    EXPECT_EQ(*body[0].dictionary().getString("originator"), "user-1");
    // The record id is written as a number while the date is text. The phone and email values are
    // the same as in the card, and the empty work number is missing here too.
    EXPECT_EQ(
        deetsOf(body[0]),
        R"([{"deetType":"1","key":"id","value":7},{"deetType":"1","key":"name","value":"Åsa Berg"},)"
        R"({"deetType":"1","key":"phone","value":"tel:+45678"},{"deetType":"1","key":"phone","value":"tel:5551"},)"
        R"({"deetType":"1","key":"phone","value":"tel:1"},{"deetType":"1","key":"email","value":"asa@example.com"},)"
        R"({"deetType":"1","key":"date","value":"1714552200"}])");
    EXPECT_EQ(decodedContent(body[1]), "JPEG");
    EXPECT_EQ(deetsOf(body[1]),
              R"([{"deetType":"1","key":"date","value":"1714552200"},{"deetType":"1","key":"id",)"
              R"("value":"f4dc1c96a30fbdeb2a15cb6d4229469fff36c0266dc0c346599093c24d4c0a01"}])");
    EXPECT_EQ(*body[1].dictionary().getString("contentType"), "image/jpeg");

    // Without a name, a modification time or a picture.
    device::Contact bare;
    // With only an id the card shrinks to its version line: no empty name, time or picture entries
    // are written. The deets still carry a date, "0", when no modification time is known.
    bare.recordId = 8;
    EXPECT_EQ(json(base::Value(ContactsProvider::jCard(bare, std::nullopt))),
              R"(["vcard",[["version",{},"text","4.0"]]])");
    auto one = p->uploadBody(bare, std::nullopt, "X");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(deetsOf(one[0]),
              R"([{"deetType":"1","key":"id","value":8},{"deetType":"1","key":"date","value":"0"}])");
}

TEST_F(RecordsTest, AContactRunSendsAtMostFiveHundredInStoreOrder) {
    auto store = std::make_shared<support::FakeContactStore>();
    // One contact more than the cap, so that the limit shows: the last one taken is number 500 and
    // number 501 is left for another run.
    for (int i = 1; i <= 501; ++i) {
        device::Contact c;
        c.recordId = i;
        store->contacts.push_back(c);
    }
    auto p = ContactsProvider::make(store);
    EXPECT_EQ(p->contactsForList({}, 0).size(), 500u);
    EXPECT_EQ(p->contactsForList({}, 0).back().recordId, 500);
    // List type 1 names the wanted ids, whereas type 0 names those to leave out. The number 3 and
    // the text "7" each find their contact.
    EXPECT_EQ(p->contactsForList(base::Array{base::Value(3), "7"}, 1).size(), 2u);  // numbers and texts alike

    // Without permission: no question, one failure report.
    store->status = device::AuthorizationStatus::Denied;
    // A provider without permission has nothing to offer the backend, so the body is empty. The
    // report is sent through the queue and can be counted only after it has run.
    EXPECT_FALSE(p->availabilityBody());
    runUntilIdle();
    EXPECT_EQ(count("/Vello/reportevent/sess-1/providerfailure/"), 1u);
}

TEST_F(RecordsTest, EventsTravelAsJCal) {
    // tm counts years from 1900 and months from 0, so this is 1 May 2024. With tm_isdst at -1
    // mktime works out daylight saving itself. The midnight has to be local because all-day dates
    // are written in the local zone; a fixed UTC time would fall on another day in some zones.
    std::tm may{};
    may.tm_year = 124;
    may.tm_mon = 4;
    may.tm_mday = 1;
    may.tm_isdst = -1;
    double localMidnight = static_cast<double>(std::mktime(&may));
    device::Event allDay;
    allDay.externalIdentifier = "E-1";
    allDay.startDate = localMidnight;
    allDay.endDate = localMidnight + 86400;
    allDay.allDay = true;
    // An empty address is treated like a missing one: the expected text has no "url" entry.
    allDay.url = "";
    // The formatter for all-day dates is passed in by the caller. Timed events do not use this
    // form; they are written in UTC with milliseconds, as the second event shows.
    base::DateFormatter local("yyyy-MM-dd", base::Locale::posix(), base::TimeZone::current());
    EXPECT_EQ(
        json(base::Value(CalendarProvider::jCal(allDay, local))),
        R"(["vcalendar",[["version",{},"text","2.0"],["prodid",{},"text","-//Murvel AB//Murvel 1.0 (1)//EN"]],)"
        R"([["vevent",[["uid",{},"text","E-1"],["dtstart",{},"date-time","2024-05-01"],)"
        R"(["dtend",{},"date-time","2024-05-02"]],[]]]])");

    device::Event e;
    e.externalIdentifier = "E-2";
    e.location = "Room 4";
    e.startDate = 1714557600;
    e.endDate = 1714559400;
    // The "mailto:" prefix is dropped from the address, and an unknown status leaves out
    // "partstat".
    e.organizer = device::Participant{"Org", "mailto:org@x.test", device::Participant::Role::Chair,
                                      device::Participant::Status::Unknown};
    // The second attendee has neither name nor address. The calendar text keeps it, with its
    // status and an empty address, but the deets further down list only Ann.
    e.attendees = {{"Ann", "mailto:ann@x.test", device::Participant::Role::Required,
                    device::Participant::Status::Accepted},
                   {std::nullopt, std::nullopt, device::Participant::Role::Unknown,
                    device::Participant::Status::InProcess}};
    e.title = "Review";
    e.notes = "Bring notes";
    e.status = device::Event::Status::Canceled;
    e.url = "https://x.test/r";
    e.creationDate = 1711929600;
    e.lastModifiedDate = 1712016000.25;
    auto jcal = CalendarProvider::jCal(e, local);
    // Only the components are compared, the third element of the array; the version and product
    // lines before them were covered by the all-day event.
    EXPECT_EQ(
        json(jcal[2]),
        R"([["vevent",[["uid",{},"text","E-2"],["location",{},"text","Room 4"],)"
        R"(["dtstart",{},"date-time","2024-05-01T10:00:00.000Z"],["dtend",{},"date-time","2024-05-01T10:30:00.000Z"],)"
        R"(["organizer",{"cn":"Org","role":"CHAIR"},"cal-address","org@x.test"],)"
        R"(["attendee",{"cn":"Ann","role":"REQ-PARTICIPANT","partstat":"ACCEPTED"},"cal-address","ann@x.test"],)"
        R"(["attendee",{"partstat":"IN-PROCESS"},"cal-address",""],["summary",{},"text","Review"],)"
        R"(["description",{},"text","Bring notes"],["status",{},"text","canceled"],["url",{},"uri","https://x.test/r"],)"
        R"(["created",{},"date-time","2024-04-01T00:00:00.000Z"],["dtstamp",{},"date-time","2024-04-02T00:00:00.250Z"]],[]]])");

    auto p = CalendarProvider::make(std::make_shared<support::FakeCalendarStore>());
    auto record = p->eventRecord(e, "JCAL");
    EXPECT_EQ(*record.getString("id"), "E-2");
    EXPECT_EQ(*record.getString("contentType"), "application/calendar+json");
    // The duration is the end minus the start in seconds, 1714559400 - 1714557600 = 1800, written
    // as text. The organizer gets no deet.
    EXPECT_EQ(
        json(base::Value(*record.getArray("deets"))),
        R"([{"deetType":"1","key":"id","value":"E-2"},{"deetType":"1","key":"location","value":"Room 4"},)"
        R"({"deetType":"1","key":"date","value":"1714557600"},{"deetType":"1","key":"duration","value":"1800"},)"
        R"({"deetType":"1","key":"attendee","value":"ann@x.test"}])");
}

TEST_F(RecordsTest, TheCalendarWindowReachesJustOverADayEachWay) {
    auto store = std::make_shared<support::FakeCalendarStore>();
    // The two ends lie one second on either side of 100,000 seconds ago, which is about 27.8
    // hours.
    double now = base::Date::now().timeIntervalSince1970();
    for (auto [id, end] :
         std::vector<std::pair<const char*, double>>{{"old", now - 100'001}, {"recent", now - 99'999}}) {
        device::Event e;
        e.externalIdentifier = id;
        // Both events start before the limit, the recent one 103,599 seconds ago. It is still
        // found, so the end of an event decides and not its start.
        e.startDate = end - 3600;
        e.endDate = end;
        store->allEvents.push_back(e);
    }
    auto p = CalendarProvider::make(store);
    auto events = p->eventsForList({}, 0);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].externalIdentifier, "recent");
}

TEST_F(RecordsTest, StaysTravelAsGpxFromTheTwoTemplates) {
    // The id joins latitude and longitude with nine decimals and the time with six, separated by
    // hyphens. A negative longitude therefore gives two hyphens in a row, as the next check shows.
    // The quarter second stays in the id but not in the GPX time.
    RecordedLocation stay(device::LocationFix{59.5, 18.25, 5, 1'000'000'000.25});
    EXPECT_EQ(stay.locationId(), "59.500000000-18.250000000-1000000000.250000");
    EXPECT_EQ(RecordedLocation(device::LocationFix{59.5, -18.25, 5, 1}).locationId(),
              "59.500000000--18.250000000-1.000000");
    // The runs of spaces belong to the expected text: the output is compared byte for byte, so
    // they must not be tidied.
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8" standalone="no" ?><gpx xmlns="http://www.topografix.com/GPX/1/1" )"
        R"(creator="Murvel" version="1.0"     xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"     )"
        R"(xsi:schemaLocation="http://www.topografix.com/GPX/1/1 http://www.topografix.com/GPX/1/1/gpx.xsd">)";
    EXPECT_EQ(
        stay.gpxRepresentation().toString(),
        head +
            R"(    <wpt lat="59.500000000" lon="18.250000000">        <time>2001-09-09T01:46:40Z</time>    </wpt></gpx>)");
    // An end adds a second waypoint after the first. The two times are 599.75 seconds apart and
    // the duration is expected as "600", so the difference is not simply cut to whole seconds. The
    // id still comes from the start alone, so it does not change while a stay grows.
    stay.setEndLocation(device::LocationFix{59.5001, 18.2501, 5, 1'000'000'600});
    EXPECT_EQ(
        stay.gpxRepresentation().toString(),
        head +
            R"(    <wpt lat="59.500000000" lon="18.250000000">        <time>2001-09-09T01:46:40Z</time>    </wpt>)"
            R"(    <wpt lat="59.500100000" lon="18.250100000">        <time>2001-09-09T01:56:40Z</time>    </wpt></gpx>)");

    auto p = LocationProvider::make(folder.root() / "stays.json");
    auto record = p->stayRecord(stay);
    EXPECT_EQ(*record.getString("id"), stay.locationId());
    EXPECT_EQ(*record.getString("contentType"), "application/gpx+xml");
    EXPECT_EQ(
        json(base::Value(*record.getArray("deets"))),
        R"([{"deetType":"1","key":"id","value":"59.500000000-18.250000000-1000000000.250000"},)"
        R"({"deetType":"1","key":"location","value":{"latitude":59.5,"longitude":18.25}},)"
        R"({"deetType":"1","key":"date","value":"1000000000"},{"deetType":"1","key":"duration","value":"600"}])");
    // Without an end there is nothing to measure, which leaves the id, the location and the date.
    auto single = p->stayRecord(RecordedLocation(device::LocationFix{59.5, 18.25, 5, 1'000'000'000}));
    EXPECT_EQ(single.getArray("deets")->size(), 3u);  // no duration
}

TEST_F(RecordsTest, FixesMergeIntoStaysWithinAHundredMetresOfTheirStart) {
    auto p = LocationProvider::make(folder.root() / "stays.json");
    const double metre = 1 / 111'195.08;  // degrees of latitude per metre on the mean sphere
    // Places a fix the given number of metres north of 59 degrees. Only the latitude moves, so the
    // distance between two fixes is the difference of their metres.
    auto fix = [&](double metres, double accuracy, double t) {
        return device::LocationFix{59.0 + metres * metre, 18.0, accuracy, t};
    };
    // An accuracy of exactly 100 m is still accepted and starts the stay. The last fix lies nearer
    // the start than the one before it and still becomes the end: the latest fix counts, not the
    // farthest.
    p->registerLocations({fix(0, 100, 1), fix(0, 100.5, 2), fix(99.9, 5, 3), fix(60, 5, 4)});
    auto stays = p->recordedLocations();
    ASSERT_EQ(stays.size(), 1u);
    EXPECT_EQ(stays[0].endLocation()->timestamp, 4);  // 100.5 m accuracy dropped, 99.9 m away extends
    // The fix at 100.5 m is too far from the first start and opens a new stay. The one at 220.5 m
    // is only 60 m from the fix before it but 120 m from the second start, so it opens a third:
    // distance is measured from the start, which keeps a slow walk from becoming one endless stay.
    p->registerLocations(
        {fix(100.5, 5, 5), fix(160.5, 5, 6), fix(220.5, 5, 7)});  // 0, 60, 120 from a new start
    // The variable holds a copy of the earlier answer, so the stays have to be asked for again.
    stays = p->recordedLocations();
    ASSERT_EQ(stays.size(), 3u);
    EXPECT_EQ(stays[1].timestamp(), 5);
    EXPECT_EQ(stays[1].endLocation()->timestamp, 6);
    EXPECT_EQ(stays[2].timestamp(), 7);
    // A stay made of a single fix has no end yet; a later fix close to its start may still give it
    // one.
    EXPECT_FALSE(stays[2].endLocation());

    // A run sends every stay and keeps only the newest, which the next run sends again with the same id.
    p->setHiatusDate(base::Date::now());
    queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
    runUntilIdle();
    EXPECT_EQ(uploads().size(), 3u);
    ASSERT_EQ(p->recordedLocations().size(), 1u);
    EXPECT_EQ(p->recordedLocations()[0].locationId(), stays[2].locationId());
    // Unlike contacts and photos, stays are sent without first asking the backend which ones it
    // has. The run still reports its counts once.
    EXPECT_EQ(count("/Vello/dentsavailable/"), 0u);
    EXPECT_EQ(count("/Vello/providerparameters/"), 1u);

    // Stays not yet uploaded survive a restart.
    auto again = LocationProvider::make(folder.root() / "stays.json");
    ASSERT_EQ(again->recordedLocations().size(), 1u);
    EXPECT_EQ(again->recordedLocations()[0].locationId(), stays[2].locationId());
}

TEST_F(RecordsTest, ATrackDeliveredAgainAfterARestartRecordsNoStayTwice) {
    std::vector<device::LocationFix> track;
    // A step of 0.01 degrees of latitude is about 1.1 km, well beyond the hundred metres, so each
    // of the 40 fixes becomes a stay of its own.
    for (int i = 0; i < 40; ++i) track.push_back({10.0 + i * 0.01, 20.0, 5, 1000.0 + i});
    {
        // The inner block destroys the first provider, so the next one can know the stays only
        // from the file.
        auto p = LocationProvider::make(folder.root() / "stays.json");
        p->registerLocations(track);
    }
    // Stopped before a run: the track comes again from its start, and again with one fix more.
    auto p = LocationProvider::make(folder.root() / "stays.json");
    p->registerLocations(track);
    EXPECT_EQ(p->recordedLocations().size(), 40u);
    // The new fix comes at the end of 40 known ones. Only it may add a stay, which makes 41.
    track.push_back({10.0 + 40 * 0.01, 20.0, 5, 1040.0});
    p->registerLocations(track);
    EXPECT_EQ(p->recordedLocations().size(), 41u);
    p->setHiatusDate(base::Date::now());
    queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
    runUntilIdle();
    EXPECT_EQ(uploads().size(), 41u);

    // Stopped after the run: only the newest stay is kept, and the whole track delivered once more adds
    // nothing.
    auto again = LocationProvider::make(folder.root() / "stays.json");
    // The earlier stays are gone from the file after the upload, so the fixes cannot be matched
    // one by one. Those older than the stay that was kept must still be recognised as already
    // handled.
    again->registerLocations(track);
    ASSERT_EQ(again->recordedLocations().size(), 1u);
    again->setHiatusDate(base::Date::now());
    queue->async([again, this] { again->collectUpdatesOnQueue(queue); });
    runUntilIdle();
    // Counting distinct ids separates the two effects: 41 different stays, and one of them sent
    // twice, which makes 42 uploads.
    std::set<std::string> distinct;
    for (const auto& upload : uploads()) distinct.insert(*upload.dictionary().getString("id"));
    EXPECT_EQ(distinct.size(), 41u);
    EXPECT_EQ(uploads().size(), 42u);  // the newest stay is sent again (it may still grow), under its id
}

TEST_F(RecordsTest, EveryPointOfAGpxFileBecomesAStayInTimeOrder) {
    // The schema's order: waypoints, then routes, then tracks, each point a kilometre from the others.
    struct Point {
        // The element name decides which part of the file the point is written to; the time
        // decides where its stay is expected.
        const char* element;
        double latitude;
        const char* time;
    };
    // The times run across the three kinds of point: the waypoint at 08:25 belongs between two
    // track points, and so does the route point at 08:45. Reading the file from top to bottom
    // would give the wrong order.
    const std::vector<Point> file = {
        {"wpt", 59.05, "2024-05-01T08:25:00Z"},   {"rtept", 59.09, "2024-05-01T08:45:00Z"},
        {"trkpt", 59.00, "2024-05-01T08:00:00Z"}, {"trkpt", 59.01, "2024-05-01T08:10:00Z"},
        {"trkpt", 59.02, "2024-05-01T08:20:00Z"}, {"trkpt", 59.03, "2024-05-01T08:30:00Z"},
        {"trkpt", 59.04, "2024-05-01T08:40:00Z"}, {"trkpt", 59.10, "2024-05-01T08:50:00Z"},
    };
    std::string waypoints, route, track;
    for (const auto& point : file) {
        // The conditional yields one of the three strings itself, not a copy, so the point is
        // appended to the part it belongs to.
        std::string element = point.element;
        (element == "wpt"     ? waypoints
         : element == "rtept" ? route
                              : track) += "<" + element + " lat=\"" + std::to_string(point.latitude) +
                                          "\" lon=\"18\"><time>" + point.time + "</time></" + element + ">";
    }
    std::string gpx = "<gpx xmlns=\"http://www.topografix.com/GPX/1/1\" version=\"1.1\">" + waypoints +
                      "<rte>" + route + "</rte><trk><trkseg>" + track + "</trkseg></trk></gpx>";
    auto fixes = device::GpxLocationManager::parseTrack(gpx);
    ASSERT_TRUE(fixes);

    auto p = LocationProvider::make(folder.root() / "stays.json");
    p->registerLocations(*fixes);
    // Sorted by time, 59.05 (08:25) falls between 59.02 (08:20) and 59.03 (08:30), and 59.09
    // (08:45) between 59.04 (08:40) and 59.10 (08:50).
    const std::vector<double> expected = {59.00, 59.01, 59.02, 59.05, 59.03, 59.04, 59.09, 59.10};
    // Rounding to two decimals makes the parsed values equal to the literals, so the lists can be
    // compared exactly.
    auto latitudes = [&] {
        std::vector<double> out;
        for (const auto& stay : p->recordedLocations())
            out.push_back(std::round(stay.location().latitude * 100) / 100);
        return out;
    };
    EXPECT_EQ(latitudes(), expected);
    // The same points again (the file replayed after a restart) are repeats, and so are those of a delivery
    // out of order.
    p->registerLocations(*fixes);
    // This delivery begins with the latest point, 08:50, and goes back to an earlier one. Neither
    // may add a stay or change the order.
    p->registerLocations({(*fixes)[7], (*fixes)[0]});
    EXPECT_EQ(latitudes(), expected);
}

TEST_F(RecordsTest, AStayRunSendsTheOldestFiveHundred) {
    auto p = LocationProvider::make(folder.root() / "stays.json");
    std::vector<device::LocationFix> fixes;
    // The fixes are about 1.1 km apart, so they make 600 stays, 100 more than one run may send.
    for (int i = 0; i < 600; ++i) fixes.push_back({10.0 + i * 0.01, 20.0, 5, 1000.0 + i});
    p->registerLocations(fixes);
    // The failing answer has to hold for all thousand uploads of the two runs. One success would
    // allow a stay to be removed and change the final count.
    fake->on("POST", "/Vello/dent/", FakeTransport::answer(500, "no"), true);  // nothing is removed
    // The requests add up: 500 after the first run and 1000 after the second. The second run again
    // sends its full number because the failed stays are still there.
    for (std::size_t expected : {500u, 1000u}) {
        p->setHiatusDate(base::Date::now());
        queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
        runUntilIdle();
        EXPECT_EQ(count("/Vello/dent/"), expected);
    }
    // Failed uploads cost no stay, so all 600 are still recorded after both runs.
    EXPECT_EQ(p->recordedLocations().size(), 600u);
}

TEST_F(RecordsTest, PhotosPassThroughOrAreReencodedWithTheirDeets) {
    auto library = std::make_shared<support::FakePhotoLibrary>();
    // Each entry gives the id, the creation time, the modification time and the place. The second
    // has neither creation time nor place, to show what the deets fall back on.
    library->all = {{"png", 1'500'000'000.9, 1'600'000'000.0, device::Location{59.5, 18.25}},
                    {"heic", std::nullopt, 1'600'000'100.0, std::nullopt}};
    library->images["png"] = {base::Data::fromString("\x89PNG bytes"), "image/png"};
    library->images["heic"] = {base::Data::fromString("HEIC bytes"), "image/heic"};
    auto p = PhotosProvider::make(library);
    // Type 0 lists what the backend already has. The list is empty, so both pictures are sent.
    runWithAnswer(p, R"({"type":0,"ids":[]})");
    auto sent = uploads();
    ASSERT_EQ(sent.size(), 2u);  // newest change first
    EXPECT_EQ(*sent[1].dictionary().getString("contentType"), "image/png");
    EXPECT_EQ(decodedContent(sent[1]), "\x89PNG bytes");
    // The creation time loses its fraction and is written as a number, while "dateUpdated" is
    // text.
    EXPECT_EQ(
        deetsOf(sent[1]),
        R"([{"deetType":"1","key":"id","value":"png"},)"
        R"({"deetType":"1","key":"location","value":{"latitude":59.5,"longitude":18.25}},)"
        R"({"deetType":"1","key":"date","value":1500000000},{"deetType":"1","key":"dateUpdated","value":"1600000000"}])");
    // A HEIC picture is not passed on as it is: the library's re-encoded bytes are sent as JPEG.
    // The missing creation time is replaced by the modification time, this time as text, there is
    // no location, and "providerProcessed" marks the conversion.
    EXPECT_EQ(*sent[0].dictionary().getString("contentType"), "image/jpeg");
    EXPECT_EQ(decodedContent(sent[0]), library->reencoded.toString());
    EXPECT_EQ(
        deetsOf(sent[0]),
        R"([{"deetType":"1","key":"id","value":"heic"},{"deetType":"1","key":"date","value":"1600000100"},)"
        R"({"deetType":"1","key":"dateUpdated","value":"1600000100"},{"deetType":"1","key":"providerProcessed","value":"true"}])");
    EXPECT_EQ(fake->requests("POST", "/Vello/providerparameters/").at(0).body.toString(),
              R"({"successCount":2,"errorCount":0,"candidateCount":2})");
    // The question names the ids with "png" first although the upload begins with "heic". The
    // slash of the content type is percent-encoded inside the JSON.
    auto question = fake->requests("POST", "/Vello/dentsavailable/").at(0).body.toString();
    EXPECT_NE(question.find(R"("contentType":"image%2Fjpeg","ids":["png","heic"])"), std::string::npos);
}

TEST_F(RecordsTest, WebpAndHeifPhotosAreUploadedAsJpegWithTheirDateAndPlace) {
#if MURVEL_TEST_PICTURE_ENCODERS
    // This local hides the fixture's folder. The process id in the name keeps test processes
    // running side by side out of each other's files.
    auto folder = std::filesystem::temp_directory_path() / ("murvel-photos-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Each stream is a temporary that closes at the end of its statement. The bytes are therefore
    // on disk before the modification times are set; a later write would change those times again.
    std::ofstream(folder / "a.webp", std::ios::binary) << support::webpWithExif();
    std::ofstream(folder / "b.heic", std::ios::binary) << support::heifWithExif();
    base::Files::setModificationTime(folder / "a.webp", 1'600'000'000);
    // The HEIC file is made 100 seconds newer, so it is expected first in the uploads.
    base::Files::setModificationTime(folder / "b.heic", 1'600'000'100);
    auto p = PhotosProvider::make(std::make_shared<device::FolderPhotoLibrary>(folder));
    runWithAnswer(p, R"({"type":0,"ids":[]})");
    auto sent = uploads();
    // Removed before the first assertion that can end the test, so a failure there leaves no
    // folder behind.
    std::filesystem::remove_all(folder);
    ASSERT_EQ(sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& record = sent[i].dictionary();
        SCOPED_TRACE(deetsOf(sent[i]));
        EXPECT_EQ(*record.getString("contentType"), "image/jpeg");
        // Sorting the deets by key makes these checks independent of their order, which the test
        // with the fake library already pins.
        std::map<std::string, base::Value> deets;
        auto list = record.getArray("deets").value_or(base::Array());
        for (const auto& deet : list)
            deets[std::string(*deet.dictionary().getString("key"))] = deet.dictionary().get("value");
        EXPECT_EQ(json(deets["id"]), i == 0 ? R"("b.heic")" : R"("a.webp")");
        EXPECT_EQ(deets["date"].intValue(), static_cast<std::int64_t>(support::kFixtureDateTaken));
        // EXIF stores a place as fractions of degrees, minutes and seconds, so the value read back
        // may differ slightly. The tolerance of 0.0001 degrees is about 11 m of latitude.
        EXPECT_NEAR(deets["location"].dictionary().get("latitude").doubleValue(), support::kFixtureLatitude,
                    1e-4);
        EXPECT_NEAR(deets["location"].dictionary().get("longitude").doubleValue(), support::kFixtureLongitude,
                    1e-4);
        EXPECT_EQ(json(deets["providerProcessed"]), R"("true")");
        // The JPEG itself carries the date taken and the place on.
        auto exif = device::FolderPhotoLibrary::readExif(base::Data::fromString(decodedContent(sent[i])));
        EXPECT_EQ(exif.dateTimeOriginal, support::kFixtureDateTaken);
        EXPECT_TRUE(exif.location);
    }
#else
    GTEST_SKIP() << "no WebP and HEIF encoders on this build";
#endif
}

TEST_F(RecordsTest, ThePhotoSelectionTakesTheHundredNewest) {
    auto library = std::make_shared<support::FakePhotoLibrary>();
    // The modification times rise from 1000 to 1149 with the index, so p149 is the newest.
    for (int i = 0; i < 150; ++i)
        library->all.push_back({"p" + std::to_string(i), std::nullopt, 1000.0 + i, std::nullopt});
    auto p = PhotosProvider::make(library);
    auto selected = p->photosForList({}, 0);
    ASSERT_EQ(selected.size(), 100u);
    EXPECT_EQ(selected.front().localIdentifier, "p149");
    // A hundred pictures counted down from p149 end at p50, since 149 - 100 + 1 = 50.
    EXPECT_EQ(selected.back().localIdentifier, "p50");
    // The number is not held to the hundred of one selection: 150 pictures less the two listed
    // make 148.
    EXPECT_EQ(p->numberOfPhotosForList(base::Array{"p1", "p2"}, 0), 148);
}

TEST_F(RecordsTest, TheCellularAllowanceBoundsPhotoUploads) {
    struct Limit {
        bool freePath;
        std::optional<std::int64_t> allowance;
        std::int64_t limit;
    };
    // A result of -1 means no limit, which a free path gives whatever the allowance. A negative
    // allowance becomes 0, so nothing fits. 60,000,000 is cut to the ceiling of 52,428,800 (50 x
    // 1024 x 1024), and 1000 is below it and stays.
    for (const auto& c : std::vector<Limit>{{true, 1000, -1},
                                            {false, std::nullopt, -1},
                                            {false, -5, 0},
                                            {false, 60'000'000, 52'428'800},
                                            {false, 1000, 1000}})
        EXPECT_EQ(PhotosProvider::byteLimit(c.freePath, c.allowance), c.limit);

    auto library = std::make_shared<support::FakePhotoLibrary>();
    // The big picture has the newer modification time and so comes first. It does not fit in the
    // allowance, and the small one must be sent all the same: a picture that is too large is
    // passed over and does not end the run.
    library->all = {{"big", 1.0, 2.0, std::nullopt}, {"small", 1.0, 1.0, std::nullopt}};
    library->images["big"] = {base::Data(std::string(2000, 'B')), "image/jpeg"};
    library->images["small"] = {base::Data(std::string(100, 'S')), "image/jpeg"};
    auto& defaults = base::UserDefaults::standard();
    auto p = PhotosProvider::make(library);

    freePath = false;  // on cellular with an allowance that only the small picture fits in
    // Without an allowance a cellular path may not upload at all, even though byteLimit gives -1
    // for that case. The two questions have to be asked separately.
    EXPECT_FALSE(p->canUpload());
    defaults.setInteger(PhotosProvider::AllowanceKey, 1000);
    EXPECT_TRUE(p->canUpload());
    runWithAnswer(p, R"({"type":0,"ids":[]})");
    auto sent = uploads();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(decodedContent(sent[0]), std::string(100, 'S'));
    // What is taken from the allowance is the size of the whole request body, with its base64 and
    // deets, not the 100 bytes of the picture.
    auto body = static_cast<std::int64_t>(fake->requests("POST", "/Vello/dent/").at(0).body.size());
    EXPECT_EQ(defaults.integerForKey(PhotosProvider::AllowanceKey), 1000 - body);

    // On a free path the allowance is not spent, and a complete run removes it.
    freePath = true;
    runWithAnswer(p, R"({"type":0,"ids":[]})");
    // The count includes the upload of the first run. The backend again claims to have nothing, so
    // both pictures go: 1 + 2 = 3.
    EXPECT_EQ(uploads().size(), 3u);
    EXPECT_FALSE(defaults.objectForKey(PhotosProvider::AllowanceKey).isNumber());
}

// The allowance bounds the selection on a cellular path only: a backend that cannot be reached for a moment
// is no cellular path. What a cellular path leaves out waits for a free one.
TEST_F(RecordsTest, OnlyACellularPathCutsThePhotoSelection) {
    auto library = std::make_shared<support::FakePhotoLibrary>();
    for (int i = 0; i < 6; ++i)
        library->all.push_back({"p" + std::to_string(i), std::nullopt, 1000.0 + i, std::nullopt});
    // Reachable and freePath together describe the path. Only reachable without a free path means
    // cellular; when nothing is reachable, freePath is false as well but cuts nothing.
    struct Case {
        bool reachable, freePath;
        std::optional<std::int64_t> allowance;
        std::size_t selected;
        bool waits;
    };
    // Cellular without an allowance selects a single picture of the six and leaves the provider
    // waiting. With an allowance all six are selected, because the bytes are limited later, during
    // the upload.
    for (const auto& c : std::vector<Case>{{true, true, std::nullopt, 6, false},
                                           {false, false, std::nullopt, 6, false},
                                           {true, false, std::nullopt, 1, true},
                                           {true, false, 1000, 6, false}}) {
        SCOPED_TRACE(::testing::Message() << c.reachable << c.freePath << c.allowance.value_or(-1));
        reachable = c.reachable;
        freePath = c.freePath;
        if (c.allowance)
            base::UserDefaults::standard().setInteger(PhotosProvider::AllowanceKey, *c.allowance);
        else
            base::UserDefaults::standard().removeObjectForKey(PhotosProvider::AllowanceKey);
        // A new provider for each case, so that no waiting state carries over from the one before.
        auto p = PhotosProvider::make(library);
        // The selection has to come first: it is what decides whether the provider waits for a
        // free path.
        EXPECT_EQ(p->photosForList({}, 0).size(), c.selected);
        EXPECT_EQ(p->waitsForPath(), c.waits);
    }
}

// The backend becomes unreachable after the first of six photos: the run stops there instead of failing the
// rest, and goes on as soon as the backend can be reached again (not a run interval later).
TEST_F(RecordsTest, PhotosLeftWhenTheBackendWentAwayGoWhenItIsBack) {
    auto library = std::make_shared<support::FakePhotoLibrary>();
    for (int i = 0; i < 6; ++i) {
        std::string id = "p" + std::to_string(i);
        library->all.push_back({id, std::nullopt, 1000.0 + i, std::nullopt});
        // The id is part of the bytes, so the uploads can be told apart by their content later on.
        library->images[id] = {base::Data::fromString("\xFF\xD8\xFF " + id), "image/jpeg"};
    }
    auto p = PhotosProvider::make(library);
    // Answers only the uploads and leaves every other request to the scripted answers. The slash
    // at the end of the prefix keeps "/Vello/dentsavailable/" out. The path is lost while the
    // first upload is being answered, so the run has to notice it before the second.
    fake->setResponder([this](const net::Request& request) -> std::optional<net::Result> {
        if (request.url.path().rfind("/Vello/dent/", 0) != 0) return std::nullopt;
        reachable = freePath = false;  // answered, and then the backend is gone
        return FakeTransport::answer(200, "ok");
    });
    runWithAnswer(p, R"({"type":0,"ids":[]})");
    ASSERT_EQ(uploads().size(), 1u);
    // The run has ended properly rather than hanging on the five pictures that are left; it only
    // remembers that they wait.
    EXPECT_FALSE(p->isRunning());
    EXPECT_TRUE(p->waitsForPath());
    EXPECT_FALSE(p->collectUpdatesOnQueue(queue));  // the gate stays shut for the run interval

    // The responder must go before the path returns, as it would otherwise take the path away
    // again at the next upload.
    fake->setResponder(nullptr);
    reachable = freePath = true;
    // True means that something was waiting. The call also ends the waiting and opens the gate, so
    // the run below starts although the hiatus date was not moved.
    EXPECT_TRUE(p->pathReturned());
    EXPECT_FALSE(p->waitsForPath());
    // The backend now has p5, the newest picture and so the one sent in the first run. Five remain
    // to be sent.
    fake->respond("POST", "/Vello/dentsavailable/", 200, R"({"type":0,"ids":["p5"]})");
    queue->async([p, this] { EXPECT_TRUE(p->collectUpdatesOnQueue(queue)); });
    runUntilIdle();
    // The set counts different pictures: p5 from the first run and p0 to p4 from the second.
    std::set<std::string> sent;
    for (const auto& upload : uploads()) sent.insert(decodedContent(upload));
    EXPECT_EQ(sent.size(), 6u);
    EXPECT_FALSE(p->pathReturned());  // nothing waits any more
}

TEST_F(RecordsTest, OnCellularWithoutAllowanceTheWaitingPicturesAreCounted) {
    auto library = std::make_shared<support::FakePhotoLibrary>();
    for (int i = 0; i < 40; ++i)
        library->all.push_back({"p" + std::to_string(i), std::nullopt, 1000.0 + i, std::nullopt});
    auto p = PhotosProvider::make(library);
    freePath = false;
    // The inner optional keeps "called without a count" apart from "not called", which would leave
    // the list shorter.
    std::vector<std::optional<std::int64_t>> counts;
    auto record = [&](std::optional<std::int64_t> n) { counts.push_back(n); };
    // Type 0 names what the backend has, so 40 - 1 = 39 are waiting. Type 1 names what it wants,
    // so 2 are waiting. Type 2 comes without ids and gives no count.
    for (const char* answer :
         {R"({"type":0,"ids":["p1"]})", R"({"type":1,"ids":["p1","p2"]})", R"({"type":2})"}) {
        fake->respond("POST", "/Vello/dentsavailable/", 200, answer);
        p->determineNumberOfRemainingItems(record);
        // Each answer is used up before the next is scripted, so the counts arrive in the order of
        // the answers.
        runUntilIdle();
    }
    fake->respond("POST", "/Vello/dentsavailable/", 500, "broken");
    p->determineNumberOfRemainingItems(record);
    runUntilIdle();
    // Each completion is called once: with the count, or with nothing when there is none.
    EXPECT_EQ(counts, (std::vector<std::optional<std::int64_t>>{39, 2, std::nullopt, std::nullopt}));

    // A run that may not upload reports the waiting pictures once there are 35 or more.
    fake->respond("POST", "/Vello/dentsavailable/", 200, R"({"type":0,"ids":[]})");
    p->setHiatusDate(base::Date::now());
    queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
    runUntilIdle();
    EXPECT_TRUE(uploads().empty());
    auto reports = fake->requests("", "/Vello/reportevent/sess-1/mobileuploadfailure/");
    ASSERT_EQ(reports.size(), 1u);
    // The report travels as percent-encoded JSON in the path. The backend has none of the
    // pictures, so all 40 are waiting, which is above the 35 needed for a report.
    EXPECT_NE(reports[0].url.path().find("%22count%22%3A40"), std::string::npos);
}

}  // namespace
}  // namespace murvel
