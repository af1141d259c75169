// The sample stores collected into the local backend over TLS: every record is found by "query" afterwards
// with its category, date and place, and a second run sends nothing new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "ChangeOf.h"
#include "LocalBackendTest.h"
#include "LoginController.h"
#include "Providers/ProviderManager.h"
#include "base/Files.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "model/DentFilter.h"
#include "model/QueryVelloRetriever.h"
#include "support/SourceTree.h"

namespace murvel {
namespace {

// Contacts, photos and the track are read from here in place. The calendar is copied into the
// test's own folder, because SetUp rewrites its dates.
std::filesystem::path samples() {
    return support::sourceTree() / "resources" / "samples";
}

class CollectionIntegrationTest : public LocalBackendTest {
protected:
    // Starting from an empty archive makes the exact record counts below those of this collection
    // alone.
    CollectionIntegrationTest() : LocalBackendTest(Archive::Empty) {}
    void prepare(backend::Service& service) override { service.commands().setAttachSampleAccount(true); }

    void SetUp() override {
        // The base set-up comes first, and if it fails fatally the rest of this one is skipped.
        ASSERT_NO_FATAL_FAILURE(LocalBackendTest::SetUp());
        // This setting is static and outlives the test, so TearDown puts an empty environment
        // back.
        Provider::setEnvironment({[] { return true; }, [] { return true; }, [] { return true; }, nullptr});

        // The sample calendar's day (2026-01-15) becomes today, inside the calendar's window.
        auto text = base::Files::readFile(samples() / "calendars" / "sample.ics")->toString();
        // Room for the eight digits of a date and the terminating zero. The buffer is used again
        // below for the following day.
        char today[16];
        std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
        for (auto at = text.find("20260115"); at != std::string::npos; at = text.find("20260115", at))
            text.replace(at, 8, today);
        // The sample's second day follows the first: on 10 March 2026, 20260115 turns into
        // 20260310 and 20260116 into 20260311.
        std::time_t later = now + 86400;
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&later));
        for (auto at = text.find("20260116"); at != std::string::npos; at = text.find("20260116", at))
            text.replace(at, 8, today);
        std::filesystem::create_directories(folder.root() / "calendars");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before a provider reads it.
        std::ofstream(folder.root() / "calendars" / "sample.ics") << text;
    }
    void TearDown() override {
        // The providers go first, while the environment and the backend they work with are still
        // in place.
        manager.reset();
        Provider::setEnvironment({});
        LocalBackendTest::TearDown();
    }

    // One run of every provider, as the headless application starts it; false when it did not end in time.
    bool collect() {
        // Remembers each provider's finished runs before the start, so that a run completed by an
        // earlier collect() is not taken for this one.
        std::vector<std::int64_t> before;
        for (const auto& p : manager->providers()) {
            before.push_back(p->finishedRunCount());
            p->resetHiatusDate();
        }
        manager->startProviders();
        return base::RunLoop::main().runUntil(
            [&] {
                // A provider is done when its count has risen and it is no longer running. With
                // counts of 1 before the second run, the wait lasts until each one has reached 2
                // and stands still. The positions in before match those in providers(), so that
                // order must not change in between.
                for (std::size_t i = 0; i < before.size(); ++i) {
                    const auto& p = manager->providers()[i];
                    if (p->finishedRunCount() <= before[i] || p->isRunning()) return false;
                }
                return true;
            },
            120);
    }
    // Fetches one page only. The limit of 100 is enough for the 31 records this test expects, but
    // a larger sample would need requestMore() as well.
    std::vector<DentPtr> everything() {
        auto query =
            QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 100, std::nullopt);
        EXPECT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
        auto items = query->items();
        return items ? *items : std::vector<DentPtr>{};
    }

    std::shared_ptr<ProviderManager> manager;
};

TEST_F(CollectionIntegrationTest, TheSampleStoresArriveInTheArchiveOnceEach) {
    ASSERT_TRUE(launchAndSignIn()) << (hasReports() ? reports().front() : "no answer");
    ASSERT_EQ(LoginController::controller().getLoginControllerState(), LoginController::AccountAttached);

    // The order of the sources matters: the sent totals below are compared by position, as
    // contacts, photos, calendar and location.
    manager =
        ProviderManager::make({std::make_shared<device::FolderContactStore>(samples() / "contacts"),
                               std::make_shared<device::FolderPhotoLibrary>(samples() / "photos"),
                               std::make_shared<device::FolderCalendarStore>(folder.root() / "calendars"),
                               device::GpxLocationManager::make(samples() / "track.gpx", 0), std::nullopt});
    // The four providers are switched on before collect() starts them.
    for (const char* key : {"ActivateContactsProvider", "ActivatePhotosProvider", "ActivateCalendarProvider",
                            "ActivateLocationProvider"})
        base::UserDefaults::standard().setBool(key, true);
    ASSERT_TRUE(collect());
    std::vector<std::int64_t> sent;
    for (const auto& p : manager->providers()) sent.push_back(p->totalSentCount());
    // Kept as the reference for the second run, where these totals must not grow.
    EXPECT_EQ(sent, (std::vector<std::int64_t>{4, 12, 12, 3}));

    auto records = everything();
    std::map<std::string, int> byCategory;
    for (const auto& r : records) ++byCategory[*r->values().getString("category")];
    // The categories add up to the same 31 records as the totals sent. The three from the location
    // provider are filed as "document".
    EXPECT_EQ(byCategory,
              (std::map<std::string, int>{{"contact", 4}, {"document", 3}, {"event", 12}, {"image", 12}}));
    for (const auto& r : records) {
        const auto& v = r->values();
        std::string title = *v.getString("title");
        if (title == "Anna Lindqvist") {
            EXPECT_TRUE(v.getString("image"));  // the contact's picture
        }
        if (*v.getString("category") == "image") {
            EXPECT_TRUE(v.getDictionary("location")) << title;
        }
        if (title == "Stay") {
            auto place = v.getDictionary("location");
            ASSERT_TRUE(place);
            // The tolerance of 0.03 degrees of latitude is a little over 3 km, so the place may
            // lie anywhere around the middle of the city.
            EXPECT_NEAR(place->get("latitude").doubleValue(), 59.33, 0.03);
        }
        if (title == "Stand-up") {
            std::time_t now = std::time(nullptr);
            // The calendar was moved to today, but its events have hours of their own, so the date
            // is compared with now to within two days.
            EXPECT_NEAR(v.get("date").doubleValue(), static_cast<double>(now), 2 * 86400.0);
            // The calendar's event reads as its time and place, not as the calendar's JSON.
            EXPECT_EQ(*v.getString("contentType"), "text/plain");
            EXPECT_EQ(*v.getString("dentContentType"), "application/calendar+json");
            auto summary = r->summary().value_or("");
            EXPECT_NE(summary.find(':'), std::string::npos) << summary;  // the hours
            EXPECT_EQ(summary.find("vevent"), std::string::npos) << summary;
        }
    }

    // A second run finds everything filed: nothing new is sent, and the stays keep their records.
    ASSERT_TRUE(collect());
    // Stops before index 3, the location provider, whose total may grow. The record count below
    // covers it: stays that are sent again must not become additional records.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(manager->providers()[i]->totalSentCount(), sent[i]);
    EXPECT_EQ(everything().size(), records.size());
    EXPECT_FALSE(hasReports());
}

}  // namespace
}  // namespace murvel
