/*
 * Gathers the client's name and version from the main bundle, asks the backend for its version,
 * and passes the three texts to one completion block. The block and both client texts are stored
 * before the request goes out, so the answer handler finds them ready.
 */
#include "services/MurvelVersionLoader.h"

#include "Vello/AnswerDelivery.h"
#include "base/Bundle.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "model/BackendCommands.h"

namespace murvel {

std::string MurvelVersionLoader::clientVersionText(const std::string& version, const std::string& build) {
    return build.empty() ? version : version + " (" + build + ")";
}

void MurvelVersionLoader::loadVersions(Completion completion) {
    const auto& bundle = base::Bundle::main();
    completion_ = std::move(completion);
    clientName_ = bundle.infoString("CFBundleName");
    clientVersion_ =
        clientVersionText(bundle.infoString("MurvelVersion"), bundle.infoString("CFBundleVersion"));
    auto request = BackendCommands::version();
    // Any answer while a request is out ends the wait.
    versionRetriever_.observation = deliverOnMain(
        request, base::weakSelf(this),
        [](const MurvelVersionLoader& self) { return self.versionRetriever_.request != nullptr; },
        parseOff(&StringVelloRetriever::response),
        [](MurvelVersionLoader& self, const std::optional<std::string>& answer) {
            // A missing answer still completes the load, with a placeholder as the backend
            // version.
            self.backendVersion_ = answer.value_or("(null)");
            self.versionRetriever_.observation.cancel();
            self.versionRetriever_.request.reset();
            // The member is emptied before the call, so the block may start another load without
            // its new block being wiped.
            auto done = std::exchange(self.completion_, nullptr);
            if (done) done(self.clientName_, self.clientVersion_, self.backendVersion_);
        });
    // The slot is filled before the fetch because the still-waiting check above tests this
    // pointer.
    versionRetriever_.request = request;
    request->fetch();
}

}  // namespace murvel
