// The generated sample archive and its pictures.
#include "BackendFixture.h"
#include "JpegWriter.h"
#include "SampleArchive.h"
#include "base/TemporaryFolder.h"

#include <turbojpeg.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

namespace backendtest {
namespace {

// Returns the pixels as RGB, three bytes each, rows top to bottom without padding. An unreadable
// header or a failed decode gives an empty vector, so callers check for that before they index
// into it. The width and height come from the header and may be set even when the pixels then fail
// to decode.
std::vector<unsigned char> decoded(const std::string& jpeg, int& width, int& height) {
    tjhandle tj = tjInitDecompress();
    int subsampling = 0, colourspace = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(const_cast<char*>(jpeg.data()));
    std::vector<unsigned char> rgb;
    if (tjDecompressHeader3(tj, bytes, jpeg.size(), &width, &height, &subsampling, &colourspace) == 0) {
        rgb.resize(static_cast<std::size_t>(width * height * 3));
        // The pitch of 0 tells TurboJPEG that rows are packed at width * 3 bytes, which is what
        // the index arithmetic in the tests below relies on.
        if (tjDecompress2(tj, bytes, jpeg.size(), rgb.data(), width, 0, height, TJPF_RGB, 0) != 0)
            rgb.clear();
    }
    tjDestroy(tj);
    return rgb;
}

// Encodes a picture of flat 8x8 blocks, three across and two down, and checks the colour at the
// middle of each block after a round trip through the decoder.
TEST(JpegWriterTest, PicturesDecodeWithTheirColours) {
    std::string jpeg = backend::JpegWriter::encode(24, 16, [](int x, int y) {
        // Integer division comes first, so the colour is constant within a block: x = 20 gives 20
        // / 8 * 100 = 200 for red, and y = 12 gives 12 / 8 * 200 = 200 for green.
        return backend::JpegWriter::Rgb{static_cast<std::uint8_t>(x / 8 * 100),
                                        static_cast<std::uint8_t>(y / 8 * 200), 40};
    });
    int width = 0, height = 0;
    auto rgb = decoded(jpeg, width, height);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(width, 24);
    EXPECT_EQ(height, 16);
    auto pixel = [&](int x, int y, int c) {
        return static_cast<int>(rgb[static_cast<std::size_t>((y * width + x) * 3 + c)]);
    };
    for (int by = 0; by < 2; ++by) {
        for (int bx = 0; bx < 3; ++bx) {
            // JPEG is lossy, so a difference of up to 6 levels is allowed. The offset of 4 samples
            // inside the block, away from edges shared with a neighbour of another colour.
            EXPECT_NEAR(pixel(bx * 8 + 4, by * 8 + 4, 0), bx * 100, 6) << bx << "," << by;
            EXPECT_NEAR(pixel(bx * 8 + 4, by * 8 + 4, 1), by * 200, 6) << bx << "," << by;
            EXPECT_NEAR(pixel(bx * 8 + 4, by * 8 + 4, 2), 40, 6) << bx << "," << by;
        }
    }
}

// A sample photo: the size asked for, the same bytes for the same seed, another picture for the moment later,
// and detail inside its 8x8 blocks (not a mosaic of flat blocks).
TEST(JpegWriterTest, PhotosHaveDetailAndAreTheSameForTheSameSeed) {
    std::string photo = backend::JpegWriter::photo(320, 240, 7);
    EXPECT_EQ(photo, backend::JpegWriter::photo(320, 240, 7));
    EXPECT_NE(photo, backend::JpegWriter::photo(320, 240, 7, 1));
    EXPECT_NE(photo, backend::JpegWriter::photo(320, 240, 8));
    int width = 0, height = 0;
    auto rgb = decoded(photo, width, height);
    ASSERT_FALSE(rgb.empty());
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    int blocksWithDetail = 0, blocks = 0;
    // Only whole blocks are visited. At 320 by 240 that is 40 across and 30 down, 1200 in all, so
    // more than 600 must show detail.
    for (int by = 0; by + 8 <= height; by += 8) {
        for (int bx = 0; bx + 8 <= width; bx += 8, ++blocks) {
            int low = 255, high = 0;
            for (int y = by; y < by + 8; ++y) {
                for (int x = bx; x < bx + 8; ++x) {
                    // Green alone stands for the pixel here; the + 1 picks the second of its three
                    // bytes.
                    int g = rgb[static_cast<std::size_t>((y * width + x) * 3 + 1)];
                    low = std::min(low, g);
                    high = std::max(high, g);
                }
            }
            // A spread below 3 levels counts as flat, so rounding in the decoder does not pass for
            // detail.
            if (high - low >= 3) ++blocksWithDetail;
        }
    }
    EXPECT_GT(blocksWithDetail, blocks / 2);
}

// The archive the build seeded (every test that serves the sample archive copies it).
class SampleArchiveTest : public BackendFixture {
protected:
    // Set in the constructor because GoogleTest runs that before SetUp and the test body. The base
    // class's own constructor has already run by then.
    SampleArchiveTest() { sampleArchive = true; }
    // The answer's body is the bare number. A body that does not start with one makes std::stoll
    // throw, which fails the test.
    std::int64_t count(const std::string& filter) { return std::stoll(call("querycount", {filter}).body); }
};

// Takes the archive through the service's own commands: first the records by category and kind,
// then mail parts, pinmarks, topics, providers, messages and people.
TEST_F(SampleArchiveTest, FillsEveryKindOfRecordAndTheSideTables) {
    // A conjunction of no conditions holds for every record, so this counts the whole archive.
    EXPECT_GE(count(R"({"operation":"and","conjuncts":[]})"), 2000);
    for (const char* category : {"message", "document", "media", "event", "contact", "music"}) {
        EXPECT_GT(count(std::string(R"({"operation":"inCategories","categories":[")") + category + R"("]})"),
                  40)
            << category;
    }
    auto all = json(call("query", {R"({"operation":"and","conjuncts":[]})", "0", "5000"}).body);
    ASSERT_TRUE(all.IsArray());
    std::map<std::string, int> kinds;
    int nearDuplicates = 0;
    std::vector<std::uint64_t> hashes;
    for (const auto& r : all.GetArray()) {
        std::string category = r["category"].GetString();
        std::string type = r["contentType"].GetString();
        // The order of these branches matters, as each record is counted once. A record without a
        // provider type is "service-made" whatever its category, and a GPX record is a "stay";
        // only the rest go by category.
        if (!r.HasMember("providerTypeName"))
            ++kinds["service-made"];
        else if (type == "application/gpx+xml")
            ++kinds["stay"];
        else
            ++kinds[category];
        if (r.HasMember("perceptualHash")) {
            auto bytes = backend::ContentCipher::fromBase64Url(r["perceptualHash"].GetString());
            std::uint64_t h = 0;
            // Packs the hash bytes into one integer, first byte highest: the bytes 01 02 become
            // 0x0102. Eight bytes fill it exactly.
            for (unsigned char c : *bytes) h = (h << 8) | c;
            // Counts pairs whose hashes differ in fewer than 5 bits: 0xFF and 0xF0 differ in 4 and
            // count, 0x1F and 0x00 differ in 5 and do not. The hash is stored only after this
            // loop, so it is never compared with itself and each pair is seen once.
            for (auto other : hashes) nearDuplicates += __builtin_popcountll(h ^ other) < 5;
            hashes.push_back(h);
        }
    }
    for (const char* kind : {"contact", "mail", "sms", "call", "event", "image", "document", "note", "stay",
                             "music", "service-made"}) {
        // Indexing the map creates a missing kind with 0, so an absent kind fails here under its
        // name.
        EXPECT_GT(kinds[kind], 0) << kind;
    }
    EXPECT_GT(nearDuplicates, 10);

    // Mail with inline pictures reach them by content id.
    auto mail =
        json(call("query", {R"({"operation":"inCategories","categories":["message"]})", "0", "2000"}).body);
    ASSERT_TRUE(mail.IsArray());
    int parts = 0;
    for (const auto& r : mail.GetArray()) {
        // The "message" filter covers a group of categories, so its results also hold texts and
        // calls, which are passed over.
        if (std::string(r["category"].GetString()) != "mail") continue;
        std::string id = std::to_string(r["dentId"].GetInt64());
        auto raw = json(call("query", {"when", "get", id, "raw", "0", "1", "time"}).body);
        std::string text = *backend::ContentCipher::fromBase64(raw[0]["content"].GetString());
        // A mail travels as its HTML body, with the header block at its start.
        EXPECT_EQ(std::string(raw[0]["contentType"].GetString()), "text/html");
        EXPECT_NE(text.find("<body><x-murvel-headers><div><b>From:</b> "), std::string::npos) << text;
        auto cid = text.find("cid:");
        if (cid == std::string::npos) continue;
        // Takes what lies between "cid:" and the closing quote. In src="cid:abc" the match is at 5
        // and the quote at 12, so 12 - 5 - 4 = 3 characters are taken from position 9: abc.
        std::string contentId = text.substr(cid + 4, text.find('"', cid) - cid - 4);
        EXPECT_EQ(call("gettemporaryurlforsubdent", {id, "contentId", contentId}).status, 200);
        // Three resolved pictures are enough; an archive with fewer runs out of mail and fails the
        // check after the loop.
        if (++parts == 3) break;
    }
    EXPECT_EQ(parts, 3);

    // Each pinmark tags records that mention it, as the list and detail count them.
    auto pinmarks = json(call("getpinmarks", {"0", "9999"}).body);
    EXPECT_EQ(pinmarks.Size(), 3u);
    for (const auto& p : pinmarks.GetArray()) {
        std::string filter =
            std::string(R"({"operation":"inSearchTokens","tokens":[{"name":"tag","value":")") +
            p["name"].GetString() + R"("}]})";
        EXPECT_GT(count(filter), 0) << p["name"].GetString();
    }
    EXPECT_GT(json(call("gettopics", {"Discover", "0", "200"}).body).Size(), 0u);
    EXPECT_GT(json(call("gettopics", {"Saved", "0", "200"}).body).Size(), 0u);
    EXPECT_EQ(json(call("getproviders").body).Size(), 2u);
    int unread = 0;
    auto messages = json(call("messages").body);
    // A message is unread when it has no read_timestamp at all; its value is not looked at.
    for (const auto& m : messages.GetArray()) unread += !m.HasMember("read_timestamp");
    EXPECT_EQ(unread, 3);
    // Duplicates to merge: two people share a name.
    auto people = json(call("query", {"who", "list", "0", "100", "alphabetic"}).body);
    std::map<std::string, int> names;
    for (const auto& p : people.GetArray()) ++names[p["displayName"].GetString()];
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const auto& n) { return n.second > 1; }));
}

