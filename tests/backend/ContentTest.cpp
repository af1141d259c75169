// Record uploads, the availability question, encrypted content with its temporary links, preferences,
// messages, and bad input that must change nothing.
#include "BackendFixture.h"

#include <openssl/evp.h>

namespace backendtest {
namespace {

using ContentTest = BackendFixture;

// Sends requests to a backend and compares the status, the JSON and the downloaded bytes with what
// went in. Records enter by upload posts or by the fixture's addRecord and are read back through
// query calls, while some objects go straight into the service's archive so that a test holds
// their digest beforehand. clientDecrypt turns a download back into plain bytes using only the
// digest. Steps within a test build on the records left by earlier ones, so their order matters.
// The "and" without conjuncts excludes nothing and thus asks for the whole archive.
const std::string kEmpty = R"({"operation":"and","conjuncts":[]})";
// Shared by photoRecord and the availability question, which must name the same provider and
// originator for the uploaded ids to be found.
const std::string kPhotos = "d79bb92f-e3d2-5e26-859b-2146b144d8be";

// The upload body: the JSON text, percent-escaped except for letters, digits and "-._~".
std::string uploadBody(const std::string& json) {
    std::string out;
    // The unsigned type matters: a UTF-8 byte above 127 could be negative as a plain char, which
    // std::isalnum must not be given.
    for (unsigned char c : json) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            // Room for the percent sign, two hex digits and the terminating null. The two bytes of
            // "ä", for example, become "%C3%A4".
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// The id is pasted into the JSON unescaped, so it must hold no quote or backslash, while the bytes
// may be anything because they travel as base64. No category is given, which leaves the service to
// find it from the content type.
std::string photoRecord(const std::string& id, const std::string& bytes) {
    return R"({"content":")" + backend::ContentCipher::base64(bytes) +
           R"(","contentType":"image/jpeg","originator":"u1","provider":")" + kPhotos +
           R"(","deets":[{"deetType":"1","key":"id","value":")" + id +
           R"("},{"deetType":"1","key":"location","value":{"latitude":59.3,"longitude":18.1}},{"deetType":"1","key":"date","value":1600000000}]})";
}

// Decrypts as the client does: key = digest bytes 32-63, IV = bytes 16-31, AES-256-CBC with PKCS#7.
std::string clientDecrypt(const std::string& cipher, const std::string& digest) {
    // A digest is 64 bytes in URL-safe base64 without padding: 63 bytes fill 84 characters and the
    // last byte takes two more, 86 in all. Two "=" then bring the text to 88, a multiple of four.
    std::string text = digest;
    // Restores the two letters that differ between the URL-safe and the standard alphabet, before
    // the text is decoded as standard base64.
    for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    auto raw = backend::ContentCipher::fromBase64(text);
    // The key and IV are read at fixed offsets up to byte 63, so a shorter digest would be read
    // past its end. The empty result makes the caller's comparison with its non-empty plain text
    // fail.
    if (!raw || raw->size() != 64) return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // Leaves one block more than the input, the space OpenSSL may need for its output; the real
    // length is set at the end.
    std::string out(cipher.size() + 16, '\0');
    int n1 = 0, n2 = 0;
    EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                       reinterpret_cast<const unsigned char*>(raw->data() + 32),
                       reinterpret_cast<const unsigned char*>(raw->data() + 16));
    // Decryption holds back the last block, since only the final call can tell its padding from
    // data. For 32 bytes of input, n1 is 16 here.
    EVP_DecryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n1,
                      reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
    // Writes the rest directly after the first n1 bytes and fails when the padding does not check
    // out, as a wrong key usually causes.
    bool ok = EVP_DecryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n1, &n2) == 1;
    // Freed before the result is looked at, so that both returns below leave nothing behind.
    EVP_CIPHER_CTX_free(ctx);
    if (!ok) return {};
    // Cuts off the padding and the spare block; without this the comparison with the plain text
    // would fail on trailing null bytes.
    out.resize(static_cast<std::size_t>(n1 + n2));
    return out;
}

