#pragma once

#include <string>
#include <vector>

namespace cobblemere {

// What the stores could not use of the user's files (a file set aside, entries ignored, a folder
// missing), said once per run: on standard error at once, and kept until the window shows it.
class StoreNotices {
public:
    // Posted on the default notification centre, on the reporting thread, after a new message.
    static constexpr const char* didAddNotification = "StoreNoticesDidAddNotification";

    // Says the message unless the same text was said before in this run.
    static void report(const std::string& message);
    // The messages not taken yet, oldest first; each message is handed out once.
    static std::vector<std::string> takePending();
};

}  // namespace cobblemere
