#pragma once

#include <fcntl.h>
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
#include <fstream>
#include <optional>
#include <sstream>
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

// Starts a process as spawnProcess does, its standard error going to `errors` (made afresh).
inline pid_t spawnProcessWritingErrorsTo(const std::vector<std::string>& args, const std::filesystem::path& errors) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// The processor time a process used so far (user and system), in clock ticks as /proc counts
// them; -1 when it is gone.
inline long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    const auto end = line.rfind(')');
    if (end == std::string::npos) return -1;
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    long utime = -1, stime = -1;
    // After the name: state is the first field, utime the twelfth, stime the thirteenth.
    for (int i = 0; i < 13 && fields >> field; ++i) {
        if (i == 11) utime = std::stol(field);
        if (i == 12) stime = std::stol(field);
    }
    return utime < 0 || stime < 0 ? -1 : utime + stime;
}

// Whether the process waits for a flock another process holds (/proc/locks lists the waiter
// after "->").
inline bool waitsForFlock(pid_t pid) {
    std::ifstream in("/proc/locks");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        bool waiting = false, flock = false;
        std::vector<std::string> all;
        while (words >> word) all.push_back(word);
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i] == "->") waiting = true;
            if (all[i] == "FLOCK") flock = true;
            if (waiting && flock && i + 2 < all.size() && all[i] == "WRITE" && all[i + 1] == std::to_string(pid))
                return true;
        }
    }
    return false;
}

// The text of a file; empty when there is none.
inline std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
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