// Follows uploads from the post to the query answers: two photos, a contact with its picture, and
// two calendar events. The photo counts come first because the later uploads would change them.
TEST_F(ContentTest, UploadsAreStoredAndAnsweredByTheAvailabilityQuestion) {
    const std::vector<std::string> wirp = {"X-Wirp-Version: 3", "Content-Type: application/json"};
    EXPECT_EQ(client->post(path("dent"), uploadBody(photoRecord("asset-1", "JPEGDATA-1")), wirp).status, 200);
    EXPECT_EQ(client->post(path("dent"), uploadBody(photoRecord("asset-2", "JPEGDATA-2")), wirp).status, 200);
    // The same asset again replaces its record.
    EXPECT_EQ(client->post(path("dent"), uploadBody(photoRecord("asset-1", "JPEGDATA-1b")), wirp).status,
              200);
    // Three uploads carried only two different ids, so the count is 2.
    EXPECT_EQ(call("querycount", {kEmpty}).body, "2");

    // asset-3 was not uploaded and must be absent from the answer. Together with type 0 the two
    // listed ids leave the client just asset-3 to send.
    std::string question = R"({"originator":"u1","provider":")" + kPhotos +
                           R"(","contentType":"image%2Fjpeg","ids":["asset-1","asset-3","asset-2"]})";
    auto answer = json(client->post(path("dentsavailable"), question).body);
    // An ASSERT ends the test here, because RapidJSON's member access below requires an object; an
    // EXPECT would go on into it.
    ASSERT_TRUE(answer.IsObject());
    EXPECT_EQ(answer["type"].GetInt(), 0);  // send all but the listed ones
    ASSERT_EQ(answer["ids"].Size(), 2u);
    EXPECT_EQ(answer["ids"][0].GetString(), std::string("asset-1"));
    EXPECT_EQ(answer["ids"][1].GetString(), std::string("asset-2"));

    // The components after the filter are the offset and the largest number of records to return.
    auto records = json(call("query", {kEmpty, "0", "10"}).body);
    ASSERT_EQ(records.Size(), 2u);
    // The upload named no category; this one follows from "image/jpeg".
    EXPECT_EQ(records[0]["category"].GetString(), std::string("image"));
    EXPECT_DOUBLE_EQ(records[0]["location"]["latitude"].GetDouble(), 59.3);
    // Exact comparison holds because a double represents a whole number of this size without
    // rounding.
    EXPECT_EQ(records[0]["date"].GetDouble(), 1600000000.0);
    // Statistics count deliveries by when they arrived: photos taken in 2020 and uploaded now are today's.
    auto statistics = json(call("getstatistics").body);
    ASSERT_TRUE(statistics.IsArray());
    ASSERT_EQ(statistics.Size(), 1u);
    const auto& counts = statistics[0]["statistics"];
    // Each of the three counts is 2, not 3: replacing asset-1 did not add a delivery to them.
    ASSERT_EQ(counts.Size(), 3u);
    EXPECT_EQ(counts[0].GetInt64(), 2);
    EXPECT_EQ(counts[1].GetInt64(), 2);
    EXPECT_EQ(counts[2].GetInt64(), 2);

    // Contacts travel as an array: the jCard and its picture.
    std::string contact =
        R"([{"content":")" +
        backend::ContentCipher::base64(
            R"(["vcard",[["fn",{},"text","Ada Lund"],["tel",{},"uri","tel:+46 70 1"],)"
            R"(["adr",{},"text",["","","Ringvägen 3","Lund","","","Sweden"]]]])") +
        R"(","contentType":"application/vcard+json","originator":"u1","provider":"23d3e99b-3603-5759-a476-0ac01e88c484",
                          "deets":[{"deetType":"1","key":"id","value":17}]},{"content":")" +
        backend::ContentCipher::base64("PICTURE") + R"(","contentType":"image/jpeg","deets":[]}])";
    // The two array elements form one upload. The second has neither id nor originator, as it
    // belongs to the card before it.
    EXPECT_EQ(client->post(path("dent"), uploadBody(contact), wirp).status, 200);
    auto contacts =
        json(call("query", {R"({"operation":"inCategories","categories":["contact"]})", "0", "5"}).body);
    // One record, not two: the picture does not become a record of its own.
    ASSERT_EQ(contacts.Size(), 1u);
    // The title comes from the card's "fn" property.
    EXPECT_EQ(contacts[0]["title"].GetString(), std::string("Ada Lund"));
    // It reads as its lines (the card stays its content): the name, the phone, the address.
    EXPECT_EQ(contacts[0]["contentType"].GetString(), std::string("text/plain"));
    EXPECT_EQ(contacts[0]["dentContentType"].GetString(), std::string("application/vcard+json"));
    // The phone loses its "tel:" prefix, and the empty address components are dropped, so seven
    // components shrink to the three that hold text.
    EXPECT_EQ(backend::ContentCipher::fromBase64(contacts[0]["content"].GetString()),
              "Ada Lund\n+46 70 1\nRingvägen 3, Lund, Sweden");
    // The second element's bytes come back as the contact's image, again in base64.
    EXPECT_EQ(contacts[0]["image"].GetString(), backend::ContentCipher::base64("PICTURE"));

    // An event reads as its time, place and notes; a calendar that cannot be read keeps its own form.
    auto event = [](const std::string& jcal) {
        // Static, so the number goes on across calls: the uploads get "event-1" and "event-2", and
        // the second cannot replace the first.
        static int id = 0;
        return R"({"content":")" + backend::ContentCipher::base64(jcal) + R"(","id":"event-)" +
               std::to_string(++id) +
               R"(","contentType":"application/calendar+json","originator":"u1","provider":"p-cal","deets":[]})";
    };
    EXPECT_EQ(
        client
            ->post(
                path("dent"),
                uploadBody(event(
                    R"(["vcalendar",[["version",{},"text","2.0"]],[["vevent",[["uid",{},"text","e1"],["location",{},"text","Lund"],)"
                    R"(["dtstart",{},"date-time","2024-05-14T09:30:00.000Z"],["dtend",{},"date-time","2024-05-14T10:30:00.000Z"],)"
                    R"(["summary",{},"text","Dentist"],["description",{},"text","Bring the card."]],[]]]])")),
                wirp)
            .status,
        200);
    // Without a "dtstart" there is no time to write out, yet the upload is still accepted.
    EXPECT_EQ(client
                  ->post(path("dent"),
                         uploadBody(
                             event(R"(["vcalendar",[],[["vevent",[["summary",{},"text","No start"]],[]]]])")),
                         wirp)
                  .status,
              200);
    // Ordering by name puts "Dentist" before "No start", which fixes the indexes used below.
    auto events = json(
        call("query", {R"({"operation":"inCategories","categories":["event"]})", "0", "5", "name"}).body);
    ASSERT_EQ(events.Size(), 2u);
    EXPECT_EQ(events[0]["title"].GetString(), std::string("Dentist"));
    EXPECT_EQ(events[0]["contentType"].GetString(), std::string("text/plain"));
    // Start and end fall on the same day, so the date stands once and the end is only a clock
    // time. The summary is missing here because it is already the title.
    EXPECT_EQ(backend::ContentCipher::fromBase64(events[0]["content"].GetString()),
              "Tue 14 May 2024, 09:30\u201310:30\nLund\nBring the card.");
    // The event without a start keeps the content type it was uploaded with.
    EXPECT_EQ(events[1]["contentType"].GetString(), std::string("application/calendar+json"));
}