// Events, calls and messages mostly carry their text inline, as the feed's cards show it; some calls and
// messages keep the structured form that their readers take apart.
TEST_F(SampleArchiveTest, EventsCallsAndMessagesCarryReadableTextOrTheirStructuredForm) {
    auto all =
        json(call("query", {R"({"operation":"inCategories","categories":["message","event"]})", "0", "5000"})
                 .body);
    ASSERT_TRUE(all.IsArray());
    std::map<std::string, int> forms;
    for (const auto& r : all.GetArray()) {
        std::string category = r["category"].GetString(), type = r["contentType"].GetString();
        if (category == "mail") continue;
        ++forms[category + " " + type];
        ASSERT_TRUE(r.HasMember("content")) << category;
        std::string content = *backend::ContentCipher::fromBase64(r["content"].GetString());
        // An absent "outbound" member means the same as false.
        bool outbound = r.HasMember("outbound") && r["outbound"].IsTrue();
        if (type == "text/plain") {
            EXPECT_FALSE(content.empty()) << category;
            // A brace would mean that structured data had ended up in text meant for reading.
            EXPECT_EQ(content.find('{'), std::string::npos) << content;
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. Missed calls are exempt from the wording that names a direction.
            if (category == "call" && content.rfind("Missed", 0) != 0) {
                EXPECT_EQ(content.rfind(outbound ? "Outgoing call to " : "Incoming call from ", 0), 0u)
                    << content;
            }
            if (category == "event") {
                EXPECT_NE(content.find('\n'), std::string::npos) << content;  // day and hours, then place
            }
        } else {
            auto object = json(content);
            ASSERT_TRUE(object.IsObject()) << content;
            if (type == "application/x.sms") {
                // The structured form states the direction a second time, and it must agree with
                // the record's own flag.
                EXPECT_EQ(object["inbound"].IsTrue(), !outbound) << content;
            } else if (type == "application/x.call-log") {
                EXPECT_EQ(object["type"].GetInt() == 2, outbound) << content;
            } else {
                ADD_FAILURE() << category << " " << type;
            }
        }
    }
    EXPECT_EQ(forms["event text/plain"], 150);
    // The regular people's messages and calls, and the wider circle's few each.
    EXPECT_GE(forms["sms text/plain"] + forms["sms application/x.sms"], 350);
    EXPECT_GE(forms["call text/plain"] + forms["call application/x.call-log"], 250);
    for (const char* form : {"sms application/x.sms", "call application/x.call-log"}) {
        EXPECT_GT(forms[form], 20) << form;
    }
    EXPECT_GT(forms["sms text/plain"], forms["sms application/x.sms"]);
    EXPECT_GT(forms["call text/plain"], forms["call application/x.call-log"]);
}

