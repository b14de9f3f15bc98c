#pragma once

#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "TestEnvironment.h"

namespace cobblemere::testing {

// A folder served at a second place through a FUSE server of the tests' own
// (tests/support/HeldShareServer.c), as a far network share is: every request the kernel makes of
// it is held a given time before it is answered, and the kernel keeps nothing of it in its
// caches, so every look reaches the server. The hold can be changed at any moment, for every
// request or for those at a path with a given name; the server can be stopped (SIGSTOP) as a
// share whose server stops answering, and the share unmounted and mounted again (its device
// number then changes, as a share mounted anew). Nothing stays mounted or running once the object
// is gone, nor once the test process dies. It needs root and /dev/fuse: `mounted()` says when it
// could be mounted, `reason()` why not.
class HeldShare {
public:
    HeldShare(const std::filesystem::path& folder, const std::filesystem::path& at,
              std::chrono::milliseconds hold = std::chrono::milliseconds(0))
        : folder_(folder), path_(at), control_(makeTempDir("held-share")) {
        holds_[""] = hold;
        writeControl();
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "a share is mounted through FUSE only as root with /dev/fuse";
            return;
        }
        mount();
    }
    ~HeldShare() {
        unmount();
        std::error_code ignored;
        std::filesystem::remove_all(control_, ignored);
    }
    HeldShare(const HeldShare&) = delete;
    HeldShare& operator=(const HeldShare&) = delete;

    bool mounted() const { return server_ > 0; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }

    // Every request from now on is held `each`.
    void hold(std::chrono::milliseconds each) {
        holds_[""] = each;
        writeControl();
    }
    // Requests at a path with a component `name` are held `each` instead.
    void holdName(const std::string& name, std::chrono::milliseconds each) {
        holds_[name] = each;
        writeControl();
    }
    // Readability checks are held `each` instead.
    void holdAccess(std::chrono::milliseconds each) {
        access_ = each;
        writeControl();
    }
    // From now on requests are answered one at a time (or side by side again), as a server that
    // takes them in turn.
    void answerInTurn(bool inTurn) {
        inTurn_ = inTurn;
        writeControl();
    }
    void stop() const {
        if (server_ > 0) ::kill(server_, SIGSTOP);
    }
    void resume() const {
        if (server_ > 0) ::kill(server_, SIGCONT);
    }

    // The share goes away: its server ends and the mount point is an empty folder again.
    void unmount() {
        if (server_ <= 0) return;
        resume();
        ::kill(server_, SIGTERM);
        int status = 0;
        ::waitpid(server_, &status, 0);
        server_ = -1;
        // A server that could not unmount (or was killed) leaves its mount behind.
        if (mountedAt(path_)) ::umount2(path_.c_str(), MNT_DETACH);
    }

    // Mounted (again), with the holds set so far; false when it could not be.
    bool mount() {
        if (server_ > 0) return true;
        std::filesystem::create_directories(path_);
        const pid_t parent = ::getpid();
        const pid_t child = ::fork();
        if (child == 0) {
            // The server ends with the test process, stopped or not; fusermount then unmounts it.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(1);
            const std::string server = CM_HELD_SHARE_SERVER, source = folder_.string(), at = path_.string(),
                              control = (control_ / "control").string(), stats = (control_ / "stats").string();
            ::execl(server.c_str(), server.c_str(), source.c_str(), at.c_str(), control.c_str(), stats.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (child < 0) {
            reason_ = "fork failed";
            return false;
        }
        server_ = child;
        // Mounted once the mount point is the root of a file system of its own.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!mountedAt(path_)) {
            int status = 0;
            if (::waitpid(server_, &status, WNOHANG) == server_ || std::chrono::steady_clock::now() > until) {
                reason_ = "the FUSE server (" CM_HELD_SHARE_SERVER ") did not mount " + path_.string();
                if (::kill(server_, SIGKILL) == 0) ::waitpid(server_, &status, 0);
                server_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // How many requests the server has answered, by kind ("getattr" also counts lookups,
    // "access", "readlink", "readdir", "open", "io", "change", "other").
    std::map<std::string, unsigned long> requests() const {
        std::map<std::string, unsigned long> counts;
        std::ifstream in(control_ / "stats");
        std::string kind;
        unsigned long count = 0;
        while (in >> kind >> count) counts[kind] = count;
        return counts;
    }

private:
    static bool mountedAt(const std::filesystem::path& path) {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string id, parent, numbers, root, point;
            fields >> id >> parent >> numbers >> root >> point;
            if (point == path.string() && line.find(" - fuse.held ") != std::string::npos) return true;
        }
        return false;
    }
    void writeControl() const {
        // Written aside and renamed, so the server never reads half of it.
        const auto aside = control_ / "control.new";
        {
            std::ofstream out(aside);
            for (const auto& [name, each] : holds_) {
                if (name.empty())
                    out << "hold " << each.count() << "\n";
                else
                    out << "name " << name << " " << each.count() << "\n";
            }
            if (access_) out << "access " << access_->count() << "\n";
            out << "serial " << (inTurn_ ? 1 : 0) << "\n";
        }
        std::filesystem::rename(aside, control_ / "control");
    }

    std::filesystem::path folder_, path_, control_;
    bool inTurn_ = false;
    std::map<std::string, std::chrono::milliseconds> holds_;
    std::optional<std::chrono::milliseconds> access_;
    pid_t server_ = -1;
    std::string reason_;
};

}  // namespace cobblemere::testing
