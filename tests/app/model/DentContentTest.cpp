// A record's pictures, content and share item through the content store; its own filter; day sections.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../StandInHooks.h"
#include "../Vello/VelloFixture.h"
#include "../services/ContentSealing.h"
#include "Vello/ContentRetriever.h"
#include "base/AppPaths.h"
#include "base/Crypto.h"
#include "base/DispatchQueue.h"
#include "base/RunLoop.h"
#include "device/AlertPresenter.h"
#include "device/ShareSheet.h"
#include "gfx/Image.h"
#include "model/Dent.h"
#include "model/DentContentProvider.h"
#include "model/DentFilter.h"
#include "model/ModelHooks.h"
#include "model/ProviderType.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

using contenttest::digestOf;
using contenttest::sealed;
using support::FakeTransport;

// A 1x1 PNG.
const char* kPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

DentPtr record(base::Dictionary values) {
    return Dent::withDictionary(values);
}

// Gives each test a folder of its own for stored content and model hooks that are put back
// afterwards. Records are built from dictionaries and their objects come from the scripted
// transport, so a record can only get what serve() has registered.
class DentContentTest : public VelloFixture {
protected:
    void SetUp() override {
        VelloFixture::SetUp();
        // No provider types known unless a test says so.
        auto hooks = ModelHooks::installed();
        // The hooks are copied and only this one is changed. It answers at once with no type, so
        // an icon request goes straight on to the record's own link.
        hooks.providerTypeOf = [](const DentPtr&, Dent::ProviderTypeAnswer answer) { answer(nullptr); };
        modelHooks.emplace(hooks);
    }
    void TearDown() override {
        device::ShareSheet::setSaveFolderForTesting(std::nullopt);
        device::AlertPresenter::shared().reset();
        // The hooks installed by SetUp are taken back before the base fixture, on which they were
        // placed, is torn down.
        modelHooks.reset();
        VelloFixture::TearDown();
    }
    // Serves the object at https://store.example/<name>, sealed with `digest`.
    void serve(const std::string& name, const std::string& plain, const std::string& digest) {
        // The digest given here must also be in the record, since the content is sealed with it;
        // the record's link alone is not enough to read the object.
        fake->respond("GET", "/" + name, 200, sealed(plain, digest), {}, true);
    }

    support::TempAppFolderScope folder;
    // Optional so that the hooks are put in place in SetUp and removed in TearDown, rather than
    // with the fixture's construction and destruction.
    std::optional<test::HooksInPlace<ModelHooks>> modelHooks;
};

// Sends requests that should succeed, fail or stay silent side by side and compares one list of
// events, so both the order of the answers and an unexpected extra one are noticed.
TEST_F(DentContentTest, ThumbnailsComeFromTheRecordOrTheStore) {
    const std::string png = base::Crypto::base64DecodeLenient(kPng)->toString();
    std::vector<std::string> events;
    auto note = [&](const char* what) {
        // The label is copied into the block while the list is referred to. A missing picture or
        // record is written into the text, so one string comparison covers all of it.
        return [&events, what](std::shared_ptr<gfx::Image> image, DentPtr dent) {
            events.push_back(std::string(what) + (image ? " image" : " none") +
                             (dent ? "" : " without record"));
        };
    };
    auto failed = [&](DentPtr dent) { events.push_back(dent ? "failure" : "failure without record"); };

    // An embedded picture answers at once, on the caller's thread, without the store.
    auto contact =
        record({{"imageType", "image/png"}, {"image", kPng}, {"imageURL", "https://store.example/t"}});
    contact->requestThumbnailImageWithCompletion(note("embedded"), failed);
    EXPECT_EQ(events, std::vector<std::string>{"embedded image"});

    // Each object has a digest of its own, so that none can be answered from another one's stored
    // content.
    const std::string thumb = digestOf(1), junk = digestOf(2);
    serve("thumb", png, thumb);
    serve("junk", "not a picture", junk);
    record({{"imageURL", "https://store.example/thumb"}, {"imageDigest", thumb}})
        ->requestThumbnailImageWithCompletion(note("stored"), failed);
    // The embedded data is a picture, but the declared type is not an image type, so it is passed
    // over and the store is asked. The object there is no picture either, which makes this a
    // failure.
    record({{"imageType", "text/plain"},
            {"image", kPng},
            {"imageURL", "https://store.example/junk"},
            {"imageDigest", junk}})
        ->requestThumbnailImageWithCompletion(note("junk"), failed);
    // The object exists, but without its digest the record cannot use it, so the failure block is
    // called.
    record({{"imageURL", "https://store.example/thumb"}})
        ->requestThumbnailImageWithCompletion(note("no digest"), failed);
    record({})->requestImageWithCompletion(note("nothing"));  // no failure block: never answered
    EXPECT_EQ(events.size(), 1u);                             // the others answer on the main queue
    runUntilIdle();
    // The two failures belong to the junk object and to the record without a digest; the empty
    // record, asked without a failure block, adds no event.
    EXPECT_EQ(events, (std::vector<std::string>{"embedded image", "failure", "stored image", "failure"}));

    events.clear();
    const std::string full = digestOf(3);
    serve("full", png, full);
    record({{"contentURL", "https://store.example/full"}, {"digest", full}})
        ->requestFullsizeImageWithCompletion(note("full"));
    record({{"contentURL", "https://store.example/full"}})
        ->requestFullsizeImageWithCompletion(note("keyless"));
    record({{"providerTypeImageURL", "https://store.example/full"}, {"providerTypeImageDigest", full}})
        ->requestProviderTypeIconWithCompletion(note("icon"));
    // The record without a digest was asked second but is first in the list: with nothing to fetch
    // it answers directly, with no picture, before the queue has run.
    EXPECT_EQ(events, std::vector<std::string>{"keyless none"});
    runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"keyless none", "full image", "icon image"}));
    // The full-size picture and the icon name the same link and digest, so the second request
    // shares the first one's object.
    EXPECT_EQ(fake->requests("GET", "/full").size(), 1u);  // one object, one download
}

