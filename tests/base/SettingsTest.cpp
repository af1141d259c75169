/*
 * Checks settings read from a JSON file through typed getters that return the caller's default
 * when a key is absent or its value does not suit the type. The settings object is shared by the
 * whole process, so reload, setForTesting and loadFromFile change what an already held reference
 * returns.
 */
#include "base/Settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/Files.h"
#include "support/TempAppFolder.h"

using base::Array;
using base::Dictionary;
using base::Files;
using base::Settings;

namespace {

class SettingsTest : public support::TempAppFolder {};

}  // namespace

TEST_F(SettingsTest, ShippedFileHoldsEveryKeyWithSecretsEmpty) {
    Settings& settings = Settings::shared();
    for (const char* key :
         {"backendURLs",           "bundleIdentifier",        "recordURLScheme",        "googleClientId",
          "microsoftClientId",     "spotifyClientId",         "dropboxAppKey",          "twitterConsumerKey",
          "twitterConsumerSecret", "evernoteConsumerKey",     "evernoteConsumerSecret", "evernoteHost",
          "spotifyWebAPIBaseURL",  "analyticsToken",          "geocodingURL",           "geocodingKey",
          "demoAccountId",         "acceptanceDemoAccountId", "supportAddress",         "supportName",
          "extraCAFile",           "contactsFolder",          "calendarsFolder",        "photosFolder",
          "locationTrack",         "tutorialVideoURLs"}) {
        EXPECT_FALSE(settings.value(key).isNull()) << key;
    }
    for (const char* secret :
         {"twitterConsumerSecret", "evernoteConsumerSecret", "geocodingKey", "analyticsToken"})
        EXPECT_EQ(settings.string(secret, "unset"), "") << secret;
    EXPECT_EQ(settings.stringList("backendURLs").size(), 1u);
}

TEST_F(SettingsTest, EnvironmentFileOverridesAndTypedGettersFallBack) {
    auto file = root() / "settings.json";
    ASSERT_TRUE(Files::writeFileAtomically(
        file, R"({"backendURLs":"https://a.test:8443/Vello/||https://b.test/Vello/|","flag":true,"n":0,
                 "list":["x",1,"y"]})"));
    const char* old = std::getenv("MURVEL_SETTINGS");
    // Copied before setenv runs, because the pointer from getenv may no longer be valid once the
    // variable changes.
    std::string saved = old ? old : "";
    ::setenv("MURVEL_SETTINGS", file.c_str(), 1);
    Settings::reload();
    // Put back right after the reload so that later tests do not inherit a path into this test's
    // folder. The loaded settings stay in force, as the checks below show.
    old ? ::setenv("MURVEL_SETTINGS", saved.c_str(), 1) : ::unsetenv("MURVEL_SETTINGS");

    Settings& settings = Settings::shared();
    EXPECT_EQ(settings.file(), file);
    // The string is split at "|" and empty pieces are dropped, so "||" and the trailing "|" still
    // leave two URLs.
    EXPECT_EQ(settings.stringList("backendURLs"),
              (std::vector<std::string>{"https://a.test:8443/Vello/", "https://b.test/Vello/"}));
    // The number 1 is not a string and is left out of the list.
    EXPECT_EQ(settings.stringList("list"), (std::vector<std::string>{"x", "y"}));
    EXPECT_TRUE(settings.boolean("flag"));
    EXPECT_FALSE(settings.boolean("n", true));
    EXPECT_TRUE(settings.boolean("absent", true));
    EXPECT_EQ(settings.string("googleClientId", "default"), "default");
    EXPECT_EQ(settings.string("flag", "not a text"), "not a text");

    Settings::setForTesting(Dictionary{{"flag", false}, {"extra", "e"}});
    EXPECT_FALSE(settings.boolean("flag"));
    EXPECT_EQ(settings.string("extra"), "e");
    // The list from the file is still there: setForTesting lays its keys over the loaded ones and
    // does not replace them all.
    EXPECT_EQ(settings.stringList("list").size(), 2u);

    ASSERT_TRUE(Files::writeFileAtomically(file, "{not json"));
    EXPECT_FALSE(Settings::loadFromFile(file));
    // A failed load does not keep the former values; "flag" is now null.
    EXPECT_TRUE(settings.value("flag").isNull());
}
