// Provider tests: the sign-in fixture (manual clock, scripted transport, temporary app folder) with a
// session, an attached account and a user id, a reachable backend on a free path, and helpers to read the
// uploads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Providers/ContactsProvider.h"
#include "Providers/Provider.h"
#include "app/login/LoginFixture.h"
#include "base/Json.h"
#include "base/Text.h"
#include "net/URL.h"
#include "services/ProviderLogger.h"

namespace murvel {

// SetUp signs a user in and hands Provider an environment that reads the fields reachable,
// freePath and active on each call, so a test can flip them in the middle of a run.
// NumberedProvider gives the engine its simplest source: its ids go into the question, the answer
// filters them, and sendUpdate passes each one to sendDent. uploads() decodes what then reached
// the transport.
class ProvidersFixture : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        storeUserid("user-1");
        controller().setSessionId("sess-1");
        controller().setCurrentLoginState(LoginController::AccountAttached);
        Provider::setEnvironment({[this] { return reachable; }, [this] { return freePath; },
                                  [this] { return active; },
                                  [] { return std::optional<std::string>("VENDOR-1"); }});
        queue = base::DispatchQueue::serial("test.providers");
    }
    void TearDown() override {
        // The environment's functions hold a pointer to this fixture, so they must be replaced
        // before it is destroyed.
        Provider::setEnvironment({});
        LoginFixture::TearDown();
    }

    // The decoded JSON bodies of the record uploads sent so far.
    std::vector<base::Value> uploads() const {
        std::vector<base::Value> out;
        for (const auto& r : fake->requests("POST", "/Vello/dent/")) {
            auto text = base::percentDecodeBytes(r.body.view());
            auto json = text ? base::Json::parse(*text) : std::nullopt;
            out.push_back(json ? *json : base::Value());
        }
        return out;
    }
    std::size_t count(const std::string& pathPrefix) const { return fake->requests("", pathPrefix).size(); }
    std::string providerLog() {
        // Lets queued work finish first, so that its log lines are in the text read below.
        runUntilIdle();
        auto log = ProviderLogger::currentLog();
        return log ? log->get("data").data().toString() : std::string();
    }

    bool reachable = true;
    bool freePath = true;
    bool active = true;
    std::shared_ptr<base::DispatchQueue> queue;
};

// A provider of numbered records for the engine's tests: candidates are ids, a record's body carries its id.
class NumberedProvider : public Provider {
public:
    static std::shared_ptr<NumberedProvider> make(std::vector<int> candidates) {
        auto p = std::make_shared<NumberedProvider>();
        p->candidates = std::move(candidates);
        p->start();
        return p;
    }
    std::string className() const override { return "NumberedProvider"; }
    bool isActive() const override { return true; }
    std::optional<base::Data> availabilityBody() override {
        base::Array ids;
        for (int id : candidates) ids.push_back(base::Value(id));
        return availabilityQuestion("application/x-numbers", ids);
    }
    std::optional<std::vector<Item>> updatesForList(const base::Array& ids, int listType,
                                                    const std::shared_ptr<base::DispatchQueue>&) override {
        std::vector<Item> items;
        for (int id : candidates) {
            bool listed = false;
            for (const auto& v : ids) listed = listed || answerIdMatches(v, id);
            // Type 1 keeps the listed ids and any other value keeps the unlisted ones. With type 0
            // and [2], id 2 is dropped and id 1 is kept.
            if ((listType == 1) == listed) items.emplace_back(id);
        }
        return items;
    }
    // Returning no date lets the loop go on to the next record; a date ends the run, and here only
    // a lost session does that.
    std::optional<base::Date> sendUpdate(const Item& item) override {
        int id = std::any_cast<int>(item);
        if (id == throwFor) throw std::runtime_error("broken record");
        int result =
            sendDent(base::Value(record("Ym9keQ==", "application/x-numbers", base::Array{deet("id", id)})),
                     nullptr, -1);
        results.push_back(result);
        return result == SessionLost ? std::optional<base::Date>(base::Date::distantPast()) : std::nullopt;
    }
    bool canUpload() const override { return true; }
    std::string providerTypeUuid() const override { return "0e6c7a52-0000-4000-8000-000000000001"; }
    std::string providerTypeIdentifier() const override { return "numbers"; }
    std::string switchKey() const override { return "ActivateNumberedProvider"; }

    std::vector<int> candidates;
    // The id whose record throws before anything is sent; -1 matches no candidate that these tests
    // use.
    int throwFor = -1;
    std::vector<int> results;
};

}  // namespace murvel
