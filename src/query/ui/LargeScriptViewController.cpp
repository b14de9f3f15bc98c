#include "query/ui/LargeScriptViewController.h"

#include <algorithm>

#include "editor/ui/LargeTextViewController.h"
#include "foundation/ByteCountText.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/ResultsViewController.h"

namespace cobblemere {

namespace {

// Whether the screen or one of its children presents something (an export sheet).
bool largeScriptPresentsSomething(const ViewController* screen) {
    if (screen->presentedViewController()) return true;
    for (const ViewController* child : screen->childViewControllers())
        if (largeScriptPresentsSomething(child)) return true;
    return false;
}

std::string groupedCount(std::uint64_t count) {
    std::string digits = std::to_string(count);
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
    return digits;
}

}  // namespace

LargeScriptViewController::LargeScriptViewController(std::filesystem::path url,
                                                     std::shared_ptr<CMDatabaseProtocol> database, QObject* parent)
    : CMVerticalSplitViewController(parent), url_(std::move(url)), database_(std::move(database)) {
    text_ = new LargeTextViewController(url_);
    results_ = new ResultsViewController();
    embedTopAndBottom(text_, results_);
    addKeyCommand(KeyCommand{localizedString("Run Query"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { runQuery(); }});
}

// A run goes on when the screen goes, as the query screen's does: its end is shown by a view of
// the script opened meanwhile, or said in the window.
LargeScriptViewController::~LargeScriptViewController() = default;

void LargeScriptViewController::viewDidLoad() {
    CMVerticalSplitViewController::viewDidLoad();
    setTitle(url_.filename().string());
    topMinHeight = 0;
    bottomMinHeight = 80;
    initialBottomHeight = std::max(bottomMinHeight, 0.35 * view()->height());
    if (!database_) return;
    runItem_ = new BarButtonItem(QStringLiteral("▶︎").toStdString(), [this] { runQuery(); }, this);
    runItem_->setToolTip(QString::fromStdString(localizedString("Run Query")));
    navigationItem().setRightBarButtonItems({runItem_});
    // Opened again while its run goes on: it shows that run.
    if (auto run = LargeScriptRun::goingOn(url_, database_)) showRun(*run);
}

std::string LargeScriptViewController::progressText(const ScriptFileRunProgress& progress, bool finished) {
    const std::string done = byteCountText(progress.bytesDone, ByteCountStyle::file);
    const std::string total = byteCountText(progress.totalBytes, ByteCountStyle::file);
    return localizedFormat(finished ? "%@ statements run, %@ of %@." : "Running: %@ statements, %@ of %@…",
                           {groupedCount(progress.statements), done, total});
}

void LargeScriptViewController::runQuery() {
    if (running_ || !database_) return;
    // The script already runs on this database (started from a view since left): this view
    // shows that run; a second one would wait for the first one's lock or run the script twice.
    if (auto run = LargeScriptRun::goingOn(url_, database_)) {
        showRun(*run);
        return;
    }
    if (!text_->showsFile()) return;
    const ScriptFileRunProgress first{0, 0, text_->file()->size()};
    showRunStarting(first);
    LargeScriptRun::start(url_, database_, CMQueryEditorViewController::scriptForRun(std::string()), first, watcher(),
                          runWillReportProgress);
}

void LargeScriptViewController::showRun(LargeScriptRun& run) {
    showRunStarting(run.progress());
    run.watch(watcher());
}

void LargeScriptViewController::showRunStarting(const ScriptFileRunProgress& progress) {
    running_ = true;
    if (runItem_) runItem_->setEnabled(false);
    // As the query screen does: the pane is cleared when a run starts.
    results_->setSqliteResults({});
    results_->reloadResults();
    text_->setProgressText(progressText(progress, false));
}

LargeScriptRun::Watcher LargeScriptViewController::watcher() {
    QPointer<LargeScriptViewController> weak(this);
    LargeScriptRun::Watcher watcher;
    watcher.owner = this;
    watcher.progressed = [weak](const ScriptFileRunProgress& progress) {
        if (weak && weak->running_) weak->text_->setProgressText(progressText(progress, false));
    };
    watcher.ended = [weak](const ScriptFileRunOutcome& outcome) {
        if (weak) weak->runFinished(outcome);
    };
    // Where the end is said when the view is gone by then.
    watcher.window = qobject_cast<Window*>(view()->window());
    return watcher;
}

void LargeScriptViewController::runFinished(const ScriptFileRunOutcome& outcome) {
    running_ = false;
    if (runItem_) runItem_->setEnabled(true);
    if (!outcome.ran) {
        // Nothing ran: the database did not open, or the file could not be read.
        text_->setProgressText({});
        if (outcome.error) showAlert(localizedError(), outcome.error->errorDescription);
        return;
    }
    text_->setProgressText(progressText(outcome.progress, true));
    results_->setRunLog(outcome.log);
    results_->reloadResults();
    if (outcome.error && !largeScriptPresentsSomething(this)) showAlert(localizedError(), outcome.error->errorDescription);
    emit runDidFinish();
}

}  // namespace cobblemere
