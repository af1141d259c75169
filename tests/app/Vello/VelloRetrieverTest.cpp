/*
 * Drives request objects from fetch to answer against the scripted transport and checks what is
 * sent, published, reported and posted. A test scripts the answers first, then calls fetch, and
 * drains the queues with runUntilIdle before it looks at results; retries and delayed notices need
 * the manual clock moved with advance. An answer ends as a response, a failure for the owner, an
 * error report, a notification or a silent drop, depending on status, body and kind of request.
 * "UpdatedSession" and "UpdatedCredentials" are posted by hand to stand for a finished sign-in.
 * The endpoint's failure count and the session id are shared by all requests of a test.
 */
#include <gtest/gtest.h>

#include "Vello/JSONVelloRetriever.h"
#include "Vello/NoopRetriever.h"
#include "Vello/SigninVelloRetriever.h"
#include "Vello/StringVelloRetriever.h"
#include "Vello/TopicsVelloRetriever.h"
#include "VelloFixture.h"
#include "model/PeopleVelloRetriever.h"
#include "model/QueryVelloRetriever.h"

namespace murvel {
namespace {

using support::FakeTransport;
using Strings = std::vector<std::string>;

class VelloRetrieverTest : public VelloFixture {};

// withCommand puts the session id right after the command, while withQuery sends its components
// without one. Each journal index below is the position of a fetch in this test, so adding a
// request in the middle shifts the later checks.
TEST_F(VelloRetrieverTest, RequestForm) {
    fake->setFallback(FakeTransport::answer(200, "[]"));
    // Parameters are expected to be escaped already: "a%2Fb" is sent as it stands and not escaped
    // a second time to "a%252Fb".
    JSONVelloRetriever::withCommand("gettagindex", {"a%2Fb", "", "7"})->fetch();
    JSONVelloRetriever::withCommand("getproviders")->fetch();
    JSONVelloRetriever::withQuery({"version", "13"})->fetch();
    // The slash in this id must be escaped on its way into the path, or it would split into two
    // components and shift the parameters behind it.
    LoginController::controller().setSessionId("odd/id");
    StringVelloRetriever::withCommand("messages", {})->fetch();
    // Unlike withCommand, this factory takes plain text and escapes it itself, and it puts the
    // name before the offset and the count.
    TopicsVelloRetriever::withDataOffset(5, 10, "Saved topics")->fetch();
    PeopleVelloRetriever::withDataOffset(0, 40, 2, nullptr)->fetch();
    auto post = StringVelloRetriever::withQuery({"credentials"});
    // Setting a body is what turns the request into a POST; no method is named anywhere. No
    // Content-Type header is added for it either, as the last journal check shows.
    post->setPostBody(base::Data("{}"));
    post->fetch();

    EXPECT_EQ(sentPath(0), "gettagindex/session-1234/a%2Fb/7");  // an empty parameter vanishes
    EXPECT_EQ(sentPath(1), "getproviders/session-1234");
    EXPECT_EQ(sentPath(2), "version/13");
    EXPECT_EQ(sentPath(3), "messages/odd%2Fid");
    EXPECT_EQ(sentPath(4), "gettopics/odd%2Fid/Saved%20topics/5/10");
    EXPECT_EQ(sentPath(5),
              "query/odd%2Fid/who/list/" + DentFilter::emptyFilterURLRepresentation() + "/0/40/count");
    auto journal = fake->journal();
    EXPECT_EQ(journal[0].request.method, "GET");
    EXPECT_EQ(journal[0].request.headers.value("X-Tarvik-Version"), "13");
    EXPECT_EQ(journal[6].request.method, "POST");
    EXPECT_EQ(journal[6].request.body.toString(), "{}");
    EXPECT_EQ(journal[6].request.headers.value("Content-Type"), std::nullopt);

    EXPECT_EQ(NoopRetriever::make()->backendURL()->absoluteString(), Base);
}

TEST_F(VelloRetrieverTest, DotComponentsStayParameters) {
    fake->setFallback(FakeTransport::answer(200, "ok"));
    // If ".." reached the URL unescaped, resolving the path would drop the session id in front of
    // it. The escaped form has to arrive as it is, and three dots need no escaping because they
    // are no path step.
    StringVelloRetriever::withCommand("getcommontags", {"%2E%2E", "..."})->fetch();
    EXPECT_EQ(sentPath(0), "getcommontags/session-1234/%2E%2E/...");
}

TEST_F(VelloRetrieverTest, WithoutSessionNothingIsSentUntilTheSessionArrives) {
    LoginController::controller().setSessionId(std::nullopt);
    auto request = JSONVelloRetriever::withCommand("getpinmarks");
    // A request that needs a session but finds none does not fail. It posts "InvalidSession" and
    // waits.
    request->fetch();
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(posted, Strings{"InvalidSession"});

    fake->respond("GET", "/Vello/getpinmarks/new-session", 200, "[1]");
    LoginController::controller().setSessionId("new-session");
    // The notification sends the waiting request, and the path is built with the id valid now: the
    // request was created with no session, yet asks for getpinmarks/new-session.
    post("UpdatedSession");
    runUntilIdle();
    EXPECT_EQ(sent(), 1u);
    EXPECT_EQ(request->response(), base::Value(base::Array{1}));
}

// The status alone does not decide: the same 503 or 429 is a quiet cancellation or a reported
// failure depending on how the body begins. Only the policy timeout posts a notice; an overridden
// request ends without any trace.
TEST_F(VelloRetrieverTest, StatusSorting) {
    struct Case {
        long status;
        const char* body;
        Strings notices;
        bool reported;
    };
    const Case cases[] = {
        {503, "Timed out by policy: query took too long", {"ConnectivityBackendCancelled"}, false},
        {503, "Service unavailable", {}, true},
        {429, "Cancelled due to overriding request 17", {}, false},
        {429, "Too many requests", {}, true},
        {500, "boom", {}, true},
    };
    for (const auto& c : cases) {
        // The fixture's recorders gather over the whole test, so they are emptied for each case.
        // The endpoint's count is left to add up and is checked after the loop.
        posted.clear();
        reports.clear();
        auto request = StringVelloRetriever::withCommand("querycount", {"f"});
        int observed = 0;
        auto subscription = request->observe("response", [&] { ++observed; });
        fake->enqueue(FakeTransport::answer(c.status, c.body));
        request->fetch();
        runUntilIdle();
        EXPECT_EQ(posted, c.notices) << c.status << " " << c.body;
        ASSERT_EQ(reports.size(), c.reported ? 1u : 0u) << c.status << " " << c.body;
        EXPECT_EQ(observed, c.reported ? 1 : 0);  // a reported failure publishes a nil answer
        if (c.reported) {
            // The report masks the session id down to its last four characters: "session-1234" has
            // twelve, so eight stars and "1234" remain. The message must not carry the full id.
            EXPECT_EQ(reports[0].message.rfind("Failed to retrieve data from " + std::string(Base) +
                                                   "querycount/********1234/f with status " +
                                                   std::to_string(c.status),
                                               0),
                      0u)
                << reports[0].message;
            // The answer's body travels with the report as an attachment.
            ASSERT_TRUE(reports[0].datas);
            EXPECT_EQ(reports[0].datas->front().dictionary().get("filename"), base::Value("response.data"));
        }
    }
    EXPECT_EQ(endpointFailures(), 3);  // each reported failure counts once
}

TEST_F(VelloRetrieverTest, SeventhNotFoundInARowAlsoCountsAgainstTheEndpoint) {
    // The count of refusals belongs to the request object, so the same object has to be fetched
    // each time; seven separate requests would each stand at one.
    auto request = JSONVelloRetriever::withCommand("getproviders");
    // The path is given without the session id and still matches getproviders/session-1234. The
    // final true keeps the answer in place for all seven fetches.
    fake->respond("GET", "/Vello/getproviders", 404, "", {}, true);
    for (int i = 0; i < 6; ++i) {
        request->fetch();
        runUntilIdle();
    }
    EXPECT_EQ(posted, Strings(6, "InvalidSession"));
    EXPECT_EQ(endpointFailures(), 0);
    EXPECT_EQ(request->sessionFailureCount(), 6);

    posted.clear();
    request->fetch();
    runUntilIdle();
    // The seventh refusal is taken as a fault of the endpoint first: it is counted there and
    // posted as unresponsive at once, while the usual "InvalidSession" is held back for five
    // seconds. The steps of 4.9 and 0.1 seconds enclose that moment.
    EXPECT_EQ(posted, Strings{"ConnectivityBackendUnresponsive"});
    EXPECT_EQ(endpointFailures(), 1);
    advance(4.9);
    EXPECT_EQ(posted.size(), 1u);
    advance(0.1);
    EXPECT_EQ(posted, (Strings{"ConnectivityBackendUnresponsive", "InvalidSession"}));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(request->response());
}

TEST_F(VelloRetrieverTest, OkAnswerResetsTheNotFoundCount) {
    auto request = JSONVelloRetriever::withCommand("getproviders");
    // Without the reset, the last 404 would be the seventh refusal and would count against the
    // endpoint. With it the numbers are 6 + 1 = 7 notices, a count of 1 and no endpoint failure.
    for (int i = 0; i < 6; ++i) fake->enqueue(FakeTransport::answer(404));
    fake->enqueue(FakeTransport::answer(200, "{}"));
    fake->enqueue(FakeTransport::answer(404));
    for (int i = 0; i < 8; ++i) {
        request->fetch();
        runUntilIdle();
    }
    EXPECT_EQ(posted, Strings(7, "InvalidSession"));
    EXPECT_EQ(request->sessionFailureCount(), 1);
    EXPECT_EQ(endpointFailures(), 0);
}

TEST_F(VelloRetrieverTest, ConnectivityErrorRetriesAfterOneSecond) {
    auto request = JSONVelloRetriever::withCommand("getproviders");
    fake->fail("GET", "/Vello/getproviders", base::Error::NotConnectedToInternet);
    fake->respond("GET", "/Vello/getproviders", 200, "[]");
    request->fetch();
    runUntilIdle();
    EXPECT_EQ(posted, Strings{"ConnectivityBackendUnresponsive"});
    EXPECT_EQ(endpointFailures(), 1);
    EXPECT_EQ(sent(), 1u);
    // The retry is due one second after the failure: at 0.9 seconds nothing has gone out, at 1.0
    // the second request has.
    advance(0.9);
    EXPECT_EQ(sent(), 1u);
    advance(0.1);
    runUntilIdle();
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(request->response(), base::Value(base::Array()));
    EXPECT_TRUE(reports.empty());
}

TEST_F(VelloRetrieverTest, TransportFailuresAreRetriedWithABackOffThatAnAnswerResets) {
    // One endpoint (nothing to switch to): a cut-off answer, a malformed one, a lost connection, again and
    // again. Before, each was sent again every second: 60 requests a minute.
    const base::Error::URLCode failures[] = {base::Error::NetworkConnectionLost,
                                             base::Error::CannotConnectToHost,
                                             base::Error::NotConnectedToInternet};
    int failed = 0;
    bool answer = false;
    // The responder reads the flag by reference at each request, so the test can turn the backend
    // on and off without scripting single answers. While it is off, the three error codes take
    // turns, which shows that a change of error does not restart the back-off.
    fake->setResponder([&](const net::Request&) -> std::optional<net::Result> {
        if (answer) return FakeTransport::answer(200, "[]");
        return FakeTransport::error(failures[failed++ % 3]);
    });
    auto request = JSONVelloRetriever::withCommand("getproviders");
    request->fetch();
    runUntilIdle();
    // Going second by second lets each failure be delivered before the clock moves on, so that the
    // next wait starts from the right moment. The waits double: 1, 2, 4, 8 and 16 seconds.
    for (int second = 0; second < 60; ++second) {
        advance(1);
        runUntilIdle();
    }
    EXPECT_EQ(sent(), 6u);  // at 0, 1, 3, 7, 15 and 31 s
    for (int second = 0; second < 120; ++second) {
        advance(1);
        runUntilIdle();
    }
    EXPECT_EQ(sent(), 8u);  // then once a minute: 91 and 151 s
    answer = true;
    advance(60);
    runUntilIdle();
    EXPECT_EQ(request->response(), base::Value(base::Array()));
    // An answer starts the back-off again from one second.
    answer = false;
    // The ninth request got the answer and this reload is the tenth, which fails. Had the back-off
    // kept its length, the eleventh would not be out one second later.
    request->reload();
    runUntilIdle();
    advance(1);
    runUntilIdle();
    EXPECT_EQ(sent(), 11u);
}

TEST_F(VelloRetrieverTest, FourthCountedFailureSwitchesEndpointAndCredentialsResend) {
    // The bar separates the endpoints in order of preference; the first is in use until failures
    // move the process on.
    BackendURL::load("https://a.example:8443/Vello/|https://b.example:8443/Vello/");
    // Stands in for a sign-in that succeeds at once. Without this notification the request would
    // not be sent again, since the switch itself schedules no retry.
    LoginController::controller().setLoginHandler([](LoginReason) { post("UpdatedCredentials"); });
    fake->setResponder([](const net::Request& r) -> std::optional<net::Result> {
        if (r.url.host() == "a.example") return FakeTransport::error(base::Error::CannotConnectToHost);
        return FakeTransport::answer(200, "[]");
    });
    auto request = JSONVelloRetriever::withCommand("getproviders");
    request->fetch();
    runUntilIdle();
    for (double wait : {1.0, 2.0}) {  // the retries back off
        advance(wait);
        runUntilIdle();
    }
    EXPECT_EQ(sent(), 3u);
    EXPECT_EQ(posted, Strings(3, "ConnectivityBackendUnresponsive"));

    // The fourth failure switches: no retry and no notice; the sign-in's "UpdatedCredentials" sends again,
    // now against the second endpoint.
    advance(4);
    runUntilIdle();
    EXPECT_EQ(LoginController::controller().requestedLoginReasons(),
              std::vector<LoginReason>{LoginReason::EndpointSwitch});
    EXPECT_EQ(BackendURL::currentURL()->host(), "b.example");
    EXPECT_EQ(posted.size(), 3u);
    auto journal = fake->journal();
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal[4].request.url.host(), "b.example");
    EXPECT_EQ(request->response(), base::Value(base::Array()));
}

// New credentials treat the two kinds of request differently: a GET only reads and can be
// repeated, whereas a body written under the old sign-in must not go out under the new one.
TEST_F(VelloRetrieverTest, SessionNotificationsResendAndDisable) {
    fake->setFallback(FakeTransport::answer(200, "{}"));
    auto get = JSONVelloRetriever::withCommand("getproviders");
    auto body = JSONVelloRetriever::withQuery({"credentials"});
    body->setPostBody(base::Data("{}"));
    std::vector<long> bodyFailures;
    // Status 0 stands for a failure that no HTTP answer caused, here the disabling. The handler is
    // told once; later notifications leave the disabled request alone.
    body->setErrorHandler([&](const RequestFailure& failure) {
        bodyFailures.push_back(failure.status);
        return FailureReport::byOwner;
    });
    get->fetch();
    body->fetch();
    runUntilIdle();
    ASSERT_EQ(sent(), 2u);

    post("UpdatedSession");  // both have their answer
    runUntilIdle();
    EXPECT_EQ(sent(), 2u);

    post("UpdatedCredentials");  // the GET goes again, the POST is disabled and its caller hears of it
    runUntilIdle();
    EXPECT_EQ(sent(), 3u);
    EXPECT_EQ(fake->lastRequest().method, "GET");
    EXPECT_TRUE(body->isDisabled());
    EXPECT_EQ(bodyFailures, std::vector<long>{0});

    post("UpdatedCredentials");
    runUntilIdle();
    post("UpdatedSession");
    runUntilIdle();
    EXPECT_EQ(sent(), 4u);  // only the GET, which has its answer again by the time of "UpdatedSession"
    EXPECT_EQ(bodyFailures.size(), 1u);
}

// A removal answered is done: no change of session sends it again (it would remove whatever has that id by
// then), and "not found" is its answer, not an expired session that starts a sign-in. A write refused for
// its session still goes once the session is renewed, and only then.
TEST_F(VelloRetrieverTest, AnsweredWritesAreNeverSentAgain) {
    // Records sign-ins instead of performing them, so an answered removal that wrongly asked for
    // one would show up in this list.
    std::vector<LoginReason> signins;
    LoginController::controller().setLoginHandler([&](LoginReason reason) { signins.push_back(reason); });
    struct Case {
        const char* id;
        long status;
        const char* body;
        std::size_t reported;
    };
    const Case cases[] = {
        {"5", 200, "ok", 0}, {"6", 404, "No such provider", 1},  // reported: nobody handled it
    };
    for (const auto& c : cases) {
        fake->clearJournal();
        reports.clear();
        // The answer stays available for repeated requests, so a second removal would be answered
        // normally and be seen in the sent count, not hidden behind a missing script.
        fake->respond("GET", std::string("/Vello/removeprovider/session-1234/") + c.id, c.status, c.body, {},
                      true);
        auto removal = StringVelloRetriever::withCommand("removeprovider", {c.id});
        removal->fetch();
        runUntilIdle();
        for (const char* name : {"UpdatedCredentials", "UpdatedSession", "UpdatedCredentials"}) post(name);
        // A minute covers the one-second retry and the five-second delay of "InvalidSession", so
        // anything scheduled would have happened by now.
        advance(60);
        EXPECT_EQ(sent(), 1u) << c.id;
        EXPECT_TRUE(removal->wasAnswered()) << c.id;
        EXPECT_EQ(reports.size(), c.reported) << c.id;
    }
    EXPECT_TRUE(posted.empty());  // no "InvalidSession": nothing signs in again
    EXPECT_TRUE(signins.empty());

    // Refused for its session: sent again on the new one, once.
    fake->clearJournal();
    // The body tells the two kinds of 404 apart: "Invalid Session" means the write was not carried
    // out and may be sent again, while "No such provider" above was the answer itself. This script
    // serves once, then the next line's takes over.
    fake->respond("GET", "/Vello/removeprovider/session-1234/7", 404, "Invalid Session");
    fake->respond("GET", "/Vello/removeprovider/session-1234/7", 200, "ok", {}, true);
    auto removal = StringVelloRetriever::withCommand("removeprovider", {"7"});
    removal->fetch();
    runUntilIdle();
    EXPECT_EQ(posted, Strings{"InvalidSession"});
    // This state is what allows the one resend. The answer to it ends the waiting, so the
    // credentials posted afterwards find nothing to send.
    EXPECT_TRUE(removal->awaitsSession());
    post("UpdatedSession");
    runUntilIdle();
    EXPECT_EQ(sent(), 2u);
    post("UpdatedCredentials");
    advance(60);
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(removal->response(), "ok");

    // A read answered still follows new credentials.
    fake->setFallback(FakeTransport::answer(200, "[]"));
    auto read = JSONVelloRetriever::withCommand("getproviders");
    read->fetch();
    runUntilIdle();
    post("UpdatedCredentials");
    runUntilIdle();
    // Two sends of the removal plus two of the read; the removal has not gone out a third time.
    EXPECT_EQ(sent(), 4u);
}

TEST_F(VelloRetrieverTest, RetryDoesNotSendADisabledRequest) {
    fake->fail("POST", "/Vello/credentials", base::Error::NetworkConnectionLost);
    auto body = StringVelloRetriever::withQuery({"credentials"});
    body->setPostBody(base::Data("{}"));
    int failures = 0;
    body->setErrorHandler([&](const RequestFailure&) { return ++failures, FailureReport::byOwner; });
    body->fetch();
    runUntilIdle();
    // This arrives while the retry is still waiting for its second to pass. It disables the POST,
    // so the timer must find it disabled and send nothing.
    post("UpdatedCredentials");
    advance(2);
    EXPECT_EQ(sent(), 1u);
    // The one call comes from the disabling. The lost connection was not told to the handler,
    // because at that time a retry was still to come.
    EXPECT_EQ(failures, 1);
}

TEST_F(VelloRetrieverTest, UpdatedSessionSkipsRequestsWithACountedTimeout) {
    auto request = JSONVelloRetriever::withCommand("getproviders");
    // The timeout is handed in directly, without a fetch, so the sent count starts at zero and
    // would show a resend by "UpdatedSession". The timeout is counted twice over, on the request
    // and on the endpoint, and is not reported.
    EXPECT_TRUE(request->handleError(base::Error::url(base::Error::TimedOut), std::nullopt,
                                     *net::URL::parse(std::string(Base) + "getproviders/x"), {}));
    EXPECT_EQ(request->timeoutCount(), 1);
    EXPECT_EQ(endpointFailures(), 1);
    post("UpdatedSession");
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
    EXPECT_TRUE(reports.empty());
}

// A sign-in answering its own notifications would start a loop: each success leads to the
// notification that sends it again.
TEST_F(VelloRetrieverTest, SigninIsNeverResentByTheNotifications) {
    fake->setFallback(FakeTransport::answer(200, "[]"));
    auto signin = SigninVelloRetriever::withQuery({"signin", "u"});
    post("UpdatedCredentials");
    post("UpdatedSession");
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
}

TEST_F(VelloRetrieverTest, ReleasedBeforeTheAnswer) {
    // Answers are held until deliverAll, which leaves time for the requests to go away first.
    fake->setDelivery(FakeTransport::Delivery::Manual);
    fake->enqueue(FakeTransport::answer(503, "Timed out by policy: x"));
    fake->enqueue(FakeTransport::error(base::Error::NetworkConnectionLost));
    fake->enqueue(FakeTransport::answer(500, "x"));
    // Nothing keeps the pointer that withCommand returns, so each request loses its owner at the
    // end of the statement, with its answer still outstanding.
    for (int i = 0; i < 3; ++i) JSONVelloRetriever::withCommand("getproviders")->fetch();
    fake->deliverAll();
    runUntilIdle();
    advance(2);
    // What concerns the whole process is still posted, in the order of the answers. The 500 would
    // be reported and counted for a living request, but here it leaves nothing behind.
    EXPECT_EQ(posted, (Strings{"ConnectivityBackendCancelled", "ConnectivityBackendUnresponsive"}));
    EXPECT_EQ(endpointFailures(), 1);  // the connection error still counts
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(sent(), 3u);  // and nothing is sent again
}

TEST_F(VelloRetrieverTest, JsonAnswers) {
    auto nulls = JSONVelloRetriever::withCommand("preferences");
    // Nulls are kept unless this is set: the same body [1, null] gives [1] here and stays [1,
    // null] for the plain request.
    nulls->setFilterNulls(true);
    auto plain = JSONVelloRetriever::withCommand("getproviders");
    auto garbage = JSONVelloRetriever::withCommand("getstatistics");
    fake->respond("GET", "/Vello/preferences", 200, "[1, null]");
    fake->respond("GET", "/Vello/getproviders", 200, "[1, null]");
    fake->respond("GET", "/Vello/getstatistics", 200, "<html>");
    nulls->fetch();
    plain->fetch();
    garbage->fetch();
    runUntilIdle();
    EXPECT_EQ(nulls->response(), base::Value(base::Array{1}));
    EXPECT_EQ(plain->response(), base::Value(base::Array{1, nullptr}));
    // A 200 whose body is not JSON leaves the response empty, and is not reported as an error.
    EXPECT_FALSE(garbage->response());
    EXPECT_TRUE(reports.empty());
}

// Messages name the place by index: "1:0" is the first token of the second topic, which has no
// displayValue. In the third case the topic at index 0 passes although its queryFilter is a
// number; only the 7 at index 1 is refused.
TEST_F(VelloRetrieverTest, TopicsShapeIsChecked) {
    struct Case {
        const char* body;
        const char* message;
    };
    const Case cases[] = {
        {R"({"a": 1})", "wrong class for gettopics root result"},
        {R"([{"queryFilter": {"tokens": [{"displayValue": "x"}]}}, {"queryFilter": {"tokens": [{"name": "t"}]}}])",
         "wrong class for gettopics queryFilter/tokens/displayValue object 1:0"},
        {R"([{"queryFilter": 3}, 7])", "wrong class for gettopics array object 1"},
        {"[]", nullptr},
    };
    for (const auto& c : cases) {
        reports.clear();
        auto topics = TopicsVelloRetriever::withDataOffset(0, 10, "saved");
        fake->enqueue(FakeTransport::answer(200, c.body));
        topics->fetch();
        runUntilIdle();
        // No message marks the valid case: an empty list is an answer, and so differs from the
        // missing response of a refused shape.
        if (!c.message) {
            EXPECT_TRUE(reports.empty());
            EXPECT_TRUE(topics->response());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u) << c.body;
        EXPECT_EQ(reports[0].message, std::string("Backend response format error: ") + c.message);
        EXPECT_FALSE(topics->response());
    }
}

TEST_F(VelloRetrieverTest, ErrorHandlerSaysWhoTellsAndNeverSeesARefusedSession) {
    auto request = JSONVelloRetriever::withCommand("dentsavailable", {"x"});
    std::vector<std::pair<long, std::string>> seen;
    // The handler's return value decides who tells the user: byOwner keeps the report from being
    // sent, byRequestLayer lets it go out. The failure is published to observers either way.
    request->setErrorHandler([&](const RequestFailure& failure) {
        seen.emplace_back(failure.status, failure.text());
        return failure.status == 409 ? FailureReport::byOwner : FailureReport::byRequestLayer;
    });
    int published = 0;
    auto watch = request->observe("response", [&] { ++published; });
    fake->enqueue(FakeTransport::answer(409, "stop"));
    request->fetch();
    runUntilIdle();
    // Taken by the owner: published as a failure, nothing reported.
    EXPECT_EQ(published, 1);
    ASSERT_TRUE(request->failure());
    EXPECT_EQ(request->failure()->status, 409);
    EXPECT_EQ(request->failure()->text(), "stop");
    EXPECT_TRUE(reports.empty());

    // A refused session is the request layer's: the handler does not see it, the owner hears nothing until
    // the request is answered on the new session.
    fake->enqueue(FakeTransport::answer(404));
    request->fetch();
    runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::pair<long, std::string>>{{409, "stop"}}));
    EXPECT_EQ(published, 1);
    // The 409 kept from the first fetch is gone by now, so an owner does not take an old failure
    // for the state of the request under way.
    EXPECT_FALSE(request->failure());
    EXPECT_EQ(posted, Strings{"InvalidSession"});

    // Left to the request layer: reported, and published as a failure too.
    fake->enqueue(FakeTransport::answer(500, "broken"));
    request->fetch();
    runUntilIdle();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_EQ(published, 2);
    ASSERT_TRUE(request->failure());
    EXPECT_EQ(request->failure()->status, 500);
    // Only the 500 counts against the endpoint. Neither the 409 taken by the owner nor the refused
    // session does.
    EXPECT_EQ(endpointFailures(), 1);

    // A request without the session (a handshake) has no session to renew: its 404 is its own answer.
    auto handshake = StringVelloRetriever::withQuery({"handshake", "validate", "d"});
    std::vector<long> handshakeSeen;
    handshake->setErrorHandler([&](const RequestFailure& failure) {
        handshakeSeen.push_back(failure.status);
        return FailureReport::byOwner;
    });
    fake->enqueue(FakeTransport::answer(404));
    handshake->fetch();
    runUntilIdle();
    EXPECT_EQ(handshakeSeen, std::vector<long>{404});
    // Still the single notice from before: the handshake's 404 asked for no new session.
    EXPECT_EQ(posted, Strings{"InvalidSession"});
}

