#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// Which process made a save's temporary files, told precisely enough that a later process can
// judge whether that save can still be running: the machine's boot, the PID namespace, the
// process id and its start time. A process id alone means nothing on another machine sharing
// the folder, in another PID namespace (a container, a sandboxed window), or once reused.
struct SaveProcess {
    std::string machine;  // boot id and PID namespace
    long pid = 0;
    unsigned long long startTime = 0;  // in clock ticks after the boot, as /proc says it

    // The running process.
    static SaveProcess current();
    // As one line of text, and back (nothing when the text is not one).
    std::string text() const;
    static std::optional<SaveProcess> fromText(std::string_view text);
};

// How long a save's temporary file may be left alone before nothing can still be writing it,
// wherever its process runs.
constexpr std::time_t saveTemporaryLifetime = 24 * 60 * 60;

// True only when the process surely ended: it ran on this machine, in this PID namespace, and
// no process of that id and start time runs now.
bool saveProcessEnded(const SaveProcess& process);

// True when neither the file's contents nor its status (its name, mode or times) changed for
// longer than saveTemporaryLifetime.
bool oldEnoughToBeStale(const std::string& path);

}  // namespace cobblemere
