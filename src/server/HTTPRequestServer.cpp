/*
 * Passes connections between an accepting thread, one reading thread and the serving threads.
 * process_and_close_socket() queues a new socket in incoming_; readLoop() moves it to waiting_,
 * gathers bytes until isReadyToServe() agrees, and queues it in ready_. serveLoop() picks it up
 * there, and serveRequest() answers it, then keeps it, queues it again, returns it through
 * addWaiting() or closes it. mutex_ guards both queues, serving_ and stopping_, while a byte in
 * the wake pipe interrupts the reader's poll. bindListening() must succeed before serve() is
 * called.
 */
#include "server/HTTPRequestServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace cobblemere {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxHeaderBytes = 64u << 10;
constexpr std::size_t kReadChunk = 64u << 10;
constexpr std::size_t kTrimAfterReplyBytes = 4u << 20;
// How long a serving thread waits for a kept-alive client's next request before handing the
// connection back to the reading thread.
constexpr auto kLinger = std::chrono::milliseconds(2);
// How long replies being written when the server stops may go on before they are cut.
constexpr auto kStopGrace = std::chrono::milliseconds(1000);

// Rounds down and caps the wait: 90 s left gives 60000, a passed deadline gives 0. A poll()
// timeout therefore does not prove that the deadline has passed, and callers check the clock
// again.
int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 60000 ? 60000 : static_cast<int>(left);
}

// Waits until `fd` is ready for `events` or the deadline passes.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, millisecondsUntil(deadline));
        // An error or hang-up counts as ready too; the recv() or send() that follows reports it.
        if (ready > 0) return true;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0 && Clock::now() < deadline) continue;  // a wait capped at a minute
        return false;
    }
}

