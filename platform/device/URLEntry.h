// How a URL reaches the running application on a desktop: the system browser's redirect to the application's
// scheme starts `murvel --open-url URL` (the desktop's handler for the scheme), which hands the URL over a
// local socket to the running application, where it is opened like any incoming URL.
//
// The socket lives in a folder of its own with mode 0700 in the user's runtime folder, and is itself 0600; a
// folder that is not the user's own (another user's, or a symbolic link) is refused, not used or changed. A
// connection from another user is refused (its peer credentials are checked), a URL is at most 8 KiB of text
// without control characters, and each one is handed to the receiver on the main queue. The URL is untrusted
// input all the same: the receiver decides what it may do.
//
// Connections are served side by side: each has `SenderTime` to deliver its URL, and at most
// `MaxPendingSenders` wait at once (a newcomer past that closes the oldest), so neither a sender that stalls
// nor one that hangs up early holds up the others or ends the application (answers never raise SIGPIPE).
// A sender gives up after `AnswerTime` when the application does not answer.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace device {

class URLEntry {
public:
    static constexpr std::size_t MaxURLLength = 8192;
    static constexpr std::size_t MaxPendingSenders = 16;
    static constexpr int SenderTime = 2000;  // milliseconds
    static constexpr int AnswerTime = 5000;  // milliseconds

    // Listens at `socketPath` (a stale socket there is replaced); nothing when it cannot listen.
    static std::unique_ptr<URLEntry> listen(const std::filesystem::path& socketPath,
                                            std::function<void(const std::string& url)> receive);
    ~URLEntry();
    URLEntry(const URLEntry&) = delete;
    URLEntry& operator=(const URLEntry&) = delete;

    // Hands `url` to the application listening at `socketPath`; false when none listens or the URL is not
    // acceptable, or when no answer came within `answerTime` milliseconds.
    static bool send(const std::filesystem::path& socketPath, const std::string& url,
                     int answerTime = AnswerTime);
    // "<runtime folder>/url-entry/socket" of the application's folders; empty when there is no runtime folder
    // of this user's own.
    static std::filesystem::path defaultSocketPath();
    static bool acceptable(const std::string& url);

private:
    URLEntry(int listener, int wake[2], std::filesystem::path path,
             std::function<void(const std::string&)> receive);
    void serve();

    int listener_;
    int wake_[2];
    std::filesystem::path path_;
    std::function<void(const std::string&)> receive_;
    std::thread thread_;
};

}  // namespace device
