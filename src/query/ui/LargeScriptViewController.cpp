#include "query/ui/LargeScriptViewController.h"

#include <algorithm>

#include "editor/ui/LargeTextViewController.h"
#include "foundation/ByteCountText.h"
#include "foundation/LocalizedTexts.h"
#include "platform/DispatchQueue.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/ResultsViewController.h"
#include "query/ui/ScriptRunsInProgress.h"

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

// Tells in the window that a run whose screen was left has ended: how far it went, and its
// error, over whatever the window shows now.
void sayEndOfLeftRun(Window& window, const std::filesystem::path& url, const ScriptFileRunOutcome& outcome) {
    ViewController* top = window.topViewController();
    while (top && top->presentedViewController()) top = top->presentedViewController();
    if (!top) return;
    std::string message;
    if (outcome.ran) message = LargeScriptViewController::progressText(outcome.progress, true);
    if (outcome.error) message += (message.empty() ? "" : "\n") + outcome.error->errorDescription;
    top->showAlert(localizedFormat("The run of “%@” has ended", {url.filename().string()}), message);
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

// A run goes on when the screen goes, as the query screen's does: its end is said in the window.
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
}

std::string LargeScriptViewController::progressText(const ScriptFileRunProgress& progress, bool finished) {
    const std::string done = byteCountText(progress.bytesDone, ByteCountStyle::file);
    const std::string total = byteCountText(progress.totalBytes, ByteCountStyle::file);
    return localizedFormat(finished ? "%@ statements run, %@ of %@." : "Running: %@ statements, %@ of %@…",
                           {groupedCount(progress.statements), done, total});
}

void LargeScriptViewController::runQuery() {
    if (running_ || !database_ || !text_->showsFile()) return;
    running_ = true;
    if (runItem_) runItem_->setEnabled(false);
    // As the query screen does: the pane is cleared when a run starts.
    results_->setSqliteResults({});
    results_->reloadResults();
    text_->setProgressText(progressText({0, 0, text_->file()->size()}, false));

    QPointer<LargeScriptViewController> weak(this);
    // Where the end is said when the screen is gone by then.
    QPointer<Window> window = qobject_cast<Window*>(view()->window());
    auto going = ScriptRunsInProgress::shared().begin(url_.filename().string());
    auto queue = std::make_shared<DispatchQueue>("query exec queue");
    const std::string prefix = CMQueryEditorViewController::scriptForRun(std::string());
    queue->async(
        [queue, weak, window, going, database = database_, url = url_, prefix, seam = runWillReportProgress]() mutable {
            auto outcome = runScriptFile(*database, url, prefix, [weak, &seam](const ScriptFileRunProgress& progress) {
                if (seam) seam(progress);
                DispatchQueue::main().async([weak, progress] {
                    if (weak && weak->running_) weak->text_->setProgressText(progressText(progress, false));
                });
            });
            DispatchQueue::main().async([queue = std::move(queue), weak, window, going = std::move(going), url,
                                         outcome = std::move(outcome)]() mutable {
                going.reset();
                if (weak) {
                    weak->runFinished(std::move(outcome));
                } else if (window) {
                    sayEndOfLeftRun(*window, url, outcome);
                }
                queue.reset();
            });
        });
}

void LargeScriptViewController::runFinished(ScriptFileRunOutcome outcome) {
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