void closeSocket(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

// Runs on the accepting and reading threads, which must not block for one client, so the short
// reply is tried once and its result ignored. MSG_NOSIGNAL prevents a SIGPIPE when the peer is
// gone.
void sendAndClose(int fd, const char* reply) {
    (void)::send(fd, reply, std::strlen(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
    closeSocket(fd);
}

void addressText(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

std::string lowercase(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The socket a request is served on: reads come first from the bytes already gathered, and
// must arrive before the request's deadline; the whole reply must be written within its own.
class DeadlineStream : public httplib::Stream {
public:
    DeadlineStream(int fd, std::string buffer, Clock::time_point readDeadline, std::chrono::milliseconds writeLimit)
        : fd_(fd), buffer_(std::move(buffer)), readDeadline_(readDeadline), writeLimit_(writeLimit) {}

    bool is_readable() const override { return offset_ < buffer_.size() || waitFor(fd_, POLLIN, readDeadline_); }
    bool is_writable() const override { return waitFor(fd_, POLLOUT, writeDeadline()); }

    // Uses up the buffer before touching the socket, so a call may return less than size. The end
    // of the stream gives -1, not 0, because fill() treats a close like a missed deadline.
    ssize_t read(char* data, size_t size) override {
        if (offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
            if (!fill()) return -1;
        }
        const std::size_t count = std::min(size, buffer_.size() - offset_);
        std::memcpy(data, buffer_.data() + offset_, count);
        offset_ += count;
        return static_cast<ssize_t>(count);
    }

    // May send only part of the data and return that count. Another round after EAGAIN or EINTR
    // does not extend the time, since the deadline is fixed once.
    ssize_t write(const char* data, size_t size) override {
        for (;;) {
            if (!waitFor(fd_, POLLOUT, writeDeadline())) return fail();
            const ssize_t written = ::send(fd_, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (written >= 0) {
                written_ += static_cast<std::size_t>(written);
                return written;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return fail();
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressText(address, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) addressText(address, ip, port);
    }
    socket_t socket() const override { return fd_; }

    bool failed() const { return failed_; }
    std::size_t bytesWritten() const { return written_; }
    // The bytes read past the request: the start of the next one on this connection.
    std::string takeRest() { return buffer_.substr(offset_); }

private:
    bool fill() {
        char chunk[4096];
        for (;;) {
            if (!waitFor(fd_, POLLIN, readDeadline_)) return markFailed();
            const ssize_t count = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (count > 0) {
                buffer_.assign(chunk, static_cast<std::size_t>(count));
                return true;
            }
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return markFailed();
        }
    }
    ssize_t fail() {
        failed_ = true;
        return -1;
    }
    bool markFailed() {
        failed_ = true;
        return false;
    }
    // The clock starts at the first write or writability check, so time a handler spends before
    // that is not counted. With the default 60 s, a reply first written at second 5 must be
    // finished by second 65, however many writes it takes. The field is mutable because
    // is_writable() is const.
    Clock::time_point writeDeadline() const {
        if (!writeDeadline_) writeDeadline_ = Clock::now() + writeLimit_;
        return *writeDeadline_;
    }

    int fd_;
    std::string buffer_;
    std::size_t offset_ = 0;
    Clock::time_point readDeadline_;
    std::chrono::milliseconds writeLimit_;
    mutable std::optional<Clock::time_point> writeDeadline_;
    bool failed_ = false;
    std::size_t written_ = 0;
};

// httplib's accept loop hands each connection over at once: the hand-over only queues it.
class InlineTaskQueue : public httplib::TaskQueue {
public:
    // Runs on httplib's accepting thread, so slow work in process_and_close_socket() would delay
    // the next accept.
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

}  // namespace

HTTPRequestServer::HTTPRequestServer(Limits limits) : limits_(limits) {
    // Non-blocking at both ends: a full pipe must not stall wake(), and the reader's drain loop
    // must end once the pipe is empty. If the pipe cannot be made, poll() ignores the -1 and
    // wake() does nothing.
    if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds_[0] = wakeFds_[1] = -1;
    new_task_queue = [] { return new InlineTaskQueue; };
    // Address reuse only: no second server may share the port (httplib would add SO_REUSEPORT).
    set_socket_options([this](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        // Kept so that bindListening() can call listen() again with a longer backlog.
        listenFd_ = socket;
    });
    reader_ = std::thread([this] { readLoop(); });
    for (std::size_t i = 0; i < std::max<std::size_t>(1, limits_.servingThreads); ++i) {
        servers_.emplace_back([this] { serveLoop(); });
    }
}

HTTPRequestServer::~HTTPRequestServer() {
    stopServing();
    if (wakeFds_[0] >= 0) ::close(wakeFds_[0]);
    if (wakeFds_[1] >= 0) ::close(wakeFds_[1]);
}

int HTTPRequestServer::bindListening(const std::string& host, int port) {
    int bound = port;
    if (port == 0) {
        bound = bind_to_any_port(host);
    } else if (!bind_to_port(host, port)) {
        bound = -1;
    }
    // httplib listens with a backlog of 5, which stalls bursts of new connections.
    if (bound > 0 && listenFd_ >= 0) ::listen(listenFd_, SOMAXCONN);
    return bound > 0 ? bound : -1;
}

void HTTPRequestServer::serve() { listen_after_bind(); }

// The order matters: accepting ends first, then the reader is joined, then replies get kStopGrace,
// and only then are the remaining sockets cut so that blocked writes fail and the serving threads
// can be joined. Must not be called from a request handler, because a serving thread cannot join
// itself.
void HTTPRequestServer::stopServing() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !reader_.joinable()) return;
    }
    httplib::Server::stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Requests still being read end now; replies being written may finish.
        for (int fd : serving_) ::shutdown(fd, SHUT_RD);
    }
    wake();
    readyAdded_.notify_all();
    if (reader_.joinable()) reader_.join();
    {
        std::unique_lock lock(mutex_);
        readyAdded_.wait_for(lock, kStopGrace, [&] { return serving_.empty(); });
        for (int fd : serving_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& thread : servers_) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t HTTPRequestServer::openConnectionCount() const {
    std::lock_guard lock(mutex_);
    return waiting_.size() + incoming_.size() + ready_.size() + serving_.size();
}

// Takes over the socket whatever the result. Setting sock to -1 marks that the queue owns it, so a
// descriptor still held after the lock is one to refuse. With the default limit of 256, a
// connection that finds 256 already counted gets the 503.
bool HTTPRequestServer::process_and_close_socket(socket_t sock) {
    Connection connection;
    connection.fd = sock;
    connection.deadline = Clock::now() + limits_.requestArrival;
    {
        std::lock_guard lock(mutex_);
        const std::size_t open = waiting_.size() + incoming_.size() + ready_.size() + serving_.size();
        if (!stopping_ && open < limits_.maxOpenConnections) {
            incoming_.push_back(std::move(connection));
            sock = -1;
        }
    }
    if (sock >= 0) {
        sendAndClose(sock, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return false;
    }
    wake();
    return true;
}

void HTTPRequestServer::wake() {
    if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], "x", 1);
}

// Moving a Connection leaves its fd number behind, so -1 is set by hand to show that the queue
// owns it. During a stop the reader may have ended already, so the socket is closed here.
void HTTPRequestServer::addWaiting(Connection connection) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            incoming_.push_back(std::move(connection));
            connection.fd = -1;
        }
    }
    if (connection.fd >= 0) {
        closeSocket(connection.fd);
    } else {
        wake();
    }
}

// A body counts as whole once the buffer reaches the header end, plus 4 for the blank line, plus
// Content-Length. For "POST / HTTP/1.1", "Content-Length: 5" and the body "abc", end is 34, so 43
// bytes are needed and the 41 present give false. Bytes beyond the total belong to the next
// request.
bool HTTPRequestServer::isReadyToServe(const Connection& connection) const {
    const std::string& bytes = connection.buffer;
    const auto end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return bytes.size() > kMaxHeaderBytes;
    std::size_t length = 0;
    // The first line break ends the request line, so the scan starts at the headers. The last
    // header's line break lies at end, which stops the loop.
    std::size_t lineStart = bytes.find("\r\n");
    while (lineStart != std::string::npos && lineStart < end) {
        lineStart += 2;
        const std::size_t lineEnd = bytes.find("\r\n", lineStart);
        const std::string line = lowercase(bytes.substr(lineStart, lineEnd - lineStart));
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            const std::string name = line.substr(0, colon);
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            // Chunked bodies and "Expect: 100-continue" are read by the serving thread.
            if (name == "transfer-encoding" || name == "expect") return true;
            if (name == "content-length") {
                // The limit of 18 characters keeps std::stoull within range. A length that cannot
                // be read counts as ready, which leaves the answer to the serving thread.
                if (value.empty() || value.find_first_not_of("0123456789 \t") != std::string::npos ||
                    value.size() > 18) {
                    return true;
                }
                length = std::stoull(value);
                if (length > limits_.maxBodyBytes) return true;
            }
        }
        lineStart = lineEnd;
    }
    return bytes.size() >= end + 4 + length;
}

void HTTPRequestServer::readLoop() {
    std::vector<pollfd> entries;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) break;
            while (!incoming_.empty()) {
                Connection connection = std::move(incoming_.front());
                incoming_.pop_front();
                const int fd = connection.fd;
                waiting_[fd] = std::move(connection);
            }
        }
        entries.clear();
        entries.push_back(pollfd{wakeFds_[0], POLLIN, 0});
        auto nearest = Clock::now() + std::chrono::seconds(60);
        // The pipe is entry 0, so connections start at index 1. The nearest deadline bounds the
        // poll, so a silent client is still timed out.
        for (const auto& [fd, connection] : waiting_) {
            entries.push_back(pollfd{fd, POLLIN, 0});
            nearest = std::min(nearest, connection.deadline);
        }
        const int ready = ::poll(entries.data(), entries.size(), millisecondsUntil(nearest));
        if (ready < 0 && errno != EINTR) break;
        if (entries[0].revents) {
            char drain[256];
            // Drained before the loop looks at incoming_ again, so a wake() that comes later still
            // leaves a byte for the next poll.
            while (::read(wakeFds_[0], drain, sizeof drain) > 0) {
            }
        }
        const auto now = Clock::now();
        std::vector<Connection> complete;
        for (std::size_t i = 1; i < entries.size(); ++i) {
            auto found = waiting_.find(entries[i].fd);
            if (found == waiting_.end()) continue;
            Connection& connection = found->second;
            bool closed = false;
            if (entries[i].revents) {
                char chunk[kReadChunk];
                for (;;) {
                    const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
                    if (count > 0) {
                        // The first byte replaces the idle limit with the arrival limit, and later
                        // bytes do not extend it: by default a client that trickles its request is
                        // cut 10 s after it began.
                        if (!connection.started) {
                            connection.started = true;
                            connection.deadline = now + limits_.requestArrival;
                        }
                        connection.buffer.append(chunk, static_cast<std::size_t>(count));
                        // Stops at a whole request, before recv() can report the end of the
                        // stream, so a client that sends its request and then closes its sending
                        // side is still served.
                        if (isReadyToServe(connection)) break;
                        continue;
                    }
                    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
                    if (count < 0 && errno == EINTR) continue;
                    closed = true;  // the client closed or the connection failed
                    break;
                }
            }
            if (!closed && connection.started && isReadyToServe(connection)) {
                complete.push_back(std::move(connection));
                waiting_.erase(found);
                continue;
            }
            if (closed || now >= connection.deadline) {
                // Only a client that has begun a request gets the 408; an idle connection has
                // nothing to be answered.
                if (!closed && connection.started) {
                    sendAndClose(connection.fd,
                                 "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                } else {
                    closeSocket(connection.fd);
                }
                waiting_.erase(found);
            }
        }
        if (!complete.empty()) {
            std::lock_guard lock(mutex_);
            for (auto& connection : complete) ready_.push_back(std::move(connection));
            readyAdded_.notify_all();
        }
    }
    std::lock_guard lock(mutex_);
    for (auto& [fd, connection] : waiting_) closeSocket(fd);
    waiting_.clear();
    for (auto& connection : incoming_) closeSocket(connection.fd);
    incoming_.clear();
}

