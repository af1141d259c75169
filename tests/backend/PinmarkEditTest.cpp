// "updatepinmark" as the pinmark editor sends it: the category's fields at the top level of the body, and a
// new picture that the pinmark then carries.
#include "BackendFixture.h"

namespace backendtest {
namespace {

class PinmarkEditTest : public BackendFixture {};

TEST_F(PinmarkEditTest, TopLevelFieldsAndThePictureAreKept) {
    auto created =
        call("createpinmark",
             {"Car", "vehicle", R"({"phrases":["car"],"countryCode":"SE","registrationNumber":"A1"})"});
    ASSERT_EQ(created.status, 200);
    std::string id = created.body;
    auto saved = client->post(
        path("updatepinmark", {id}),
        R"({"phrases":["volvo"],"registrationNumber":"B2","name":"Volvo","imageType":"image/png","image":"iVBORw0KGgo="})");
    ASSERT_EQ(saved.status, 200);
    auto info = json(call("getpinmarkinfo", {id}).body);
    EXPECT_EQ(std::string(info["name"].GetString()), "Volvo");
    EXPECT_EQ(std::string(info["arguments"]["registrationNumber"].GetString()), "B2");
    EXPECT_EQ(std::string(info["arguments"]["countryCode"].GetString()), "SE");  // not sent: kept
    EXPECT_EQ(std::string(info["arguments"]["phrases"][0].GetString()), "volvo");
    EXPECT_EQ(std::string(info["imageType"].GetString()), "image/png");
    EXPECT_EQ(std::string(info["image"].GetString()), "iVBORw0KGgo=");
    // A picture of another type is refused; deleting the pinmark drops its picture.
    EXPECT_EQ(client->post(path("updatepinmark", {id}), R"({"imageType":"text/html","image":"PGI+"})").status,
              400);
    EXPECT_EQ(call("deletepinmark", {id, "false"}).status, 200);
    EXPECT_EQ(call("getpinmarkinfo", {id}).status, 404);
}

}  // namespace
}  // namespace backendtest
