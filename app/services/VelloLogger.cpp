/*
 * Rewrites backend URLs for logging. The text is split into the endpoint's base, the path segments
 * and the query or fragment; the first segment, the command, decides which positions are masked,
 * and the parts are joined again.
 */
#include "services/VelloLogger.h"

#include <array>

#include "Vello/BackendURL.h"

namespace murvel {

void VelloLogger::logResponse(const std::optional<net::Response>&, const base::Data&, const net::Request&,
                              const base::Data&, double, const std::optional<base::Error>&) {}

// "abcdef1234" becomes "********1234". An id of four characters or fewer is hidden entirely, since
// its last four would be all of it.
std::string VelloLogger::maskedId(std::string_view id) {
    if (id.size() <= 4) return "********";
    return "********" + std::string(id.substr(id.size() - 4));
}

std::string VelloLogger::maskedURLString(const net::URL& url) {
    std::string text = url.absoluteString();
    // Find the endpoint whose base URL the text starts with.
    std::string base;
    // The first match wins, so the order of the endpoints matters if one base is a prefix of
    // another.
    for (const auto& endpoint : BackendURL::endpoints()) {
        auto candidate = endpoint->url().absoluteString();
        if (text.compare(0, candidate.size(), candidate) == 0) {
            base = candidate;
            break;
        }
    }
    if (base.empty()) return text;
    auto rest = text.substr(base.size());
    std::string suffix;
    // Cut off before splitting, so that a slash in the query can't shift the segment positions.
    if (auto q = rest.find_first_of("?#"); q != std::string::npos) {
        suffix = rest.substr(q);
        rest.resize(q);
    }
    std::vector<std::string> c;  // c[0] is the command
    // Yields at least one segment, so c[0] exists. The base must end in a slash, or c[0] would be
    // empty and no command would match.
    for (std::size_t start = 0;;) {
        auto slash = rest.find('/', start);
        c.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    auto maskId = [&](std::size_t i) {
        if (i < c.size()) c[i] = maskedId(c[i]);
    };
    auto maskSecret = [&](std::size_t i) {
        if (i < c.size()) c[i] = "********";
    };
    const std::string& command = c[0];
    static const std::array<const char*, 7> sessionless = {"signin",     "handshake",          "version",
                                                          "clientidsandscopes", "info", "reportregistration",
                                                          "credentials"};
    // A command not listed is taken to carry a session id in second place, so a new one is masked
    // by default.
    bool withSession = std::find(sessionless.begin(), sessionless.end(), command) == sessionless.end();
    if (withSession) maskId(1);
    if (command == "signin") maskId(1);
    if (command == "handshake" && c.size() > 2) maskId(2);  // the user id, or the device identity
    if (command == "upgradeaccount" || command == "attachaccount") maskSecret(3);
    if (command == "deleteaccount") maskSecret(2);
    if (command == "authenticate" && c.size() > 2 && c[2] == "response") maskSecret(4);
    std::string out = base;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i) out += '/';
        out += c[i];
    }
    return out + suffix;
}

}  // namespace murvel
