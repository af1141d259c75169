/*
 * Drives the request logger and the provider logger on a manual clock and compares the daily files
 * they leave in a temporary folder. A test sets the time, writes entries, lets the queued work run
 * and then reads back the file named after the current day. Other tests call the static masking
 * and size functions directly, since their results are what ends up in those lines. Entries are
 * written later than the call that makes them, so a file must not be read, nor the clock moved to
 * another day, before the queue is idle.
 */
#include <gtest/gtest.h>

#include "Vello/BackendURL.h"
#include "Vello/VelloLogger.h"
#include "base/Files.h"
#include "services/ProviderLogger.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace murvel {
namespace {

constexpr double Dec14 = 1797206400;  // 2026-12-14T00:00:00Z

// The parse result is used unchecked, so the text must be a valid address.
net::URL url(std::string_view text) {
    return *net::URL::parse(text);
}

net::Response answer(long status, std::string_view target, std::string body = {}) {
    net::Response response;
    response.status = status;
    response.url = url(target);
    response.body = base::Data(body);
    return response;
}

class RequestLogTest : public support::ManualClockFixture {
protected:
    void SetUp() override {
        BackendURL::load("https://a.example:8443/Vello/");
        // Sets the time to 01:00:00.250. Quarters and halves of a second are exact in binary, so
        // the milliseconds in the expected lines cannot be off by one.
        clock().setNow(Dec14 + 3600.25);
    }
    void TearDown() override { BackendURL::load(""); }

    // Starts the exchange half a second before now, so its line carries 00:59:59.750 and a
    // duration of 0.500s. The request address passed here ends in x, but the expected lines show
    // the address of the response.
    void exchange(std::optional<net::Response> response, std::optional<base::Error> error = std::nullopt) {
        base::Data body = response ? response->body : base::Data();
        logger.writeResponse(response, body, url("https://a.example:8443/Vello/x"), clock().now() - 0.5,
                             error);
    }
    // Lets the queued writes finish before reading. A file that does not exist reads as empty
    // text, so a test that only looks for something absent would pass without a log.
    std::string today() {
        runUntilIdle();
        auto data = base::Files::readFile(logger.logsURL() / logger.file().fileNameForDate(clock().now()));
        return data ? data->toString() : std::string();
    }

