/*
 * Writes the request log and masks identifiers and secrets in the URLs, headers and texts passed
 * through its masking functions. writeResponse formats and masks its lines on the caller's thread,
 * then queues them to fold, which shortens runs of the same error. writeMessage appends through
 * the same serial queue, so entries keep their order and previousErrors_ needs no lock of its own.
 * logLines bypasses that queue and writes to the file at once.
 */
#include "Vello/VelloLogger.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "Vello/BackendURL.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "base/Text.h"

namespace murvel {

namespace {

constexpr const char* Stars = "********";

// Keeps empty components, because maskedURLString masks by position: "a//b" gives "a", "", "b",
// and an empty text gives one empty component.
std::vector<std::string> splitPath(const std::string& rest) {
    std::vector<std::string> c;
    for (std::size_t start = 0;;) {
        auto slash = rest.find('/', start);
        c.push_back(rest.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return c;
}

}  // namespace

VelloLogger& VelloLogger::logger() {
    static VelloLogger* shared = [] {
        auto* made = new VelloLogger();  // lives for the whole process
        // Purging runs on a global queue so that the first caller to log does not wait for it.
        base::DispatchQueue::global()->async([made] { made->purgeOldLogs(); });
        return made;
    }();
    return *shared;
}

VelloLogger::VelloLogger(std::optional<std::filesystem::path> caches)
    : file_("vellologs", "vellolog-", std::move(caches)),
      logQueue_(base::DispatchQueue::serial("VelloLogger logging")) {}

void VelloLogger::logResponse(const std::optional<net::Response>& response, const base::Data& responseData,
                              const net::Request& request, const base::Data&, double requestDate,
                              const std::optional<base::Error>& error) {
    logger().writeResponse(response, responseData, request.url, requestDate, error);
}

void VelloLogger::logMessage(const std::string& message, const std::optional<std::string>& info) {
    logger().writeMessage(message, info);
}

void VelloLogger::logLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    logger().file_.writeNow(text);
}

std::optional<base::Dictionary> VelloLogger::currentLog() {
    return logger().readCurrentLog();
}

// Integer division rounds down: 1536 gives "1 kB" and 1048575 gives "1023 kB".
std::string VelloLogger::sizeStringForData(std::uint64_t n) {
    if (n < 1024) return base::format("%ld bytes", static_cast<long>(n));
    if (n < 1048576) return base::format("%ld kB", static_cast<long>(n / 1024));
    if (n < 1073741824) return base::format("%ld MB", static_cast<long>(n / 1048576));
    return base::format("%ld GB", static_cast<long>(n / 1073741824));
}

// Keeps the last four characters so that entries can be matched: "abcdef12" becomes
// "********ef12". An id of four or fewer would be shown whole, so it becomes stars only.
std::string VelloLogger::maskedId(std::string_view id) {
    if (id.size() <= 4) return Stars;
    return Stars + std::string(id.substr(id.size() - 4));
}

// Works in two passes: each URL is masked by its structure first, then the given identifiers are
// replaced wherever they remain in the result.
std::string VelloLogger::maskedText(std::string_view text, const std::vector<std::string>& identifiers) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        // npos is the largest value, so the minimum is the nearer URL and is npos only when
        // neither scheme occurs.
        std::size_t start = std::min(text.find("https://", at), text.find("http://", at));
        if (start == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, start - at));
        std::size_t end = start;
        // A URL in running text ends at white space, a quote or an angle bracket; that character
        // is copied as ordinary text in the next round.
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end])) &&
               text[end] != '"' && text[end] != '\'' && text[end] != '<' && text[end] != '>')
            ++end;
        std::string_view found = text.substr(start, end - start);
        auto parsed = net::URL::parse(found);
        out += parsed ? maskedURLString(*parsed) : Stars;
        at = end;
    }
    for (const auto& id : identifiers) {
        if (id.size() < 4) continue;  // too short to tell from ordinary text
        std::string masked = maskedId(id);
        // The search resumes behind the inserted mask. Searching the mask itself could match again
        // and never finish, for example with an id made of stars.
        for (auto pos = out.find(id); pos != std::string::npos; pos = out.find(id, pos + masked.size()))
            out.replace(pos, id.size(), masked);
    }
    return out;
}

