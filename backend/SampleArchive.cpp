#include "SampleArchive.h"

#include "ContactCard.h"
#include "EventCard.h"
#include "JpegWriter.h"
#include "PdfWriter.h"
#include "ServiceDefaults.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace backend {

namespace {

// The span of six years that the archive covers, drawn as from 2019-01-01 to 2025-01-01 (UTC) and then moved
// as a whole so that it ends on the reference day: the draws stay the same whatever the day.
constexpr std::int64_t kStart = 1546300800;  // 2019-01-01 00:00 UTC
constexpr std::int64_t kEnd = 1735689600;    // 2025-01-01 00:00 UTC
constexpr std::int64_t kDay = 86400;
// The size of the photos: about what a phone's screen shows of a picture.
constexpr int kPhotoWidth = 1024, kPhotoHeight = 768;

const char* const kFirst[] = {"Anna",  "Erik",   "Maja", "Lars",   "Sofia",  "Johan",  "Elin",
                              "Oskar", "Ida",    "Nils", "Karin",  "Anders", "Linnea", "Per",
                              "Emma",  "Gustav", "Sara", "Henrik", "Frida",  "Olof"};
const char* const kLast[] = {"Berg",    "Lindqvist", "Holm",   "Sandberg", "Ek",
                             "Nyström", "Falk",      "Wallin", "Lund",     "Strand"};
struct Place {
    const char* name;
    double lat, lon;
};
const Place kPlaces[] = {{"Stockholm", 59.3293, 18.0686}, {"Gothenburg", 57.7089, 11.9746},
                         {"Uppsala", 59.8586, 17.6389},   {"Barcelona", 41.3874, 2.1686},
                         {"New York", 40.7128, -74.0060}, {"Tokyo", 35.6762, 139.6503},
                         {"Åre", 63.3990, 13.0815}};
const char* const kTags[] = {"family", "work", "travel", "receipts", "hiking", "school", "house"};
const char* const kAutoTags[] = {"beach", "city", "food", "snow", "party"};
// The long tail of the person's own tags: a few uses each, across the alphabet.
const char* const kMoreTags[] = {"acorn",
                                 "airport",
                                 "album",
                                 "allotment",
                                 "anniversary",
                                 "apples",
                                 "aquarium",
                                 "archery",
                                 "attic",
                                 "autumn",
                                 "avocado",
                                 "Amsterdam",
                                 "backyard",
                                 "badminton",
                                 "bakery",
                                 "balcony",
                                 "baptism",
                                 "barbecue",
                                 "bicycle",
                                 "birthday",
                                 "blueberries",
                                 "boat",
                                 "bonfire",
                                 "Berlin",
                                 "cabin",
                                 "cake",
                                 "camping",
                                 "canoe",
                                 "car wash",
                                 "cats",
                                 "cello",
                                 "chess",
                                 "choir",
                                 "christmas",
                                 "climbing",
                                 "coffee",
                                 "concert",
                                 "Copenhagen",
                                 "dentist",
                                 "desert",
                                 "diary",
                                 "dinner",
                                 "diving",
                                 "dogs",
                                 "dolls",
                                 "drawings",
                                 "driving lessons",
                                 "ducks",
                                 "Dublin",
                                 "easter",
                                 "election",
                                 "electrician",
                                 "elk",
                                 "embroidery",
                                 "exams",
                                 "exhibition",
                                 "expenses",
                                 "fabric",
                                 "farm",
                                 "ferry",
                                 "festival",
                                 "fika",
                                 "fireworks",
                                 "fishing",
                                 "flowers",
                                 "football",
                                 "forest",
                                 "friends",
                                 "furniture",
                                 "garage",
                                 "garden",
                                 "geocaching",
                                 "gifts",
                                 "glacier",
                                 "golf",
                                 "graduation",
                                 "grandma",
                                 "grandpa",
                                 "guitar",
                                 "gear",
                                 "haircut",
                                 "halloween",
                                 "harbour",
                                 "harvest",
                                 "health",
                                 "hedgehog",
                                 "helsinki trip",
                                 "herbs",
                                 "hockey",
                                 "holiday",
                                 "horses",
                                 "hospital",
                                 "ice cream",
                                 "ice skating",
                                 "interview",
                                 "invoices",
                                 "island",
                                 "Italy",
                                 "jam",
                                 "jazz",
                                 "jeans",
                                 "jigsaw",
                                 "jogging",
                                 "journal",
                                 "juice",
                                 "july",
                                 "jungle gym",
                                 "Japan",
                                 "kayak",
                                 "keys",
                                 "kindergarten",
                                 "kitchen",
                                 "kites",
                                 "knitting",
                                 "kittens",
                                 "lake",
                                 "lamps",
                                 "laundry",
                                 "lego",
                                 "library",
                                 "lighthouse",
                                 "lilacs",
                                 "lunch",
                                 "London",
                                 "marathon",
                                 "market",
                                 "meadow",
                                 "medicine",
                                 "midsummer",
                                 "mittens",
                                 "moose",
                                 "moving day",
                                 "mushrooms",
                                 "museum",
                                 "Madrid",
                                 "names day",
                                 "nature",
                                 "neighbours",
                                 "new year",
                                 "newborn",
                                 "night sky",
                                 "north",
                                 "notebook",
                                 "nursery",
                                 "oak tree",
                                 "ocean",
                                 "office",
                                 "opera",
                                 "orchard",
                                 "orchestra",
                                 "outdoors",
                                 "oven",
                                 "Oslo",
                                 "painting",
                                 "paperwork",
                                 "parking",
                                 "passport",
                                 "pets",
                                 "piano",
                                 "picnic",
                                 "playground",
                                 "plumber",
                                 "poetry",
                                 "Paris",
                                 "quarry",
                                 "queue",
                                 "quiet days",
                                 "quilt",
                                 "quiz night",
                                 "rabbits",
                                 "rain",
                                 "recycling",
                                 "renovation",
                                 "river",
                                 "road trip",
                                 "roses",
                                 "rowing",
                                 "running",
                                 "Rome",
                                 "sailing",
                                 "sauna",
                                 "scarf",
                                 "sculpture",
                                 "seaside",
                                 "sewing",
                                 "skiing",
                                 "sledging",
                                 "soup",
                                 "spring",
                                 "stamps",
                                 "summer",
                                 "sunset",
                                 "swimming",
                                 "tea",
                                 "tennis",
                                 "theatre",
                                 "tickets",
                                 "tools",
                                 "train",
                                 "trampoline",
                                 "treehouse",
                                 "tulips",
                                 "Tallinn",
                                 "umbrella",
                                 "uncle",
                                 "university",
                                 "upholstery",
                                 "usual walk",
                                 "vacation",
                                 "valentines",
                                 "vegetables",
                                 "vet",
                                 "village",
                                 "vinyl",
                                 "violin",
                                 "volunteering",
                                 "Vienna",
                                 "walks",
                                 "warranty",
                                 "waterfall",
                                 "wedding",
                                 "weekend",
                                 "whales",
                                 "wildflowers",
                                 "windsurfing",
                                 "winter",
                                 "wool",
                                 "workshop",
                                 "x-ray",
                                 "xmas market",
                                 "xylophone",
                                 "yacht",
                                 "yard sale",
                                 "yarn",
                                 "yoga",
                                 "yoghurt",
                                 "youth club",
                                 "zebra crossing",
                                 "zinnias",
                                 "zip line",
                                 "zoo",
                                 "zucchini",
                                 "Zurich",
                                 "1970s",
                                 "2nd hand",
                                 "4th of july",
                                 "90s music"};
// A photo of the archive. Drawing one takes a while, so the pictures are kept for the life of the process:
// the same archive made again (the tests, the look-book's pages) draws none of them again.
std::string samplePhoto(unsigned seed, int variant) {
    static std::mutex mutex;
    static std::map<std::pair<unsigned, int>, std::string> drawn;
    std::lock_guard lock(mutex);
    auto [it, added] = drawn.try_emplace({seed, variant});
    if (added) {
        try {
            it->second = JpegWriter::photo(kPhotoWidth, kPhotoHeight, seed, variant);
        } catch (...) {
            drawn.erase(it);
            throw;
        }
    }
    return it->second;
}

const char* const kArtists[] = {"The Northern Lights", "Kite Harbour", "Mira Sol", "Paper Oranges",
                                "Velvet Ferry"};
const char* const kAlbums[] = {"Polar Nights", "Harbour Lights", "Sol y Sombra", "Orange Peel",
                               "Ferry Tales"};
const char* const kTracks[] = {"Morning Tide", "Glass City",   "Long Road Home", "Paper Boats",
                               "Slow Orbit",   "Midnight Bus", "Copper Sky",     "Open Window"};

class Generator {
public:
    Generator(Commands& commands, std::int64_t referenceDay)
        : commands_(commands), archive_(commands.archive()), rng_(20190101), shift_(referenceDay - kEnd) {}

