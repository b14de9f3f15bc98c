#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace cobblemere {

// The running instance's end of the per-user socket. It accepts connections only from this
// user, reads one request line each, and hands the checked files to the handler on the main
// queue; the sender hears "accepted" only once the handler took them.
class HandOverServer {
public:
    // Runs on the main queue; false (with a reason) refuses the files.
    using Handler = std::function<bool(const std::vector<std::filesystem::path>& files, std::string& error)>;

    // "instance.sock" in the private temporary folder.
    static std::filesystem::path defaultSocketPath();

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

private:
    void serve();
    void serveConnection(int fd);

    std::filesystem::path socketPath_;
    std::shared_ptr<Handler> handler_;
    int listenFd_ = -1;
    int wakeFds_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace cobblemere
