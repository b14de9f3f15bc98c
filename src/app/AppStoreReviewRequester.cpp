/*
 * Counts finished work in stored preferences and, once the count and version allow it, passes a
 * delayed step to the caller's scheduler. That step looks at the screen afresh, calls the
 * installed hook if it can, and records the version. The hook is the only state held here.
 */
#include "app/AppStoreReviewRequester.h"

#include <limits>

#include "foundation/preferences/ReviewPromptPreferences.h"

namespace cobblemere {

namespace {

// Built at first use, so a hook can be installed however early.
std::function<void()>& reviewRequestHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

void AppStoreReviewRequester::incrementProcessCompletedCount() {
    const auto& count = ReviewPromptPreferences::processCompletedCount;
    if (count.wrappedValue() == std::numeric_limits<std::int64_t>::max()) count.setWrappedValue(0);
    count.setWrappedValue(count.wrappedValue() + 1);
}

void AppStoreReviewRequester::requestReviewIfAppropriate(const std::string& currentVersion, Presenter presenter,
                                                         const Scheduler& schedule) {
    if (ReviewPromptPreferences::processCompletedCount.wrappedValue() <= 3) return;
    if (ReviewPromptPreferences::lastVersionPromptedForReview.wrappedValue() == currentVersion) return;
    // The step outlives this call, so it holds its own copy of the version.
    schedule(requestDelay, [presenter = std::move(presenter), currentVersion] {
        const bool exists = presenter.exists && presenter.exists();
        // A screen shown over it by then: nothing is stored, a later close tries again.
        if (exists && presenter.isPresenting && presenter.isPresenting()) return;
        if (exists && presenter.hasWindowScene && presenter.hasWindowScene() && reviewRequestHook()) {
            reviewRequestHook()();
        }
        // Reached even without a screen, window or hook: the version then counts as asked for.
        ReviewPromptPreferences::lastVersionPromptedForReview.setWrappedValue(currentVersion);
    });
}

void AppStoreReviewRequester::setReviewRequestHook(std::function<void()> hook) {
    reviewRequestHook() = std::move(hook);
}

}  // namespace cobblemere