// An icon is chosen in two steps: first the record's provider type is looked up, then its shipped
// mark is used or, without one, the record's link is downloaded.
TEST_F(DentContentTest, ASourceIconWaitsForTheTypesThenIsTheShippedMarkOrOneSharedDownload) {
    const std::string icon = digestOf(5);
    serve("icon", base::Crypto::base64DecodeLenient(kPng)->toString(), icon);
    auto spotify =
        ProviderType::withDictionary({{"uuid", "u-1"}, {"name", "spotify"}, {"displayName", "Spotify"}});
    auto unshipped =
        ProviderType::withDictionary({{"uuid", "u-2"}, {"name", "nomark"}, {"displayName", "Other"}});
    // Needed by everything below: without a shipped mark for this type, the expected "mark" events
    // would mean nothing.
    ASSERT_TRUE(spotify->bundledImage());
    // The types become known only when `listed` is set: asks before wait for it.
    bool listed = false;
    std::vector<std::function<void()>> waiting;
    // installed() is changed in place, and the fixture's TearDown takes the change back.
    ModelHooks::installed().providerTypeOf = [&, types = std::vector{spotify, unshipped}](
                                                 const DentPtr& dent, Dent::ProviderTypeAnswer answer) {
        // Copies the types, the record and the answer block, because it may run long after the
        // hook has returned.
        auto find = [types, dent, answer] { answer(ProviderType::ofDent(types, *dent)); };
        if (listed)
            find();
        else
            waiting.push_back(find);
    };

    std::vector<std::string> events;
    std::vector<std::shared_ptr<gfx::Image>> fetched;
    auto ask = [&](const char* what, base::Dictionary values) {
        // All records asked through here have the same link and digest, so a single download is
        // enough however many of them need it.
        values.set("providerTypeImageURL", "https://store.example/icon");
        values.set("providerTypeImageDigest", icon);
        auto dent = record(values);
        dent->requestProviderTypeIconWithCompletion([&, what, dent, spotify](auto image, DentPtr from) {
            // The shipped mark is recognised by its identity and not by its pixels, so
            // bundledImage() has to give the same object each time.
            std::string seen = !image ? "none" : image == spotify->bundledImage() ? "mark" : "fetched";
            if (seen == "fetched") fetched.push_back(image);
            events.push_back(std::string(what) + " " + seen + (from == dent ? "" : " other record"));
        });
    };
    ask("early", {{"providerTypeUuid", "u-1"}});
    ask("early unknown", {{"providerTypeName", "Nobody"}});
    runUntilIdle();
    EXPECT_TRUE(events.empty());  // nothing shown and nothing fetched before the types are known
    EXPECT_TRUE(fake->requests("GET", "/icon").empty());
    listed = true;
    // The types are now known: the record of type u-1 gets its mark during this loop, while
    // "Nobody" matches no type and only now starts its download.
    for (auto& find : waiting) find();

    // The uuid decides before the name: u-1 gives the Spotify mark although the name says "Other".
    // In the next request u-9 is unknown, so the name is used instead.
    ask("by uuid", {{"providerTypeUuid", "u-1"}, {"providerTypeName", "Other"}});
    ask("by name", {{"providerTypeUuid", "u-9"}, {"providerTypeName", "Spotify"}});
    ask("no mark shipped", {{"providerTypeUuid", "u-2"}});
    // A shipped mark needs no link. The record after this one has neither a type nor a link and is
    // answered at once with nothing.
    record({{"providerTypeUuid", "u-1"}})->requestProviderTypeIconWithCompletion([&](auto image, DentPtr) {
        events.push_back(image ? "link-less mark" : "link-less none");
    });
    record({})->requestProviderTypeIconWithCompletion(
        [&](auto image, DentPtr) { events.push_back(image ? "keyless image" : "keyless none"); });
    // The queue has not run since the types became known, so these five answers came directly; the
    // two that need the download are still missing.
    EXPECT_EQ(events, (std::vector<std::string>{"early mark", "by uuid mark", "by name mark",
                                                "link-less mark", "keyless none"}));
    runUntilIdle();
    EXPECT_EQ(events,
              (std::vector<std::string>{"early mark", "by uuid mark", "by name mark", "link-less mark",
                                        "keyless none", "early unknown fetched", "no mark shipped fetched"}));
    // Once one is shown, another record of the type gets the same picture at once.
    ask("shown", {{"providerTypeName", "Nobody"}});
    // The queue is not run between the request and this check, so the picture must come from
    // memory.
    EXPECT_EQ(events.back(), "shown fetched");
    ASSERT_EQ(fetched.size(), 3u);
    // Compares the pointers: the three records share one decoded image instead of each decoding
    // the download again.
    EXPECT_TRUE(fetched[0] == fetched[1] && fetched[1] == fetched[2]);
    EXPECT_EQ(fake->requests("GET", "/icon").size(), 1u);  // one download for every record of the type
}