// Connections found in ready_ during a stop are closed unanswered. The stopping_ check and the
// insertion into serving_ share one lock, so either this thread sees the stop or stopServing()
// sees the socket.
void HTTPRequestServer::serveLoop() {
    for (;;) {
        Connection connection;
        {
            std::unique_lock lock(mutex_);
            readyAdded_.wait(lock, [&] { return stopping_ || !ready_.empty(); });
            if (ready_.empty()) return;
            connection = std::move(ready_.front());
            ready_.pop_front();
            if (stopping_) {
                closeSocket(connection.fd);
                continue;
            }
            serving_.insert(connection.fd);
        }
        serveRequest(std::move(connection));
    }
}

void HTTPRequestServer::serveRequest(Connection connection) {
    const int fd = connection.fd;
    for (;;) {
        DeadlineStream stream(fd, std::move(connection.buffer), connection.deadline, limits_.replyWrite);
        // With the default of 100, the hundredth request arrives with served at 99, and 99 + 1
        // makes it the last.
        const bool lastRequest = connection.served + 1 >= limits_.maxRequestsPerConnection;
        bool connectionClosed = false;
        const bool answered = process_request(stream, lastRequest, connectionClosed, nullptr);
        bool keep = answered && !connectionClosed && !lastRequest && !stream.failed();
        // A large reply's memory was freed in bulk; hand the pages back to the system.
        if (stream.bytesWritten() >= kTrimAfterReplyBytes) malloc_trim(0);
        connection.buffer = stream.takeRest();
        connection.served += 1;
        // A client that sends its next request at once is served on this thread; one that takes
        // longer goes back to the reading thread.
        if (keep && connection.buffer.empty()) keep = lingerForNextRequest(connection);
        connection.started = !connection.buffer.empty();
        // Bytes already buffered start the next request, which gets the arrival limit; an empty
        // buffer means an idle connection.
        connection.deadline = Clock::now() + (connection.started ? limits_.requestArrival : limits_.keepAliveIdle);
        bool serveHere = false;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) keep = false;
            // Only while nobody else waits for a serving thread.
            serveHere = keep && connection.started && ready_.empty() && isReadyToServe(connection);
            // Removed before the socket is closed or handed on. Otherwise stopServing() could shut
            // down a descriptor number the system has since given to another connection.
            if (!serveHere) serving_.erase(fd);
        }
        if (serveHere) continue;
        // Also wakes stopServing(), which waits on this condition variable for serving_ to become
        // empty.
        readyAdded_.notify_all();
        if (!keep) {
            closeSocket(fd);
            return;
        }
        // A whole request is here but others are waiting, so it joins the back of ready_ and one
        // busy client cannot keep the thread. If a stop has begun meanwhile, addWaiting() closes
        // the socket.
        if (connection.started && isReadyToServe(connection)) {
            std::lock_guard lock(mutex_);
            if (!stopping_) {
                ready_.push_back(std::move(connection));
                readyAdded_.notify_one();
                return;
            }
        }
        addWaiting(std::move(connection));
        return;
    }
}

// Silence returns true with an empty buffer, which sends the connection back to the reader. A
// partial request is kept in the buffer and goes there too.
bool HTTPRequestServer::lingerForNextRequest(Connection& connection) const {
    pollfd entry{connection.fd, POLLIN, 0};
    if (::poll(&entry, 1, static_cast<int>(kLinger.count())) <= 0) return true;
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t count = ::recv(connection.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (count > 0) {
            connection.buffer.append(chunk, static_cast<std::size_t>(count));
            // Bounds how long a fast sender can hold this thread; what is left stays in the
            // socket.
            if (connection.buffer.size() > kMaxHeaderBytes) return true;
            continue;
        }
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (count < 0 && errno == EINTR) continue;
        return false;  // closed by the client, or by a stop
    }
}

}  // namespace cobblemere
