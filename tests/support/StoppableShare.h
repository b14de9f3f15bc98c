#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "ShellCommand.h"

namespace cobblemere::testing {

// A folder shown at a second place through bindfs, as a network share is, whose server can be
// stopped (SIGSTOP), as a share whose server stops answering: every call into it then waits
// until it is resumed. The kernel keeps nothing of it in its caches, so that a look right after
// the stop already waits. It is resumed before it is unmounted. It needs root and bindfs with
// /dev/fuse: `mounted()` says when it could be mounted, `reason()` why not.
class StoppableShare {
public:
    StoppableShare(const std::filesystem::path& folder, const std::filesystem::path& at) : path_(at) {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "no /dev/fuse";
            return;
        }
        const auto made = runCommand("bindfs -o nonempty,entry_timeout=0,attr_timeout=0,negative_timeout=0 " +
                                     shellQuoted(folder.string()) + " " + shellQuoted(at.string()));
        if (made.status != 0) {
            reason_ = "bindfs: " + made.output + " (scripts/install-deps installs it); a share is mounted only as root";
            return;
        }
        mounted_ = true;
        server_ = serverOf(at);
        if (server_ <= 0) reason_ = "no bindfs server found for " + at.string();
    }
    ~StoppableShare() {
        resume();
        if (mounted_ && ::umount2(path_.c_str(), 0) != 0) ::umount2(path_.c_str(), MNT_DETACH);
    }
    StoppableShare(const StoppableShare&) = delete;
    StoppableShare& operator=(const StoppableShare&) = delete;

    bool mounted() const { return mounted_ && server_ > 0; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }
    void stop() const {
        if (server_ > 0) ::kill(server_, SIGSTOP);
    }
    void resume() const {
        if (server_ > 0) ::kill(server_, SIGCONT);
    }

private:
    // The bindfs process serving `at` (it keeps its command line, which ends with <at>).
    static pid_t serverOf(const std::filesystem::path& at) {
        std::error_code error;
        for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::ifstream file(it->path() / "cmdline", std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            const auto first = text.find('\0');
            if (first == std::string::npos) continue;
            std::string last = text.substr(0, text.size() - 1);
            last = last.substr(last.rfind('\0') + 1);
            if (std::filesystem::path(text.substr(0, first)).filename() == "bindfs" && last == at.string())
                return static_cast<pid_t>(std::stol(name));
        }
        return -1;
    }

    std::filesystem::path path_;
    bool mounted_ = false;
    pid_t server_ = -1;
    std::string reason_;
};

// Catches a hang: calls `release` (resuming a stopped share, say) when it is still alive after
// `bound`, so that code which waits for the share ends and the test can report it. The bound
// only catches hangs; nothing is timed by it.
class HangCatch {
public:
    HangCatch(std::function<void()> release, std::chrono::milliseconds bound)
        : thread_([this, release = std::move(release), bound] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, bound, [this] { return done_; })) {
                  caught_ = true;
                  lock.unlock();
                  release();
              }
          }) {}
    ~HangCatch() { end(); }
    HangCatch(const HangCatch&) = delete;
    HangCatch& operator=(const HangCatch&) = delete;

    // True when what ran meanwhile outlasted the bound.
    bool end() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        if (thread_.joinable()) thread_.join();
        return caught_;
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    bool caught_ = false;
    std::thread thread_;
};

}  // namespace cobblemere::testing
