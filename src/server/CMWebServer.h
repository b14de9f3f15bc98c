#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "database/SQLiteError.h"
#include "server/CMConnectorAction.h"
#include "server/CMNetworkListItems.h"
#include "server/CMNetworkResult.h"
#include "server/SQLiteNetworkResult.h"
#include "server/ServerConnection.h"

namespace cobblemere {

class CMWebServer;
class DNSServiceAdvertiser;
class HTTPRequestServer;

// The IPv4 addresses of this machine's interfaces that are up, loopback left out, in the
// system's order (wired and wireless alike).
std::vector<std::string> localIPv4Addresses();

// Told on the main queue when the server starts or stops listening.
class CMWebServerDelegate {
public:
    virtual ~CMWebServerDelegate() = default;
    virtual void webServerDidStart(CMWebServer&) {}
    virtual void webServerDidStop(CMWebServer&) {}
};

// The server that answers the remote protocol over HTTP POST, for the databases in one folder.
// Each request is served from scratch on one of the server's threads with its own connections.
class CMWebServer {
public:
    struct Options {
        std::string host = "127.0.0.1";   // the address to listen on, chosen by the user
        int port = 8080;                  // 0: any free port (see port())
        std::filesystem::path documents;  // empty: the application's documents folder
        bool advertise = true;            // DNS-SD, when a daemon runs
        std::size_t threadCount = 8;
        std::size_t maxOpenConnections = 256;
        std::size_t maxBodyBytes = 16u << 20;  // text and form bodies alike
        std::size_t maxReplyBytes = 64u << 20;
        std::chrono::milliseconds requestTimeLimit{30000};     // running one request
        std::chrono::milliseconds requestArrivalLimit{10000};  // its headers and body arriving
        std::chrono::milliseconds keepAliveIdleLimit{5000};
    };

    CMWebServer();
    explicit CMWebServer(Options options);
    ~CMWebServer();  // stops
    CMWebServer(const CMWebServer&) = delete;
    CMWebServer& operator=(const CMWebServer&) = delete;

    void setDelegate(std::weak_ptr<CMWebServerDelegate> delegate);

    // Binds the chosen address and starts serving; the error when the address cannot be bound
    // (a port that is taken, an address this machine lacks).
    std::optional<SQLiteError> start();
    // Interrupts running statements, stops listening, closes open connections (a reply being
    // written gets a moment to finish), waits for the serving threads and frees the port.
    // Harmless when stopped.
    void stop();
    bool isRunning() const;
    int port() const;  // the bound port while running
    // "http://<address>:<port>/" while running; for a wildcard host, the first non-loopback
    // IPv4 address of this machine (absent when there is none).
    std::optional<std::string> serverURL() const;
    // Absent while the service is advertised; otherwise why it is not (no daemon, turned off).
    std::optional<std::string> advertisingStatus() const;
    const std::filesystem::path& documents() const { return documents_; }
    // Open database connections of requests being served.
    std::size_t openConnectionCount() const { return registry_.count(); }

    // The body of the reply to a form (empty when the form names no action or lacks a field);
    // any failure of a handler becomes an error reply.
    std::string handleRequest(const std::map<std::string, std::string>& form, long long clientVersion) const;

    // The action handlers, on the payload bytes.
    std::vector<CMNetworkDatabaseListItem> handleParseRemoteDatabaseList() const;
    CMNetworkResult<SharedList<CMNetworkTableListItem>> handleParseTableKindList(std::string_view payload) const;
    SQLiteNetworkResult handleExecQuery(std::string_view payload, long long clientVersion) const;
    CMNetworkTableInfoCodable handleInitTableInfo(std::string_view payload) const;
    CMNetworkResult<SharedList<CMDatabaseIndexInfo>> handleInitIndexesInfo(std::string_view payload) const;
    CMNetworkResult<SharedList<CMDatabaseTriggerInfo>> handleInitTriggersInfo(std::string_view payload) const;
    CMNetworkResult<std::string> handleDatabaseDiff(std::string_view payload) const;

    // A path argument: the file inside the documents folder, no URL (the action's empty
    // reply), or a refusal (a path that leaves the folder or names a file in its inbox, or a
    // name too long for the system).
    struct NotURL {};
    using Resolved = std::variant<std::filesystem::path, NotURL, SQLiteError>;
    static Resolved resolveDatabaseURL(std::string_view text, const std::filesystem::path& documents);

    // The error of a path that leaves the documents folder.
    static SQLiteError outsideDocumentsError();
    // True for a Host header value that names this machine: an address literal, "localhost",
    // or the machine's own (advertised) name, with or without a port.
    static bool isOwnHostName(const std::string& host);

private:
    Resolved resolve(std::string_view text) const { return resolveDatabaseURL(text, documents_); }
    ServerRequestLimits requestLimits() const;
    void notify(bool started);

    Options options_;
    std::filesystem::path documents_;  // canonical
    std::string handleAction(CMConnectorActionName action, std::string_view payload, long long clientVersion,
                             ServerReplyBudget& budget) const;

    std::unique_ptr<HTTPRequestServer> server_;
    std::thread listener_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<int> port_{0};
    mutable ServerConnectionRegistry registry_;
    std::unique_ptr<DNSServiceAdvertiser> advertiser_;
    std::mutex delegateMutex_;
    std::weak_ptr<CMWebServerDelegate> delegate_;
};

}  // namespace cobblemere