// Covers content from the store, a record that cannot fetch any, and content that lies in the
// record itself.
TEST_F(DentContentTest, ContentAndItsType) {
    const std::string body = digestOf(4);
    serve("mail", "Subject: hi\r\n\r\nbody", body);
    // Both types are given and differ, so the answer shows which one wins: "actualContentType"
    // before "dentContentType".
    auto mail = record({{"contentURL", "https://store.example/mail"},
                        {"digest", body},
                        {"actualContentType", "application/pdf"},
                        {"dentContentType", "message/rfc822"}});
    std::optional<std::string> type, text;
    DentPtr answered;
    mail->requestContentWithCompletion(
        [&](const std::optional<base::Data>& data, DentPtr dent, const std::optional<std::string>& t) {
            text = data ? std::optional<std::string>(data->toString()) : std::nullopt;
            answered = dent;
            type = t;
        });
    runUntilIdle();
    EXPECT_EQ(text, "Subject: hi\r\n\r\nbody");
    EXPECT_EQ(type, "application/pdf");
    EXPECT_EQ(answered, mail);
    // After the request the same bytes can be read directly from the record, without a completion.
    EXPECT_EQ(mail->contentData()->toString(), "Subject: hi\r\n\r\nbody");

    int calls = 0;
    // There is a digest but no link, so nothing can be fetched. The block still has to be called,
    // and the type is left out along with the data although the record declares one.
    record({{"digest", body}, {"dentContentType", "message/rfc822"}})
        ->requestContentWithCompletion(
            [&](const std::optional<base::Data>& data, DentPtr, const std::optional<std::string>& t) {
                ++calls;
                EXPECT_FALSE(data);
                EXPECT_FALSE(t);
            });
    EXPECT_EQ(calls, 1);  // at once

    auto note = record({{"contentType", "text/plain"}, {"content", base::Crypto::base64Encode("hello")}});
    EXPECT_EQ(note->textData()->toString(), "hello");
    // textData() needs a declared text type: the image type and the missing type both give
    // nothing, even though there is content.
    EXPECT_FALSE(record({{"contentType", "image/png"}, {"content", kPng}})->textData());
    EXPECT_FALSE(record({{"content", kPng}})->textData());
    // photo() goes by the bytes and not by a declared type, so the picture is found although the
    // record names none.
    EXPECT_TRUE(record({{"content", kPng}})->photo());
    EXPECT_FALSE(record({{"content", "bm90IGFuIGltYWdl"}})->photo());
}