std::string VelloLogger::maskedHeaderValue(std::string_view name, std::string_view value) {
    // Header names compare without regard to case. The length check must come first, since
    // std::equal reads as many characters from the second name as the first one has.
    auto is = [&](std::string_view other) {
        return name.size() == other.size() &&
               std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) ==
                          std::tolower(static_cast<unsigned char>(b));
               });
    };
    if (is("Authorization") || is("Proxy-Authorization") || is("Cookie") || is("Set-Cookie")) return Stars;
    if (is("Location") || is("Content-Location") || is("Referer")) {
        auto parsed = net::URL::parse(value);
        if (parsed && !parsed->scheme().empty()) return maskedURLString(*parsed);
        return Stars;  // a relative location still holds the path's identifiers
    }
    return maskedText(value);
}

// Cuts the URL into endpoint, path and suffix, masks path components by their position for each
// command, and joins the parts again.
std::string VelloLogger::maskedURLString(const net::URL& url) {
    std::string text = url.absoluteString();
    std::string base;
    for (const auto& endpoint : BackendURL::endpoints()) {
        auto candidate = endpoint->url().absoluteString();
        // Component positions count from the end of this prefix, so an endpoint's text must end
        // with "/" for c[0] to be the command.
        if (text.compare(0, candidate.size(), candidate) == 0) {
            base = candidate;
            break;
        }
    }
    if (base.empty()) {
        // Outside the backend (object-storage downloads): the query carries the access grant.
        auto q = text.find('?');
        if (q == std::string::npos) return text;
        auto fragment = text.find('#', q);
        return text.substr(0, q + 1) + Stars + (fragment == std::string::npos ? "" : text.substr(fragment));
    }
    auto rest = text.substr(base.size());
    std::string suffix;
    if (auto q = rest.find_first_of("?#"); q != std::string::npos) {
        suffix = rest.substr(q);
        rest.resize(q);
    }
    std::vector<std::string> c =
        splitPath(rest);  // c[0] is the command, c[1] the session id or first argument
    if (c.empty()) return base + suffix;
    // The bounds check lets the rules below name positions that a shorter path does not have.
    auto maskId = [&](std::size_t i) {
        if (i < c.size()) c[i] = maskedId(c[i]);
    };
    auto maskSecret = [&](std::size_t i) {
        if (i < c.size()) c[i] = Stars;
    };
    // A reference into c, valid because the rules replace only later components and never resize
    // the vector.
    const std::string& command = c[0];
    static const std::array<const char*, 7> sessionless = {
        "signin", "handshake", "version", "clientidsandscopes", "info", "reportregistration", "credentials"};
    // Masking c[1] is the default, so a new command is covered unless it is listed as sessionless.
    // A listed command whose c[1] identifies someone needs its own rule, as "signin" has.
    if (std::find(sessionless.begin(), sessionless.end(), command) == sessionless.end()) maskId(1);
    if (command == "signin") maskId(1);              // the account or user id
    if (command == "handshake") maskId(2);           // the user id, or the device identity
    if (command == "upgradeaccount") maskSecret(3);  // the password
    if (command == "attachaccount") {
        maskSecret(3);  // the password
        maskId(4);      // the device uuid
    }
    if (command == "deleteaccount") maskSecret(2);
    if (command == "authenticate" && c.size() > 2 && c[2] == "response") maskSecret(4);
    if (command == "removeproviderbytype") maskId(3);  // the device uuid
    if (command == "gettemporaryurl") maskId(2);       // the content digest holds the content key
    if (command == "providerparameters") maskId(3);    // the originator: the device's user id signs in
    if (command == "reportevent" && c.size() > 3) {
        // The event's JSON names the installation ("originator_token"), which is enough to sign in.
        if (auto event = base::percentDecodeBytes(c[3])) {
            static const std::string key = "\"originator_token\":\"";
            bool masked = false;
            for (auto at = event->find(key); at != std::string::npos;
                 at = event->find(key, at + key.size())) {
                auto start = at + key.size(), end = event->find('"', start);
                if (end == std::string::npos) break;
                // The mask may change the length, so the next search starts from the key's
                // position rather than from the old end.
                event->replace(start, end - start, maskedId(event->substr(start, end - start)));
                masked = true;
            }
            // Escaped again only after a change; other events keep their original spelling.
            if (masked) c[3] = base::percentEscapePathComponent(*event);
        }
    }
    std::string out = base;
    for (std::size_t i = 0; i < c.size(); ++i) {
        if (i) out += '/';
        out += c[i];
    }
    return out + suffix;
}

