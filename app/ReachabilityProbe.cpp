#include "ReachabilityProbe.h"

#include <functional>
#include <string>

#include "Vello/BackendURL.h"
#include "net/HttpSession.h"
#include "net/Reachability.h"

namespace murvel {

void installReachabilityProbe() {
    net::Reachability::setProbe([](const std::string&, std::function<void(bool)> done) {
        static const auto session = net::HttpSession::make("Reachability probe");
        auto base = BackendURL::currentURL();
        auto url = base ? base->resolving("version") : std::nullopt;
        if (!url) return done(false);
        net::Request request;
        request.url = *url;
        request.timeout = 10;
        // A server that took the connection is reachable, however long it then takes to answer.
        session->dataTask(request,
                          [done](net::Result result) { done(result.response || result.reachedServer); });
    });
}

}  // namespace murvel