// Decoding may be slow and is done away from the main thread, while the owner is touched only on
// it. The request must not keep its owner alive.
TEST_F(DentContentTest, ContentIsDecodedWhereItArrivesAndHandedToALivingOwnerOnTheMainQueue) {
    const std::string body = digestOf(5);
    serve("note", "a note", body);
    auto note = record({{"contentURL", "https://store.example/note"},
                        {"digest", body},
                        {"actualContentType", "text/plain"}});
    struct Owner {
        std::vector<std::string> shown;
    };
    auto owner = std::make_shared<Owner>();
    bool decodedOffMain = false;
    // Whatever this returns is handed to `show`, so the two blocks must agree on the type, here a
    // string. The mark " ?" would appear if another record had answered.
    auto decode = [&](const std::optional<base::Data>& data, const DentPtr& answered,
                      const std::optional<std::string>& type) {
        decodedOffMain = !base::DispatchQueue::isMainThread();
        return (data ? data->toString() : "(none)") + " " + type.value_or("") +
               (answered == note ? "" : " ?");
    };
    auto show = [](Owner& shown, std::string text) {
        EXPECT_TRUE(base::DispatchQueue::isMainThread());
        shown.shown.push_back(std::move(text));
    };
    note->deliverContentOnMain(owner, decode, show);
    runUntilIdle();
    EXPECT_TRUE(decodedOffMain);
    EXPECT_EQ(owner->shown, std::vector<std::string>{"a note text/plain"});
    // The record keeps the content even though it was delivered already decoded.
    EXPECT_EQ(note->contentData()->toString(), "a note");

    // An owner gone before the content came hears nothing.
    auto gone = std::make_shared<Owner>();
    std::weak_ptr<Owner> watch = gone;
    // A decode block may also take the data alone. The content is fetched as before; only the last
    // step, to the owner, must not happen.
    record({{"contentURL", "https://store.example/note"}, {"digest", body}})
        ->deliverContentOnMain(
            gone, [](const std::optional<base::Data>& data) { return data.has_value(); },
            [](Owner&, bool) { ADD_FAILURE() << "handed to an owner that has gone"; });
    // The last strong reference goes before the queue runs, so the delivery finds no owner. A
    // request that held one would show both in the failure above and in `watch`.
    gone.reset();
    runUntilIdle();
    EXPECT_TRUE(watch.expired());
}

// Uses the record only through the wheel's item interface, where respondsTo() tells the wheel
// which optional parts it may call.
TEST_F(DentContentTest, ARecordAnswersTheWheelAsAnItem) {
    const std::string body = digestOf(9);
    serve("note", "remember", body);
    auto lunch = record({{"dentId", 5},
                         {"title", "Lunch"},
                         {"category", "message"},
                         {"dentContentType", "text/plain"},
                         {"contentURL", "https://store.example/note"},
                         {"digest", body},
                         {"searchTokens", base::Array{base::Dictionary{{"name", "tag"}, {"value", "t1"}}}}});
    WheelActionItemPtr item = lunch;
    EXPECT_EQ(item->actionTitle(), "Lunch");
    EXPECT_EQ(item->categories(), std::vector<std::string>{"message"});
    EXPECT_EQ(item->searchTokens().size(), 1u);
    for (auto answered :
         {WheelActionItem::Optional::ItemTitle, WheelActionItem::Optional::SearchTokens,
          WheelActionItem::Optional::ActivityItemProvider, WheelActionItem::Optional::RequestContent})
        EXPECT_TRUE(item->respondsTo(answered));
    for (auto missing : {WheelActionItem::Optional::Phones, WheelActionItem::Optional::CalculateDentCount,
                         WheelActionItem::Optional::ActivityItemProviderWithCompletion,
                         WheelActionItem::Optional::RequestExtendedItemInfo})
        EXPECT_FALSE(item->respondsTo(missing));

    // Drill-down: the record's ids take the place of the current filter's ids.
    auto media = DentFilter::withCategories({"media"});
    // The current filter joins a category with the ids of another item. Merging must keep "media"
    // and replace the ids, as two sets of ids joined together would match only records in both.
    auto current = DentFilter::withConjunctFilters({media, DentFilter::withDentIds(base::Array{1}, "one")});
    EXPECT_EQ(*item->dentFilterMergedWith(current),
              *DentFilter::withConjunctFilters({media, lunch->dentFilter()}));
    // Without a current filter there is nothing to merge with, and the record's own filter is the
    // result.
    EXPECT_EQ(*item->dentFilterMergedWith(nullptr), *lunch->dentFilter());

    auto share = std::dynamic_pointer_cast<DentContentProvider>(item->activityItemProvider());
    ASSERT_TRUE(share);
    EXPECT_EQ(share->dent(), lunch);

    std::vector<std::string> events;
    // The record has no picture, so the failure block is the one called, and it gets the item
    // itself back.
    item->requestImageWithCompletion(
        [&](auto, auto) { events.push_back("image"); },
        [&](WheelActionItemPtr from) { events.push_back(from == item ? "no picture" : "?"); });
    item->requestContentWithCompletion(
        [&](std::optional<base::Data> data, WheelActionItemPtr from, std::optional<std::string> type) {
            events.push_back(from == item && data ? data->toString() + " " + type.value_or("?") : "?");
        });
    runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"no picture", "remember text/plain"}));
}

