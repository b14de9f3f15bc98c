#pragma once

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace cobblemere::testing {

// A process that takes the folder's lock and stops itself there; ended when the object goes.
class StoppedLockHolder {
public:
    explicit StoppedLockHolder(const std::filesystem::path& folder) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // A descriptor of a save of this process under way at the fork would keep its lock
            // here after the save ends, and the child would wait for itself.
            for (int inherited = 3; inherited < 1024; ++inherited)
                if (inherited != ready[1]) ::close(inherited);
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(ready[1], "x", 1) != 1) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        int status = 0;
        stopped_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1 && ::waitpid(pid_, &status, WUNTRACED) == pid_ &&
                   WIFSTOPPED(status);
        ::close(ready[0]);
    }
    ~StoppedLockHolder() {
        if (pid_ > 0) end();
    }
    bool stopped() const { return stopped_; }
    pid_t pid() const { return pid_; }
    // Lets it go on; it ends at once, and the lock with it.
    void end() {
        ::kill(pid_, SIGCONT);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    bool stopped_ = false;
};

}  // namespace cobblemere::testing