// Takes one mail through the whole chain: the record gives the digest, the digest gets a link, the
// link gives encrypted bytes, and the digest decrypts them.
TEST_F(ContentTest, ContentDownloadsEncryptedAndDecryptsWithTheDigestKey) {
    const std::string plain = "Subject: hello\r\n\r\nA mail body that is longer than one cipher block.";
    std::int64_t id = addRecord(R"({"category":"mail","date":5,"title":"hello"})", plain, "message/rfc822");
    auto records = json(call("query", {kEmpty, "0", "1"}).body);
    std::string digest = records[0]["digest"].GetString();
    // The length clientDecrypt relies on, 64 bytes without padding.
    EXPECT_EQ(digest.size(), 86u);

    Reply url = call("gettemporaryurl", {digest});
    ASSERT_EQ(url.status, 200);
    EXPECT_EQ(url.body.find(digest), std::string::npos);  // the link does not reveal the key
    Reply download = client->getUrl(url.body);
    ASSERT_EQ(download.status, 200);
    EXPECT_NE(download.body, plain);
    EXPECT_EQ(clientDecrypt(download.body, digest), plain);

    // Replaces the last character by one that is certain to differ: "0" becomes "1", and anything
    // else becomes "0". The altered link must be refused with 401.
    std::string tampered = url.body;
    tampered.back() = tampered.back() == '0' ? '1' : '0';
    EXPECT_EQ(client->getUrl(tampered).status, 401);

    // Parts of a mail are found by their content id.
    std::string picture = "inline picture bytes";
    // The part is stored first because its digest is needed to attach it to the mail under a
    // content id.
    std::string partDigest = service->archive().storeContent(picture, "image/png");
    service->archive().addSubContent(id, "img1@example", partDigest, "image/png");
    auto part =
        json(call("gettemporaryurlforsubdent", {std::to_string(id), "contentId", "img1@example"}).body);
    EXPECT_EQ(part["contentType"].GetString(), std::string("image/png"));
    EXPECT_EQ(part["digest"].GetString(), partDigest);
    // The part has its own digest and is decrypted with that one, not with the mail's.
    EXPECT_EQ(clientDecrypt(client->getUrl(part["url"].GetString()).body, partDigest), picture);
    EXPECT_EQ(call("gettemporaryurlforsubdent", {std::to_string(id), "contentId", "nothing"}).status, 404);

    // The raw record carries its decrypted content.
    auto raw = json(call("query", {"when", "get", std::to_string(id), "raw", "0", "1", "time"}).body);
    // Unlike a download, this answer holds the plain bytes, merely wrapped in base64 to fit into
    // JSON.
    EXPECT_EQ(raw[0]["content"].GetString(), backend::ContentCipher::base64(plain));
}

