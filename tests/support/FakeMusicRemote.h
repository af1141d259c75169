// A scriptable music remote for tests: records what it was asked (authorize-and-play, play, pause, connect),
// answers each with the outcome the test set, and lets the test send the app's reports (connection, player
// states, disconnects) to the delegate. Install with `FakeMusicRemote::install()`; the remote made last is
// `FakeMusicRemote::last()`.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/MusicRemote.h"

namespace support {

class FakeMusicRemote : public device::MusicRemote {
public:
    struct Script {
        bool authorizeSucceeds = true;
        bool playSucceeds = true;
        bool pauseSucceeds = true;
    };
    static Script& script() {
        static Script shared;
        return shared;
    }
    static std::shared_ptr<FakeMusicRemote>& last() {
        static std::shared_ptr<FakeMusicRemote> made;
        return made;
    }
    static int& madeCount() {
        static int count = 0;
        return count;
    }
    // Until uninstall(): every remote the application makes is a new fake.
    static void install() {
        script() = Script{};
        last().reset();
        madeCount() = 0;
        device::MusicRemote::setFactory([](const Configuration& configuration) {
            auto remote = std::make_shared<FakeMusicRemote>();
            remote->configuration = configuration;
            last() = remote;
            ++madeCount();
            return remote;
        });
    }
    static void uninstall() {
        device::MusicRemote::setFactory(nullptr);
        last().reset();
    }

    void authorizeAndPlayURI(const std::string& uri, std::function<void(bool)> completion) override {
        calls.push_back("authorize " + uri);
        completion(script().authorizeSucceeds);
    }
    void connect() override {
        calls.push_back("connect");
        connected = true;
    }
    bool isConnected() const override { return connected; }
    void play(const std::string& uri, Callback callback) override {
        calls.push_back("play " + uri);
        callback(script().playSucceeds ? std::nullopt
                                       : std::optional(base::Error{"FakeMusicRemote", 1, "play", {}}));
    }
    void pause(Callback callback) override {
        calls.push_back("pause");
        callback(script().pauseSucceeds ? std::nullopt
                                        : std::optional(base::Error{"FakeMusicRemote", 2, "pause", {}}));
    }
    void subscribeToPlayerState(Callback callback) override {
        calls.push_back("subscribe");
        callback(std::nullopt);
    }

    // The app's reports.
    void reportState(const std::string& trackUri, bool paused) {
        if (delegate()) delegate()->playerStateDidChange(device::MusicPlayerState{trackUri, paused});
    }
    void reportDisconnect(long code) {
        connected = false;
        if (delegate())
            delegate()->remoteDidDisconnect(base::Error{"FakeMusicRemote", code, "disconnected", {}});
    }

    Configuration configuration;
    std::vector<std::string> calls;
    bool connected = false;
};

}  // namespace support
