#include "device/MusicRemote.h"

#include <mutex>

#include "base/DispatchQueue.h"

namespace device {
namespace {

// No music app on a desktop: nothing can be authorized, connected or played.
class DesktopMusicRemote final : public MusicRemote {
public:
    void authorizeAndPlayURI(const std::string&, std::function<void(bool)> completion) override {
        base::DispatchQueue::main()->async([completion] { completion(false); });
    }
    void connect() override {}
    bool isConnected() const override { return false; }
    void play(const std::string&, Callback callback) override { fail(std::move(callback)); }
    void pause(Callback callback) override { fail(std::move(callback)); }
    void subscribeToPlayerState(Callback callback) override { fail(std::move(callback)); }

private:
    static void fail(Callback callback) {
        base::DispatchQueue::main()->async([callback] { callback(base::Error{"MusicRemote", 1, "no music app", {}}); });
    }
};

std::mutex factoryLock;
MusicRemote::Factory& factory() {
    static MusicRemote::Factory installed;
    return installed;
}

}  // namespace

base::Dictionary MusicRemote::authorizationParametersFromURL(const net::URL& url) const {
    base::Dictionary parameters;
    auto source = url.fragment() ? url.fragment() : url.query();
    for (const auto& item : url.settingQuery(source).queryItems()) {
        if (!item.value || item.value->empty()) continue;
        if (item.name == "access_token" || item.name == "error_description" || item.name == "error")
            parameters.set(item.name, base::Value(*item.value));
    }
    return parameters;
}

std::shared_ptr<MusicRemote> MusicRemote::make(const Configuration& configuration) {
    Factory made;
    {
        std::lock_guard guard(factoryLock);
        made = factory();
    }
    if (made) return made(configuration);
    return std::make_shared<DesktopMusicRemote>();
}

void MusicRemote::setFactory(Factory f) {
    std::lock_guard guard(factoryLock);
    factory() = std::move(f);
}

}  // namespace device
