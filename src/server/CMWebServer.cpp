#include "server/CMWebServer.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

#include <condition_variable>
#include <deque>
#include <httplib.h>

#include "foundation/CobblemereConstants.h"
#include "platform/DispatchQueue.h"
#include "server/ApplicationInfo.h"
#include "server/DNSServiceAdvertiser.h"
#include "server/RemoteForm.h"

namespace cobblemere {

namespace fs = std::filesystem;

// The serving threads. A connection waits in the queue only up to a bound; past it the accept
// loop waits, so further clients wait in the kernel's small backlog instead of in memory.
class BoundedTaskQueue : public httplib::TaskQueue {
public:
    BoundedTaskQueue(std::size_t threads, std::size_t maxQueued) : maxQueued_(maxQueued == 0 ? 1 : maxQueued) {
        for (std::size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) {
            threads_.emplace_back([this] { work(); });
        }
    }

    void enqueue(std::function<void()> fn) override {
        std::unique_lock lock(mutex_);
        // Once released (the server stops) nothing waits: the stopping server answers at once.
        spaceFreed_.wait(lock, [&] { return jobs_.size() < maxQueued_ || released_; });
        jobs_.push_back(std::move(fn));
        jobAdded_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            shutdown_ = true;
            released_ = true;
        }
        jobAdded_.notify_all();
        spaceFreed_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

    void release() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        spaceFreed_.notify_all();
    }

private:
    void work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                jobAdded_.wait(lock, [&] { return !jobs_.empty() || shutdown_; });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            spaceFreed_.notify_one();
            job();
        }
    }

    const std::size_t maxQueued_;
    std::mutex mutex_;
    std::condition_variable jobAdded_;
    std::condition_variable spaceFreed_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    bool shutdown_ = false;
    bool released_ = false;
};

namespace {

// An IPv4 or IPv6 literal, optionally with a port ("10.0.0.2:8080", "[::1]:8080").
bool isIPHost(const std::string& host) {
    std::string address = host;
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

// Requests a web page could send on a user's behalf, or that reached us through a name.
bool isRefusedRequest(const httplib::Request& request) {
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "origin" || lower.rfind("sec-fetch-", 0) == 0) return true;
        if (lower == "host" && !isIPHost(value)) return true;
    }
    return false;
}

std::optional<std::string> primaryIPv4Address() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::string> found;
    for (ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        auto* address = reinterpret_cast<sockaddr_in*>(entry->ifa_addr);
        if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) found = text;
    }
    freeifaddrs(list);
    return found;
}

}  // namespace

CMWebServer::CMWebServer() : CMWebServer(Options{}) {}

CMWebServer::CMWebServer(Options options) : options_(std::move(options)) {
    fs::path folder = options_.documents.empty() ? CobblemereConstants::documentsDirectoryURL() : options_.documents;
    std::error_code error;
    fs::create_directories(folder, error);
    documents_ = fs::weakly_canonical(fs::absolute(folder, error), error);
    if (error) documents_ = folder;
}

CMWebServer::~CMWebServer() { stop(); }

void CMWebServer::setDelegate(std::weak_ptr<CMWebServerDelegate> delegate) {
    std::lock_guard lock(delegateMutex_);
    delegate_ = std::move(delegate);
}

ServerRequestLimits CMWebServer::requestLimits() const {
    ServerRequestLimits limits;
    limits.documents = documents_;
    limits.deadline = std::chrono::steady_clock::now() + options_.requestTimeLimit;
    limits.stopping = &stopping_;
    limits.registry = &registry_;
    return limits;
}

