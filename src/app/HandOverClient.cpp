/*
 * Sends one request line over a Unix stream socket to the running instance and turns its one-line
 * answer into a result. A file list is first encoded into such a line, and both entry points then
 * share one exchange: connect, send everything, collect bytes up to the first newline, parse. Each
 * exchange opens its own connection and keeps nothing for the next. Failures come back as a
 * refusal with a text, except that nobody listening is an outcome of its own.
 */
#include "app/HandOverClient.h"

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/HandOverMessage.h"

namespace cobblemere {

namespace {

// Owns the descriptor, so that the many early returns of the exchange all close it; -1 means there
// is nothing to close.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

HandOverResult refused(std::string error) {
    HandOverResult result;
    result.status = HandOverResult::Status::refused;
    result.error = std::move(error);
    return result;
}

}  // namespace

HandOverResult handOverFiles(const std::filesystem::path& socketPath, const std::vector<std::filesystem::path>& files,
                             std::chrono::milliseconds timeout) {
    std::string error;
    auto request = HandOverMessage::encodeRequest(files, error);
    if (!request) return refused(error);
    return handOverRequest(socketPath, *request, timeout);
}

HandOverResult handOverRequest(const std::filesystem::path& socketPath, const std::string& requestLine,
                               std::chrono::milliseconds timeout) {
    const std::string* request = &requestLine;

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // The comparison is >= because the terminating NUL copied below needs a byte of sun_path too.
    if (path.size() >= sizeof address.sun_path) return refused("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    Socket socket;
    socket.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0) return refused(std::string("socket: ") + std::strerror(errno));
    if (::connect(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // ENOENT means no socket file, ECONNREFUSED a file that nobody listens on any more. Both
        // give the default result, whose status is noInstance.
        if (errno == ENOENT || errno == ECONNREFUSED) return HandOverResult{};
        return refused("cannot reach the running instance: " + std::string(std::strerror(errno)));
    }

    std::size_t sent = 0;
    while (sent < request->size()) {
        // send may take only part of the data, so the loop goes on from the offset reached.
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // would end the process.
        ssize_t n = ::send(socket.fd, request->data() + sent, request->size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return refused("the running instance closed the connection");
        sent += static_cast<std::size_t>(n);
    }

    std::string reply;
    // The clock starts once the whole request is sent, so the timeout covers only the wait for the
    // answer.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (reply.find('\n') == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (timeout.count() > 0 && left.count() <= 0) return refused("the running instance did not answer in time");
        pollfd pfd{socket.fd, POLLIN, 0};
        // Waits at most 60 seconds at a time, then goes back to the deadline check. A timeout of
        // 90000 ms polls for 60000, then for about 30000, and is then refused; a zero timeout
        // keeps polling in 60-second rounds.
        int ready =
            ::poll(&pfd, 1, timeout.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 60000)) : 60000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[1024];
        ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return refused("the running instance closed the connection without an answer");
        reply.append(buffer, static_cast<std::size_t>(n));
        if (reply.size() > HandOverMessage::maximumReplyBytes)
            return refused("the running instance sent an unreadable reply");
    }
    // Bytes after the first newline are not part of the answer and are dropped.
    reply.resize(reply.find('\n'));
    HandOverResult result;
    result.reply = HandOverMessage::parseFullReply(reply);
    result.status = result.reply.accepted ? HandOverResult::Status::accepted : HandOverResult::Status::refused;
    result.error = result.reply.error;
    return result;
}

}  // namespace cobblemere
