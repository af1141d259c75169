// The texts of "Client %@ Backend %@": the application's name and version from its bundle, and the
// backend's version from the session-less "version". The block is called once, on the main queue; a failed
// request gives the backend version "(null)".
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Vello/AnswerDelivery.h"
#include "base/Subscription.h"

namespace murvel {

class StringVelloRetriever;

class MurvelVersionLoader : public std::enable_shared_from_this<MurvelVersionLoader> {
public:
    using Completion = std::function<void(const std::string& clientName, const std::string& clientVersion,
                                          const std::string& backendVersion)>;

    static std::shared_ptr<MurvelVersionLoader> make() { return std::make_shared<MurvelVersionLoader>(); }
    void loadVersions(Completion completion);

    const std::string& clientName() const { return clientName_; }
    const std::string& clientVersion() const { return clientVersion_; }
    const std::string& backendVersion() const { return backendVersion_; }
    // "%@ (%@)" with "MurvelVersion" and the build number, or "MurvelVersion" alone without a build number.
    static std::string clientVersionText(const std::string& version, const std::string& build);

private:
    RequestSlot<StringVelloRetriever> versionRetriever_;
    std::string clientName_;
    std::string clientVersion_;
    std::string backendVersion_;
    Completion completion_;
};

}  // namespace murvel
