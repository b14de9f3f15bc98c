#include "platform/SaveProcess.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/FileSystemCalls.h"

namespace cobblemere {

namespace {

std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The start time of a process (field 22 of /proc/<pid>/stat); 0 when it cannot be read.
unsigned long long startTimeOf(long pid) {
    const std::string stat = firstLine(("/proc/" + std::to_string(pid) + "/stat").c_str());
    // The name in parentheses may hold spaces and parentheses: fields are counted after the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i < 22) continue;
        unsigned long long ticks = 0;
        if (std::from_chars(field.data(), field.data() + field.size(), ticks).ec != std::errc{}) return 0;
        return ticks;
    }
    return 0;
}

std::string thisMachine() {
    char ns[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
    return firstLine("/proc/sys/kernel/random/boot_id") + "/" + std::string(ns, length > 0 ? length : 0);
}

}  // namespace

SaveProcess SaveProcess::current() {
    static const SaveProcess self = [] {
        SaveProcess process;
        process.machine = thisMachine();
        process.pid = static_cast<long>(::getpid());
        process.startTime = startTimeOf(process.pid);
        return process;
    }();
    // A forked child has another id: only the machine is kept.
    if (self.pid == static_cast<long>(::getpid())) return self;
    SaveProcess child;
    child.machine = self.machine;
    child.pid = static_cast<long>(::getpid());
    child.startTime = startTimeOf(child.pid);
    return child;
}

std::string SaveProcess::text() const { return std::to_string(pid) + " " + std::to_string(startTime) + " " + machine; }

std::optional<SaveProcess> SaveProcess::fromText(std::string_view text) {
    SaveProcess process;
    const std::size_t first = text.find(' ');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = text.find(' ', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const char* begin = text.data();
    if (std::from_chars(begin, begin + first, process.pid).ec != std::errc{} || process.pid <= 0) return std::nullopt;
    if (std::from_chars(begin + first + 1, begin + second, process.startTime).ec != std::errc{}) return std::nullopt;
    process.machine = std::string(text.substr(second + 1));
    if (process.machine.empty()) return std::nullopt;
    return process;
}

bool saveProcessEnded(const SaveProcess& process) {
    if (process.machine != SaveProcess::current().machine) return false;
    if (::kill(static_cast<pid_t>(process.pid), 0) != 0 && errno == ESRCH) return true;
    // The id was given to another process since.
    const unsigned long long started = startTimeOf(process.pid);
    return started != 0 && process.startTime != 0 && started != process.startTime;
}

bool oldEnoughToBeStale(const std::string& path) {
    struct stat info {};
    if (fileSystemCalls()->lstat(path.c_str(), &info) != 0) return false;
    // A copy carries its source's modification time, however old, from its first moment: the
    // status-change time says when it was last written, renamed or given its times.
    return std::time(nullptr) - std::max(info.st_mtime, info.st_ctime) > saveTemporaryLifetime;
}

}  // namespace cobblemere
