/*
 * Listens on a Unix socket and answers one JSON request per connection. One thread polls the
 * listening socket and a wake pipe and starts a thread for each accepted connection. That thread
 * checks the sender's user, reads and parses the line, queues the handler on the main queue and
 * waits on a future for the reply. The thread list and the set of open descriptors are shared
 * under connectionsMutex_, and stopping_ tells the waiting loops to end. stop joins the threads
 * before it closes what they use.
 */
#include "app/HandOverServer.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/HandOverMessage.h"
#include "platform/DispatchQueue.h"
#include "platform/Folders.h"

namespace cobblemere {

namespace {

// Reads errno, so it has to be called before any other system call can overwrite it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::send(fd, text.data() + done, text.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the sender went away; nothing to tell it
        done += static_cast<std::size_t>(n);
    }
}

// Reads up to the first newline. False on timeout, a closed connection before a newline, or a
// line longer than the message limit.
bool readLine(int fd, std::string& line, std::string& error) {
    char buffer[4096];
    while (true) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error =
                (errno == EAGAIN || errno == EWOULDBLOCK) ? "timed out waiting for the message" : systemError("read");
            return false;
        }
        if (n == 0) {
            error = "incomplete message";
            return false;
        }
        line.append(buffer, static_cast<std::size_t>(n));
        auto newline = line.find('\n');
        if (newline != std::string::npos) {
            // Whatever follows the newline is dropped, as a connection carries a single request.
            line.resize(newline);
            return true;
        }
        // Tested only while no newline has come, so the last chunk can carry a line slightly past
        // the limit; parseMessage checks the final length again.
        if (line.size() > HandOverMessage::maximumBytes) {
            error = "message too long";
            return false;
        }
    }
}

// Holds the replacement for the credential lookup; an empty function means that the kernel is
// asked.
HandOverServer::PeerUid& peerUidSource() {
    static HandOverServer::PeerUid source;
    return source;
}

bool peerUid(int fd, uid_t& uid) {
    if (peerUidSource()) return peerUidSource()(fd, uid);
    ucred peer{};
    socklen_t peerSize = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0) return false;
    uid = peer.uid;
    return true;
}

}  // namespace

// Passing an empty function brings SO_PEERCRED back. Connection threads read the source without a
// lock, so set it before a server starts.
void HandOverServer::setPeerUidForTesting(PeerUid peerUid) { peerUidSource() = std::move(peerUid); }

std::filesystem::path HandOverServer::defaultSocketPath() { return Folders::temporary() / "instance.sock"; }

// The handler is held by shared_ptr because blocks queued on the main queue keep a copy and may
// run after this server is gone.
HandOverServer::HandOverServer(std::filesystem::path socketPath, RequestHandler handler)
    : socketPath_(std::move(socketPath)), handler_(std::make_shared<RequestHandler>(std::move(handler))) {}

// Wraps the files-only handler as a full request handler that replies at once, before it returns.
HandOverServer::HandOverServer(std::filesystem::path socketPath, Handler handler)
    : HandOverServer(std::move(socketPath),
                     [files = std::move(handler)](HandOverRequest request, std::function<void(HandOverReply)> reply) {
                         HandOverReply answer;
                         if (request.kind == HandOverRequest::Kind::open) {
                             answer.accepted = files(request.files, answer.error);
                         } else {
                             answer.error = "this instance does not run intents";
                         }
                         reply(std::move(answer));
                     }) {}

HandOverServer::~HandOverServer() { stop(); }

// Does nothing and returns true when already listening. listenFd_ is set only after every step has
// succeeded, so a failed start leaves the server stopped and able to try again.
bool HandOverServer::start(std::string& error) {
    if (listenFd_ >= 0) return true;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath_.string();
    if (path.size() >= sizeof address.sun_path) {
        error = "socket path too long: " + path;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // Only a socket may be replaced; anything else at the path is left alone.
    struct stat info {};
    // lstat does not follow links, so a symbolic link is refused even when it points to a socket.
    // A stale socket has to go because bind fails on a path that exists.
    if (::lstat(path.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) {
            error = "not a socket: " + path;
            return false;
        }
        ::unlink(path.c_str());
    }

    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = systemError("socket");
        return false;
    }
    // The folder is private already; the socket's own mode says the same.
    const mode_t oldMask = ::umask(0077);
    // bind creates the socket file, so the mask must be in force during this call; it is put back
    // straight after.
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::umask(oldMask);
    if (bound != 0 || ::listen(fd, 8) != 0) {
        error = systemError("listen on " + path);
        ::close(fd);
        return false;
    }
    if (::pipe2(wakeFds_, O_CLOEXEC) != 0) {
        error = systemError("pipe");
        ::close(fd);
        ::unlink(path.c_str());
        return false;
    }
    listenFd_ = fd;
    // An earlier stop leaves the flag set, and the new thread would end at once if it were not
    // cleared first.
    stopping_ = false;
    thread_ = std::thread([this] { serve(); });
    return true;
}

