#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/HandOverMessage.h"

namespace cobblemere {

// The running instance's end of the per-user socket. It accepts connections only from this
// user, serves each on its own thread, reads one request line, checks it and hands it to the
// handler on the main queue; the sender hears the handler's reply once it comes. A file request
// is answered within handlerTimeoutMs; an intent runs as long as it takes. A sender that goes
// away meanwhile does not stop the run: its reply is dropped.
class HandOverServer {
public:
    // Runs on the main queue; calls `reply` once, then or later (on the main queue).
    using RequestHandler = std::function<void(HandOverRequest request, std::function<void(HandOverReply)> reply)>;
    // Files only: runs on the main queue; false (with a reason) refuses the files.
    using Handler = std::function<bool(const std::vector<std::filesystem::path>& files, std::string& error)>;

    // "instance.sock" in the private temporary folder.
    static std::filesystem::path defaultSocketPath();

    HandOverServer(std::filesystem::path socketPath, RequestHandler handler);
    // Refuses intents; files go to the handler.
    HandOverServer(std::filesystem::path socketPath, Handler handler);
    // Stops listening and removes the socket file.
    ~HandOverServer();
    HandOverServer(const HandOverServer&) = delete;
    HandOverServer& operator=(const HandOverServer&) = delete;

    // Replaces a stale socket file, listens and starts serving. The caller must hold the
    // instance lock, so that the file it replaces belongs to no live instance.
    bool start(std::string& error);
    void stop();
    bool isListening() const { return listenFd_ >= 0; }
    const std::filesystem::path& socketPath() const { return socketPath_; }

    // How long a sender may take to send its request, and how long the main queue may take to
    // answer one.
    static constexpr int receiveTimeoutMs = 2000;
    static constexpr int handlerTimeoutMs = 30000;
    // The limit for file requests of this server (handlerTimeoutMs unless a test shortens it).
    void setFileHandlerTimeout(std::chrono::milliseconds timeout) { fileHandlerTimeout_ = timeout; }

    // The user id of the process at the other end of a connection; SO_PEERCRED by default.
    // Tests put another in place to see a stranger refused.
    using PeerUid = std::function<bool(int fd, uid_t& uid)>;
    static void setPeerUidForTesting(PeerUid peerUid);

private:
    void serve();
    void serveConnection(int fd);

    std::filesystem::path socketPath_;
    std::shared_ptr<RequestHandler> handler_;
    std::chrono::milliseconds fileHandlerTimeout_{handlerTimeoutMs};
    std::mutex connectionsMutex_;
    struct ConnectionThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::list<ConnectionThread> connectionThreads_;
    std::set<int> openConnections_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace cobblemere
