/*
 * Gives each test its own folder, service, client and signed-in session, built in that order
 * because each step needs the one before. The sign-in leaves its result in `session`, which
 * `path()` puts into each command's URL. `TearDown()` takes things apart in reverse.
 */
#include "BackendFixture.h"

#include "support/SampleArchiveCopy.h"

namespace backendtest {

void BackendFixture::SetUp() {
    folder_ = std::make_unique<base::TemporaryFolder>("murvel-backend-test");
    dir = folder_->path().string();
    // The copy must be in place before the service is created on the folder.
    if (sampleArchive) support::copySampleArchive(dir);
    service = std::make_unique<backend::Service>(dir, limits);
    // Port 0 lets the system pick a free port, so the real one can be asked for only after the
    // start.
    service->start(0);
    client = std::make_unique<BackendClient>("https://127.0.0.1:" + std::to_string(service->port()),
                                             service->caFile());
    // The sample archive is its account's: the device signs in with it attached.
    if (sampleArchive) service->commands().setAttachSampleAccount(true);
    // A failed ASSERT in `SetUp()` also keeps the test body from running, so no test starts
    // without a session.
    ASSERT_EQ(client->get("/Vello/handshake/validate/" + device).body, "OK");
    ASSERT_EQ(client->get("/Vello/handshake/acknowledge/" + device).body, "OK");
    Reply signin = client->get("/Vello/signin/" + device + "/Murvel/1.0/1");
    ASSERT_EQ(signin.status, 200);
    auto answer = json(signin.body);
    ASSERT_TRUE(answer.IsArray() && answer.Size() >= 2);
    session = answer[1].GetString();
}

void BackendFixture::TearDown() {
    client.reset();  // closes the kept-alive connection first
    // The service may be null if `SetUp()` threw early, as `TearDown()` need not follow a complete
    // setup.
    if (service) service->stop();
    service.reset();
    folder_.reset();
}

std::string BackendFixture::path(const std::string& command, const std::vector<std::string>& args) const {
    // Reads `session` at each call, so a test switches sessions by assigning the field.
    std::string p = "/Vello/" + command + "/" + session;
    for (const auto& a : args) p += "/" + BackendClient::escape(a);
    return p;
}

std::int64_t BackendFixture::addRecord(const std::string& dictionary, std::optional<std::string> content,
                                       const std::string& contentType) {
    backend::Archive::NewRecord nr;
    auto parsed = backend::Json::parse(dictionary);
    EXPECT_TRUE(parsed.has_value()) << dictionary;
    nr.dictionary.Swap(*parsed);
    nr.content = std::move(content);
    nr.contentType = contentType;
    nr.owner = device;
    // Goes straight to the archive, without a request or the session.
    return service->archive().addRecord(std::move(nr));
}

backend::JsonDocument BackendFixture::json(const std::string& text) {
    auto doc = backend::Json::parse(text);
    // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
    // value. The failure is recorded with the text, and the caller gets an empty document.
    EXPECT_TRUE(doc.has_value()) << text;
    return doc ? std::move(*doc) : backend::JsonDocument();
}

}  // namespace backendtest