// The order matters: the accepting thread is joined first so that no connection can be added, then
// the open ones are shut down and joined, and only then are the descriptors closed. A second call
// returns at once.
void HandOverServer::stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    const char byte = 0;
    (void)!::write(wakeFds_[1], &byte, 1);
    if (thread_.joinable()) thread_.join();
    // Connections still waiting for a reply end now.
    std::list<ConnectionThread> threads;
    {
        std::lock_guard lock(connectionsMutex_);
        // shutdown wakes a thread blocked in recv but leaves the descriptor open; its own thread
        // closes it.
        for (int fd : openConnections_) ::shutdown(fd, SHUT_RDWR);
        threads.swap(connectionThreads_);
    }
    // Joined without the mutex, since each connection thread takes it to sign off and would
    // otherwise wait for ever.
    for (auto& connection : threads) connection.thread.join();
    ::close(listenFd_);
    ::close(wakeFds_[0]);
    ::close(wakeFds_[1]);
    listenFd_ = -1;
    wakeFds_[0] = wakeFds_[1] = -1;
    ::unlink(socketPath_.c_str());
}

void HandOverServer::serve() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFds_[0], POLLIN, 0}};
        // Waits without a time limit, so stop needs the byte in the pipe to wake this thread.
        int ready = ::poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0 || (fds[1].revents & POLLIN)) return;
        if (!(fds[0].revents & POLLIN)) continue;
        int connection = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::lock_guard lock(connectionsMutex_);
        // Threads of connections that ended are joined as new ones come.
        for (auto it = connectionThreads_.begin(); it != connectionThreads_.end();) {
            // done is set while the mutex is held, so a thread seen as done here has already
            // released it, and the join cannot deadlock.
            if (it->done->load()) {
                it->thread.join();
                it = connectionThreads_.erase(it);
            } else {
                ++it;
            }
        }
        openConnections_.insert(connection);
        auto done = std::make_shared<std::atomic<bool>>(false);
        connectionThreads_.push_back({std::thread([this, connection, done] {
                                          serveConnection(connection);
                                          // Erasing and closing under one lock keeps stop from
                                          // shutting down a descriptor number that has been closed
                                          // and given to something else.
                                          std::lock_guard finished(connectionsMutex_);
                                          openConnections_.erase(connection);
                                          ::close(connection);
                                          done->store(true);
                                      }),
                                      done});
    }
}

void HandOverServer::serveConnection(int fd) {
    // Only this user's processes may hand anything over: the socket carries SQL to run.
    uid_t uid = 0;
    // A failed lookup counts as a stranger, and the check comes before a single byte of the
    // request is read.
    if (!peerUid(fd, uid) || uid != ::geteuid()) {
        writeAll(fd, HandOverMessage::encodeReply(false, "not allowed"));
        return;
    }
    // Splits milliseconds into seconds and microseconds: 2000 gives 2 and 0, 2500 would give 2 and
    // 500000. A recv that runs out fails with EAGAIN, which readLine reports as a timeout.
    timeval timeout{receiveTimeoutMs / 1000, (receiveTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    std::string line;
    std::string error;
    if (!readLine(fd, line, error)) {
        writeAll(fd, HandOverMessage::encodeReply(false, error));
        return;
    }
    auto request = HandOverMessage::parseMessage(line, error);
    if (!request) {
        writeAll(fd, HandOverMessage::encodeReply(false, error));
        return;
    }
    // Noted now because the request is moved into the queued block below.
    const bool isIntent = request->kind != HandOverRequest::Kind::open;

    // Shared between this thread and the reply callback, so a reply that comes after this thread
    // has given up still has a promise to go to.
    auto promise = std::make_shared<std::promise<HandOverReply>>();
    auto answer = promise->get_future();
    DispatchQueue::main().async([handler = handler_, promise, request = std::move(*request)]() mutable {
        auto answered = std::make_shared<std::atomic<bool>>(false);
        (*handler)(std::move(request), [promise, answered](HandOverReply reply) {
            // Only the first reply counts; setting a promise twice would throw.
            if (!answered->exchange(true)) promise->set_value(std::move(reply));
        });
    });
    // The time spent waiting in the main queue counts too, as the clock starts when the block is
    // queued.
    const auto deadline = std::chrono::steady_clock::now() + fileHandlerTimeout_;
    // Wakes every 50 ms to look at stopping_, so stop can join this thread even if the handler has
    // not answered. The deadline applies to file requests only, and giving up does not cancel the
    // handler.
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (stopping_ || (!isIntent && std::chrono::steady_clock::now() > deadline)) {
            writeAll(fd, HandOverMessage::encodeReply(false, "the running instance did not answer"));
            return;
        }
    }
    writeAll(fd, HandOverMessage::encodeReply(answer.get()));
}

}  // namespace cobblemere
