// What the on-device providers need of the backend: the sample account attached at sign-in with --seed, the
// availability question for pictures of any type, and the run and failure reports.
#include "BackendFixture.h"

#include "ContentCipher.h"

namespace backendtest {
namespace {

// Plays an on-device provider's part against the backend: it signs in, uploads pictures, asks
// which of them are already there, and reports its runs and failures. signin() returns the whole
// reply, because the tests read the attached account's name from element 3. The upload test
// depends on its order, since the availability answer reflects which of the earlier posts were
// accepted.
class ProviderUploadTest : public BackendFixture {
protected:
    backend::JsonDocument signin(const std::string& id) {
        return json(client->get("/Vello/signin/" + id + "/Murvel/1.0/1").body);
    }
};

TEST_F(ProviderUploadTest, WithSeedANewInstallationSignsInWithTheSampleAccountAttached) {
    auto plain = signin(device);
    ASSERT_TRUE(plain.IsArray() && plain.Size() >= 4);
    EXPECT_EQ(std::string(plain[3].GetString()), "");  // no account: login state 3

    // Changes only the sign-ins that follow, so the reply without an account had to be taken
    // first.
    service->commands().setAttachSampleAccount(true);
    auto attached = signin(device);
    EXPECT_EQ(std::string(attached[3].GetString()), backend::Commands::SampleAccountName);
    // A second installation shares the same sample account; an unknown identity is still refused.
    std::string other = "0F8C7A6B-2222-4222-8333-944455556666";
    ASSERT_EQ(client->get("/Vello/handshake/validate/" + other).body, "OK");
    EXPECT_EQ(std::string(signin(other)[3].GetString()), backend::Commands::SampleAccountName);
    EXPECT_EQ(client->get("/Vello/signin/0F8C7A6B-3333-4222-8333-944455556666/Murvel/1.0/1").status, 404);
}

TEST_F(ProviderUploadTest, PicturesOfEveryTypeAnswerTheJpegQuestion) {
    const std::string photos = "d79bb92f-e3d2-5e26-859b-2146b144d8be";
    // Builds the body percent-encoded, as JSON with the picture's id in a "deets" entry whose key
    // is "id". The base64 of the three bytes "IMG" has no padding or special characters, so it can
    // go in unescaped.
    auto record = [&](const std::string& id, const std::string& type) {
        return "%7B%22content%22%3A%22" + backend::ContentCipher::base64("IMG") +
               "%22%2C%22contentType%22%3A%22" +
               (type == "png" ? std::string("image%2Fpng") : std::string("image%2Fjpeg")) +
               "%22%2C%22provider%22%3A%22" + photos +
               "%22%2C%22deets%22%3A%5B%7B%22deetType%22%3A%221%22%2C%22key%22%3A%22id%22%2C%22value%22%3A%"
               "22" +
               id + "%22%7D%5D%7D";
    };
    const std::vector<std::string> wirp = {"X-Wirp-Version: 3", "Content-Type: application/json"};
    ASSERT_EQ(client->post(path("dent"), record("a.png", "png"), wirp).status, 200);
    ASSERT_EQ(client->post(path("dent"), record("b.jpg", "jpeg"), wirp).status, 200);
    // Differs from the accepted uploads in lacking the version header, so c.jpg is refused and not
    // stored.
    EXPECT_EQ(client->post(path("dent"), record("c.jpg", "jpeg"), {"Content-Type: application/json"}).status,
              400);
    auto answer = json(client
                           ->post(path("dentsavailable"),
                                  R"({"originator":"u","provider":")" + photos +
                                      R"(","contentType":"image%2Fjpeg","ids":["a.png","b.jpg","c.jpg"]})")
                           .body);
    ASSERT_TRUE(answer.IsObject());
    EXPECT_EQ(answer["type"].GetInt(), 0);
    // Three ids are asked for and two come back: b.jpg, and a.png although the question names
    // JPEG. Matching on the exact type would leave one.
    ASSERT_EQ(answer["ids"].Size(), 2u);
}

TEST_F(ProviderUploadTest, RunAndFailureReports) {
    struct Case {
        const char* name;
        Reply reply;
        int status;
    };
    // Has no "count", which "providerfailure" accepts and "mobileuploadfailure" refuses; the later
    // row with 40 differs from it only there.
    const std::string failure = R"({"originator_token":"V","provider_type":"photos"})";
    // The requests are sent while this list is being built, in the order of its rows; the loop
    // below only compares the replies.
    const std::vector<Case> cases = {
        {"counters",
         client->post(path("providerparameters", {"d79bb92f-e3d2-5e26-859b-2146b144d8be", "u"}),
                      R"({"successCount":3,"errorCount":0,"candidateCount":5})"),
         200},
        {"counters not JSON", client->post(path("providerparameters", {"x", "u"}), "nope"), 400},
        {"permission failure", call("reportevent", {"providerfailure", failure}), 200},
        {"mobile upload failure without count", call("reportevent", {"mobileuploadfailure", failure}), 400},
        {"mobile upload failure",
         call("reportevent",
              {"mobileuploadfailure", R"({"originator_token":"V","provider_type":"photos","count":40})"}),
         200},
        {"failure not JSON", call("reportevent", {"providerfailure", "{oops"}), 400},
        {"onboarding event", call("reportevent", {"onboarded"}), 200},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reply.status, c.status) << c.name;
}

}  // namespace
}  // namespace backendtest
