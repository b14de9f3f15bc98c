#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

namespace cobblemere {

// An HTTP server on which one client cannot hold the others up. A connection's request (its
// headers and body) is gathered by one reading thread that waits on every connection at once,
// and only a complete request takes a serving thread. A request must arrive whole within its
// time limit; an idle kept-alive connection is closed after its own shorter limit. stop()
// closes every connection at once.
class HTTPRequestServer : public httplib::Server {
public:
    struct Limits {
        std::size_t servingThreads = 8;
        std::size_t maxOpenConnections = 256;  // beyond it a new connection is answered 503
        std::size_t maxBodyBytes = 16u << 20;
        std::chrono::milliseconds requestArrival{10000};  // headers and body, from the first byte
        std::chrono::milliseconds keepAliveIdle{5000};
        std::chrono::milliseconds replyWrite{60000};  // the whole reply
        std::size_t maxRequestsPerConnection = 100;
    };

    explicit HTTPRequestServer(Limits limits);
    ~HTTPRequestServer() override;

    // Binds like bind_to_port / bind_to_any_port, then widens the listen backlog to the
    // system's maximum. Returns the port, or -1.
    int bindListening(const std::string& host, int port);
    // Runs the accept loop on the calling thread until stop().
    void serve();
    // Stops accepting, closes waiting and idle connections at once, lets replies being written
    // finish for a moment and then cuts them, and waits for every thread.
    void stopServing();

    std::size_t openConnectionCount() const;

private:
    struct Connection {
        int fd = -1;
        std::string buffer;  // bytes read and not yet consumed
        std::size_t served = 0;
        std::chrono::steady_clock::time_point deadline;
        bool started = false;  // a byte of the current request arrived
    };

    bool process_and_close_socket(socket_t sock) override;

    void readLoop();
    void serveLoop();
    void serveRequest(Connection connection);
    void addWaiting(Connection connection);
    // Reads what arrives within a moment; false when the connection closed meanwhile.
    bool lingerForNextRequest(Connection& connection) const;
    void wake();
    // True when the buffered bytes hold a whole request or enough for a serving thread to
    // answer it (a body too large, a header section too long, chunked transfer).
    bool isReadyToServe(const Connection& connection) const;

    const Limits limits_;
    int wakeFds_[2] = {-1, -1};
    int listenFd_ = -1;

    mutable std::mutex mutex_;
    std::condition_variable readyAdded_;
    bool stopping_ = false;
    std::map<int, Connection> waiting_;  // the reading thread's connections
    std::deque<Connection> incoming_;    // handed to the reading thread
    std::deque<Connection> ready_;       // whole requests for the serving threads
    std::set<int> serving_;              // being served now
    std::thread reader_;
    std::vector<std::thread> servers_;
    bool threadsStarted_ = false;
};

}  // namespace cobblemere