// With no endpoint loaded, fetch must still come to an end. Each kind of request publishes an
// empty result, so an owner waiting on "response" or "items" is not left waiting, and the handler
// sees status 0 because no HTTP answer exists.
TEST_F(VelloRetrieverTest, WithoutBackendAddressEveryRequestFails) {
    BackendURL::load("");
    auto json = JSONVelloRetriever::withCommand("query", {"when", "get", "k"});
    std::vector<long> seen;
    json->setErrorHandler([&](const RequestFailure& failure) {
        seen.push_back(failure.status);
        return FailureReport::byOwner;
    });
    auto text = StringVelloRetriever::withCommand("messages", {});
    auto query = QueryVelloRetriever::withQuery({"who"}, 40, std::nullopt);
    int textChanges = 0, queryChanges = 0;
    auto textWatch = text->observe("response", [&] { ++textChanges; });
    auto queryWatch = query->observe("items", [&] { ++queryChanges; });
    json->fetch();
    text->fetch();
    query->fetch();
    runUntilIdle();
    EXPECT_EQ(sent(), 0u);
    EXPECT_EQ(seen, std::vector<long>{0});
    EXPECT_EQ(textChanges, 1);
    EXPECT_FALSE(text->response());
    EXPECT_EQ(queryChanges, 1);
    EXPECT_FALSE(query->items());
}