    // The folder must be declared before the logger, whose initializer uses its path; members are
    // built in this order and destroyed in reverse.
    support::TempAppFolderScope folder;
    VelloLogger logger{folder.root() / "Caches"};
};

TEST_F(RequestLogTest, ExchangeAndMessageLines) {
    exchange(answer(200, "https://a.example:8443/Vello/version", std::string(1500, 'x')));
    exchange(answer(500, "https://a.example:8443/Vello/version", "boom"));
    exchange(std::nullopt, base::Error::url(-1001, "The request timed out."));
    logger.writeMessage("Remote notification received", std::string("first\nsecond"));
    // 1500 bytes are cut to 1 kB. An error status adds the body on a line of its own. Without a
    // response the address is (null) and the status 0, followed by the error. The message is
    // stamped with the current time, and each line of its text is indented by 24 spaces, the width
    // of the timestamp, so that the colons line up.
    EXPECT_EQ(today(),
              "2026-12-14T00:59:59.750Z: https://a.example:8443/Vello/version (200, 1 kB, 0.500s)\n"
              "2026-12-14T00:59:59.750Z: https://a.example:8443/Vello/version (500, 4 bytes, 0.500s)\n"
              "\tResponse: boom\n"
              "2026-12-14T00:59:59.750Z: (null) (0, 0 bytes, 0.500s)\n"
              "\tError: Error Domain=NSURLErrorDomain Code=-1001 \"The request timed out.\"\n"
              "2026-12-14T01:00:00.250Z: Remote notification received\n"
              "                        : first\n"
              "                        : second\n");
    EXPECT_EQ(logger.file().fileNameForDate(clock().now()), "vellolog-20261214.log");
}

TEST_F(RequestLogTest, SizeTexts) {
    // Units step by 1024 and the rest is cut, not rounded: 1048575 bytes are just under 1024 kB
    // and read 1023 kB, and one byte more gives 1 MB.
    const std::pair<std::uint64_t, const char*> cases[] = {{0, "0 bytes"},    {1023, "1023 bytes"},
                                                           {1024, "1 kB"},    {1048575, "1023 kB"},
                                                           {1048576, "1 MB"}, {1073741824, "1 GB"}};
    for (auto [size, text] : cases) EXPECT_EQ(VelloLogger::sizeStringForData(size), text) << size;
}

TEST_F(RequestLogTest, RepeatedErrorsAreFolded) {
    auto timeout = base::Error::url(-1001, "t");
    auto offline = base::Error::url(-1009, "o");
    // Reduces the log to one word per line of interest, so the expected order can be read at a
    // glance. Lines that match nothing, such as the (null) line before an error, are skipped. The
    // text must end in a newline, because the next start is taken from the position of the last
    // one found.
    auto groups = [&](const std::string& text) {
        std::vector<std::string> kinds;
        std::size_t start = 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            auto line = text.substr(start, end - start);
            if (line.find("Code=-1001") != std::string::npos)
                kinds.push_back("T");
            else if (line.find("Code=-1009") != std::string::npos)
                kinds.push_back("O");
            else if (line.find("repeated") != std::string::npos)
                kinds.push_back(line.substr(1));
            else if (line.find("(200,") != std::string::npos)
                kinds.push_back("ok");
            start = end + 1;
        }
        return kinds;
    };
    // Four equal failures, then a success: three groups in full, the count, the success.
    for (int i = 0; i < 4; ++i) exchange(std::nullopt, timeout);
    // The fourth failure is only counted. The count is written when the run ends, before the
    // success line, and gives the repeats after the first: 4 - 1 = 3.
    exchange(answer(200, "https://a.example:8443/Vello/version"));
    // Three equal failures and a success: no count. Then a failure of another code starts a new run.
    for (int i = 0; i < 3; ++i) exchange(std::nullopt, timeout);
    exchange(answer(200, "https://a.example:8443/Vello/version"));
    // The success has ended the earlier run, so this failure is written in full again. The next
    // one has a different code and is no repeat either.
    exchange(std::nullopt, timeout);
    exchange(std::nullopt, offline);
    EXPECT_EQ(groups(today()), (std::vector<std::string>{"T", "T", "T", "Previous error repeated 3 times",
                                                         "ok", "T", "T", "T", "ok", "T", "O"}));
}

TEST_F(RequestLogTest, EveryListedIdentifierIsMasked) {
    // Session, account, user and device ids keep their last four characters behind eight stars,
    // enough to match lines with each other. Passwords and the answer to a challenge are hidden
    // whole, as is an id like abc that is too short to cut. Which segment is masked depends on the
    // command: TYPE-1 stays readable, and authenticate hides its last segment after response but
    // not after challenge. In the reportevent case the token is masked inside percent-encoded JSON
    // and the rest of it is left as it was.
    const std::pair<const char*, const char*> cases[] = {
        {"query/SESSION-abcd/filter/0/40", "query/********abcd/filter/0/40"},
        {"dent/SESSION-abcd", "dent/********abcd"},
        {"signin/ACCOUNT-9876/Murvel/1.0/1", "signin/********9876/Murvel/1.0/1"},
        {"handshake/acknowledge/USER-4321", "handshake/acknowledge/********4321"},
        {"handshake/validate/DEVICE-5555", "handshake/validate/********5555"},
        {"upgradeaccount/SESSION-abcd/name/cGFzcw==/name/true",
         "upgradeaccount/********abcd/name/********/name/true"},
        {"attachaccount/SESSION-abcd/name/cGFzcw==/DEVICE-7777",
         "attachaccount/********abcd/name/********/********7777"},
        {"deleteaccount/SESSION-abcd/cGFzcw==", "deleteaccount/********abcd/********"},
        {"authenticate/SESSION-abcd/response/-3/PIN-ANSWER",
         "authenticate/********abcd/response/-3/********"},
        {"authenticate/SESSION-abcd/challenge/-3", "authenticate/********abcd/challenge/-3"},
        {"removeproviderbytype/SESSION-abcd/TYPE-1/DEVICE-8888",
         "removeproviderbytype/********abcd/TYPE-1/********8888"},
        {"gettemporaryurl/SESSION-abcd/DIGEST-0123", "gettemporaryurl/********abcd/********0123"},
        {"providerparameters/SESSION-abcd/TYPE-1/DEVICE-6543",
         "providerparameters/********abcd/TYPE-1/********6543"},
        {"reportevent/SESSION-abcd/providerfailure/"
         "%7B%22originator_token%22%3A%22DEVICE-3210%22%2C%22provider_type%22%3A%22p%22%7D",
         "reportevent/********abcd/providerfailure/"
         "%7B%22originator_token%22%3A%22********3210%22%2C%22provider_type%22%3A%22p%22%7D"},
        {"query/abc", "query/********"},
        {"version", "version"},
        {"clientidsandscopes", "clientidsandscopes"},
    };
    for (auto [path, masked] : cases)
        EXPECT_EQ(VelloLogger::maskedURLString(url(std::string("https://a.example:8443/Vello/") + path)),
                  std::string("https://a.example:8443/Vello/") + masked);
    // A query string can carry a signature, so it is replaced as a whole, including harmless
    // parameters such as exp. The path stays, and without a query nothing changes.
    EXPECT_EQ(VelloLogger::maskedURLString(url("https://store.example/obj/1?X-Signature=secret&exp=9")),
              "https://store.example/obj/1?********");
    EXPECT_EQ(VelloLogger::maskedURLString(url("https://store.example/obj/1")),
              "https://store.example/obj/1");
}