TEST_F(DentContentTest, OwnFilterAndDaySections) {
    auto titled =
        record({{"dentId", 5}, {"title", "Lunch"}, {"category", "message"}, {"subdents", base::Array{7, 9}}});
    auto filter = titled->dentFilter();
    // The record's own id comes first, followed by its subdents, so the filter finds the whole
    // group.
    EXPECT_EQ(filter->filter()->get("ids"), base::Value(base::Array{5, 7, 9}));
    auto untitled = record({{"dentId", 5}, {"category", "music play"}, {"subdents", base::Array{7, 9}}});
    // This untitled record has the same subdents, yet its filter holds its own id alone. Its
    // display value is the category with capitals, where the titled record has "Message: Lunch".
    EXPECT_EQ(untitled->dentFilter()->filter()->get("ids"), base::Value(base::Array{5}));
    EXPECT_EQ(untitled->dentFilter()->filter()->get("displayValue"), base::Value("Music Play"));
    EXPECT_EQ(filter->filter()->get("displayValue"), base::Value("Message: Lunch"));
    EXPECT_EQ(titled->categories(), std::vector<std::string>{"message"});

    // The number is a multiple of 86400 (19681 days), so it is midnight and twelve hours more is
    // noon. One minute later is still the same day; 86400 seconds later is the next one.
    const double monday = 1'700'438'400 + 12 * 3600.0;  // a Monday noon, UTC
    auto at = [](std::optional<double> date) { return date ? record({{"date", *date}}) : record({}); };
    auto a = at(monday), b = at(monday + 60), c = at(monday + 86400), d = at(monday), none = at(std::nullopt);
    // Only neighbours are grouped: a and b share a day, c is the day after, and d, though on the
    // day of a, opens a third section. Callers who want one section per day must sort first.
    EXPECT_EQ(Dent::groupDentsByDays({a, b, c, d}).size(), 3u);
    // A record without a date gets a section without a day and separates a from b, although those
    // two are on the same day.
    auto sections = Dent::groupDentsByDays({a, none, b});
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_FALSE(sections[1].day);
    EXPECT_EQ(sections[0].day, a->timestampDay());
    EXPECT_TRUE(Dent::groupDentsByDays({}).empty());
}

