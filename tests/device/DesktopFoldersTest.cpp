// Where the on-device stores read from when the settings name no folder: the desktop's own places, each only
// when it is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/Settings.h"
#include "device/DesktopFolders.h"
#include "support/TempAppFolder.h"

namespace {

using device::DesktopFolders;
namespace fs = std::filesystem;

// Gives each test an empty home folder inside the temporary app folder, so the real desktop's
// folders have no say in the results.
class DesktopFoldersTest : public support::TempAppFolder {
protected:
    // The base class goes first because root() is needed to place the home folder. The override is
    // static and would last into later tests if TearDown did not clear it.
    void SetUp() override {
        support::TempAppFolder::SetUp();
        home = root() / "home";
        fs::create_directories(home);
        DesktopFolders::setHomeForTesting(home);
    }
    // Undoes the set-up in reverse order. The reload keeps values given to Settings::setForTesting
    // from reaching the next test.
    void TearDown() override {
        DesktopFolders::setHomeForTesting(std::nullopt);
        base::Settings::reload();
        support::TempAppFolder::TearDown();
    }
    // Opening the stream truncates the file, so a second call replaces the earlier choice. The
    // stream is a temporary, closed at the end of the statement, so the text is on disk before the
    // next lookup. The comment and the desktop entry are there for the reader to pass over.
    void userDirs(const std::string& line) {
        fs::create_directories(home / ".config");
        std::ofstream(home / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                           << "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                           << line << "\n";
    }
    fs::path home;
};

TEST_F(DesktopFoldersTest, AnEmptyHomeOffersNothing) {
    for (const char* key : {"photosFolder", "contactsFolder", "calendarsFolder", "locationTrack"})
        EXPECT_EQ(DesktopFolders::storeFor(key), fs::path()) << key;
}

TEST_F(DesktopFoldersTest, ThePicturesFolderIsTheDesktopsChoiceElsePictures) {
    fs::create_directories(home / "Pictures");
    EXPECT_EQ(DesktopFolders::storeFor("photosFolder"), home / "Pictures");

    fs::create_directories(home / "Bilder");
    userDirs("XDG_PICTURES_DIR=\"$HOME/Bilder\"");
    EXPECT_EQ(DesktopFolders::storeFor("photosFolder"), home / "Bilder");

    userDirs("XDG_PICTURES_DIR=\"" + (home / "Missing").string() + "\"");
    // Pictures and Bilder both still exist here, but an explicit choice that is missing yields an
    // empty path and no fallback.
    EXPECT_EQ(DesktopFolders::storeFor("photosFolder"), fs::path()) << "a chosen folder that is not there";

    userDirs("XDG_PICTURES_DIR=\"$HOME/\"");  // the home folder itself is no pictures folder
    EXPECT_EQ(DesktopFolders::storeFor("photosFolder"), home / "Pictures");
}

TEST_F(DesktopFoldersTest, TheDataFoldersCountOnlyWhenPresentAndTheSettingsWin) {
    const auto data = home / ".local" / "share";
    fs::create_directories(data / "contacts");
    fs::create_directories(data / "calendars");
    fs::create_directories(data / "location-track.gpx");  // a folder is no track
    EXPECT_EQ(DesktopFolders::storeFor("contactsFolder"), data / "contacts");
    EXPECT_EQ(DesktopFolders::storeFor("calendarsFolder"), data / "calendars");
    EXPECT_EQ(DesktopFolders::storeFor("locationTrack"), fs::path());
    // The folder has to go first, since a file of the same name cannot be opened while it is
    // there.
    fs::remove(data / "location-track.gpx");
    std::ofstream(data / "location-track.gpx") << "<gpx/>";
    EXPECT_EQ(DesktopFolders::storeFor("locationTrack"), data / "location-track.gpx");

    // The configured path wins although the contacts folder in the home still exists, and it comes
    // back without the test ever creating it.
    base::Settings::setForTesting({{"contactsFolder", "/srv/cards"}});
    EXPECT_EQ(DesktopFolders::storeFor("contactsFolder"), fs::path("/srv/cards"));
}

}  // namespace
