#include "services/MurvelVersionLoader.h"

#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "model/BackendCommands.h"

namespace murvel {

std::string MurvelVersionLoader::clientVersionText(const std::string& version, const std::string& build) {
    return build.empty() ? version : version + " (" + build + ")";
}

void MurvelVersionLoader::loadVersions(Completion completion) {
    const auto& bundle = base::Bundle::main();
    completion_ = std::move(completion);
    clientName_ = bundle.infoString("CFBundleName");
    clientVersion_ = clientVersionText(bundle.infoString("MurvelVersion"), bundle.infoString("CFBundleVersion"));
    auto request = BackendCommands::version();
    std::weak_ptr<MurvelVersionLoader> weak = weak_from_this();
    std::weak_ptr<StringVelloRetriever> weakRequest = request;
    observation_ = request->observe("response", [weak, weakRequest] {
        auto r = weakRequest.lock();
        auto answer = r ? r->response() : std::nullopt;
        base::DispatchQueue::main()->async([weak, answer] {
            auto self = weak.lock();
            if (!self || !self->versionRetriever_) return;
            self->backendVersion_ = answer.value_or("(null)");
            self->observation_.cancel();
            self->versionRetriever_.reset();
            auto done = std::exchange(self->completion_, nullptr);
            if (done) done(self->clientName_, self->clientVersion_, self->backendVersion_);
        });
    });
    versionRetriever_ = request;
    request->fetch();
}

}  // namespace murvel
