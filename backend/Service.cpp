#include "Service.h"

#include "base/BuiltResources.h"
#include "base/Text.h"

#include <httplib.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace backend {

struct Service::Server {
    Server(const std::string& cert, const std::string& key, const ServiceLimits& limits)
        : connections(limits), https(cert.c_str(), key.c_str()) {}
    Connections connections;  // outlives the server's workers
    httplib::SSLServer https;
};

// The library compresses an answer with brotli, at its best and slowest setting, whenever the client accepts
// it: that costs many times what making the answer does. The stand-in backend offers gzip (or nothing)
// instead, by taking brotli out of the request's accepted encodings before the library reads them.
static void acceptWithoutBrotli(const httplib::Request& request) {
    // The request the handlers see is the library's own changeable one, passed on as const.
    auto& headers = const_cast<httplib::Request&>(request).headers;
    auto accepted = headers.find("Accept-Encoding");
    if (accepted == headers.end() || accepted->second.find("br") == std::string::npos) return;
    std::string kept;
    std::istringstream codings(accepted->second);
    for (std::string coding; std::getline(codings, coding, ',');) {
        if (coding.find("br") != std::string::npos) continue;
        if (!kept.empty()) kept += ",";
        kept += coding;
    }
    accepted->second = kept;
}

// The sample videos of the resources ("/video/NAME.mp4"): a plain file name, nothing else.
static void serveVideo(const std::string& name, Exchange& ex) {
    const bool plain = name.size() > 4 && name.size() <= 100 && name.ends_with(".mp4") &&
                       name.front() != '.' && std::all_of(name.begin(), name.end(), [](unsigned char c) {
                           return std::isalnum(c) || c == '-' || c == '_' || c == '.';
                       });
    std::ifstream file;
    if (plain) file.open(base::builtResourcesDirectory() / "video" / name, std::ios::binary);
    if (!file) return ex.reply(404, "Not found");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    ex.reply(200, bytes.str(), "video/mp4");
}

Service::Service(const std::string& dataDir, ServiceLimits limits)
    : archive_(dataDir), commands_(archive_), certificates_(Certificates::ensure(dataDir)), limits_(limits) {}

Service::~Service() {
    stop();
}

std::string Service::baseUrl() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/Vello/";
}

bool Service::splitPath(const std::string& target, std::vector<std::string>& components) {
    components.clear();
    std::string path = target.substr(0, target.find('?'));
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t slash = path.find('/', i);
        std::string raw = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
        if (!raw.empty()) {  // runs of "/" collapse
            auto decoded = base::percentDecodeBytes(raw);
            if (!decoded || !base::isValidUTF8(*decoded)) return false;
            components.push_back(std::move(*decoded));
        }
        if (slash == std::string::npos) break;
        i = slash + 1;
    }
    return true;
}