std::optional<SQLiteError> CMWebServer::start() {
    if (running_) return std::nullopt;
    stopping_ = false;
    server_ = std::make_unique<httplib::Server>();
    auto& server = *server_;
    server.new_task_queue = [this] {
        auto* queue = new BoundedTaskQueue(options_.threadCount, options_.maxQueuedConnections);
        std::lock_guard lock(queueMutex_);
        queue_ = queue;
        return queue;
    };
    // Address reuse only: no second server may share the port (httplib would add SO_REUSEPORT).
    server.set_socket_options([](int socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server.set_payload_max_length(options_.maxBodyBytes);
    server.set_keep_alive_timeout(1);
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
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
    server.Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::optional<std::string> userAgent;
        if (request.has_header("User-Agent")) userAgent = request.get_header_value("User-Agent");
        const long long version = RemoteForm::clientVersion(userAgent, appBundleName());
        const auto form = RemoteForm::decodeBody(request.body, request.get_header_value("Content-Type"));
        response.status = 200;
        response.set_content(handleRequest(form, version), "text/plain; charset=utf-8");
    });

    int port = options_.port;
    if (port == 0) {
        port = server.bind_to_any_port(options_.host);
        if (port < 0) port = 0;
    } else if (!server.bind_to_port(options_.host, port)) {
        port = 0;
    }
    if (port <= 0) {
        server_.reset();
        return SQLiteError{-1, "The web server could not listen on " + options_.host + ":" +
                                   std::to_string(options_.port) + "."};
    }
    port_ = port;
    listener_ = std::thread([&server] { server.listen_after_bind(); });
    // stop() only takes effect once the loop runs.
    for (int i = 0; i < 2000 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    running_ = true;
    if (options_.advertise) advertiser_ = std::make_unique<DNSServiceAdvertiser>(CobblemereConstants::webServerName(), port);
    notify(true);
    return std::nullopt;
}

void CMWebServer::stop() {
    if (!running_) return;
    stopping_ = true;
    registry_.interruptAll();
    advertiser_.reset();
    {
        std::lock_guard lock(queueMutex_);
        if (queue_) queue_->release();
    }
    server_->stop();
    if (listener_.joinable()) listener_.join();
    {
        std::lock_guard lock(queueMutex_);
        queue_ = nullptr;
    }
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
        address = primaryIPv4Address();
    } else if (options_.host.find(':') != std::string::npos) {
        address = "[" + options_.host + "]";
    } else {
        address = options_.host;
    }
    if (!address) return std::nullopt;
    return "http://" + *address + ":" + std::to_string(port_) + "/";
}

std::optional<std::string> CMWebServer::advertisingStatus() const {
    if (!options_.advertise) return std::string("DNS-SD announcing is turned off.");
    if (!advertiser_) return std::string("The web server is not running.");
    return advertiser_->status();
}

void CMWebServer::notify(bool started) {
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
    if (nameField == form.end() || payloadField == form.end()) return {};
    auto action = connectorActionNameFromRawValue(nameField->second);
    if (!action) return {};
    const std::string_view payload = payloadField->second;

    const ServerRequestLimits limits = requestLimits();
    ServerRequestScope scope(limits);
    std::string reply;
    try {
        switch (*action) {
        case CMConnectorActionName::parseRemoteDatabaseList:
            reply = CMJSONCoder::encodeJSON(databaseListToJSON(handleParseRemoteDatabaseList()));
            break;
        case CMConnectorActionName::parseTableKindList:
            reply = CMJSONCoder::encodeToJSONString(handleParseTableKindList(payload));
            break;
        case CMConnectorActionName::execQuery: {
            auto result = handleExecQuery(payload, clientVersion);
            reply = CMJSONCoder::encodeToJSONString(result);
            if (reply.size() > options_.maxReplyBytes) {
                SQLiteNetworkResult tooLarge;
                tooLarge.error = SQLiteError{-1, "The reply is larger than the server sends (" +
                                                     std::to_string(options_.maxReplyBytes) + " bytes)."};
                reply = CMJSONCoder::encodeToJSONString(tooLarge);
            }
            break;
        }
        case CMConnectorActionName::initTableInfo:
            reply = CMJSONCoder::encodeToJSONString(handleInitTableInfo(payload));
            break;
        case CMConnectorActionName::initIndexesInfo:
            reply = CMJSONCoder::encodeToJSONString(handleInitIndexesInfo(payload));
            break;
        case CMConnectorActionName::initTriggersInfo:
            reply = CMJSONCoder::encodeToJSONString(handleInitTriggersInfo(payload));
            break;
        case CMConnectorActionName::databaseDiff:
            reply = CMJSONCoder::encodeToJSONString(handleDatabaseDiff(payload));
            break;
        }
    } catch (const CMJSONEncodingError&) {
        return {};
    }
    return reply;
}

}  // namespace cobblemere