    void run(int times) {
        archive_.batch([&] {
            persons();
            contacts();
            for (int round = 0; round < times; ++round) {
                mail();
                sms();
                calls();
                events();
                photos();
                documents();
                notes();
                stays();
                // The plays once only: the feed's query names the period of every listening session it leaves
                // out, and with ten times the sessions its target passes the 8 KB the service's HTTP library
                // takes.
                if (round == 0) music();
                serviceMade();
            }
            extras();
            crowd();
            listeningEvening();
        });
        // The records a batch adds are searchable only once it is committed: the pinmarks tag theirs after.
        archive_.batch([&] { tagByPinmarks(); });
        account();
        // The reference day the archive was made for, so that the same archive can be made again.
        std::ofstream(archive_.dataDir() + "/sample-reference-day") << moved(kEnd) << "\n";
    }

private:
    std::uint32_t next() { return static_cast<std::uint32_t>(rng_()); }
    int pick(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    std::int64_t when() {
        return shift_ + kStart +
               static_cast<std::int64_t>(next() % static_cast<std::uint32_t>(kEnd - kStart));
    }
    // A time of the drawn span moved onto the archive's own.
    std::int64_t moved(std::int64_t drawn) const { return drawn + shift_; }
    static std::tm utc(std::int64_t at) {
        std::time_t t = static_cast<std::time_t>(at);
        std::tm parts{};
        gmtime_r(&t, &parts);
        return parts;
    }
    static int yearOf(std::int64_t at) { return utc(at).tm_year + 1900; }
    static std::int64_t yearStart(int year) {
        std::tm parts{};
        parts.tm_year = year - 1900;
        parts.tm_mday = 1;
        return static_cast<std::int64_t>(timegm(&parts));
    }

    struct Person {
        std::string id, name, email, phone;
    };

    JsonDocument base(const char* category, std::int64_t date, const std::string& title,
                      const std::string& contentType, int providerId) {
        JsonDocument d;
        d.SetObject();
        auto& a = d.GetAllocator();
        d.AddMember("category", Json::string(category, a), a);
        d.AddMember("date", JsonValue(static_cast<int64_t>(date)), a);
        d.AddMember("lastUpdated", JsonValue(static_cast<int64_t>(date)), a);
        d.AddMember("title", Json::string(title, a), a);
        d.AddMember("contentType", Json::string(contentType, a), a);
        d.AddMember("dentContentType", Json::string(contentType, a), a);
        if (providerId > 0) {
            const auto& k = ServiceDefaults::providerKinds()[static_cast<std::size_t>(providerId - 1)];
            d.AddMember("providerTypeName", Json::string(k.displayName, a), a);
            d.AddMember("providerTypeUuid", Json::string(k.uuid, a), a);
        }
        d.AddMember("searchTokens", JsonValue(rapidjson::kArrayType), a);
        return d;
    }

    static void token(JsonDocument& d, const char* name, const std::string& value, const std::string& display,
                      int category = 1) {
        auto& a = d.GetAllocator();
        JsonValue t(rapidjson::kObjectType);
        t.AddMember("name", Json::string(name, a), a);
        t.AddMember("value", Json::string(value, a), a);
        t.AddMember("displayValue", Json::string(display, a), a);
        t.AddMember("category", category, a);
        d["searchTokens"].PushBack(t, a);
    }

    static void location(JsonDocument& d, double lat, double lon) {
        auto& a = d.GetAllocator();
        JsonValue l(rapidjson::kObjectType);
        l.AddMember("latitude", lat, a);
        l.AddMember("longitude", lon, a);
        d.AddMember("location", l, a);
    }

    static void set(JsonDocument& d, const char* key, JsonValue v) {
        Json::set(d, key, std::move(v), d.GetAllocator());
    }
    static void setText(JsonDocument& d, const char* key, const std::string& v) {
        set(d, key, Json::string(v, d.GetAllocator()));
    }

    std::int64_t add(JsonDocument d, std::optional<std::string> content, const std::string& contentType,
                     const std::string& bodyText, bool inline_ = false, bool isPicture = false) {
        if (inline_ && content) setText(d, "content", ContentCipher::base64(*content));
        Archive::NewRecord nr;
        nr.dictionary.Swap(d);
        nr.content = std::move(content);
        nr.contentType = contentType;
        nr.bodyText = bodyText;
        nr.imageDigestFromContent = isPicture;
        ++count_;
        return archive_.addRecord(std::move(nr));
    }

    const Person& somebody() {
        return people_[static_cast<std::size_t>(pick(static_cast<int>(people_.size())))];
    }
    void tagSome(JsonDocument& d) {
        if (pick(3) == 0) {
            std::string t = kTags[pick(7)];
            token(d, "tag", t, t);
        }
        // The long tail draws from a stream of its own, so that the rest of the archive stays as it was.
        constexpr auto more = static_cast<std::uint32_t>(std::size(kMoreTags));
        if (tagRng_() % 4 != 0) {
            std::string t = kMoreTags[static_cast<std::uint32_t>(tagRng_()) % more];
            token(d, "tag", t, t);
        }
    }

    void persons() {
        for (int i = 0; i < 60; ++i) {
            Person p;
            p.id = "p";
            p.id += std::to_string(i + 1);
            // Every name once, but for the last five: the same people again under another address.
            p.name = std::string(kFirst[i % 20]) + " " + kLast[(i / 20 * 3 + i) % 10];
            if (i >= 55) p.name = people_[static_cast<std::size_t>(i - 55)].name;  // duplicates to merge
            std::string mailName = p.name;
            for (char& c : mailName)
                c = c == ' ' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            p.email = mailName + (i >= 55 ? "@work.example" : "@example.com");
            p.phone = "+46 70 " + std::to_string(1000000 + i * 7919 % 8999999);
            std::string picture = JpegWriter::portrait(256, 7000u + static_cast<unsigned>(i));
            std::string digest = archive_.storeContent(picture, "image/jpeg");
            archive_.db()
                .prepare(
                    "INSERT INTO persons(id, full_name, display_name, image_digest, phones, emails) "
                    "VALUES(?1, ?2, ?2, ?3, ?4, ?5)")
                .bind(1, p.id)
                .bind(2, p.name)
                .bind(3, digest)
                .bind(4, "[\"" + p.phone + "\"]")
                .bind(5, "[\"" + p.email + "\"]")
                .run();
            pictures_.push_back(picture);
            people_.push_back(p);
        }
    }

    void contacts() {
        for (std::size_t i = 0; i < people_.size(); ++i) {
            addContact(people_[i], when(), pictures_[i], static_cast<int>(i));
        }
    }

    // A contact card: the jCard as the contacts provider writes it (name, phone, e-mail, a postal address for
    // most), stored as the record's content; the record carries its readable lines inline.
    void addContact(const Person& p, std::int64_t date, const std::string& picture, int n) {
        static const char* const streets[] = {"Storgatan", "Drottninggatan", "Kungsgatan", "Vasagatan",
                                              "Sveavägen", "Linnégatan",     "Hamngatan",  "Skolgatan"};
        static const Place* const towns[] = {&kPlaces[0], &kPlaces[1], &kPlaces[2]};
        static const char* const postcodes[] = {"111 22", "411 05", "753 10"};
        std::string properties = R"(["version",{},"text","4.0"],["fn",{},"text",)" + quoted(p.name) +
                                 R"(],["tel",{"type":"cell"},"uri",)" + quoted("tel:" + p.phone) +
                                 R"(],["email",{},"text",)" + quoted(p.email) + "]";
        if (n % 4 != 3) {
            int town = n % 3;
            properties += R"(,["adr",{"type":"home"},"text",["","",)" +
                          quoted(std::string(streets[n % 8]) + " " + std::to_string(1 + n * 7 % 60)) + "," +
                          quoted(towns[town]->name) + R"(,"",)" + quoted(postcodes[town]) + R"(,"Sweden"]])";
        }
        std::string jcard = R"(["vcard",[)" + properties + "]]";
        std::string lines = ContactCard::text(jcard).value_or(p.name);
        JsonDocument d = base("contact", date, p.name, "text/plain", 1);
        setText(d, "dentContentType", "application/vcard+json");
        setText(d, "content", ContentCipher::base64(lines));
        token(d, "person", p.id, p.name);
        setText(d, "name", p.name);
        setText(d, "displayName", p.name);
        if (!picture.empty()) {
            setText(d, "imageType", "image/jpeg");
            setText(d, "image", ContentCipher::base64(picture));
        }
        add(std::move(d), jcard, "application/vcard+json", lines);
    }

    // `text` as a JSON string.
    static std::string quoted(const std::string& text) {
        JsonDocument d;
        return Json::write(Json::string(text, d.GetAllocator()));
    }

    void mail() {
        const char* subjects[] = {"Dinner on Friday?",   "Invoice attached",       "Photos from the trip",
                                  "Meeting notes",       "Your order has shipped", "Weekend plans",
                                  "Re: the car service", "Welcome to the club"};
        for (int i = 0; i < 400; ++i) {
            const Person& p = somebody();
            bool outbound = pick(4) == 0;
            bool picture = i % 4 == 0, attachment = i % 5 == 0;
            std::string subject = subjects[pick(8)];
            std::string cid = "img-" + std::to_string(i) + "@murvel.local";
            std::string att = "att-" + std::to_string(i) + "@murvel.local";
            std::string text = "Hi " + p.name.substr(0, p.name.find(' ')) + ",\r\nthis is message number " +
                               std::to_string(i) + ".\r\n" +
                               (i % 6 == 0 ? "The Volvo ABC123 needs a service soon.\r\n" : "") +
                               "Best regards";
            if (i % 7 == 0) text += "\r\nSee you at Storgatan 12 later.";
            std::string headers =
                std::string(outbound ? "" : "Delivered-To: sam@murvel.local\r\n") +
                "From: " + (outbound ? "Sam Lindqvist <sam@murvel.local>" : p.name + " <" + p.email + ">") +
                "\r\nTo: " + (outbound ? p.name + " <" + p.email + ">" : "Sam Lindqvist <sam@murvel.local>") +
                "\r\nSubject: " + subject + "\r\nMIME-Version: 1.0\r\n";
            std::string html = "<html><body><p>" + text.substr(0, text.find("\r\n")) + "</p><p>Message " +
                               std::to_string(i) + "</p>" + (picture ? "<img src=\"cid:" + cid + "\">" : "") +
                               "</body></html>";
            std::string b = "mixed-" + std::to_string(i);
            std::string full = headers + "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n--" +
                               b + "\r\nContent-Type: multipart/related; boundary=\"r" + b + "\"\r\n\r\n--r" +
                               b + "\r\nContent-Type: multipart/alternative; boundary=\"a" + b +
                               "\"\r\n\r\n--a" + b + "\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" +
                               text + "\r\n--a" + b + "\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" +
                               html + "\r\n--a" + b + "--\r\n";
            std::string image = JpegWriter::gradient(48, 32, 9000u + static_cast<unsigned>(i));
            std::string pdf = attachment ? receipt(i) : std::string();
            if (picture) {
                full += "--r" + b + "\r\nContent-Type: image/jpeg\r\nContent-ID: <" + cid +
                        ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + ContentCipher::base64(image) +
                        "\r\n";
            }
            full += "--r" + b + "--\r\n";
            if (attachment) {
                full += "--" + b +
                        "\r\nContent-Type: application/pdf; name=\"receipt.pdf\"\r\nContent-Disposition: "
                        "attachment; "
                        "filename=\"receipt.pdf\"\r\nContent-ID: <" +
                        att + ">\r\nContent-Transfer-Encoding: base64\r\n\r\n" + ContentCipher::base64(pdf) +
                        "\r\n";
            }
            full += "--" + b + "--\r\n";
            std::string summaryPart =
                headers + "Content-Type: text/plain; charset=utf-8\r\n\r\n" + text + "\r\n";

            JsonDocument d = base("mail", when(), subject, "message/rfc822", i % 2 ? 5 : 7);
            set(d, "outbound", JsonValue(outbound));
            token(d, "person", p.id, p.name);
            tagSome(d);
            if (attachment) token(d, "tag", "receipts", "receipts");
            setText(d, "content", ContentCipher::base64(summaryPart));
            std::int64_t id = add(std::move(d), full, "message/rfc822", subject + " " + text);
            if (picture)
                archive_.addSubContent(id, cid, archive_.storeContent(image, "image/jpeg"), "image/jpeg");
            if (attachment)
                archive_.addSubContent(id, att, archive_.storeContent(pdf, "application/pdf"),
                                       "application/pdf");
        }
    }

    // Most messages, calls and events come from their services as readable text; every fifth message and call
    // keeps the structured form that a phone's export writes.
    static bool keepsStructuredForm(int i) { return i % 5 == 0; }

    void sms() {
        const char* lines[] = {"On my way!",          "Can you buy milk?",   "Happy birthday!!",
                               "Running 10 min late", "Where are the keys?", "See you at the station",
                               "Great game yesterday"};
        const char* followUps[] = {"Call me when you are free.",
                                   "The train is delayed again, so start without me.",
                                   "Don't forget the tickets for Saturday, they are on the kitchen table.",
                                   "Thanks for yesterday, it was lovely to see everyone."};
        for (int i = 0; i < 350; ++i) {
            const Person& p = somebody();
            bool inbound = pick(2) == 0;
            std::string text = lines[pick(7)];
            if (i % 4 == 1) text += std::string(" ") + followUps[(i / 4) % 4];
            std::string contentType = keepsStructuredForm(i) ? "application/x.sms" : "text/plain";
            std::string content = keepsStructuredForm(i) ? R"({"content":")" + text + R"(","inbound":)" +
                                                               (inbound ? "true" : "false") + "}"
                                                         : text;
            JsonDocument d = base("sms", when(), (inbound ? "From: " : "To: ") + p.phone, contentType, 15);
            set(d, "outbound", JsonValue(!inbound));
            token(d, "person", p.id, p.name);
            add(std::move(d), content, contentType, text, true);
        }
    }

    static std::string callText(int type, const std::string& peer, int seconds) {
        if (type == 3) return "Missed call from " + peer;
        std::string length =
            seconds < 60 ? std::to_string(seconds) + " s" : std::to_string(seconds / 60) + " min";
        return (type == 2 ? "Outgoing call to " : "Incoming call from ") + peer + ", " + length;
    }

    void calls() {
        for (int i = 0; i < 250; ++i) {
            const Person& p = somebody();
            int type = 1 + pick(3);
            int seconds = type == 3 ? 0 : 20 + pick(900);
            std::string contentType = keepsStructuredForm(i) ? "application/x.call-log" : "text/plain";
            std::string content = keepsStructuredForm(i)
                                      ? R"({"type":)" + std::to_string(type) + R"(,"peer":")" + p.phone +
                                            R"(","duration":)" + std::to_string(seconds) + "}"
                                      : callText(type, p.name, seconds);
            JsonDocument d = base("call", when(), (type == 2 ? "To: " : "From: ") + p.phone, contentType, 15);
            set(d, "outbound", JsonValue(type == 2));
            token(d, "person", p.id, p.name);
            add(std::move(d), content, contentType, p.name, true);
        }
    }

    void events() {
        const char* names[] = {"Dentist", "Team meeting",     "Birthday party",
                               "Flight",  "Parents' evening", "Football"};
        const char* notes[] = {"Check-up at the clinic. Bring the insurance card.",
                               "Quarterly planning in room 4B.",
                               "Bring a present and the cake.",
                               "Check-in opens two hours before departure.",
                               "Ask about the school trip in the spring.",
                               "Kick-off on the north pitch, bring water."};
        for (int i = 0; i < 150; ++i) {
            int kind = pick(6);
            std::string summary = names[kind];
            const Place& place = kPlaces[pick(7)];
            std::int64_t start = when();
            int minutes = 30 * (1 + i % 4);
            // Some calendars leave the notes empty.
            std::string text = EventCard::when(start, start + minutes * 60) + "\n" + place.name +
                               (i % 5 == 4 ? "" : std::string("\n") + notes[kind]);
            JsonDocument d = base("event", start, summary, "text/plain", 3);
            token(d, "location", place.name, place.name);
            const Person& who = somebody();
            token(d, "person", who.id, who.name);
            tagSome(d);
            add(std::move(d), text, "text/plain", summary + " " + place.name, true);
        }
    }

    void photos() {
        int made = 0;
        for (int i = 0; made < 300; ++i) {
            const Place& place = kPlaces[pick(7)];
            double lat = place.lat + (pick(2000) - 1000) / 50000.0,
                   lon = place.lon + (pick(2000) - 1000) / 50000.0;
            std::int64_t date = when();
            std::uint64_t hash = (static_cast<std::uint64_t>(next()) << 32) | next();
            int copies =
                i % 10 == 0 ? 2 : 1;  // every tenth picture has a near-duplicate taken a moment later
            for (int k = 0; k < copies && made < 300; ++k, ++made) {
                std::uint64_t h = k == 0 ? hash : hash ^ 0x0000000000000005ULL;  // two bits apart
                std::string hashBytes;
                for (int b = 7; b >= 0; --b) hashBytes += static_cast<char>((h >> (b * 8)) & 0xFF);
                std::string jpeg = samplePhoto(100u + static_cast<unsigned>(i), k);
                JsonDocument d =
                    base("image", date + k * 3, "Photo in " + std::string(place.name), "image/jpeg", 2);
                location(d, lat, lon);
                token(d, "location", place.name, place.name);
                if (pick(3) == 0) {
                    const Person& who = somebody();
                    token(d, "person", who.id, who.name);
                }
                if (pick(2) == 0) {
                    std::string t = kAutoTags[pick(5)];
                    token(d, "tagfenro", t, t, 2);
                }
                tagSome(d);
                setText(d, "perceptualHash",
                        ContentCipher::base64Url(hashBytes));  // URL-safe, as the feed reads it
                set(d, "aspectRatio", JsonValue(static_cast<double>(kPhotoWidth) / kPhotoHeight));
                add(std::move(d), jpeg, "image/jpeg", place.name, false, true);
            }
        }
    }

    void documents() {
        const char* names[] = {"Lease agreement", "Tax return", "Insurance policy", "Travel itinerary",
                               "Car registration"};
        for (int i = 0; i < 80; ++i) {
            int kind = pick(5);
            int year = 2019 + pick(6);
            std::int64_t date = when();
            year += yearOf(moved(kEnd)) - yearOf(kEnd);  // the year moves with the archive
            std::string title = std::string(names[kind]) + " " + std::to_string(year);
            std::string pdf = document(kind, title, year, i);
            JsonDocument d = base("document", date, title, "application/pdf", 8);
            setText(d, "name", title + ".pdf");
            tagSome(d);
            add(std::move(d), pdf, "application/pdf", title);
        }
    }

    // A document of its kind: a page or three of text in the words such a document uses.
    static std::string document(int kind, const std::string& title, int year, int n) {
        const std::string y = std::to_string(year), number = std::to_string(10000 + n * 37);
        std::vector<PdfWriter::Page> pages;
        switch (kind) {
            case 0:
                pages.push_back({title,
                                 {"Between Sam Lindqvist (tenant) and Stadsholm Fastigheter AB (landlord).",
                                  "Flat 1204, Storgatan 12, 111 22 Stockholm. Three rooms and a kitchen, 74 "
                                  "square metres.",
                                  "The lease runs from 1 October " + y + " until further notice.", "",
                                  "Monthly rent: 12 450 SEK, due on the last weekday of the month before."}});
                pages.push_back(
                    {"Terms",
                     {"1. Notice of termination is three months, to the end of a month.",
                      "2. The tenant keeps the flat in good order and reports damage without delay.",
                      "3. Subletting needs the landlord's written consent.", "",
                      "Signed in Stockholm, " + y + "."}});
                break;
            case 1:
                pages.push_back({title,
                                 {"Income tax return for the year " + y + ", reference " + number + ".",
                                  "Income from employment: 512 300 SEK", "Interest income: 1 240 SEK",
                                  "Deductions for travel to work: 8 400 SEK", "", "Tax to pay: 2 115 SEK"}});
                break;
            case 2:
                pages.push_back({title,
                                 {"Home insurance, policy number " + number + ".",
                                  "Insured: Sam Lindqvist, Storgatan 12, Stockholm.",
                                  "Cover: contents up to 1 000 000 SEK, liability and legal protection.",
                                  "Excess: 1 500 SEK. Period: 1 January to 31 December " + y + "."}});
                pages.push_back(
                    {"What is covered",
                     {"Fire, water damage, theft and burglary at home.",
                      "Belongings while travelling, up to 45 days.", "Assault and legal costs."}});
                pages.push_back({"How to claim",
                                 {"Report a claim online or by phone within a year of the event.",
                                  "Keep receipts and photos of what was damaged."}});
                break;
            case 3:
                pages.push_back({title,
                                 {"Booking reference " + number + ".",
                                  "Outbound: Stockholm Arlanda 07:05 - Barcelona 10:45.",
                                  "Return: Barcelona 18:20 - Stockholm Arlanda 22:10.",
                                  "Hotel: Casa Mar, four nights, breakfast included.", "",
                                  "Check-in opens two hours before departure."}});
                break;
            default:
                pages.push_back(
                    {title,
                     {"Vehicle: Volvo V60, registration number ABC123.",
                      "Owner: Sam Lindqvist, Storgatan 12, 111 22 Stockholm.",
                      "First registered: 12 March 2017.", "Vehicle tax for " + y + ": 1 620 SEK, paid.", "",
                      "Next inspection due before 31 July."}});
                break;
        }
        return PdfWriter::write(title, pages);
    }

    // The receipt attached to a mail.
    static std::string receipt(int n) {
        std::string amount = std::to_string(120 + n * 17 % 900);
        return PdfWriter::write("Receipt",
                                {{"Receipt",
                                  {"Order " + std::to_string(5000 + n) + ".", "1 x item: " + amount + " SEK",
                                   "VAT included: 25 %", "", "Paid by card. Thank you for your order."}}});
    }

    void notes() {
        const char* titles[] = {"Shopping list", "Gift ideas", "Recipe: pancakes", "Packing list",
                                "Book notes"};
        for (int i = 0; i < 80; ++i) {
            std::string title = titles[pick(5)];
            // Notes keep their lines in divisions, as note services write them.
            std::string html =
                "<html><body><div><b>" + title + "</b></div><div>Note " + std::to_string(i) +
                (i % 9 == 0 ? ": the gym card is in the blue wallet" : ": remember the details") +
                "</div></body></html>";
            JsonDocument d = base("note", when(), title, "text/html", 9);
            tagSome(d);
            add(std::move(d), html, "text/html", title + " " + html, true);
        }
    }

    // A stay as the location provider uploads it: a GPX document with its first and its latest fix.
    void stays() {
        for (int i = 0; i < 200; ++i) {
            const Place& place = kPlaces[pick(7)];
            double lat = place.lat + (pick(200) - 100) / 20000.0,
                   lon = place.lon + (pick(200) - 100) / 20000.0;
            std::int64_t start = when(), end = start + 1800 + pick(20000);
            auto iso = [](std::int64_t at) {
                std::tm parts = utc(at);
                char text[32];
                std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
                return std::string(text);
            };
            char gpx[1024];
            std::snprintf(gpx, sizeof gpx,
                          "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?><gpx "
                          "xmlns=\"http://www.topografix.com/GPX/1/1\" "
                          "creator=\"Murvel\" version=\"1.0\">    <wpt lat=\"%.9f\" lon=\"%.9f\">        "
                          "<time>%s</time>    </wpt>"
                          "    <wpt lat=\"%.9f\" lon=\"%.9f\">        <time>%s</time>    </wpt></gpx>",
                          lat, lon, iso(start).c_str(), lat, lon, iso(end).c_str());
            JsonDocument d =
                base("document", start, "Stay in " + std::string(place.name), "application/gpx+xml", 4);
            location(d, lat, lon);
            set(d, "duration", JsonValue(static_cast<int64_t>(end - start)));
            token(d, "location", place.name, place.name);
            add(std::move(d), std::string(gpx), "application/gpx+xml", place.name);
        }
    }

    void music() {
        std::vector<std::string> covers;
        for (unsigned i = 0; i < 5; ++i)
            covers.push_back(archive_.storeContent(JpegWriter::gradient(64, 64, 500u + i), "image/jpeg"));
        int plays = 0;
        while (plays < 300) {
            std::int64_t t = when();
            int length = 5 + pick(10);
            for (int k = 0; k < length && plays < 300; ++k, ++plays) {
                int artist = pick(5);
                std::string track = kTracks[pick(8)];
                play(t, kArtists[artist], kAlbums[artist], track, std::string(1, static_cast<char>(plays)),
                     "Daily Mix " + std::to_string(1 + artist % 3), covers[static_cast<std::size_t>(artist)]);
                t += 180 + pick(90);
            }
        }
    }

    void play(std::int64_t t, const std::string& artist, const std::string& album, const std::string& track,
              const std::string& uriSeed, const std::string& playlist, const std::string& cover) {
        std::string id = ContentCipher::hex(uriSeed + track).substr(0, 22);
        std::string uri = "spotify:track:" + id;
        // A play-history object as the music service writes it: the track with its length, link, artists and
        // album, and the time it was played.
        int milliseconds = 150000 + static_cast<int>(static_cast<unsigned char>(id[3])) * 431 % 150000;
        std::tm played = utc(t);
        char playedAt[32];
        std::strftime(playedAt, sizeof playedAt, "%Y-%m-%dT%H:%M:%SZ", &played);
        std::string json = R"({"track":{"name":)" + quoted(track) + R"(,"uri":")" + uri +
                           R"(","duration_ms":)" + std::to_string(milliseconds) +
                           R"(,"external_urls":{"spotify":"https://open.spotify.com/track/)" + id +
                           R"("},"artists":[{"name":)" + quoted(artist) + R"(}],"album":{"name":)" +
                           quoted(album) + R"(}},"played_at":")" + playedAt + R"("})";
        JsonDocument d = base("music", t, track, "application/x.spotify.play-history-object", 12);
        auto& a = d.GetAllocator();
        JsonValue artists(rapidjson::kArrayType);
        artists.PushBack(Json::string(artist, a), a);
        set(d, "artists", std::move(artists));
        setText(d, "playlist", playlist);
        setText(d, "imageDigest", cover);
        token(d, "artist", artist, artist);
        add(std::move(d), json, "application/x.spotify.play-history-object", track + " " + artist, true);
    }

    // One short listening session of three songs by an artist heard nowhere else, alone in its evening: a
    // search for the artist finds it whole. Made last and without the random sequence, so that every record
    // above stays as it is.
    void listeningEvening() {
        const std::string artist = "Lumen Quartet";
        std::string cover = archive_.storeContent(JpegWriter::gradient(64, 64, 777u), "image/jpeg");
        const char* const tracks[] = {"Harbour at Dusk", "Lanterns", "Last Ferry"};
        std::int64_t t = moved(1686427200);  // an evening a year and a half before the end
        for (int k = 0; k < 3; ++k, t += 215)
            play(t, artist, "Evening Pieces", tracks[k], "evening" + std::to_string(k), "Quiet Evenings",
                 cover);
    }

    void serviceMade() {
        for (int i = 0; i < 20; ++i) {
            std::string title = "Your month in review #" + std::to_string(i + 1);
            std::string xhtml = "<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><h1>" + title +
                                "</h1><p>You took photos in 3 places.</p></body></html>";
            JsonDocument d = base("document", when(), title, "application/xhtml+xml", 0);
            add(std::move(d), xhtml, "application/xhtml+xml", title);
        }
    }

    // The wider circle: a few hundred more people, each with a contact card and a handful of messages and
    // calls, most with a portrait and the rest with none (the application draws their initials), some of them
    // the same person twice (another address, a nickname) to merge. Its own random sequence, so that the
    // records above stay as they are.
    void crowd() {
        static const char* const first[] = {
            "Agnes",   "Bruno", "Cecilia", "David", "Ebba",  "Felix",  "Greta",   "Hugo",
            "Ingrid",  "Jonas", "Klara",   "Leo",   "Moa",   "Noah",   "Olivia",  "Paula",
            "Quentin", "Rut",   "Simon",   "Tove",  "Ulf",   "Vera",   "William", "Xavier",
            "Yasmin",  "Zoe",   "Alice",   "Björn", "Clara", "Dennis", "Elsa",    "Fredrik",
            "Hanna",   "Isak",  "Julia",   "Kevin", "Lova",  "Magnus", "Nora",    "Otto"};
        static const char* const last[] = {
            "Andersson", "Bergman", "Carlsson",  "Dahl",     "Engström", "Forsberg", "Granlund",   "Hedlund",
            "Isaksson",  "Jansson", "Karlsson",  "Lindberg", "Mattsson", "Nordin",   "Olsson",     "Persson",
            "Rask",      "Sjöberg", "Törnqvist", "Vik",      "Wikström", "Åkesson",  "Zetterlund", "Quist",
            "Yngve",     "Ulander", "Blom",      "Ekman",    "Sundin",   "Holmberg"};
        std::mt19937 rng(4242);
        auto draw = [&rng](int n) {
            return static_cast<int>(static_cast<std::uint32_t>(rng()) % static_cast<std::uint32_t>(n));
        };
        auto at = [&] {
            return shift_ + kStart +
                   static_cast<std::int64_t>(static_cast<std::uint32_t>(rng()) %
                                             static_cast<std::uint32_t>(kEnd - kStart));
        };
        struct Twin {
            int of;
            const char* name;  // nullptr: the same name
        };
        // Duplicates of crowd members: index of the original (in the crowd), and the name this card carries.
        const Twin twins[] = {{3, nullptr},   {17, nullptr},  {42, "Ebba F."}, {88, nullptr},
                              {120, nullptr}, {151, nullptr}, {205, nullptr}};
        std::vector<Person> crowdPeople;
        const int total = 260;
        for (int i = 0; i < total + static_cast<int>(std::size(twins)) + 2; ++i) {
            Person p;
            p.id = "p" + std::to_string(61 + i);
            bool twin = i >= total && i < total + static_cast<int>(std::size(twins));
            if (twin) {
                const Twin& t = twins[i - total];
                p.name = t.name ? t.name : crowdPeople[static_cast<std::size_t>(t.of)].name;
            } else if (i >= total) {
                p.name =
                    i == total + static_cast<int>(std::size(twins)) ? "+46 70 555 01 01" : "112 Emergency";
            } else {
                p.name = std::string(first[i % 40]) + " " + last[(i * 7 + i / 40) % 30];
            }
            std::string mailName;
            for (char c : p.name) {
                if (std::isalnum(static_cast<unsigned char>(c)))
                    mailName += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                else if (c == ' ')
                    mailName += '.';
            }
            p.email = (mailName.empty() ? "someone" : mailName) + (twin ? "@work.example" : "@example.org");
            p.phone = "+46 73 " + std::to_string(2000000 + (i * 104729) % 7999999);
            std::string picture;
            if (!twin && i < total && draw(10) < 7)
                picture = JpegWriter::portrait(256, 7919u * static_cast<unsigned>(i + 1));
            std::string digest =
                picture.empty() ? std::string() : archive_.storeContent(picture, "image/jpeg");
            archive_.db()
                .prepare(
                    "INSERT INTO persons(id, full_name, display_name, image_digest, phones, emails) "
                    "VALUES(?1, ?2, ?2, NULLIF(?3, ''), ?4, ?5)")
                .bind(1, p.id)
                .bind(2, p.name)
                .bind(3, digest)
                .bind(4, "[\"" + p.phone + "\"]")
                .bind(5, "[\"" + p.email + "\"]")
                .run();

            addContact(p, at(), picture, 100 + i);

            // A few messages and calls: most people a couple, some many.
            int messages = draw(4) == 0 ? 4 + draw(12) : draw(3);
            for (int m = 0; m < messages; ++m) {
                std::int64_t date = at();
                if (m % 3 == 2) {
                    const int type = 1 + draw(2);
                    std::string text = callText(type, p.name, 30 + draw(600));
                    JsonDocument c =
                        base("call", date, (type == 2 ? "To: " : "From: ") + p.phone, "text/plain", 15);
                    set(c, "outbound", JsonValue(type == 2));
                    token(c, "person", p.id, p.name);
                    add(std::move(c), text, "text/plain", p.name, true);
                } else {
                    static const char* const lines[] = {"See you tomorrow!", "Thanks, got it.",
                                                        "Lunch on Friday?", "Call you later", "Nice photos!"};
                    std::string text = lines[draw(5)];
                    JsonDocument c = base("sms", date, "From: " + p.phone, "text/plain", 15);
                    set(c, "outbound", JsonValue(false));
                    token(c, "person", p.id, p.name);
                    add(std::move(c), text, "text/plain", text, true);
                }
            }
            if (!twin) crowdPeople.push_back(p);
        }
    }

    // Pinmarks of each kind; their phrases tag the records that mention them.
    struct Pin {
        const char *name, *type, *args;
    };
    static constexpr Pin kPins[] = {
        {"Volvo", "vehicle",
         R"({"phrases":["Volvo","ABC123"],"registrationNumber":"ABC123","countryCode":"SE"})"},
        {"Home", "residence",
         R"({"phrases":["Storgatan 12"],"thoroughfare":"Storgatan 12","locality":"Stockholm","postalCode":"11122","countryCode":"SE"})"},
        {"Gym", "other", R"({"phrases":["gym"]})"},
    };

    void tagByPinmarks() {
        for (const auto& p : kPins)
            if (auto args = Json::parse(p.args))
                commands_.edits().applyPinmark(p.name, *args, archive_.select(Filter()));
    }

    void extras() {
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
        topics();
        // Two connected accounts, each under the name its service knows the person by.
        db.prepare(
              "INSERT INTO providers(provider_type_uuid, credential_type, display_name) VALUES(?1, 4, "
              "'sam@mail.example')")
            .bind(1, ServiceDefaults::providerKinds()[4].uuid)
            .run();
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
    void topics() {
        auto& db = archive_.db();
        std::vector<std::string> covers;
        for (auto st =
                 db.prepare("SELECT digest FROM content WHERE content_type = 'image/jpeg' ORDER BY rowid");
             st.step();)
            covers.push_back(st.text(0));
        int position = 0;
        auto add = [&](const char* category, const std::string& type, const std::string& title,
                       const std::string& filter, const char* state) {
            ++position;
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
        auto tokens = [](const char* name, const std::string& value) {
            return R"({"operation":"inSearchTokens","tokens":[{"name":")" + std::string(name) +
                   R"(","value":")" + value + R"(","displayValue":")" + value +
                   R"("}],"fromSearchField":false})";
        };
        auto area = [](double lat, double lon, double latSpan, double lonSpan) {
            char text[200];
            std::snprintf(
                text, sizeof text,
                R"({"operation":"inArea","minLatitude":%g,"minLongitude":%g,"latitudeSpan":%g,"longitudeSpan":%g})",
                lat, lon, latSpan, lonSpan);
            return std::string(text);
        };
        auto period = [](const std::string& categories, std::int64_t from, std::int64_t to) {
            return R"({"operation":"and","conjuncts":[{"operation":"inCategories","categories":[)" +
                   categories + R"(]},{"operation":"inPeriod","from":)" + std::to_string(from) + R"(,"to":)" +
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
            add("Discover", "media", "Photos of " + std::to_string(year),
                period(R"("media")", yearStart(year), yearStart(year + 1)), "explored");
        }
        add("Saved", "location", "Tokyo", tokens("location", "Tokyo"), "explored");
        add("Saved", "pinmark", "The Volvo", tokens("tag", "Volvo"), "explored");
        // Areas large enough to be named without a geocoding server.
        add("Discover", "location", "Places up north", area(55, 5, 16, 23), "new");
        add("Discover", "location", "Around the Baltic", area(48, 6, 20, 22), "explored");
        add("Saved", "location", "Travels in Europe", area(40, -4, 30, 32), "explored");

        struct Kind {
            const char* type;
            const char* categories;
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
        for (int i = 0; i < 205; ++i) {
            const Kind& kind = kinds[i % kinds_];
            // Two-month periods walked backwards from the end of the archive, one per topic of a kind.
            int step = i / kinds_ * 3 + i % 3;
            int monthIndex = (2024 - 2019) * 12 + 11 - (step * 2) % 72;
            std::int64_t from = moved(kStart + static_cast<std::int64_t>(monthIndex) * 2629746 - 2629746);
            std::int64_t to = from + 2 * 2629746;
            // Named after the month the period's second half begins in.
            std::tm parts = utc(from + 2629746);
            std::string when = std::string(months[parts.tm_mon]) + " " + std::to_string(parts.tm_year + 1900);
            char title[120];
            std::snprintf(title, sizeof title, kind.title, when.c_str());
            const char* state = i % 10 == 0 ? "new" : i % 10 < 3 ? "displayed" : "explored";
            add(i % 23 == 5 ? "Saved" : "Discover", kind.type, title, period(kind.categories, from, to),
                state);
        }
    }

    void account() {
        // The sample person's account; its password is made here and kept beside the archive.
        std::string password = ContentCipher::hex(ContentCipher::randomBytes(9));
        std::string id = commands_.createAccount("sample@murvel.local", password).value_or("");
        // The sample person connected the sample's providers, and the records are theirs.
        archive_.db().prepare("UPDATE providers SET owner = ?1 WHERE owner IS NULL").bind(1, id).run();
        archive_.giveRecords("", id);
        std::string path = archive_.dataDir() + "/sample-account.txt";
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            std::string text = "account=sample@murvel.local\nid=" + id + "\npassword=" + password + "\n";
            [[maybe_unused]] auto n = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }

    Commands& commands_;
    Archive& archive_;
    std::mt19937 rng_;
    std::int64_t shift_;  // from the drawn span to the archive's own
    std::mt19937 tagRng_{20240601};
    std::vector<Person> people_;
    std::vector<std::string> pictures_;
    int count_ = 0;
};

}  // namespace

std::int64_t SampleArchive::referenceDay(std::int64_t at) {
    if (at <= 0) at = static_cast<std::int64_t>(std::time(nullptr));
    return at - ((at % kDay) + kDay) % kDay;
}

std::string SampleArchive::demoAccountId(Commands& commands) {
    const char* name = Commands::DemoAccountName;
    {
        auto st = commands.archive().db().prepare("SELECT account_id FROM accounts WHERE name = ?1");
        st.bind(1, std::string(name));
        if (st.step()) return st.text(0);
    }
    // Empty when the name could not be taken (another fill made it at the same moment).
    return commands.createAccount(name, ContentCipher::hex(ContentCipher::randomBytes(16))).value_or("");
}

void SampleArchive::fill(Commands& commands, int times, std::int64_t reference) {
    Generator(commands, referenceDay(reference)).run(times < 1 ? 1 : times);
}

}  // namespace backend
