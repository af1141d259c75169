/*
 * Checks how the main bundle reads its info keys, translated strings and resource files. One test
 * uses the default resources; the other builds a folder of its own and points the bundle at it.
 * That path is shared by the whole process, so the fixture resets it after each test.
 */
#include "base/Bundle.h"

#include <gtest/gtest.h>

#include "base/Files.h"
#include "support/TempAppFolder.h"

using base::Bundle;
using base::Files;

namespace {

class BundleTest : public support::TempAppFolder {
protected:
    // Resetting in the destructor also covers a test that an ASSERT ended early.
    ~BundleTest() override { Bundle::setResourcesPathForTesting(std::nullopt); }
};

}  // namespace

TEST_F(BundleTest, InfoKeysComeFromTheResources) {
    Bundle& bundle = Bundle::main();
    EXPECT_EQ(bundle.infoString("CFBundleName"), "Murvel");
    EXPECT_FALSE(bundle.infoString("CFBundleVersion").empty());
    EXPECT_FALSE(bundle.infoString("MurvelVersion").empty());
    EXPECT_EQ(bundle.bundleIdentifier(), "com.murvel.Murvel");
    EXPECT_TRUE(bundle.objectForInfoDictionaryKey("NoSuchKey").isNull());
}

TEST_F(BundleTest, LocalizedStringsFallBackToTheKeyAndResourcesStayInside) {
    auto resources = root() / "resources";
    ASSERT_TRUE(Files::createDirectories(resources / "images"));
    ASSERT_TRUE(Files::writeFileAtomically(resources / "Localizable.json", R"({"greeting":"Hello"})"));
    ASSERT_TRUE(Files::writeFileAtomically(resources / "images" / "Group 375.png", "png"));
    // This file really exists just outside the resources, so the empty results for the climbing
    // and absolute paths below come from the boundary and not from a missing file.
    ASSERT_TRUE(Files::writeFileAtomically(root() / "secret", "outside"));
    Bundle::setResourcesPathForTesting(resources);
    Bundle& bundle = Bundle::main();

    EXPECT_EQ(bundle.localizedString("greeting"), "Hello");
    EXPECT_EQ(bundle.localizedString("Sign in to your archive"), "Sign in to your archive");
    EXPECT_EQ(bundle.pathForResource("images/Group 375", "png"), resources / "images" / "Group 375.png");
    EXPECT_EQ(bundle.pathForResource("images/missing", "png"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("images"), std::nullopt);  // a folder is not a resource
    EXPECT_EQ(bundle.pathForResource("../secret"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource("images/../../secret"), std::nullopt);
    EXPECT_EQ(bundle.pathForResource((root() / "secret").string()), std::nullopt);
    EXPECT_TRUE(bundle.infoDictionary().empty());  // no Info.json there
}
