/*
 * Serves database actions that arrive as HTTP POST forms and answers them with JSON text. A
 * request first passes the pre-routing checks, then its body is read and decoded into a form,
 * handleRequest finds the action, and handleAction runs the matching handler under the request's
 * limits. start() binds the port before it launches the listener thread, and stop() undoes this in
 * reverse dependency order. Requests in progress see a stop through the shared stopping flag and
 * connection registry. Delegate calls are queued on the main queue instead of being made directly.
 */
#include "server/CMWebServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <malloc.h>
#include <unistd.h>

#include <cctype>
#include <httplib.h>

#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "foundation/ApplicationInfo.h"
#include "server/DNSServiceAdvertiser.h"
#include "server/HTTPRequestServer.h"
#include "server/RemoteForm.h"

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

// An IPv4 or IPv6 literal, optionally with a port ("10.0.0.2:8080", "[::1]:8080").
bool isIPHost(const std::string& host) {
    std::string address = host;
    // In brackets the address is IPv6, and what follows must be nothing or a colon with digits.
    // "[::1]:8080" has its bracket at index 4, which leaves ":8080" as the rest and "::1" as the
    // address.
    if (!address.empty() && address.front() == '[') {
        auto close = address.find(']');
        if (close == std::string::npos) return false;
        std::string rest = address.substr(close + 1);
        if (!rest.empty() && (rest[0] != ':' || rest.find_first_not_of("0123456789", 1) != std::string::npos)) {
            return false;
        }
        address = address.substr(1, close - 1);
        in6_addr v6{};
        return inet_pton(AF_INET6, address.c_str(), &v6) == 1;
    }
    if (auto colon = address.find(':'); colon != std::string::npos) {
        if (address.find_first_not_of("0123456789", colon + 1) != std::string::npos) return false;
        address = address.substr(0, colon);
    }
    in_addr v4{};
    return inet_pton(AF_INET, address.c_str(), &v4) == 1;
}

std::string lowercase(std::string text) {
    // tolower is undefined for negative values other than EOF, so bytes above 127 go through
    // unsigned char first.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Requests a web page could send on a user's behalf, or that reached us through a name that
// is not this machine's (DNS rebinding).
bool isRefusedRequest(const httplib::Request& request) {
    for (const auto& [name, value] : request.headers) {
        const std::string lower = lowercase(name);
        // The presence of one of these headers is enough; its value is not looked at. Names are
        // compared in lower case because HTTP header names ignore case.
        if (lower == "origin" || lower.rfind("sec-fetch-", 0) == 0) return true;
        if (lower == "host" && !CMWebServer::isOwnHostName(value)) return true;
    }
    return false;
}

// A request whose rows took at least this much hands the freed memory back to the system.
constexpr std::size_t kTrimAfterRowBytes = 4u << 20;

}  // namespace

std::vector<std::string> localIPv4Addresses() {
    std::vector<std::string> addresses;
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and callers get an empty result.
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        // The cast relies on the AF_INET check above; entries of other families have a different
        // layout.
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) &&
            std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    // The texts were copied into strings, so the system's list can go.
    freeifaddrs(list);
    return addresses;
}

bool CMWebServer::isOwnHostName(const std::string& host) {
    if (isIPHost(host)) return true;
    std::string name = lowercase(host);
    // Address literals were dealt with above, so a colon here can only introduce a port.
    // "box:8080" becomes "box", while "box:" and "box:http" are refused.
    if (auto colon = name.rfind(':'); colon != std::string::npos) {
        if (colon + 1 == name.size() || name.find_first_not_of("0123456789", colon + 1) != std::string::npos)
            return false;
        name.resize(colon);
    }
    // A fully qualified name may end in the root dot: "box.local." is compared as "box.local".
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (name.empty()) return false;
    if (name == "localhost") return true;
    // One byte less than the buffer is offered, so the last zero stays and the text is terminated
    // even if the name was cut short.
    char machine[256] = {};
    if (::gethostname(machine, sizeof machine - 1) != 0 || machine[0] == '\0') return false;
    const std::string own = lowercase(machine);
    // The advertised name is the machine's name in "local.".
    return name == own || name == own + ".local";
}

CMWebServer::CMWebServer() : CMWebServer(Options{}) {}

CMWebServer::CMWebServer(Options options) : options_(std::move(options)) {
    fs::path folder = options_.documents.empty() ? CobblemereConstants::documentsDirectoryURL() : options_.documents;
    std::error_code error;
    fs::create_directories(folder, error);
    // weakly_canonical also accepts a path whose last parts do not exist. If it fails, the folder
    // is used as given.
    documents_ = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) documents_ = folder;
}