// Checks that a record page offers links only for what can be fetched, using one record with
// everything and one with nothing behind its references.
TEST_F(ContentTest, RecordPagesCarryDownloadLinksForContentAndPicture) {
    const std::string note = "<html><body><div>Pancakes: flour, milk, eggs</div></body></html>";
    const std::string cover = "cover picture bytes";
    // Stored before the record is added, since the record refers to its picture by this digest.
    const std::string coverDigest = service->archive().storeContent(cover, "image/jpeg");
    const std::string spotify = "5b0c3e52-8d1e-5a57-9a0e-6f3f0c2d1a08";
    addRecord(R"({"category":"note","date":7,"title":"with both","providerTypeUuid":")" + spotify +
                  R"(","imageDigest":")" + coverDigest + R"("})",
              note, "text/html");
    // Date 6 against 7 places this record second in the newest-first page. It has no content, a
    // picture digest that was never stored and an unknown provider type.
    addRecord(
        R"({"category":"event","date":6,"title":"nothing stored","imageDigest":"no-such-object","providerTypeUuid":"unknown"})");

    auto records = json(call("query", {kEmpty, "0", "10"}).body);
    ASSERT_EQ(records.Size(), 2u);
    const auto& linked = records[0];
    EXPECT_EQ(linked["title"].GetString(), std::string("with both"));
    // Both members must exist before they are read below, so a missing one ends the test here.
    ASSERT_TRUE(linked.HasMember("contentURL") && linked.HasMember("imageURL"));
    EXPECT_EQ(
        clientDecrypt(client->getUrl(linked["contentURL"].GetString()).body, linked["digest"].GetString()),
        note);
    EXPECT_EQ(clientDecrypt(client->getUrl(linked["imageURL"].GetString()).body, coverDigest), cover);
    // The icon of the provider type that made the record, as the type list gives it.
    auto types = json(call("getallprovidertypes").body);
    // Stays null when the list lacks the type, which the ASSERT below catches before the pointer
    // is used. It points into "types", which must therefore outlive it.
    const backend::JsonValue* type = nullptr;
    for (const auto& t : types.GetArray())
        if (t["uuid"].GetString() == spotify) type = &t;
    ASSERT_TRUE(type && linked.HasMember("providerTypeImageURL"));
    const std::string iconDigest = (*type)["imageDigest"].GetString();
    EXPECT_EQ(linked["providerTypeImageDigest"].GetString(), iconDigest);
    // The type list carries the icon itself in base64, so the decrypted download is encoded the
    // same way before the two are compared.
    EXPECT_EQ(backend::ContentCipher::base64(
                  clientDecrypt(client->getUrl(linked["providerTypeImageURL"].GetString()).body, iconDigest)),
              (*type)["image"].GetString());
    // No link for an object the archive does not hold, nor for a provider type it does not know.
    for (const char* key : {"contentURL", "imageURL", "providerTypeImageURL", "providerTypeImageDigest"})
        EXPECT_FALSE(records[1].HasMember(key)) << key;
}

