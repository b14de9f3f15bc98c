/*
 * Delivers a request to the application over its socket and starts the application when nobody
 * answers. handOverToApplication tries once, calls the start function it was given, and then keeps
 * trying until an instance answers or the time is up. startApplicationProcess can serve as that
 * start function; it reports only that the process was created, so the repeated attempts have to
 * find out when it listens.
 */
#include "app/InAppHandOver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace cobblemere {

HandOverResult handOverToApplication(const std::filesystem::path& socketPath, const std::string& requestLine,
                                     const std::function<bool(std::string& error)>& startApplication,
                                     std::chrono::milliseconds patience) {
    HandOverResult result = handOverRequest(socketPath, requestLine, std::chrono::milliseconds(0));
    // Only noInstance leads to a start; an acceptance or a refusal is final, and the request is
    // not sent again.
    if (result.status != HandOverResult::Status::noInstance) return result;
    std::string error;
    if (!startApplication || !startApplication(error)) {
        result.status = HandOverResult::Status::refused;
        result.error = "the application could not be started" + (error.empty() ? std::string() : ": " + error);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // Each round waits 100 ms, so 30 seconds allow about 300 attempts. With a patience of zero
    // there is no further attempt after the start.
    while (result.status == HandOverResult::Status::noInstance && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        result = handOverRequest(socketPath, requestLine, std::chrono::milliseconds(0));
    }
    if (result.status == HandOverResult::Status::noInstance) {
        result.status = HandOverResult::Status::refused;
        result.error = "the application was started but does not answer on " + socketPath.string();
    }
    return result;
}

bool startApplicationProcess(std::string& error) {
    char self[4096] = {};
    // readlink writes no terminating null; the zeroed buffer and the byte held back supply it.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        error = std::string("cannot find this program: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    // Its own session: ending the command (or its terminal) does not end the application.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, so strerror gets that value.
    const int failed = posix_spawn(&pid, self, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) {
        error = std::strerror(failed);
        return false;
    }
    return true;
}

}  // namespace cobblemere
