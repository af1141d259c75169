// The sample stores collected into the local backend over TLS: every record is found by "query" afterwards
// with its category, date and place, and a second run sends nothing new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/Files.h"
#include "base/NotificationCenter.h"
#include "base/RunLoop.h"
#include "base/UserDefaults.h"
#include "ChangeOf.h"
#include "LoginController.h"
#include "model/DentFilter.h"
#include "net/HttpSession.h"
#include "Providers/ProviderManager.h"
#include "Service.h"
#include "Vello/ErrorReporter.h"
#include "support/TempAppFolder.h"
#include "Vello/BackendURL.h"
#include "model/QueryVelloRetriever.h"
#include "support/SourceTree.h"

namespace murvel {
namespace {

std::filesystem::path samples() {
    return support::sourceTree() / "resources" / "samples";
}

class CollectionIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        base::RunLoop::main().attachToCurrentThread();
        auto dataDir = folder.root() / "backend";
        std::filesystem::create_directories(dataDir);
        service = std::make_unique<backend::Service>(dataDir.string());
        service->commands().setAttachSampleAccount(true);
        service->start(0);
        net::HttpSession::setExtraCAFile(service->caFile());
        BackendURL::load(service->baseUrl());
        ErrorReporter::setObserver([this](const ErrorReporter::Report& r) { reports.push_back(r.message); });
        Provider::setEnvironment({[] { return true; }, [] { return true; }, [] { return true; }, nullptr});
        for (const char* name : {"UpdatedSession", "UpdatedCredentials"})
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const base::Notification&) { ++sessions; }));

        // The sample calendar's day (2026-01-15) becomes today, inside the calendar's window.
        auto text = base::Files::readFile(samples() / "calendars" / "sample.ics")->toString();
        char today[16];
        std::time_t now = std::time(nullptr);
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&now));
        for (auto at = text.find("20260115"); at != std::string::npos; at = text.find("20260115", at)) text.replace(at, 8, today);
        std::time_t later = now + 86400;
        std::strftime(today, sizeof today, "%Y%m%d", std::localtime(&later));
        for (auto at = text.find("20260116"); at != std::string::npos; at = text.find("20260116", at)) text.replace(at, 8, today);
        std::filesystem::create_directories(folder.root() / "calendars");
        std::ofstream(folder.root() / "calendars" / "sample.ics") << text;
    }
    void TearDown() override {
        manager.reset();
        tokens.clear();
        Provider::setEnvironment({});
        LoginController::controller().reset();
        ErrorReporter::setObserver(nullptr);
        BackendURL::load("");
        net::HttpSession::setExtraCAFile("");
        service->stop();
    }

    // One run of every provider, as the headless application starts it; false when it did not end in time.
    bool collect() {
        std::vector<std::int64_t> before;
        for (const auto& p : manager->providers()) {
            before.push_back(p->finishedRunCount());
            p->resetHiatusDate();
        }
        manager->startProviders();
        return base::RunLoop::main().runUntil(
            [&] {
                for (std::size_t i = 0; i < before.size(); ++i) {
                    const auto& p = manager->providers()[i];
                    if (p->finishedRunCount() <= before[i] || p->isRunning()) return false;
                }
                return true;
            },
            120);
    }
    std::vector<DentPtr> everything() {
        auto query = QueryVelloRetriever::withQuery({DentFilter::emptyFilterURLRepresentation()}, 100, std::nullopt);
        EXPECT_TRUE(changeOf(query, "items", [&] { query->fetch(); }));
        auto items = query->items();
        return items ? *items : std::vector<DentPtr>{};
    }

    support::TempAppFolderScope folder;
    std::unique_ptr<backend::Service> service;
    std::shared_ptr<ProviderManager> manager;
    std::vector<std::string> reports;
    std::atomic<int> sessions{0};
    std::vector<base::ObserverToken> tokens;
};

TEST_F(CollectionIntegrationTest, TheSampleStoresArriveInTheArchiveOnceEach) {
    auto& login = LoginController::controller();
    login.reset();
    login.launch();
    base::NotificationCenter::defaultCenter().post(LoginController::ApplicationDidBecomeActive);
    ASSERT_TRUE(base::RunLoop::main().runUntil([&] { return sessions.load() > 0 && login.sessionId(); }, 30));
    ASSERT_EQ(login.getLoginControllerState(), LoginController::AccountAttached);

    manager = ProviderManager::make({std::make_shared<device::FolderContactStore>(samples() / "contacts"),
                                     std::make_shared<device::FolderPhotoLibrary>(samples() / "photos"),
                                     std::make_shared<device::FolderCalendarStore>(folder.root() / "calendars"),
                                     device::GpxLocationManager::make(samples() / "track.gpx", 0), std::nullopt});
    for (const char* key : {"ActivateContactsProvider", "ActivatePhotosProvider", "ActivateCalendarProvider",
                            "ActivateLocationProvider"})
        base::UserDefaults::standard().setBool(key, true);
    ASSERT_TRUE(collect());
    std::vector<std::int64_t> sent;
    for (const auto& p : manager->providers()) sent.push_back(p->totalSentCount());
    EXPECT_EQ(sent, (std::vector<std::int64_t>{4, 12, 12, 3}));

    auto records = everything();
    std::map<std::string, int> byCategory;
    for (const auto& r : records) ++byCategory[*r->values().getString("category")];
    EXPECT_EQ(byCategory, (std::map<std::string, int>{{"contact", 4}, {"document", 3}, {"event", 12}, {"image", 12}}));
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
            EXPECT_NEAR(place->get("latitude").doubleValue(), 59.33, 0.03);
        }
        if (title == "Stand-up") {
            std::time_t now = std::time(nullptr);
            EXPECT_NEAR(v.get("date").doubleValue(), static_cast<double>(now), 2 * 86400.0);
        }
    }

    // A second run finds everything filed: nothing new is sent, and the stays keep their records.
    ASSERT_TRUE(collect());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(manager->providers()[i]->totalSentCount(), sent[i]);
    EXPECT_EQ(everything().size(), records.size());
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace murvel