TEST_F(RequestLogTest, HeadersAndFreeTextAreMaskedToo) {
    const std::string session = "7f3c9a0e5d214b6e9c1a77aa01c2d3e4";
    const std::string path = "https://a.example:8443/Vello/query/" + session + "/F/0/40";
    const std::string masked = "https://a.example:8443/Vello/query/********d3e4/F/0/40";
    struct Case {
        const char* name;
        std::string value, expected;
    };
    // A full address in a header is masked like any other, but the relative one is hidden whole.
    // Header names match in any case, as content-location shows. Cookie and authorization values
    // are hidden entirely, while in X-Note only the address changes and the words around it stay.
    const Case headers[] = {
        {"Location", path, masked},
        {"content-location", path, masked},
        {"Location", "/Vello/query/" + session, "********"},
        {"Set-Cookie", "sid=" + session, "********"},
        {"Authorization", "Bearer " + session, "********"},
        {"X-Note", "see " + path + " now", "see " + masked + " now"},
        {"Content-Type", "application/json", "application/json"},
    };
    for (const auto& h : headers)
        EXPECT_EQ(VelloLogger::maskedHeaderValue(h.name, h.value), h.expected) << h.name;
    // The second argument lists ids to mask wherever they stand, which catches the bare session id
    // that belongs to no address.
    EXPECT_EQ(VelloLogger::maskedText("failed: " + path + "\n\tsession " + session, {session}),
              "failed: " + masked + "\n\tsession ********d3e4");
}

TEST_F(RequestLogTest, ADaysLogNeverHoldsTheRawSessionId) {
    const std::string session = "7f3c9a0e-5d21-4b6e-9c1a-77aa01c2d3e4";
    for (const char* command : {"query", "querycount", "preferences", "dent"}) {
        auto target = std::string("https://a.example:8443/Vello/") + command + "/" + session + "/arg";
        exchange(answer(200, target));
        // An error status also logs the body, so both forms of the line are checked for each
        // command.
        exchange(answer(404, target, "Session expired"));
    }
    exchange(answer(200, "https://a.example:8443/Vello/signin/" + session + "/Murvel/1.0/1"));
    auto text = today();
    // Proves that masked lines were written at all; the two searches below would also succeed on
    // an empty log.
    EXPECT_NE(text.find("********d3e4"), std::string::npos);
    EXPECT_EQ(text.find(session), std::string::npos);
    // The first block alone must be absent too, which catches a mask that hides only part of the
    // id.
    EXPECT_EQ(text.find(session.substr(0, 8)), std::string::npos);
}

