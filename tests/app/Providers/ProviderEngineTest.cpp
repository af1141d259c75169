// The provider engine: the run gate, the availability question and its answers, the record loop, the upload
// of one record with its result codes, the counters and the failure reports.
#include "app/Providers/ProvidersFixture.h"

#include "Vello/RequestHelpers.h"
#include "base/UserDefaults.h"

namespace murvel {
namespace {

using support::FakeTransport;

// The tests drive a NumberedProvider, whose candidates are plain integers, against the scripted
// transport and the manual clock. run() scripts the answer to the availability question, makes the
// provider due and starts it on the serial queue; the answer then selects the items, each goes out
// through sendDent, and sentIds() reads the ids back from the request bodies. Tests of a single
// upload call sendDent directly and so pass by both gate and question. The journal gathers
// requests until it is cleared, so a test that counts them clears it before the step it measures.
class ProviderEngineTest : public ProvidersFixture {
protected:
    void SetUp() override {
        ProvidersFixture::SetUp();
        fake->setFallback(FakeTransport::answer(200, "ok"));  // uploads and reports
    }
    // One whole run of a due provider, with the availability question answered so.
    void run(const std::shared_ptr<Provider>& p, net::Result answer) {
        fake->on("POST", "/Vello/dentsavailable/", std::move(answer));
        // Due now, so the run does not have to wait out the 30 seconds that follow creation.
        p->setHiatusDate(base::Date::now());
        // The return value is dropped here: a run that the gate refused shows up only as missing
        // requests.
        queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
        runUntilIdle();
    }
    // The ids in the order sent, each written as JSON, so the number 1 becomes "1". An upload
    // without deets yields "?" and keeps its place, so that it fails the comparison instead of
    // vanishing from it.
    std::vector<std::string> sentIds() const {
        std::vector<std::string> ids;
        for (const auto& body : uploads()) {
            auto deets = body.getDictionary() ? body.getDictionary()->getArray("deets") : std::nullopt;
            ids.push_back(deets ? base::Json::write((*deets)[0].dictionary().get("value")).value_or("")
                                : "?");
        }
        return ids;
    }
};

TEST_F(ProviderEngineTest, TheGateOpensThirtySecondsAfterCreationThenOncePerInterval) {
    auto p = NumberedProvider::make({});
    runUntilIdle();
    base::Date due = p->hiatusDate();
    EXPECT_EQ(due - base::Date::now(), 30);
    advance(29);
    // One second early the gate refuses, and a refusal must leave both the due time and the
    // running state as they were.
    EXPECT_FALSE(p->collectUpdatesOnQueue(queue));
    EXPECT_EQ(p->hiatusDate(), due);
    EXPECT_FALSE(p->isRunning());
    fake->respond("POST", "/Vello/dentsavailable/", 200, R"({"type":1,"ids":[]})", {}, true);
    advance(1);
    EXPECT_TRUE(p->collectUpdatesOnQueue(queue));
    // Checked before the queue has run: the next due time is set when the run starts, not when it
    // ends.
    EXPECT_EQ(p->hiatusDate() - base::Date::now(), 180);  // in front
    runUntilIdle();
    EXPECT_FALSE(p->isRunning());

    active = false;  // in the background: the next start sets the due time 1800 s ahead
    p->adjustRunInterval();
    runUntilIdle();
    // The start above had already set the due time 180 s ahead, and the changed interval does not
    // move it. The provider is therefore due after 180 s, and only this start uses the 1800 s.
    advance(180);
    EXPECT_TRUE(p->collectUpdatesOnQueue(queue));
    EXPECT_EQ(p->hiatusDate() - base::Date::now(), 1800);
}

TEST_F(ProviderEngineTest, AvailabilityAnswersSelectTheRecordsAndTheCountersFollow) {
    struct Case {
        const char* name;
        net::Result answer;
        std::vector<std::string> sent;
        // Whether the run ends with a counters report. An empty but valid list gives one; an
        // answer that can't be used gives none, although both send nothing.
        bool counters;
    };
    // Type 0 sends the candidates that are not listed, type 1 those that are. From 1, 2, 3 both
    // [2] under type 0 and [3,"1"] under type 1 leave 1 and 3, in the order of the candidates and
    // not of the answer.
    const std::vector<Case> cases = {
        {"all but the listed numbers",
         FakeTransport::answer(200, R"({"type":0,"ids":[2]})"),
         {"1", "3"},
         true},
        {"ids as texts compare by value",
         FakeTransport::answer(200, R"({"type":0,"ids":["2"]})"),
         {"1", "3"},
         true},
        {"exactly the listed", FakeTransport::answer(200, R"({"type":1,"ids":[3,"1"]})"), {"1", "3"}, true},
        {"none listed: an empty run, still counted",
         FakeTransport::answer(200, R"({"type":1,"ids":[]})"),
         {},
         true},
        {"unknown type", FakeTransport::answer(200, R"({"type":2})"), {}, false},
        {"not an object", FakeTransport::answer(200, R"([1,2])"), {}, false},
        {"409", FakeTransport::answer(409, "conflict"), {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake->clearJournal();
        // A new provider for each case, so that successCount holds this case's uploads only.
        auto p = NumberedProvider::make({1, 2, 3});
        run(p, c.answer);
        EXPECT_EQ(sentIds(), c.sent);
        auto reports = fake->requests("POST", "/Vello/providerparameters/");
        // An assertion that ends the test, because the lines below read reports[0].
        ASSERT_EQ(reports.size(), c.counters ? 1u : 0u);
        if (c.counters) {
            EXPECT_EQ(reports[0].url.path(),
                      "/Vello/providerparameters/sess-1/0e6c7a52-0000-4000-8000-000000000001/user-1");
            EXPECT_EQ(reports[0].body.toString(), R"({"successCount":)" + std::to_string(c.sent.size()) +
                                                      R"(,"errorCount":0,"candidateCount":0})");
        }
        EXPECT_FALSE(p->isRunning());
    }
    // The question itself: the raw JSON with the content type escaped as a path component.
    auto question = fake->requests("POST", "/Vello/dentsavailable/").at(0);
    EXPECT_EQ(question.body.toString(),
              R"({"originator":"user-1","provider":"0e6c7a52-0000-4000-8000-000000000001",)"
              R"("contentType":"application%2Fx-numbers","ids":[1,2,3]})");
}

TEST_F(ProviderEngineTest, AnUnansweredQuestionEndsTheRunAfterItsTimeOut) {
    fake->setDelivery(FakeTransport::Delivery::Manual);
    auto p = NumberedProvider::make({1});
    p->setHiatusDate(base::Date::now());
    queue->async([p, this] { p->collectUpdatesOnQueue(queue); });
    runUntilIdle();
    // The run spans the wait for the answer: with the queue idle and the question open, the
    // provider still counts as running.
    EXPECT_TRUE(p->isRunning());
    advance(Provider::QuestionTimeout);
    runUntilIdle();
    EXPECT_FALSE(p->isRunning());
    // The due time set at the start would by now be less than 180 s away. The full 180 shows that
    // the run set it again when it gave up, counted from the time-out.
    EXPECT_EQ(p->hiatusDate() - base::Date::now(), 180);
}

TEST_F(ProviderEngineTest, OneUploadIsTheEscapedRecordWithItsProtocolHeaders) {
    auto p = NumberedProvider::make({});
    // The slash, the space and the non-ASCII letter each need escaping, which gives the character
    // check below something to catch.
    base::Value body(p->record("QQ==", "text/x", base::Array{Provider::deet("id", "a/b é")}));
    // A limit of -1 means no size limit, and the null pointer means that the caller does not want
    // the bytes charged.
    EXPECT_EQ(p->sendDent(body, nullptr, -1), Provider::Uploaded);
    auto request = fake->lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.url.path(), "/Vello/dent/sess-1");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("X-Wirp-Version"), "3");
    EXPECT_FALSE(request.headers.value("X-Tarvik-Version"));
    std::string json = *base::Json::write(body);
    EXPECT_EQ(request.body.toString(), httpJSONBody(body).toString());
    EXPECT_EQ(*base::percentDecodeBytes(request.body.view()), json);
    // The whole body is percent-escaped, JSON punctuation included, so only unreserved characters
    // and the percent sign may occur in it.
    EXPECT_EQ(request.body.toString().find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
    EXPECT_EQ(p->successCount(), 1);

    // The log names the size and the first deet, never the body or the session id.
    std::string log = providerLog();
    // The size logged is that of the escaped body as sent, not that of the JSON.
    EXPECT_NE(log.find("Will send " + std::to_string(request.body.size()) + " bytes: a/b é"),
              std::string::npos);
    EXPECT_NE(log.find("Successful: a/b é"), std::string::npos);
    EXPECT_EQ(log.find("QQ=="), std::string::npos);
    EXPECT_EQ(log.find("sess-1"), std::string::npos);
}

TEST_F(ProviderEngineTest, ResultCodesOfOneUpload) {
    auto p = NumberedProvider::make({});
    base::Value body(p->record("QQ==", "text/x", base::Array{Provider::deet("id", 1)}));
    // The limit applies to the escaped body, which is longer than the JSON, so the size is taken
    // from httpJSONBody.
    auto size = static_cast<std::int64_t>(httpJSONBody(body).size());

    fake->clearJournal();
    EXPECT_EQ(p->sendDent(body, nullptr, size), Provider::Uploaded);  // exactly the limit is sent
    // A record over the limit is refused before any request is made, hence the single upload
    // counted below.
    EXPECT_EQ(p->sendDent(body, nullptr, size - 1), Provider::TooLarge);
    EXPECT_EQ(count("/Vello/dent/"), 1u);

    fake->on("POST", "/Vello/dent/", FakeTransport::answer(500, "no"));
    EXPECT_EQ(p->sendDent(body, nullptr, -1), Provider::NotUploaded);
    fake->on("POST", "/Vello/dent/", FakeTransport::error(-1009));
    EXPECT_EQ(p->sendDent(body, nullptr, -1), Provider::NotUploaded);
    // The 500 and the transport error make two; the record that was too large is not counted as an
    // error.
    EXPECT_EQ(p->errorCount(), 2);

    // Bytes sent are charged only off a free path.
    std::int64_t sent = -1;
    // An answer scripted with on() serves one request. The error above is used up, and the
    // fallback answers this upload with 200.
    EXPECT_EQ(p->sendDent(body, &sent, -1), Provider::Uploaded);
    EXPECT_EQ(sent, 0);
    freePath = false;
    EXPECT_EQ(p->sendDent(body, &sent, -1), Provider::Uploaded);
    EXPECT_EQ(sent, size);

    // Signed in without an account: nothing is sent, and it counts as a failure of the run.
    fake->clearJournal();
    controller().setCurrentLoginState(LoginController::SignInFailed);
    EXPECT_EQ(p->sendDent(body, nullptr, -1), Provider::NotUploaded);
    EXPECT_EQ(p->errorCount(), 3);
    controller().setSessionId(std::nullopt);
    EXPECT_EQ(p->sendDent(body, nullptr, -1), Provider::NotUploaded);
    EXPECT_EQ(fake->requestCount(), 0u);
}

TEST_F(ProviderEngineTest, AnExpiredSessionIsRenewedOnceThenTheRunStops) {
    // The login controller answers "InvalidSession" with a new session.
    int renewals = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        "InvalidSession", nullptr, [&](const base::Notification&) {
            // The first renewal gives sess-2 and the second sess-3; the upload paths scripted
            // below rely on these numbers.
            controller().setSessionId("sess-" + std::to_string(2 + renewals++));
            base::NotificationCenter::defaultCenter().post("UpdatedSession");
        });
    fake->respond("GET", "/Vello/signin/", 200, R"(["OK","sess-9","user-1","Account",13])", {}, true);
    auto p = NumberedProvider::make({1, 2});
    fake->on("POST", "/Vello/dent/sess-1", FakeTransport::answer(404, "Invalid Session"));
    fake->on("POST", "/Vello/dent/sess-2", FakeTransport::answer(200, "ok"));
    EXPECT_EQ(
        p->sendDent(base::Value(p->record("QQ==", "t", base::Array{Provider::deet("id", 1)})), nullptr, -1),
        Provider::Uploaded);
    // The same record was refused under sess-1 and accepted under sess-2, and it counts as one
    // success.
    EXPECT_EQ(p->successCount(), 1);
    EXPECT_EQ(renewals, 1);

    // 404 twice: the run stops at the first record, reports no counters and comes back one interval later.
    runUntilIdle();  // the login controller's own sign-in
    // The first part left another session behind, so the session and the login state are put back
    // before the second part.
    controller().setSessionId("sess-1");
    controller().setCurrentLoginState(LoginController::AccountAttached);
    fake->on("POST", "/Vello/dent/sess-1", FakeTransport::answer(404, "Invalid Session"));
    fake->on("POST", "/Vello/dent/sess-3", FakeTransport::answer(404, "Invalid Session"));
    fake->clearJournal();
    run(p, FakeTransport::answer(200, R"({"type":0,"ids":[]})"));
    // Two candidates but one result: record 1 got 404 under sess-1 and again under sess-3, and
    // record 2 was never tried. The direct upload above is not in the list, because only
    // sendUpdate fills it.
    EXPECT_EQ(p->results, std::vector<int>{Provider::SessionLost});
    EXPECT_EQ(count("/Vello/providerparameters/"), 0u);
    EXPECT_EQ(p->hiatusDate() - base::Date::now(), 180);
    std::string log = providerLog();
    // The log masks the session id down to its last four characters, so "sess-1" shows as "ss-1"
    // behind the asterisks.
    EXPECT_NE(log.find("Session ********ss-1 has expired"), std::string::npos);
    EXPECT_NE(log.find("expired again"), std::string::npos);
}

TEST_F(ProviderEngineTest, ARecordThatThrowsIsLoggedAndTheLoopGoesOn) {
    auto p = NumberedProvider::make({1, 2, 3, 4, 5});
    p->throwFor = 3;
    run(p, FakeTransport::answer(200, R"({"type":0,"ids":[]})"));
    // Record 3 throws before it reaches sendDent, so it leaves no request, and the run still ends
    // with its counters report.
    EXPECT_EQ(sentIds(), (std::vector<std::string>{"1", "2", "4", "5"}));
    EXPECT_EQ(count("/Vello/providerparameters/"), 1u);
    EXPECT_NE(providerLog().find("Provider failed with broken record"), std::string::npos);
}

TEST_F(ProviderEngineTest, ReportsOfMissingPermissionAndOfWaitingMobileUploads) {
    auto p = NumberedProvider::make({});
    p->reportMissingPermissions();
    runUntilIdle();
    auto failure = fake->requests("", "/Vello/reportevent/").at(0);
    // The details travel as a JSON object escaped into one path component; VENDOR-1 comes from the
    // environment that the fixture sets.
    EXPECT_EQ(failure.url.path(),
              "/Vello/reportevent/sess-1/providerfailure/"
              "%7B%22originator_token%22%3A%22VENDOR-1%22%2C%22provider_type%22%3A%22numbers%22%7D");
    EXPECT_EQ(p->pendingReportCount(), 0u);

    // A report needs 35 more waiting records than the last answered one; each upload lowers that mark.
    fake->clearJournal();
    auto& defaults = base::UserDefaults::standard();
    // From a mark of 0, 34 is too few and 35 reports and moves the mark to 35. Then 69 is only 34
    // more, and 70 reports again and moves it to 70.
    for (std::int64_t waiting : {34, 35, 69, 70}) {
        p->reportNoMobileuploadWithCount(waiting);
        // The mark moves only when the report is answered, so each answer has to arrive before the
        // next count is given.
        runUntilIdle();
    }
    auto reports = fake->requests("", "/Vello/reportevent/");
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].url.path().find("mobileuploadfailure"), std::string::npos);
    EXPECT_NE(reports[0].url.path().find("%22count%22%3A35"), std::string::npos);
    EXPECT_EQ(defaults.integerForKey("No Mobile Upload-NumberedProvider"), 70);
    p->countSuccessfulDent();
    EXPECT_EQ(defaults.integerForKey("No Mobile Upload-NumberedProvider"), 69);
    p->reportNoMobileuploadWithCount(103);
    runUntilIdle();
    EXPECT_EQ(fake->requests("", "/Vello/reportevent/").size(), 2u);
    // With the mark lowered to 69, 103 is 34 more and 104 is 35 more. Had the upload not lowered
    // it from 70, 104 would not report either.
    p->reportNoMobileuploadWithCount(104);
    runUntilIdle();
    EXPECT_EQ(fake->requests("", "/Vello/reportevent/").size(), 3u);
}

TEST_F(ProviderEngineTest, ResetMakesTheProviderDueAndSwitchesItOff) {
    auto p = NumberedProvider::make({});
    base::UserDefaults::standard().setBool("ActivateNumberedProvider", true);
    base::NotificationCenter::defaultCenter().post("ResetProviders");
    // A new provider is due only after 30 s, so a due time of now is the work of the reset. It is
    // checked without running the queue: the provider has to react within the post itself.
    EXPECT_EQ(p->hiatusDate(), base::Date::now());
    // A stored false would still be a bool, so this holds only if the value is removed and not
    // merely set to false.
    EXPECT_FALSE(base::UserDefaults::standard().objectForKey("ActivateNumberedProvider").isBool());
}

}  // namespace
}  // namespace murvel