TEST_F(ContentTest, PreferencesChangeAndReadBack) {
    auto before = json(call("preferences").body);
    ASSERT_TRUE(before.IsArray());
    // Fetches the list anew on each call, so every check sees what the service holds after the
    // latest post rather than an earlier answer.
    auto value = [&](const std::string& name) {
        auto list = json(call("preferences").body);
        for (const auto& p : list.GetArray()) {
            if (p["name"].GetString() == name) return std::string(p["value"].GetString());
        }
        // A text that no check expects, so an absent preference shows up as a failed comparison.
        return std::string("<missing>");
    };
    // The value before anything is posted, so "feed" below can only come from the change.
    EXPECT_EQ(value("startview"), "timeline");
    EXPECT_EQ(
        client
            ->post(path("preferences"),
                   R"([{"name":"startview","value":"feed","groupId":1},{"name":"mobiledata","value":true}])")
            .status,
        200);
    EXPECT_EQ(value("startview"), "feed");
    // Posted as a JSON boolean, read back as text.
    EXPECT_EQ(value("mobiledata"), "true");
    // A list with one bad item changes nothing.
    EXPECT_EQ(
        client->post(path("preferences"), R"([{"name":"startview","value":"places"},{"value":"x"}])").status,
        400);
    // The first item, "places", was valid by itself, but the second has no name. The old value
    // shows that the list was not applied item by item.
    EXPECT_EQ(value("startview"), "feed");
}

// A message gains its read_timestamp only by being marked, so the member's absence is what shows
// it as unread.
TEST_F(ContentTest, MessagesAreListedAndMarkedRead) {
    EXPECT_EQ(
        client->post(path("messages"), R"({"message_type":"newtopics","parameters":{"count":2}})").status,
        200);
    auto list = json(call("messages").body);
    ASSERT_EQ(list.Size(), 1u);
    EXPECT_FALSE(list[0].HasMember("read_timestamp"));
    std::string id = std::to_string(list[0]["message_id"].GetInt64());
    EXPECT_EQ(call("messages", {"markread", id}).status, 200);
    EXPECT_TRUE(json(call("messages").body)[0].HasMember("read_timestamp"));
    // An id that no message has is reported as not found rather than silently accepted.
    EXPECT_EQ(call("messages", {"markread", "999"}).status, 404);
}

