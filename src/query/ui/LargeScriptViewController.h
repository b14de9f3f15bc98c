#pragma once

#include <QPointer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "database/CMDatabaseProtocol.h"
#include "foundation/ui/CMVerticalSplitViewController.h"
#include "query/ScriptFileRun.h"
#include "query/ui/LargeScriptRun.h"

namespace cobblemere {

class BarButtonItem;
class LargeTextViewController;
class ResultsViewController;

// A SQL script too large to edit: shown read-only (only the lines in sight are read), with Run
// against the database and the results pane below. A run reads the statements from the file a
// piece at a time and runs them as the query screen runs a script, with a line telling the
// statements and bytes done.
class LargeScriptViewController : public CMVerticalSplitViewController {
    Q_OBJECT
public:
    LargeScriptViewController(std::filesystem::path url, std::shared_ptr<CMDatabaseProtocol> database,
                              QObject* parent = nullptr);
    ~LargeScriptViewController() override;

    LargeTextViewController* textScreen() const { return text_; }
    ResultsViewController* resultsViewController() const { return results_; }
    const std::shared_ptr<CMDatabaseProtocol>& database() const { return database_; }
    bool isRunning() const { return running_; }

    // Runs the whole file (Ctrl+R); nothing while a run is going on. While a run of the script
    // on the same database, started from another view, goes on, this view shows that run.
    void runQuery();

    // "12,345 statements run, 3.2 MB of 210 MB"
    static std::string progressText(const ScriptFileRunProgress& progress, bool finished);

    // Called on the run's thread with each progress before the screen hears of it (a test's
    // seam for holding a run at a known point).
    static inline std::function<void(const ScriptFileRunProgress&)> runWillReportProgress;

signals:
    // After every run that ran.
    void runDidFinish();

protected:
    void viewDidLoad() override;

private:
    void showRun(LargeScriptRun& run);
    void showRunStarting(const ScriptFileRunProgress& progress);
    LargeScriptRun::Watcher watcher();
    void runFinished(const ScriptFileRunOutcome& outcome);

    std::filesystem::path url_;
    std::shared_ptr<CMDatabaseProtocol> database_;
    LargeTextViewController* text_ = nullptr;
    ResultsViewController* results_ = nullptr;
    BarButtonItem* runItem_ = nullptr;
    bool running_ = false;
};

}  // namespace cobblemere