// A fresh archive for the seeded one's reference day equals it; one for a later day is the same archive moved
// to that day, and it reaches the day before it.
TEST_F(SampleArchiveTest, IsTheSameArchiveEveryTimeAndEndsAtItsReferenceDay) {
    std::int64_t seededDay = 0;
    // A file that cannot be read leaves 0 here. The newest date below starts at 0 and could then
    // not be less than the day, so the test fails.
    std::ifstream(service->archive().dataDir() + "/sample-reference-day") >> seededDay;
    // Rounding a day's start changes nothing, so equality shows that the stored value is already
    // one.
    ASSERT_EQ(seededDay, backend::SampleArchive::referenceDay(seededDay)) << "a day's start (UTC)";
    auto a = service->archive().select(backend::Filter());
    double latest = 0;
    for (const auto& r : a) latest = std::max(latest, r->date);
    EXPECT_LT(latest, static_cast<double>(seededDay));
    EXPECT_GT(latest, static_cast<double>(seededDay - 7 * 86400));

    for (std::int64_t day : {seededDay, seededDay + 40 * 86400}) {
        base::TemporaryFolder scratch("murvel-backend-test");
        {
            backend::Service second(scratch.path().string());
            // The extra hour must not reach the records: the dates below may differ by exactly 0
            // or 40 * 86400 = 3456000 seconds, not by 3600 more.
            backend::SampleArchive::fill(second.commands(), 1, day + 3600);  // any time of the day
            auto b = second.archive().select(backend::Filter());
            // Must stop the test on a mismatch, since the loop reads both lists by the same index.
            // It also relies on both selections coming in the same order.
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                // (A document's title names a year, which moves with the archive.)
                if (day == seededDay) {
                    ASSERT_EQ(a[i]->title, b[i]->title);
                }
                ASSERT_EQ(a[i]->date + static_cast<double>(day - seededDay), b[i]->date) << a[i]->title;
                ASSERT_EQ(a[i]->tokens.size(), b[i]->tokens.size());
            }
        }
    }
}

