#pragma once

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Wait.h"

extern char** environ;

namespace cobblemere::testing {

// The cobblemere executable of this build (CM_COBBLEMERE_BINARY in the environment overrides).
inline std::string cobblemereBinary() {
    const char* fromEnv = std::getenv("CM_COBBLEMERE_BINARY");
    return fromEnv ? fromEnv : CM_COBBLEMERE_BINARY;
}

// Starts a process with this process's environment; -1 when it cannot start.
inline pid_t spawnProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The exit status once the process ended (128 when a signal ended it), or -1 when it still runs
// after `ms` milliseconds. Waits on the process's own descriptor, which becomes readable when it
// ends.
inline int waitForExit(pid_t pid, int ms) {
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int status = 0;
    pid_t ended = 0;
    for (;;) {
        ended = ::waitpid(pid, &status, WNOHANG);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (ended != 0 || left.count() <= 0) break;
        pollfd ready{descriptor, POLLIN, 0};
        ::poll(&ready, 1, static_cast<int>(left.count()));
    }
    ::close(descriptor);
    if (ended != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The bound for a process to start, or to start and do a short thing.
inline constexpr int slowStartMs = static_cast<int>(slowMachineBound.count());

// Waits, for at most `ms`, until `path` exists while the process runs (a socket it listens on).
// True once the path exists; false when the time ran out or the process ended first, which
// `ended` then tells (the process is reaped, its status in `status`).
inline bool waitForPathWhileRunning(pid_t pid, const std::filesystem::path& path, int ms, bool& ended, int& status) {
    ended = false;
    const int descriptor = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool exists = false;
    for (;;) {
        std::error_code error;
        if ((exists = std::filesystem::exists(path, error))) break;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= until) break;
        // Woken early when the process ends; the path is looked at again every few milliseconds.
        pollfd ready{descriptor, POLLIN, 0};
        ::poll(&ready, descriptor < 0 ? 0 : 1, 5);
    }
    if (descriptor >= 0) ::close(descriptor);
    return exists;
}

// The sqlite3 shell's output for a statement on a file; nullopt when the shell failed.
inline std::optional<std::string> sqliteShell(const std::filesystem::path& file, const std::string& sql) {
    std::string command = "sqlite3 '" + file.string() + "' \"" + sql + "\" 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 4096> buffer;
    std::size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), got);
    if (pclose(pipe) != 0) return std::nullopt;
    return out;
}

}  // namespace cobblemere::testing