TEST_F(VelloRetrieverTest, TextAnswersAndDemoMode) {
    std::vector<std::string> answers;
    std::vector<base::Subscription> watches;
    auto watch = [&](const StringVelloRetriever::Ptr& request) {
        // The observer holds a plain pointer, so it does not become an owner of the request it
        // watches. The requests are kept alive by the local variable and by the list of writes.
        watches.push_back(request->observe("response", [&answers, r = request.get()] {
            if (auto text = r->response()) answers.push_back(*text);
        }));
    };
    auto text = StringVelloRetriever::withCommand("querycount", {"f"});
    watch(text);
    fake->respond("GET", "/Vello/querycount", 200, "42");
    text->fetch();
    runUntilIdle();
    EXPECT_EQ(text->response(), "42");

    // In demo mode these eight commands are answered "ok" inside fetch without reaching the
    // transport, so the sent count stays at one. Reads are not covered: the querycount further
    // down goes out as the second request.
    DemoController::getSingletonInstance().setDemoMode(true);
    std::vector<StringVelloRetriever::Ptr> writes;
    for (const char* command : {"addtagtodent", "addtagtodents", "mergecontacts", "preferences",
                                "createpinmark", "updatepinmark", "deletepinmark", "removetagfromdent"}) {
        auto write = StringVelloRetriever::withCommand(command, {"1"});
        watch(write);
        writes.push_back(write);
        write->fetch();
        EXPECT_EQ(write->response(), "ok") << command;  // before fetch returns
    }
    EXPECT_EQ(sent(), 1u);
    fake->respond("GET", "/Vello/querycount", 200, "7");
    StringVelloRetriever::withCommand("querycount", {"f"})->fetch();
    EXPECT_EQ(sent(), 2u);
    // One "42" and eight times "ok". The last querycount has no watcher, so its answer is not in
    // the list.
    EXPECT_EQ(answers.size(), 9u);
    EXPECT_EQ(answers.back(), "ok");

    // Bytes that are not text are a failure for the owner, not an answer, and nothing to report.
    auto binary = StringVelloRetriever::withCommand("storage", {});
    int published = 0;
    auto binaryWatch = binary->observe("response", [&] { ++published; });
    fake->enqueue(FakeTransport::answer(200, "\xff\xfe"));
    binary->fetch();
    runUntilIdle();
    EXPECT_FALSE(binary->response());
    EXPECT_EQ(published, 1);
    ASSERT_TRUE(binary->failure());
    // The status stays 200 although the request failed: the transport succeeded and only the
    // decoding did not, so an owner cannot judge by the status alone.
    EXPECT_EQ(binary->failure()->status, 200);
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace murvel