TEST_F(SampleArchiveTest, TagsSpanTheAlphabetInThreeOrdersAndFindTheirRecords) {
    const std::string all = R"({"operation":"and","conjuncts":[]})";
    auto index = json(call("gettagindex", {all}).body);
    ASSERT_TRUE(index.IsArray());
    std::int64_t total = 0;
    std::vector<std::string> letters;
    for (const auto& e : index.GetArray()) {
        // Each offset is the sum of the counts before it: sections of 5 and 3 tags start at 0 and
        // 5, and a third would start at 8.
        EXPECT_EQ(e["offset"].GetInt64(), total);
        total += e["count"].GetInt64();
        letters.emplace_back(e["partition"].GetString());
    }
    EXPECT_GE(total, 200);
    EXPECT_GE(letters.size(), 24u);
    // The alphabetic list agrees with the index: each letter's first tag sits at its offset.
    auto list =
        json(call("query", {"which", "list", all, "0", std::to_string(total + 10), "alphabetic"}).body);
    ASSERT_TRUE(list.IsArray());
    ASSERT_EQ(static_cast<std::int64_t>(list.Size()), total);
    std::int64_t offset = 0;
    int pictures = 0;
    for (const auto& e : index.GetArray()) {
        // The offset is used before this section's count is added, so it points at the section's
        // first tag.
        EXPECT_EQ(std::string(list[static_cast<rapidjson::SizeType>(offset)]["partition"].GetString()),
                  e["partition"].GetString());
        offset += e["count"].GetInt64();
    }
    for (const auto& t : list.GetArray()) pictures += t.HasMember("imageDigest") && t.HasMember("imageURL");
    EXPECT_GT(pictures, 20);
    // Some tags must have no picture, so that both forms occur in the list.
    EXPECT_LT(pictures, total);
    // The time order has months for sections, the count order bands of uses; every id finds its records.
    auto latest = json(call("query", {"which", "list", all, "0", "64", "time"}).body);
    ASSERT_EQ(latest.Size(), 64u);
    // Matches a heading with a year after a space, such as "May 2024".
    EXPECT_NE(std::string(latest[0]["partition"].GetString()).find(" 20"), std::string::npos);
    auto common = json(call("query", {"which", "list", all, "0", "3", "count"}).body);
    ASSERT_EQ(common.Size(), 3u);
    EXPECT_EQ(std::string(common[0]["partition"].GetString()).back(), '+');
    for (const auto* page : {&latest, &common}) {
        const auto& t = (*page)[0];
        std::string filter = std::string(R"({"operation":"inSearchTokens","tokens":[{"name":")") +
                             t["deetName"].GetString() + R"(","value":")" + t["id"].GetString() + R"("}]})";
        // The count shown with a tag must equal the number of records found by a filter built from
        // that tag's own deetName and id. Only the first tag of each page is tried.
        EXPECT_EQ(count(filter), t["count"].GetInt64()) << t["id"].GetString();
    }
}

}  // namespace
}  // namespace backendtest