// A std::thread that is still joinable when destroyed ends the process, so the listener has to be
// joined before the members go.
CMWebServer::~CMWebServer() { stop(); }

void CMWebServer::setDelegate(std::weak_ptr<CMWebServerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

ServerRequestLimits CMWebServer::requestLimits() const {
    ServerRequestLimits limits;
    limits.documents = documents_;
    // The deadline counts from this call, so limits must be made anew for each request and not
    // kept. The pointers below let a running request see a later stop().
    limits.deadline = std::chrono::steady_clock::now() + options_.requestTimeLimit;
    limits.stopping = &stopping_;
    limits.registry = &registry_;
    return limits;
}

std::optional<SQLiteError> CMWebServer::start() {
    // A second start() while running reports success and leaves the bound address alone.
    if (running_) return std::nullopt;
    // stop() leaves this flag set; without the reset a restarted server would answer each POST
    // with 503.
    stopping_ = false;
    HTTPRequestServer::Limits limits;
    limits.servingThreads = options_.threadCount;
    limits.maxOpenConnections = options_.maxOpenConnections;
    limits.maxBodyBytes = options_.maxBodyBytes;
    limits.requestArrival = options_.requestArrivalLimit;
    limits.keepAliveIdle = options_.keepAliveIdleLimit;
    server_ = std::make_unique<HTTPRequestServer>(limits);
    auto& server = *server_;
    server.set_payload_max_length(options_.maxBodyBytes);
    server.set_tcp_nodelay(true);
    // Runs before the body is read. Handled ends the request with the status set here; Unhandled
    // passes it on to the POST handler below.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        if (request.method != "POST") {
            response.status = 501;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (stopping_ || isRefusedRequest(request)) {
            response.status = stopping_ ? 503 : 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // The body is read here rather than by httplib, which holds form bodies to 8 KB: a form
    // may be as large as any body.
    server.Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& reader) {
        std::string body;
        const auto append = [&body](const char* data, std::size_t length) {
            body.append(data, length);
            return true;
        };
        // A multipart body is read to its end but dropped, so `body` stays empty and the form is
        // decoded from nothing.
        const bool read = request.is_multipart_form_data()
                              ? reader([](const httplib::MultipartFormData&) { return true; },
                                       [](const char*, std::size_t) { return true; })
                              : reader(append);
        // A body too large (413) or malformed (400) keeps the status httplib gave it.
        if (!read) {
            if (response.status < 400) response.status = 400;
            return;
        }
        std::optional<std::string> userAgent;
        if (request.has_header("User-Agent")) userAgent = request.get_header_value("User-Agent");
        const long long version = RemoteForm::clientVersion(userAgent, appBundleName());
        const auto form = RemoteForm::decodeBody(body, request.get_header_value("Content-Type"));
        // Frees the raw text before the action runs, so it is not held in memory beside the
        // decoded form.
        body = std::string();
        response.status = 200;
        // Moved, not copied: a reply may be as large as the reply limit.
        response.body = handleRequest(form, version);
        response.set_header("Content-Type", "text/plain; charset=utf-8");
    });

    // With port 0 the system picks the port, so the returned number is kept, not the option. On
    // failure no thread has been started and running_ is still false, so start() can be called
    // again.
    const int port = server.bindListening(options_.host, options_.port);
    if (port <= 0) {
        server_.reset();
        return SQLiteError{
            -1, "The web server could not listen on " + options_.host + ":" + std::to_string(options_.port) + "."};
    }
    port_ = port;
    // The thread holds a reference to the object server_ owns, which must therefore outlive it.
    listener_ = std::thread([&server] { server.serve(); });
    // stop() only takes effect once the loop runs.
    for (int i = 0; i < 2000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running_ = true;
    // Announced only now because the real port is known only after binding.
    if (options_.advertise)
        advertiser_ = std::make_unique<DNSServiceAdvertiser>(CobblemereConstants::webServerName(), port);
    notify(true);
    return std::nullopt;
}

// The order matters. The flag comes first, so new requests get 503 while the registry interrupts
// those already running. The listener is joined before server_ is reset, since its thread still
// uses that object. A repeated call returns at once and does not notify the delegate again.
void CMWebServer::stop() {
    if (!running_) return;
    stopping_ = true;
    registry_.interruptAll();
    advertiser_.reset();
    server_->stopServing();
    if (listener_.joinable()) listener_.join();
    server_.reset();
    running_ = false;
    port_ = 0;
    notify(false);
}

bool CMWebServer::isRunning() const { return running_; }

int CMWebServer::port() const { return port_; }

std::optional<std::string> CMWebServer::serverURL() const {
    if (!running_) return std::nullopt;
    std::optional<std::string> address;
    if (options_.host == "0.0.0.0" || options_.host.empty()) {
        auto addresses = localIPv4Addresses();
        if (!addresses.empty()) address = addresses.front();
    } else if (options_.host.find(':') != std::string::npos) {
        address = "[" + options_.host + "]";
    } else {
        address = options_.host;
    }
    if (!address) return std::nullopt;
    return "http://" + *address + ":" + std::to_string(port_) + "/";
}

std::optional<std::string> CMWebServer::advertisingStatus() const {
    // Checked first because advertiser_ is null both when announcing is off and when the server is
    // stopped.
    if (!options_.advertise) return std::string("DNS-SD announcing is turned off.");
    if (!advertiser_) return std::string("The web server is not running.");
    return advertiser_->status();
}

void CMWebServer::notify(bool started) {
    // Copied under the lock and used outside it, so the mutex is not held while work is queued.
    std::weak_ptr<CMWebServerDelegate> delegate;
    {
        std::lock_guard lock(delegateMutex_);
        delegate = delegate_;
    }
    if (delegate.expired()) return;
    DispatchQueue::main().async([this, delegate, started] {
        // The delegate owns the server; while it lives, so does this server.
        if (auto target = delegate.lock()) {
            if (started) {
                target->webServerDidStart(*this);
            } else {
                target->webServerDidStop(*this);
            }
        }
    });
}

std::string CMWebServer::handleRequest(const std::map<std::string, std::string>& form, long long clientVersion) const {
    auto nameField = form.find(RemoteForm::actionNameField);
    auto payloadField = form.find(RemoteForm::payloadField);
    // An empty reply, not an error record, answers a form without both fields or with an unknown
    // action.
    if (nameField == form.end() || payloadField == form.end()) return {};
    auto action = connectorActionNameFromRawValue(nameField->second);
    if (!action) return {};

    ServerReplyBudget budget;
    budget.limit = options_.maxReplyBytes;
    std::string reply;
    try {
        reply = handleAction(*action, payloadField->second, clientVersion, budget);
    } catch (const std::exception& failure) {
        SQLiteNetworkResult failed;
        failed.error = SQLiteError{-1, std::string("The request failed: ") + failure.what()};
        // The exception's text may hold bytes that are not UTF-8. A strict dump would throw from
        // inside this handler, so bad bytes are replaced instead.
        return failed.toJSON().dump(-1, ' ', false, JSON::error_handler_t::replace);
    }
    // The finished text is measured as well, because names, punctuation and escapes add to the
    // size of the data. A reply of exactly the limit still passes.
    if (reply.size() > options_.maxReplyBytes) {
        SQLiteNetworkResult tooLarge;
        tooLarge.error = budget.error();
        reply = CMJSONCoder::encodeToJSONString(tooLarge);
    }
    // Many rows were read and freed: give their pages back rather than keep the peak.
    if (budget.used >= kTrimAfterRowBytes) malloc_trim(0);
    return reply;
}

std::string CMWebServer::handleAction(CMConnectorActionName action, std::string_view payload, long long clientVersion,
                                      ServerReplyBudget& budget) const {
    // `limits` and `scope` are locals, so they stay alive until the handler has run and its result
    // is encoded. The budget belongs to handleRequest, which reads it after this returns.
    ServerRequestLimits limits = requestLimits();
    limits.replyBudget = &budget;
    ServerRequestScope scope(limits);
    switch (action) {
    case CMConnectorActionName::parseRemoteDatabaseList:
        return CMJSONCoder::encodeJSON(databaseListToJSON(handleParseRemoteDatabaseList()));
    case CMConnectorActionName::parseTableKindList:
        return CMJSONCoder::encodeToJSONString(handleParseTableKindList(payload));
    case CMConnectorActionName::execQuery: {
        auto result = handleExecQuery(payload, clientVersion);
        return result.encodeReleasingRows();
    }
    case CMConnectorActionName::initTableInfo:
        return CMJSONCoder::encodeToJSONString(handleInitTableInfo(payload));
    case CMConnectorActionName::initIndexesInfo:
        return CMJSONCoder::encodeToJSONString(handleInitIndexesInfo(payload));
    case CMConnectorActionName::initTriggersInfo:
        return CMJSONCoder::encodeToJSONString(handleInitTriggersInfo(payload));
    case CMConnectorActionName::databaseDiff:
        return CMJSONCoder::encodeToJSONString(handleDatabaseDiff(payload));
    }
    // Reached only by a value outside the enumerators; there is no default label, so a compiler
    // can warn when a new action lacks a case.
    return {};
}

}  // namespace cobblemere