TEST_F(RequestLogTest, MidnightStartsANewFileAndOldFilesArePurged) {
    clock().setNow(Dec14 + 86399.9);
    logger.writeMessage("late", std::nullopt);
    // The entry is written out while its own day is still current; moving the clock first could
    // put it into the next day's file.
    runUntilIdle();
    clock().setNow(Dec14 + 86400.1);
    logger.writeMessage("early", std::nullopt);
    runUntilIdle();
    auto dir = logger.logsURL();
    EXPECT_EQ(base::Files::readFile(dir / "vellolog-20261214.log")->toString(),
              "2026-12-14T23:59:59.900Z: late\n");
    EXPECT_EQ(base::Files::readFile(dir / "vellolog-20261215.log")->toString(),
              "2026-12-15T00:00:00.100Z: early\n");

    // The file of 1 January 2019 lives until 8 January 2019 00:00:00 UTC; other names are never removed.
    constexpr double Jan1 = 1546300800;
    // The last name has only seven digits and so is no date, although it begins like a log file.
    // It must survive the purge just like notes.log.
    for (const char* name :
         {"vellolog-20190101.log", "vellolog-20190102.log", "notes.log", "vellolog-2019011.log"})
        ASSERT_TRUE(base::Files::writeFileAtomically(dir / name, "x"));
    // One second before and one second after the end of the seven days. The file of 2 January has
    // a day more to live and is still there after the second purge.
    clock().setNow(Jan1 + 7 * 86400 - 1);
    logger.purgeOldLogs();
    EXPECT_TRUE(base::Files::fileExists(dir / "vellolog-20190101.log"));
    clock().setNow(Jan1 + 7 * 86400 + 1);
    logger.purgeOldLogs();
    EXPECT_FALSE(base::Files::fileExists(dir / "vellolog-20190101.log"));
    EXPECT_TRUE(base::Files::fileExists(dir / "vellolog-20190102.log"));
    EXPECT_TRUE(base::Files::fileExists(dir / "notes.log"));
    EXPECT_TRUE(base::Files::fileExists(dir / "vellolog-2019011.log"));
}

TEST_F(RequestLogTest, CurrentLogFallsBackToTheNewestEarlierFile) {
    auto dir = logger.logsURL();
    // Before the first write there is no log to give, and the folder may not exist either, which
    // is why it is created next.
    EXPECT_FALSE(logger.readCurrentLog());
    ASSERT_TRUE(base::Files::createDirectories(dir));
    // The newest day is written neither first nor last, so the choice must go by the date in the
    // name and not by the order of writing. zzz.log sorts after the others but is no log file.
    // Each file holds its own name, so the data shows which one was read.
    for (const char* name :
         {"vellolog-20261211.log", "vellolog-20261213.log", "vellolog-20261212.log", "zzz.log"})
        ASSERT_TRUE(base::Files::writeFileAtomically(dir / name, name));
    auto log = logger.readCurrentLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(*log->getString("filename"), "vellolog-20261213.log");
    EXPECT_EQ(log->get("data"), base::Value(base::Data("vellolog-20261213.log")));
    // As soon as today has a file, it is preferred to the earlier ones.
    logger.writeMessage("now", std::nullopt);
    runUntilIdle();
    EXPECT_EQ(*logger.readCurrentLog()->getString("filename"), "vellolog-20261214.log");
}

TEST_F(RequestLogTest, ProviderLogEntries) {
    ProviderLogger providers(folder.root() / "Caches");
    providers.writeAction("Run started", "ContactsProvider", std::nullopt, "12 candidates");
    providers.writeAction("Upload", "ContactsProvider", url("https://a.example:8443/Vello/dent/SESSION-abcd"),
                          "ok");
    runUntilIdle();
    auto log = providers.readCurrentLog();
    ASSERT_TRUE(log);
    EXPECT_EQ(*log->getString("filename"), "providerlog-20261214.log");
    auto text = log->get("data").data().toString();
    // Cuts the text before the first double tab, where the thread line begins, because its content
    // differs from run to run. Without an address the entry goes straight from the detail to the
    // thread.
    EXPECT_EQ(text.substr(0, text.find("\t\t")),
              "2026-12-14T01:00:00.250Z: ContactsProvider Run started\n\t12 candidates\n");
    // With an address, the order is detail, address, thread. The address is masked as in the
    // request log, so SESSION must not appear in the file.
    EXPECT_NE(
        text.find(
            "ContactsProvider Upload\n\tok\n\thttps://a.example:8443/Vello/dent/********abcd\n\t\t<Thread "),
        std::string::npos);
    EXPECT_EQ(text.find("SESSION"), std::string::npos);
}

}  // namespace
}  // namespace murvel