// The items are produced off the main thread while their content arrives through the main queue,
// so the test has to keep the main loop running as it waits.
TEST_F(DentContentTest, ShareItemsAreMadeOnTheSheetsWorkerThread) {
    const std::string play = digestOf(5), doc = digestOf(6), card = digestOf(7);
    serve("play",
          R"({"track":{"name":"Song","artists":[{"name":"Ann"},{"name":"Bo"}],)"
          R"("external_urls":{"spotify":"https://open.spotify.com/track/1"}},"played_at":1})",
          play);
    serve("doc", "%PDF-1.4", doc);
    serve("card", R"(["vcard",[["fn",{},"text","Ann"]]])", card);
    auto music = record({{"category", "music"},
                         {"title", "Song"},
                         {"contentURL", "https://store.example/play"},
                         {"digest", play}});
    auto document = record({{"category", "document"},
                            {"title", "Plan"},
                            {"dentContentType", "application/pdf"},
                            {"contentURL", "https://store.example/doc"},
                            {"digest", doc}});

    std::optional<device::ShareSheet::Result> result;
    std::vector<device::ShareSheet::SharedItem> shared;
    auto& alerts = device::AlertPresenter::shared();
    const auto saved = base::AppPaths::temporary() / "saved";
    std::filesystem::create_directories(saved);
    device::ShareSheet::setSaveFolderForTesting(saved);
    // Shared as the person saves the items to files.
    auto share = [&](std::vector<std::shared_ptr<device::ActivityItemProvider>> items) {
        // Cleared first, because the waits below look at `result` and would otherwise stop at the
        // value from the previous share.
        result.reset();
        device::ShareSheet::present(std::move(items), [&](device::ShareSheet::Result r, const auto& i) {
            result = r;
            shared = i;
        });
        // Ends with either an answer or the sheet's question: a share that is cancelled for lack
        // of content may never get as far as asking. The 30 bounds the wait.
        base::RunLoop::main().runUntil(
            [&] { return result.has_value() || (alerts.current() && alerts.current()->title == "Share"); },
            30);
        if (!result) alerts.chooseAction("Save to a file");
        base::RunLoop::main().runUntil([&] { return result.has_value(); }, 30);
        alerts.reset();
    };
    // A file that does not exist reads as an empty string, so a missing file fails the comparison
    // instead of ending the test.
    auto file = [&](const std::string& name) {
        std::ifstream in(saved / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    share({music->activityItemProvider(), document->activityItemProvider()});
    ASSERT_EQ(result, device::ShareSheet::Result::Shared);
    ASSERT_EQ(shared.size(), 2u);
    // The text is put together from the downloaded JSON: the track's name, the artists joined by a
    // comma, and the link on a line of its own. It is shared as plain text although the download
    // was JSON.
    EXPECT_EQ(shared[0].item, base::Value("Listen to Song (Ann, Bo):\nhttps://open.spotify.com/track/1\n"));
    EXPECT_EQ(shared[0].dataTypeIdentifier, "public.plain-text");
    // A document is shared as its bytes, unchanged, with the record's title as the subject and its
    // content type as the identifier.
    EXPECT_EQ(shared[1].item, base::Value(base::Data("%PDF-1.4")));
    EXPECT_EQ(shared[1].subject, "Plan");
    EXPECT_EQ(shared[1].dataTypeIdentifier, "application/pdf");
    // The file's name is the title and its ending follows the type: "application/pdf" gives
    // Plan.pdf, and the plain text of the song gives Song.txt.
    EXPECT_EQ(file("Plan.pdf"), "%PDF-1.4");
    EXPECT_EQ(file("Song.txt"), "Listen to Song (Ann, Bo):\nhttps://open.spotify.com/track/1\n");

    // A contact goes through the vCard converter; without content the share is cancelled.
    ModelHooks::installed().vCardOf = [](const base::Data&) {
        return std::optional<std::string>("BEGIN:VCARD\nEND:VCARD\n");
    };
    auto contact = record({{"category", "contact"},
                           {"dentContentType", "application/vcard+json"},
                           {"contentURL", "https://store.example/card"},
                           {"digest", card}});
    share({contact->activityItemProvider()});
    ASSERT_EQ(result, device::ShareSheet::Result::Shared);
    // The shared bytes are the converter's result and not the downloaded card, so the content went
    // through the hook.
    EXPECT_EQ(shared[0].item, base::Value(base::Data("BEGIN:VCARD\nEND:VCARD\n")));
    share({record({{"title", "empty"}})->activityItemProvider()});
    EXPECT_EQ(result, device::ShareSheet::Result::Cancelled);
}

TEST_F(DentContentTest, AShareItemThatGetsNoContentIn30SecondsIsCancelled) {
    // The request is sent but its answer is never delivered, so the time limit is the only way for
    // the share to end.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto document = record({{"contentURL", "https://store.example/slow"}, {"digest", digestOf(8)}});
    std::optional<device::ShareSheet::Result> result;
    device::ShareSheet::present({document->activityItemProvider()},
                                [&](device::ShareSheet::Result r, const auto&) { result = r; });
    // The request comes from the sheet's worker thread. Waiting for it makes sure that the item
    // has begun to ask before the clock is moved; otherwise the limit could pass before there was
    // anything to time out.
    ASSERT_TRUE(fake->waitForRequests(1));
    runUntilIdle();
    advance(DentContentProvider::ItemTimeout);
    // The clock has already been moved; this waits for the worker thread to notice and for its
    // result to reach the main loop.
    base::RunLoop::main().runUntil([&] { return result.has_value(); }, 30);
    EXPECT_EQ(result, device::ShareSheet::Result::Cancelled);
}

}  // namespace
}  // namespace murvel