void VelloLogger::writeResponse(const std::optional<net::Response>& response, const base::Data& responseData,
                                const net::URL& requestURL, double requestDate,
                                const std::optional<base::Error>& error) {
    // Without a response the entry shows "(null)" and status 0; a response with an empty URL is
    // logged under the request's URL.
    std::string urlText = "(null)";
    if (response && !response->url.empty())
        urlText = maskedURLString(response->url);
    else if (response)
        urlText = maskedURLString(requestURL);
    long status = response ? response->status : 0;
    double elapsed = base::Clock::current().now() - requestDate;
    std::vector<std::string> lines;
    lines.push_back(base::format("%@: %@ (%ld, %@, %.3fs)", DailyLogFile::timestamp(requestDate), urlText,
                                 status, sizeStringForData(responseData.size()), elapsed));
    if (error) lines.push_back(base::format("\tError: %@", maskedText(error->toString())));
    // A 200 without an error logs its size but not its body; any other status, even another
    // success, logs the body too.
    if (!responseData.empty() && (error || status != 200))
        lines.push_back(base::format("\tResponse: %@", maskedText(responseData.toString())));
    logQueue_->async(
        [this, lines = std::move(lines), error]() mutable { fold(std::move(lines), std::move(error)); });
}

// Runs on logQueue_. previousErrors_ holds the current run of errors with equal domain and code,
// whatever their URLs or texts. The first three are written and later ones only counted. After
// five equal errors, the next different entry is preceded by "repeated 4 times", which counts all
// but the first.
void VelloLogger::fold(std::vector<std::string> lines, std::optional<base::Error> error) {
    const std::size_t n = previousErrors_.size();
    // The check of n must precede back(), which is undefined on an empty vector.
    if (error && n > 0 && previousErrors_.back().domain == error->domain &&
        previousErrors_.back().code == error->code) {
        if (n <= 2) appendLog(lines);
        previousErrors_.push_back(std::move(*error));
        return;
    }
    // A run of three was written in full, so the note starts at four.
    if (n > 3)
        lines.insert(lines.begin(),
                     base::format("\tPrevious error repeated %lu times", static_cast<unsigned long>(n - 1)));
    appendLog(lines);
    // A response without an error also ends the run and leaves the list empty.
    previousErrors_.clear();
    if (error) previousErrors_.push_back(std::move(*error));
}

void VelloLogger::writeMessage(const std::string& message, const std::optional<std::string>& info) {
    std::vector<std::string> lines;
    lines.push_back(base::format("%@: %@", DailyLogFile::timestamp(base::Clock::current().now()), message));
    if (info) {
        std::size_t start = 0;
        // The "<=" keeps a last empty line: "a\n" gives "a" and "", and an empty info gives one
        // blank continuation line.
        while (start <= info->size()) {
            auto end = info->find('\n', start);
            if (end == std::string::npos) end = info->size();
            lines.push_back("                        : " + info->substr(start, end - start));
            start = end + 1;
        }
    }
    // Appended directly, not through fold, so a message between two equal errors does not end
    // their run.
    logQueue_->async([this, lines = std::move(lines)] { appendLog(lines); });
}

}  // namespace murvel
