// URLs handed to the running application by `murvel --open-url`: received on the main queue, through a socket
// only its user can reach; unacceptable URLs and a missing application are refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "device/URLEntry.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

class URLEntryTest : public support::ManualClockFixture {
protected:
    support::TempAppFolderScope folder;
    std::filesystem::path socket = folder.root() / "entry" / "socket";
};

TEST_F(URLEntryTest, HandsURLsToTheRunningApplication) {
    EXPECT_FALSE(URLEntry::send(socket, "x.y://spotify?code=1"));  // nobody listens yet
    std::vector<std::string> received;
    auto entry = URLEntry::listen(socket, [&](const std::string& url) { received.push_back(url); });
    ASSERT_TRUE(entry);
    struct stat info {};
    ASSERT_EQ(::stat(socket.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);

    EXPECT_TRUE(URLEntry::send(socket, "x.y://spotify?code=1&state=abc"));
    EXPECT_TRUE(received.empty());  // delivered on the main queue
    runUntilIdle();
    EXPECT_EQ(received, std::vector<std::string>{"x.y://spotify?code=1&state=abc"});

    for (const std::string& bad : {std::string(), std::string("x.y://a\nb"), std::string(URLEntry::MaxURLLength + 1, 'a')})
        EXPECT_FALSE(URLEntry::send(socket, bad)) << bad.size();
    runUntilIdle();
    EXPECT_EQ(received.size(), 1u);

    entry.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(URLEntry::send(socket, "x.y://spotify"));
}

}  // namespace
}  // namespace device
