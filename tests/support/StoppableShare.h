#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Wait.h"

namespace cobblemere::testing {

// A folder shown at a second place through bindfs, as a network share is, whose server can be
// stopped (SIGSTOP), as a share whose server stops answering: every call into it then waits
// until it is resumed. The kernel keeps nothing of it in its caches, so that a look right after
// the stop already waits. It needs root and bindfs with /dev/fuse: `mounted()` says when it could
// be mounted, `reason()` why not.
//
// The server runs in the foreground as this process's child, so its pid is known without looking
// at other processes. A guardian process, started first, resumes the server, unmounts the share
// and ends the server when this process lets the share go, or ends without letting it go (a
// crash, kill -9), at whatever moment: no mount or server stays behind whatever fails. The
// constructor never throws with the share mounted. Make it on a thread that outlives it (a
// test's own): the server is resumed when that thread ends. Each close of a file of a share waits
// for its server (FUSE flushes it), also in a process forked meanwhile, which closes its copies as
// it ends or execs: fork nothing, and make no other share, while a stopped share has files open.
class StoppableShare {
public:
    // `eachCallOnItsOwn`: the server answers each call on a thread of its own, so that one call
    // that hangs (a stopped share mounted inside the folder) holds up no other.
    StoppableShare(const std::filesystem::path& folder, const std::filesystem::path& at, bool eachCallOnItsOwn = false)
        : path_(at) {
        if (::geteuid() != 0 || ::access("/dev/fuse", R_OK | W_OK) != 0) {
            reason_ = "a share is mounted only as root with /dev/fuse";
            return;
        }
        try {
            start(std::filesystem::absolute(folder).string(), std::filesystem::absolute(at).string(), eachCallOnItsOwn);
        } catch (...) {
            letGo();
            throw;
        }
        if (!mounted_) letGo();
    }
    ~StoppableShare() { letGo(); }
    StoppableShare(const StoppableShare&) = delete;
    StoppableShare& operator=(const StoppableShare&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const std::filesystem::path& path() const { return path_; }
    // The server's pid while the share is mounted (-1 when none runs).
    pid_t server() const { return mounted_ ? server_ : -1; }
    void stop() const {
        if (server_ > 0) ::kill(server_, SIGSTOP);
    }
    void resume() const {
        if (server_ > 0) ::kill(server_, SIGCONT);
    }

    // How many FUSE mounts /proc/self/mountinfo lists at the absolute path (stacked ones each).
    static int fuseMountsAt(const std::filesystem::path& at) {
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        const int count = table < 0 ? 0 : countFuseMounts(table, escaped(at.string()));
        if (table >= 0) ::close(table);
        return count;
    }

private:
    void start(const std::string& folder, const std::string& at, bool eachCallOnItsOwn) {
        const std::string program = onPath("bindfs");
        if (program.empty()) {
            reason_ = "no bindfs on the PATH (scripts/install-deps installs it)";
            return;
        }
        const int table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (table < 0) {
            reason_ = std::string("/proc/self/mountinfo: ") + std::strerror(errno);
            return;
        }
        const std::string point = escaped(at);
        mountsBefore_ = countFuseMounts(table, point);
        // What bindfs says, read when it fails: a file nobody else can reach, unlinked at once.
        std::string logName = (std::filesystem::temp_directory_path() / "share-log-XXXXXX").string();
        const int log = ::mkostemp(logName.data(), O_CLOEXEC);
        if (log >= 0) ::unlink(logName.c_str());
        std::vector<std::string> words = {
            program, "-f", "-o", "nonempty,entry_timeout=0,attr_timeout=0,negative_timeout=0", folder, at};
        if (eachCallOnItsOwn) words.insert(words.begin() + 2, "--multithreaded");
        std::vector<char*> arguments;
        for (auto& word : words) arguments.push_back(word.data());
        arguments.push_back(nullptr);
        const long openMax = ::sysconf(_SC_OPEN_MAX);

        if (startGuardian(at, openMax)) {
            const int control = control_;
            const pid_t child = ::fork();
            if (child == 0) {
                // Only calls that are safe after a fork in a process of many threads.
                sigset_t none;
                ::sigemptyset(&none);
                ::sigprocmask(SIG_SETMASK, &none, nullptr);
                // Resumed when the thread that made it ends: a process killed while one of its
                // calls was taken by the stopped server ends only once the server answers it, and
                // only then does the guardian hear of its end.
                ::prctl(PR_SET_PDEATHSIG, SIGCONT);
                // The guardian hears of the server from the server itself, before it can mount.
                const pid_t self = ::getpid();
                if (::write(control, &self, sizeof self) != sizeof self) ::_exit(126);
                if (log >= 0) {
                    ::dup2(log, 1);
                    ::dup2(log, 2);
                }
                closeFrom(3, openMax);
                ::execv(arguments[0], arguments.data());
                ::_exit(127);
            }
            if (child < 0) {
                reason_ = std::string("fork: ") + std::strerror(errno);
            } else {
                server_ = child;
                waitForMount(table, point);
            }
        }
        ::close(table);
        if (!mounted_ && reason_.empty()) reason_ = "bindfs did not mount " + at;
        if (!mounted_ && log >= 0) {
            char said[4096];
            const ssize_t n = ::pread(log, said, sizeof said, 0);
            if (n > 0) reason_ += ": " + std::string(said, static_cast<std::size_t>(n));
        }
        if (log >= 0) ::close(log);
    }

    // Until the mount table lists one more FUSE mount at the point, the server ends, or a bound
    // that only catches a hang runs out. An ended server is left unreaped: its pid stays its own
    // until the guardian is done with it.
    void waitForMount(int table, const std::string& point) {
        const auto until = std::chrono::steady_clock::now() + personWaitBound;
        while (true) {
            if (countFuseMounts(table, point) > mountsBefore_) {
                mounted_ = true;
                return;
            }
            siginfo_t ended{};
            if (::waitid(P_PID, static_cast<id_t>(server_), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                ended.si_pid == server_) {
                reason_ = "bindfs ended (status " + std::to_string(ended.si_status) + ") without mounting";
                return;
            }
            if (std::chrono::steady_clock::now() > until) {
                reason_ = "bindfs did not mount within " + std::to_string(personWaitBound.count()) + " ms";
                return;
            }
            // Woken by any change of the mount table; the server's end is looked at in between.
            pollfd changed{table, POLLPRI, 0};
            ::poll(&changed, 1, 100);
        }
    }

    // The guardian reads the server's pid from its pipe, then waits for the end of the pipe's
    // writer, this process's copy (closed by letGo, or by the kernel when this process ends). Then
    // it resumes the server, unmounts the share (lazily when busy), ends the server and, once it
    // has ended, lets go of a mount the server made meanwhile.
    bool startGuardian(const std::string& at, long openMax) {
        int control[2];
        if (::pipe2(control, O_CLOEXEC) != 0) {
            reason_ = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        const pid_t guardian = ::fork();
        if (guardian == 0) {
            // Only calls that are safe after a fork in a process of many threads. Its own session:
            // an interrupt from the terminal ends the tests, not their guardian. It keeps no copy
            // of this process's files, so that another guardian's pipe ends when this process does.
            ::setsid();
            sigset_t none;
            ::sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(control[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            closeFrom(3, openMax);
            pid_t server = -1;
            ssize_t n = 0;
            while ((n = ::read(0, &server, sizeof server)) < 0 && errno == EINTR) {
            }
            if (n != sizeof server) server = -1;
            char byte = 0;
            while ((n = ::read(0, &byte, 1)) > 0 || (n < 0 && errno == EINTR)) {
            }
            if (server > 0) ::kill(server, SIGCONT);
            if (::umount2(at.c_str(), 0) != 0) ::umount2(at.c_str(), MNT_DETACH);
            if (server > 0) {
                ::kill(server, SIGKILL);
                const timespec pause{0, 10'000'000};
                for (int i = 0; i < 6000 && runs(server); ++i) ::nanosleep(&pause, nullptr);
            }
            ::umount2(at.c_str(), MNT_DETACH);
            ::_exit(0);
        }
        ::close(control[0]);
        if (guardian < 0) {
            ::close(control[1]);
            reason_ = std::string("fork: ") + std::strerror(errno);
            return false;
        }
        guardian_ = guardian;
        control_ = control[1];
        return true;
    }

    // Through the guardian; then reaps the server, which the guardian ended.
    void letGo() {
        mounted_ = false;
        if (control_ >= 0) {
            ::close(control_);
            control_ = -1;
            while (::waitpid(guardian_, nullptr, 0) < 0 && errno == EINTR) {
            }
            guardian_ = -1;
        }
        if (server_ > 0) {
            ::kill(server_, SIGKILL);  // ended already, unless the guardian could not
            while (::waitpid(server_, nullptr, 0) < 0 && errno == EINTR) {
            }
            server_ = -1;
        }
    }

    // Whether the process runs (not ended, not a zombie), read with calls that are safe after a
    // fork: a process whose files go as they are read has ended.
    static bool runs(pid_t pid) {
        char name[32] = "/proc/";
        char digits[16];
        int count = 0;
        for (unsigned value = static_cast<unsigned>(pid); value > 0 || count == 0; value /= 10)
            digits[count++] = static_cast<char>('0' + value % 10);
        char* end = name + 6;
        while (count > 0) *end++ = digits[--count];
        for (const char* rest = "/stat"; *rest;) *end++ = *rest++;
        *end = '\0';
        const int file = ::open(name, O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        char text[256];
        const ssize_t n = ::read(file, text, sizeof text);
        ::close(file);
        for (ssize_t i = n - 1; i >= 0; --i)
            if (text[i] == ')') return i + 2 < n && text[i + 2] != 'Z' && text[i + 2] != 'X';
        return false;
    }

    // Closes every file from `first` on: after a fork, so that the child keeps no copy of this
    // process's files.
    static void closeFrom(int first, long openMax) {
        if (::syscall(SYS_close_range, static_cast<unsigned>(first), ~0u, 0) != 0)
            for (long fd = first; fd < openMax; ++fd) ::close(static_cast<int>(fd));
    }

    static std::string onPath(const std::string& name) {
        const char* path = std::getenv("PATH");
        std::istringstream folders(path && *path ? path
                                                 : "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin");
        for (std::string folder; std::getline(folders, folder, ':');) {
            const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return {};
    }

    // A path as mountinfo writes it: a space, tab, line end and backslash as octal escapes.
    static std::string escaped(const std::string& path) {
        std::string out;
        for (char c : path) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
                char code[5];
                std::snprintf(code, sizeof code, "\\%03o", static_cast<unsigned char>(c));
                out += code;
            } else {
                out += c;
            }
        }
        return out;
    }

    static int countFuseMounts(int table, const std::string& point) {
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        if (::lseek(table, 0, SEEK_SET) != 0) return 0;
        while ((n = ::read(table, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        int count = 0;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // id parent major:minor root mount-point options [optional...] - type source options
            std::istringstream fields(line);
            std::string id, parent, device, root, mountPoint, word;
            fields >> id >> parent >> device >> root >> mountPoint;
            if (mountPoint != point) continue;
            while (fields >> word && word != "-") {
            }
            if (fields >> word && word.rfind("fuse", 0) == 0) ++count;
        }
        return count;
    }

    std::filesystem::path path_;
    bool mounted_ = false;
    pid_t server_ = -1;
    pid_t guardian_ = -1;
    int control_ = -1;      // the guardian's pipe
    int mountsBefore_ = 0;  // FUSE mounts at the point before the server started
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
