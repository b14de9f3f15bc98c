#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/CMDatabaseProtocol.h"
#include "query/ScriptFileRun.h"

namespace cobblemere {

class Window;

// A run of a script too large to edit, on a database. It goes on to its end whatever shows it:
// a view of the same script on the same database opened while it goes on watches this run (its
// progress, its end) instead of starting a second one. An end that no view watches any more is
// said in the window of the last view that watched. Used on the main thread; the statements
// run on a queue of their own.
class LargeScriptRun {
public:
    struct Watcher {
        QPointer<QObject> owner;  // watches while it lives
        std::function<void(const ScriptFileRunProgress&)> progressed;
        std::function<void(const ScriptFileRunOutcome&)> ended;
        QPointer<Window> window;  // where the end is said when no watcher lives by then
    };

    // Starts running `url` on `database` (`prefix` first, see runScriptFile). `willReport` is
    // called on the run's thread with each progress before the watchers hear of it.
    static std::shared_ptr<LargeScriptRun> start(const std::filesystem::path& url,
                                                 std::shared_ptr<CMDatabaseProtocol> database,
                                                 const std::string& prefix, ScriptFileRunProgress first,
                                                 Watcher watcher,
                                                 std::function<void(const ScriptFileRunProgress&)> willReport = {});
    // The run of the script at `url` on `database` going on, if any: the same file (also by
    // another path) on the same database object or the same database file.
    static std::shared_ptr<LargeScriptRun> goingOn(const std::filesystem::path& url,
                                                   const std::shared_ptr<CMDatabaseProtocol>& database);

    void watch(Watcher watcher);
    // The last progress reported, or the first one given while none was.
    const ScriptFileRunProgress& progress() const { return progress_; }

private:
    LargeScriptRun(std::filesystem::path url, std::shared_ptr<CMDatabaseProtocol> database,
                   ScriptFileRunProgress first);
    void progressed(const ScriptFileRunProgress& progress);
    void ended(const ScriptFileRunOutcome& outcome);

    std::filesystem::path url_;
    std::shared_ptr<CMDatabaseProtocol> database_;
    ScriptFileRunProgress progress_;
    std::vector<Watcher> watchers_;
    QPointer<Window> window_;
    std::shared_ptr<void> going_;  // counted among the runs going on until the end
};

}  // namespace cobblemere