void Service::start(int port) {
    server_ = std::make_unique<Server>(certificates_.certFile, certificates_.keyFile, limits_);
    auto& https = server_->https;
    auto& connections = server_->connections;
    if (!https.is_valid()) throw std::runtime_error("TLS set-up failed");
    connections.watch(https.ssl_context());
    https.new_task_queue = [&connections] { return connections.newWorkers(); };
    https.set_payload_max_length(limits_.maxBody);
    https.set_tcp_nodelay(true);
    https.set_keep_alive_max_count(static_cast<std::size_t>(limits_.maxRequestsPerConnection));
    https.set_keep_alive_timeout(
        std::chrono::duration_cast<std::chrono::seconds>(limits_.keepAliveTimeout).count());
    https.set_read_timeout(limits_.readTimeout);
    https.set_write_timeout(limits_.readTimeout);
    // Everything about a request is bounded while it arrives: its headers (their bytes by the connection
    // watch, their count here), a declared body before any of it is read, and a body of any encoding
    // (chunked, gzip) as it is read and inflated. A request refused before its body was read ends its
    // connection, since what follows it cannot be told apart from a next request.
    const std::size_t maxBody = limits_.maxBody;
    https.set_pre_routing_handler(
        [&connections, maxBody](const httplib::Request& req, httplib::Response& res) {
            connections.headersRead();
            auto refuse = [&](int status, const char* text) {
                res.status = status;
                res.set_content(text, "text/plain");
                res.set_header("Connection", "close");
                connections.closeAfterAnswer();
                return httplib::Server::HandlerResponse::Handled;
            };
            if (req.method != "GET" && req.method != "POST") return refuse(405, "Method not allowed");
            if (req.headers.size() > kMaxHeaders) return refuse(431, "Too many header lines");
            if (req.method == "GET" &&
                (req.has_header("Transfer-Encoding") ||
                 std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) != 0))
                return refuse(400, "Bad request: a body on a GET");
            if (req.method == "POST") {
                const std::string declared = req.get_header_value("Content-Length");
                if (!declared.empty() &&
                    (declared.size() > 12 || std::strtoull(declared.c_str(), nullptr, 10) > maxBody))
                    return refuse(413, "Request too large");
                if (req.is_multipart_form_data()) return refuse(415, "Multipart bodies are not taken");
            }
            acceptWithoutBrotli(req);
            return httplib::Server::HandlerResponse::Unhandled;
        });
    https.set_logger(
        [&connections](const httplib::Request&, const httplib::Response&) { connections.answered(); });
    auto answer = [this, &connections](const httplib::Request& req, std::string body,
                                       httplib::Response& res) {
        connections.handling();
        Exchange ex;
        ex.method = req.method;
        ex.body = std::move(body);
        ex.header = [&req](const std::string& name) { return req.get_header_value(name); };
        ex.origin = "https://127.0.0.1:" + std::to_string(port_);
        ex.peer = req.remote_addr;
        if (auto mark = req.target.find('?'); mark != std::string::npos)
            ex.query = req.target.substr(mark + 1);
        std::vector<std::string> parts;
        if (!splitPath(req.target, parts)) {
            ex.reply(400, "Malformed path: a bad escape or text that is not UTF-8");
        } else if (!base::isValidUTF8(ex.body)) {
            ex.reply(400, "Malformed body: text that is not UTF-8");
        } else if (!parts.empty() && parts[0] == "Vello") {
            ex.components.assign(parts.begin() + 1, parts.end());
            commands_.handle(ex);
        } else if (parts.size() == 2 && parts[0] == "content") {
            commands_.download(parts[1], ex);
        } else if (parts.size() == 2 && parts[0] == "video") {
            serveVideo(parts[1], ex);
        } else {
            ex.reply(404, "Not found");
        }
        res.status = ex.status;
        res.body = std::move(ex.answer);
        res.set_header("Content-Type", ex.contentType);
        if (!ex.location.empty()) res.set_header("Location", ex.location);
        connections.readyForNext();
    };
    // One handler for every path; the command table does its own routing. "[\\s\\S]" also matches the line
    // breaks that a decoded path may hold, which "." would not.
    https.Get(R"([\s\S]*)",
              [answer](const httplib::Request& req, httplib::Response& res) { answer(req, {}, res); });
    https.Post(
        R"([\s\S]*)", [answer, &connections, maxBody](const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& content) {
            // The body is counted as it comes, after any inflating: past the limit the reading stops.
            std::string body;
            bool tooLarge = false;
            const bool read = content([&](const char* data, std::size_t size) {
                if (size > maxBody - body.size()) {
                    tooLarge = true;
                    return false;
                }
                body.append(data, size);
                return true;
            });
            if (!read) {
                res.status = tooLarge ? 413 : 400;
                res.set_content(tooLarge ? "Request too large" : "Bad request: the body could not be read",
                                "text/plain");
                res.set_header("Connection", "close");
                connections.closeAfterAnswer();
                return;
            }
            answer(req, std::move(body), res);
        });
    https.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("Internal error", "text/plain");
    });
    https.set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            res.set_content(res.status == 413 ? "Request too large" : "Bad request", "text/plain");
        }
    });
    // The library listens with a backlog of 5: clients that connect together past it wait a second for
    // their connection to be retried. The listening socket is noted here and given a backlog as large as
    // the open-connection cap once bound.
    int listening = -1;
    https.set_socket_options([&listening, this](int sock) {
        int yes = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // A connection is handed over only once its first bytes are there: one that is opened and left idle
        // stays with the system (until the header time has passed) and takes no worker.
        int defer = static_cast<int>(std::max<long long>(
            1, std::chrono::duration_cast<std::chrono::seconds>(limits_.headerTimeout).count()));
        ::setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &defer, sizeof defer);
        listening = sock;
    });
    if (port == 0) {
        port_ = https.bind_to_any_port("127.0.0.1");
    } else {
        port_ = https.bind_to_port("127.0.0.1", port) ? port : -1;
    }
    if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
    if (listening >= 0) ::listen(listening, std::max(limits_.maxConnections, 16));
    ended_ = false;
    thread_ = std::thread([this] {
        server_->https.listen_after_bind();
        ended_ = true;
    });
}

void Service::stop() {
    if (!server_) return;
    // The listening thread may not have entered its loop yet; a stop before that would be lost.
    while (!ended_ && !server_->https.is_running()) std::this_thread::yield();
    server_->https.stop();
    server_->connections.endConnections();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace backend
