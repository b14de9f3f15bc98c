/*
 * Locates the window program from this executable's own path and replaces the running process with
 * it. An unknown path or a failed start ends in status 1.
 */
#include "app/WindowProcess.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace cobblemere {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowProgramName = "cobblemere-window";

}  // namespace

fs::path windowProgramPath() {
    std::error_code error;
    // On Linux this link names the running binary, whatever argv[0] or the working directory is.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const fs::path beside = self.parent_path() / kWindowProgramName;
    if (fs::exists(beside, error)) return beside;
    // The path is tidied as text only; whether the program exists there shows when execv runs.
    return (self.parent_path() / COBBLEMERE_WINDOW_FROM_BINDIR / kWindowProgramName).lexically_normal();
}

int execWindowProgram(char** argv) {
    const fs::path program = windowProgramPath();
    if (program.empty()) {
        std::cerr << "cobblemere: the window could not be started: this program's own path is unknown\n";
        return 1;
    }
    ::execv(program.c_str(), argv);
    std::cerr << "cobblemere: the window could not be started: " << program.string() << ": " << std::strerror(errno)
              << "\n";
    return 1;
}

}  // namespace cobblemere
