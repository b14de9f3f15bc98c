/*
 * Executes a script file away from the main thread and hands its progress and end to watchers on
 * the main thread. start puts the run in a process-wide list and calls runScriptFile on a queue;
 * each progress, and then the outcome, is posted back to the main queue, so the run's fields need
 * no lock. goingOn searches that list, which lets a later view join with watch. ended takes the
 * run off the list, tells the watchers still alive, and falls back to an alert in the last known
 * window.
 */
#include "query/ui/LargeScriptRun.h"

#include <algorithm>
#include <system_error>

#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/Window.h"
#include "query/ui/LargeScriptViewController.h"
#include "query/ui/ScriptRunsInProgress.h"

namespace cobblemere {

namespace {

namespace fs = std::filesystem;

// The runs going on, oldest first (main thread only).
std::vector<std::shared_ptr<LargeScriptRun>>& runsGoingOn() {
    static auto* runs = new std::vector<std::shared_ptr<LargeScriptRun>>();  // a run may end while the process exits
    return *runs;
}

// The file system decides first, so a link and its target count as one file. When it reports an
// error, as for paths that do not exist, the normalised texts are compared: "/a/./b.sql" then
// matches "/a/b.sql".
bool isSameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;
    return error && a.lexically_normal() == b.lexically_normal();
}

// An empty url names no file, so two separate objects without a file never match; only the same
// object does.
bool isSameDatabase(const CMDatabaseProtocol& a, const CMDatabaseProtocol& b) {
    if (&a == &b) return true;
    const fs::path aFile = a.url();
    const fs::path bFile = b.url();
    return !aFile.empty() && !bFile.empty() && isSameFile(aFile, bFile);
}

// Tells in the window that a run no view shows any more has ended: how far it went, and its
// error, over whatever the window shows now.
void sayEndOfLeftRun(Window& window, const fs::path& url, const ScriptFileRunOutcome& outcome) {
    // Follows the chain of presented controllers to its end, so the alert is presented by the one
    // on top.
    ViewController* top = window.topViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    if (!top) return;
    std::string message;
    // A run that got going gives its progress line, with any error on the line below; one that
    // never ran gives the error alone.
    if (outcome.ran) message = LargeScriptViewController::progressText(outcome.progress, true);
    if (outcome.error) message += (message.empty() ? "" : "\n") + outcome.error->errorDescription;
    top->showAlert(localizedFormat("The run of “%@” has ended", {url.filename().string()}), message);
}

}  // namespace

LargeScriptRun::LargeScriptRun(fs::path url, std::shared_ptr<CMDatabaseProtocol> database, ScriptFileRunProgress first)
    : url_(std::move(url)), database_(std::move(database)), progress_(first) {}

std::shared_ptr<LargeScriptRun> LargeScriptRun::start(const fs::path& url, std::shared_ptr<CMDatabaseProtocol> database,
                                                      const std::string& prefix, ScriptFileRunProgress first,
                                                      Watcher watcher,
                                                      std::function<void(const ScriptFileRunProgress&)> willReport) {
    // The constructor is private, which rules out std::make_shared here.
    std::shared_ptr<LargeScriptRun> run(new LargeScriptRun(url, database, first));
    run->going_ = ScriptRunsInProgress::shared().begin(url.filename().string());
    run->watch(std::move(watcher));
    runsGoingOn().push_back(run);

    auto queue = std::make_shared<DispatchQueue>("query exec queue");
    // The block holds the queue and the run, so both live on after start returns. willReport
    // belongs to the block and is only lent to the inner callback, which must not be called once
    // runScriptFile has returned.
    queue->async([queue, run, database = std::move(database), url, prefix,
                  willReport = std::move(willReport)]() mutable {
        auto outcome = runScriptFile(*database, url, prefix, [run, &willReport](const ScriptFileRunProgress& progress) {
            if (willReport) willReport(progress);
            DispatchQueue::main().async([run, progress] { run->progressed(progress); });
        });
        // The queue's last reference travels to the main thread and is dropped there after ended;
        // dropped in this block, it would go on the queue's own thread.
        DispatchQueue::main().async(
            [queue = std::move(queue), run = std::move(run), outcome = std::move(outcome)]() mutable {
                run->ended(outcome);
                queue.reset();
            });
    });
    return run;
}

std::shared_ptr<LargeScriptRun> LargeScriptRun::goingOn(const fs::path& url,
                                                        const std::shared_ptr<CMDatabaseProtocol>& database) {
    if (!database) return nullptr;
    for (const auto& run : runsGoingOn()) {
        if (isSameFile(run->url_, url) && isSameDatabase(*run->database_, *database)) return run;
    }
    return nullptr;
}

// A watcher without a window leaves the earlier window in place. Watchers whose owner has died
// stay in the list and are skipped when called.
void LargeScriptRun::watch(Watcher watcher) {
    if (watcher.window) window_ = watcher.window;
    watchers_.push_back(std::move(watcher));
}

void LargeScriptRun::progressed(const ScriptFileRunProgress& progress) {
    // The progress of a run that has ended comes no more: its end is already shown.
    if (!going_) return;
    progress_ = progress;
    const std::vector<Watcher> watchers = watchers_;  // a watcher may start watching meanwhile
    for (const Watcher& watcher : watchers) {
        // The owner is checked right before each call, because an earlier watcher's callback may
        // have destroyed it.
        if (watcher.owner && watcher.progressed) watcher.progressed(progress);
    }
}

void LargeScriptRun::ended(const ScriptFileRunOutcome& outcome) {
    auto& runs = runsGoingOn();
    const auto self = std::find_if(runs.begin(), runs.end(), [this](const auto& run) { return run.get() == this; });
    // The run is no longer going on before anyone hears of its end (who may start the next).
    std::shared_ptr<LargeScriptRun> keep;
    // The list may hold one of the last references, so keep holds the run while its members are
    // used below.
    if (self != runs.end()) {
        keep = *self;
        runs.erase(self);
    }
    // From here on progressed returns early, so a late report cannot overwrite the end.
    going_.reset();
    if (outcome.ran) progress_ = outcome.progress;
    // Emptying the list first releases the callbacks when this method returns. A watcher added to
    // this run from a callback is not told of the end.
    const std::vector<Watcher> watchers = std::move(watchers_);
    watchers_.clear();
    bool watched = false;
    for (const Watcher& watcher : watchers) {
        if (!watcher.owner) continue;
        // A living owner counts as watching even when it gave no ended callback, and then no alert
        // is shown.
        watched = true;
        if (watcher.ended) watcher.ended(outcome);
    }
    if (!watched && window_) sayEndOfLeftRun(*window_, url_, outcome);
}

}  // namespace cobblemere
