/*
 * Runs the backend's command handling inside the process and puts the application's shell on a
 * stage against it. Building the backend fills an archive in its own temporary folder and signs
 * in, which yields the session id the shell hands to the login controller. From then on the
 * application's requests reach `send`, which turns each into an exchange, routes it by path and
 * queues the answer on the main queue. The shell changes process-wide state (app folder, default
 * transport, base URL, session, cache, storyboard registry, hint hook), and its destructor resets
 * it.
 */
#include "InProcessBackend.h"

#include <unistd.h>

#include "Archive.h"
#include "Commands.h"
#include "LoginController.h"
#include "SampleArchive.h"
#include "Service.h"
#include "base/AppPaths.h"
#include "base/DispatchQueue.h"
#include "base/Json.h"
#include "shell/MainStoryboard.h"
#include "shell/WheelsMenuViewController.h"
#include "Vello/BackendURL.h"
#include "Vello/JSONVelloRetrieverCache.h"
#include "views/Storyboard.h"

namespace lookbook {

// The process id and a running count keep folders apart, between processes and between backends in
// one process.
InProcessBackend::InProcessBackend()
    : folder_(std::filesystem::temp_directory_path() /
              ("murvel-lookbook-backend-" + std::to_string(::getpid()) + "-" + std::to_string(++instances_))) {
    std::filesystem::create_directories(folder_);
    archive_ = std::make_unique<backend::Archive>(folder_.string());
    commands_ = std::make_unique<backend::Commands>(*archive_);
    backend::SampleArchive::fill(*commands_);
    commands_->setAttachSampleAccount(true);
    const std::string device = "0F8C7A6B-2222-4333-8444-955566667777";
    call({"handshake", "validate", device});
    call({"handshake", "acknowledge", device});
    auto signin = call({"signin", device, "Murvel", "1.0", "1"});
    auto answer = base::Json::parse(signin.answer);
    // The session is the second element of the answer: `["a","b"]` gives `b`. With any other shape
    // `session_` stays empty and construction still succeeds.
    if (answer && answer->getArray() && answer->array().size() >= 2) session_ = answer->array()[1].stringValue();
}

InProcessBackend::~InProcessBackend() {
    // The commands refer to the archive, so they go first; the folder goes once nothing uses it.
    commands_.reset();
    archive_.reset();
    std::filesystem::remove_all(folder_);
}

net::Transport::TaskId InProcessBackend::send(net::Request request, net::Completion completion) {
    backend::Exchange exchange;
    exchange.method = request.method;
    exchange.body = std::string(reinterpret_cast<const char*>(request.body.bytes()), request.body.size());
    auto headers = request.headers;
    exchange.header = [headers](const std::string& name) { return headers.value(name).value_or(""); };
    exchange.origin = Origin;
    std::vector<std::string> parts;
    if (!backend::Service::splitPath(request.url.path(), parts)) {
        exchange.reply(400, "Malformed path");
    } else if (!parts.empty() && parts[0] == "Vello") {
        // Drops the leading `Vello`, so `/Vello/signin/x` reaches the commands as `signin`, `x`,
        // the same form `call` passes.
        exchange.components.assign(parts.begin() + 1, parts.end());
        commands_->handle(exchange);
    } else if (parts.size() == 2 && parts[0] == "content") {
        commands_->download(parts[1], exchange);
    } else {
        exchange.reply(404, "Not found");
    }
    net::Response response;
    response.url = request.url;
    response.status = exchange.status;
    response.body = base::Data(exchange.answer);
    // The completion is queued rather than run inside `send`, and holds copies because the locals
    // are gone by then. Error statuses such as 404 also arrive as a success result, with the
    // status in the response.
    base::DispatchQueue::main()->async([completion, response] { completion(net::Result::success(response)); });
    return nextTaskId();
}

// Skips URL, routing and queue, so the constructor can read the answer at once.
backend::Exchange InProcessBackend::call(std::vector<std::string> components) {
    backend::Exchange exchange;
    exchange.components = std::move(components);
    exchange.header = [](const std::string& name) { return name == "X-Tarvik-Version" ? std::string("13") : std::string(); };
    exchange.origin = Origin;
    commands_->handle(exchange);
    return exchange;
}

InProcessShell::InProcessShell(Stage& stage, const std::function<void()>& install)
    : folder_(std::filesystem::temp_directory_path() / ("murvel-lookbook-app-" + std::to_string(::getpid()))) {
    base::AppPaths::setRoot(folder_);
    backend_ = std::make_shared<InProcessBackend>();
    net::Transport::setDefault(backend_);
    murvel::BackendURL::load(std::string(InProcessBackend::Origin) + "/Vello/");
    murvel::LoginController::controller().setSessionId(backend_->session());
    murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    // The screen itself, without the first-use hints that entering it brings up (they have pages of their own).
    auto& hints = murvel::WheelsMenuHooks::installed().hintViewEntered;
    savedHints_ = hints;
    hints = nullptr;
    views::Storyboard::clearRegistry();
    murvel::MainStoryboard::registerScenes();
    // Runs after the registry is cleared, or its scenes would be lost, and before the first screen
    // is instantiated.
    install();
    stage.window->setRootViewController(views::Storyboard(murvel::MainStoryboard::Name).instantiateInitial());
    stage.runUntilIdle();
    stage.window->layoutIfNeeded();
    stage.advance(2.5);  // the launch screen's time
}

InProcessShell::~InProcessShell() {
    murvel::WheelsMenuHooks::installed().hintViewEntered = savedHints_;
    views::Storyboard::clearRegistry();
    murvel::JSONVelloRetrieverCache::getSingletonInstance().clearCache();
    net::Transport::setDefault(nullptr);
    murvel::BackendURL::load("");
    murvel::LoginController::controller().reset();
    base::AppPaths::setRoot(std::nullopt);
    std::filesystem::remove_all(folder_);
}

}  // namespace lookbook
