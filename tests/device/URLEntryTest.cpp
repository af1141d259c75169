// URLs handed to the running application by `murvel --open-url`: received on the main queue, through a socket
// only its user can reach; unacceptable URLs and a missing application are refused.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "device/URLEntry.h"
#include "support/ManualClockFixture.h"
#include "support/TempAppFolder.h"

namespace device {
namespace {

class URLEntryTest : public support::ManualClockFixture {
protected:
    support::TempAppFolderScope folder;
    std::filesystem::path socket = folder.root() / "entry" / "socket";

    // A raw connection to `path` that has sent `bytes` (and, with `finish`, shut its side).
    static int rawSender(const std::filesystem::path& path, const std::string& bytes = {},
                         bool finish = false) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        if (!bytes.empty()) {
            EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
        }
        if (finish) ::shutdown(fd, SHUT_WR);
        return fd;
    }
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

    for (const std::string& bad :
         {std::string(), std::string("x.y://a\nb"), std::string(URLEntry::MaxURLLength + 1, 'a')})
        EXPECT_FALSE(URLEntry::send(socket, bad)) << bad.size();
    runUntilIdle();
    EXPECT_EQ(received.size(), 1u);

    entry.reset();
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(URLEntry::send(socket, "x.y://spotify"));
}

TEST_F(URLEntryTest, SendersThatHangUpStallOrCrowdDoNotHoldUpOthers) {
    std::vector<std::string> received;
    auto entry = URLEntry::listen(socket, [&](const std::string& url) { received.push_back(url); });
    ASSERT_TRUE(entry);
    // The smallest hostile senders: each is answered (or cut off) without ending the process or the service.
    // Their answer goes to a peer that is gone: without MSG_NOSIGNAL this process would die of SIGPIPE.
    for (int round = 0; round < 3; ++round) {
        ::close(rawSender(socket));                      // connect and close
        ::close(rawSender(socket, "x.y://gone", true));  // a URL, then gone before the answer
        ::close(rawSender(socket, "x.y://half"));        // half a URL, then gone
    }
    // One sender drips a byte and nine stay idle: a URL sent meanwhile is taken at once.
    auto dripStart = std::chrono::steady_clock::now();
    std::vector<int> stalled{rawSender(socket, "x")};
    for (int i = 0; i < 9; ++i) stalled.push_back(rawSender(socket));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(URLEntry::send(socket, "x.y://spotify?code=2"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    runUntilIdle();
    // A hung-up sender's whole URL may still count (its hang-up ends its input); nothing else came.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received.back(), "x.y://spotify?code=2");
    for (const auto& url : received)
        EXPECT_TRUE(url == "x.y://gone" || url == "x.y://half" || url == received.back()) << url;

    // The dripping sender is cut off after its time: its read ends with a refusal.
    timeval limit{URLEntry::SenderTime / 1000 + 3, 0};  // a safety net; the entry cuts it off first
    ::setsockopt(stalled.front(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    char byte = 0;
    EXPECT_EQ(::recv(stalled.front(), &byte, 1, 0), 1);
    EXPECT_EQ(byte, '0');
    auto cutAfter = std::chrono::steady_clock::now() - dripStart;
    EXPECT_GE(cutAfter, std::chrono::milliseconds(URLEntry::SenderTime - 100));
    EXPECT_LT(cutAfter, std::chrono::milliseconds(URLEntry::SenderTime + 1500));

    // More idle senders than may wait: the oldest give way, and a real URL still gets through.
    for (std::size_t i = 0; i < URLEntry::MaxPendingSenders + 4; ++i) stalled.push_back(rawSender(socket));
    EXPECT_TRUE(URLEntry::send(socket, "x.y://spotify?code=3"));
    runUntilIdle();
    EXPECT_EQ(received.back(), "x.y://spotify?code=3");
    for (int fd : stalled) ::close(fd);
}

TEST_F(URLEntryTest, ASenderGivesUpWhenNobodyAnswers) {
    // A socket that takes connections but never serves them: the sender ends after its answer time.
    std::filesystem::create_directories(socket.parent_path());
    std::filesystem::permissions(socket.parent_path(), std::filesystem::perms::owner_all);
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(URLEntry::send(socket, "x.y://spotify", 200));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ::close(listener);
}

TEST_F(URLEntryTest, OnlyAFolderOfThisUsersOwnIsUsed) {
    // The default socket lies in the user's runtime folder, the same for the application and the sender.
    EXPECT_EQ(URLEntry::defaultSocketPath(), folder.root() / "run" / "url-entry" / "socket");
    EXPECT_EQ(URLEntry::defaultSocketPath(), URLEntry::defaultSocketPath());

    // A symbolic link in the folder's place is neither followed nor changed.
    auto elsewhere = folder.root() / "elsewhere";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::permissions(elsewhere, std::filesystem::perms(0755));
    std::filesystem::create_directory_symlink(elsewhere, socket.parent_path());
    EXPECT_FALSE(URLEntry::listen(socket, [](const std::string&) {}));
    EXPECT_FALSE(URLEntry::send(socket, "x.y://spotify"));
    struct stat info {};
    ASSERT_EQ(::stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "socket"));

    // A folder that another user made first is refused (needs the right to give a folder away).
    auto taken = folder.root() / "taken" / "socket";
    std::filesystem::create_directories(taken.parent_path());
    if (::chown(taken.parent_path().c_str(), 4242, 4242) == 0) {
        EXPECT_FALSE(URLEntry::listen(taken, [](const std::string&) {}));
        EXPECT_FALSE(std::filesystem::exists(taken));
    }
}

}  // namespace
}  // namespace device