TEST_F(ContentTest, BadInputIsRefusedAndChangesNothing) {
    // The one record that must survive the refused requests unchanged; the checks at the end look
    // for its title.
    addRecord(R"({"category":"note","date":1,"title":"kept"})");
    const std::vector<std::string> wirp = {"X-Wirp-Version: 3"};
    struct Case {
        std::string what;
        Reply reply;
        long status;
    };
    // Building this list already sends the requests, in the order written; the loop below only
    // inspects the stored replies. Malformed input is expected to give 400 and unknown commands,
    // paths or records 404. "%zz" has no hex digits after the percent sign, and latitude 95 lies
    // beyond the pole at 90. The last body is 32 * 1048576 + 1 = 33554433 bytes, one more than 32
    // MiB, and must give 413.
    std::vector<Case> cases = {
        {"malformed escape", client->get("/Vello/query/" + session + "/%zz/0/1"), 400},
        {"unknown command", call("makecoffee"), 404},
        {"unknown path", client->get("/etc/passwd"), 404},
        {"bad offset", call("query", {kEmpty, "-1", "10"}), 400},
        {"huge chunk", call("query", {kEmpty, "0", "100000"}), 400},
        {"missing chunk", call("query", {kEmpty, "0"}), 400},
        {"upload not JSON", client->post(path("dent"), "%7Bnot", wirp), 400},
        {"upload without content",
         client->post(path("dent"), uploadBody(R"({"contentType":"image/jpeg"})"), wirp), 400},
        {"upload bad base64",
         client->post(path("dent"), uploadBody(R"({"content":"***","contentType":"image/jpeg"})"), wirp),
         400},
        {"availability without ids", client->post(path("dentsavailable"), R"({"provider":"x"})"), 400},
        {"preferences not a list", client->post(path("preferences"), "{"), 400},
        {"tag on a missing record", call("addtagtodent", {"424242", "tag", "x", "2"}), 404},
        {"location out of range",
         call("addtagtodent", {"1001", "location", R"({"latitude":95,"longitude":0})", "2"}), 400},
        {"bad digest", call("gettemporaryurl", {"../../etc"}), 400},
        {"bad period", call("querytimeclusters", {"0", "week", "UTC"}), 400},
        {"bad map region", call("querygeoclusters", {"0", "0", "-1", "5", "10", "10", "22"}), 400},
        {"oversized body", client->post(path("preferences"), std::string((32u << 20) + 1, 'x')), 413},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reply.status, c.status) << c.what << ": " << c.reply.body;
        // A refusal must also say something, not just carry a status.
        EXPECT_FALSE(c.reply.body.empty()) << c.what;
    }
    auto records = json(call("query", {kEmpty, "0", "10"}).body);
    ASSERT_EQ(records.Size(), 1u);
    EXPECT_EQ(records[0]["title"].GetString(), std::string("kept"));
    // Shows that the refused location was not stored either.
    EXPECT_FALSE(records[0].HasMember("location"));
}

TEST_F(ContentTest, TagsAndPlacesChangeRecordsAndTheirCounts) {
    std::int64_t id =
        addRecord(R"({"category":"image","date":10,"title":"Pier","location":{"latitude":1,"longitude":2}})");
    // Asked after adding and again after removing the tag, so the same filter must give 1 and then
    // 0.
    const std::string tagged =
        R"({"operation":"inSearchTokens","tokens":[{"name":"tag","value":"harbour"}]})";
    EXPECT_EQ(call("addtagtodent", {std::to_string(id), "tag", "harbour", "2"}).status, 200);
    EXPECT_EQ(call("querycount", {tagged}).body, "1");
    EXPECT_EQ(call("removetagfromdent", {std::to_string(id), "tag", "harbour"}).status, 200);
    EXPECT_EQ(call("querycount", {tagged}).body, "0");

    // Moving a record keeps where it was as its location origin.
    EXPECT_EQ(
        call("addtagtodent", {std::to_string(id), "location", R"({"latitude":3,"longitude":4})", "2"}).status,
        200);
    // The record was added at latitude 1, longitude 2; the page must now show the new place.
    auto moved = json(call("query", {kEmpty, "0", "1"}).body);
    EXPECT_EQ(moved[0]["location"]["latitude"].GetDouble(), 3.0);
    // The harbour tag is gone by now, so the origin is the first token of the record.
    EXPECT_EQ(std::string(moved[0]["searchTokens"][0]["name"].GetString()), "locationOrigin");
}

}  // namespace
}  // namespace backendtest
