#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace cobblemere {

// Asks for the store's rating prompt once per application version, after the user finished more
// than three pieces of work (a document screen closed with Done). The counters are kept on this
// machine only. There is no store here: the request itself is a hook that does nothing unless
// one is installed.
class AppStoreReviewRequester {
public:
    AppStoreReviewRequester() = delete;

    // The screen the prompt would be shown over, looked at when the request runs.
    struct Presenter {
        std::function<bool()> exists;          // the screen still lives
        std::function<bool()> isPresenting;    // it presents another screen at that moment
        std::function<bool()> hasWindowScene;  // it is in a window
    };
    // Runs the step after the delay on the main queue.
    using Scheduler = std::function<void(std::chrono::milliseconds delay, std::function<void()> step)>;

    static constexpr std::chrono::milliseconds requestDelay{2000};

    // Adds one to "ProcessCompletedCount" (after the largest 64-bit integer it starts again at 1).
    static void incrementProcessCompletedCount();
    // With a count above 3 and a version not yet asked for, schedules the request: unless the
    // screen is presenting another one by then, the prompt is asked for (when it has a window)
    // and the version is stored.
    static void requestReviewIfAppropriate(const std::string& currentVersion, Presenter presenter,
                                           const Scheduler& schedule);

    // The platform's store review request; nothing by default.
    static void setReviewRequestHook(std::function<void()> hook);
};

}  // namespace cobblemere
