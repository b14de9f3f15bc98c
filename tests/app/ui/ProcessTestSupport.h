#pragma once

#include <QElapsedTimer>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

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
// after `ms` milliseconds.
inline int waitForExit(pid_t pid, int ms) {
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    while (timer.elapsed() < ms) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        usleep(20000);
    }
    return -1;
}

}  // namespace cobblemere::testing
