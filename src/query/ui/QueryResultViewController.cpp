/*
 * Stacks a query editor over a results pane and carries each run between them. runQuery hands the
 * text to the editor, which calls back twice: queryWillRun empties the pane, and runQueryFinished
 * fills it, may show the error, and tells the listeners. The creator must configure the editor
 * before calling loadQueryEditor, since the editor does not load with its view. The height of the
 * results pane is set at load and corrected once, on the first resize while visible.
 */
#include "query/ui/QueryResultViewController.h"

#include <algorithm>

#include <QEvent>
#include <QKeySequence>
#include <QWidget>

#include "editor/ui/CMTextView.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "query/ui/CMQueryEditorViewController.h"
#include "query/ui/ResultsViewController.h"
#include "sql/SQLFormatter.h"
#include "database/SQLFormatPreferences.h"

namespace cobblemere {

namespace {
// The part of the height given to the results pane, used both at load and on the first visible
// resize.
constexpr double resultsShare = 0.35;

// Whether the screen or one of its children (the results pane's export sheet) presents
// something.
bool presentsSomething(const ViewController* screen) {
    if (screen->presentedViewController()) return true;
    for (const ViewController* child : screen->childViewControllers())
        if (presentsSomething(child)) return true;
    return false;
}
}  // namespace

QueryResultViewController::QueryResultViewController(QObject* parent) : CMVerticalSplitViewController(parent) {
    setUpChildren();
    // Run the whole text, and format it.
    addKeyCommand(KeyCommand{localizedString("Run Query"), QKeySequence(Qt::CTRL | Qt::Key_R), [this] { runQuery(); }});
    addKeyCommand(
        KeyCommand{localizedString("Format Query"), QKeySequence(Qt::CTRL | Qt::Key_I), [this] { formatQuery(); }});
}

QueryResultViewController::~QueryResultViewController() = default;

void QueryResultViewController::setUpChildren() {
    queryEditor_ = new CMQueryEditorViewController();
    // The creator configures the editor first and then calls loadQueryEditor.
    queryEditor_->setStartLoadDataAtViewDidLoad(false);
    results_ = new ResultsViewController();
    embedTopAndBottom(queryEditor_, results_);

    // A run may end after this screen is gone, so both callbacks reach it through a weak pointer
    // and then do nothing.
    QPointer<QueryResultViewController> weak(this);
    queryEditor_->queryWillRun = [weak] {
        if (weak) weak->showResults({});
    };
    queryEditor_->runQueryFinished = [weak](std::vector<std::shared_ptr<SQLiteResult>> results,
                                            std::optional<SQLiteError> error) {
        if (weak) weak->runFinished(std::move(results), error);
    };
}

CMQueryEditorViewController* QueryResultViewController::queryEditor() const { return queryEditor_; }

ResultsViewController* QueryResultViewController::resultsViewController() const { return results_; }

void QueryResultViewController::viewDidLoad() {
    CMVerticalSplitViewController::viewDidLoad();
    topMinHeight = 0;
    bottomMinHeight = 80;
    // The minimum wins in a low view: a height of 200 gives 70, so 80 is used, while 800 gives
    // 280.
    initialBottomHeight = std::max(bottomMinHeight, resultsShare * view()->height());

    auto* run = new BarButtonItem(
        QStringLiteral("▶︎").toStdString(), [this] { runQuery(); }, this);
    // The tip names the key that runs the script too.
    run->setToolTip(QString::fromStdString(localizedString("Run Query")) + QStringLiteral(" (") +
                    QKeySequence(Qt::CTRL | Qt::Key_R).toString(QKeySequence::NativeText) + QStringLiteral(")"));
    run->setAccessibleName(localizedString("Run Query"));
    moreItem_ = new BarButtonItem(
        QStringLiteral("⋯").toStdString(), [this] { showMoreMenu(); }, this);
    moreItem_->setToolTip(QString::fromStdString(localizedString("More")));
    navigationItem().setRightBarButtonItems({run, moreItem_});

    // Lets eventFilter see the view's resize events, which the first split waits for.
    view()->installEventFilter(this);
}

bool QueryResultViewController::eventFilter(QObject* watched, QEvent* event) {
    // The base class sees each event first and its answer is returned unchanged, so the split
    // below never swallows the resize.
    const bool handled = CMVerticalSplitViewController::eventFilter(watched, event);
    // A screen built in code has no real height when it loads: the 35 % share is applied on
    // the first resize while shown.
    if (!initialSplitApplied_ && watched == view() && event->type() == QEvent::Resize && view()->isVisible() &&
        view()->height() > 0) {
        // Set before the pan, so that a resize caused by it cannot come back in here. Later
        // resizes leave the split alone, which keeps a height the user has dragged.
        initialSplitApplied_ = true;
        // The pan position is the top pane's share: at a height of 800 it is 520, leaving 280 for
        // the results.
        handlePan(DragPhase::changed, view()->height() * (1.0 - resultsShare));
    }
    return handled;
}

void QueryResultViewController::loadQueryEditor() {
    queryEditor_->loadData();
    // The title is copied after loading, when the editor has its document; a later change of the
    // editor's title is not followed here.
    setTitle(queryEditor_->title());
}

void QueryResultViewController::runQuery() {
    // The editor has no text view until its view is built; the run then gets an empty string.
    CMTextView* textView = queryEditor_->editorView();
    queryEditor_->runQuery(textView ? textView->plainText() : std::string());
}

// Works on the whole text, whatever is selected. The result goes back through replaceText, so one
// undo brings the former text back.
void QueryResultViewController::formatQuery() {
    CMTextView* textView = queryEditor_->editorView();
    const std::string text = textView ? textView->plainText() : std::string();
    queryEditor_->replaceText(formatSQL(text, formatOptionsFromPreferences()));
}

// An empty list clears the pane, which is how queryWillRun removes the last run's results.
void QueryResultViewController::showResults(std::vector<std::shared_ptr<SQLiteResult>> results) {
    results_->setSqliteResults(std::move(results));
    results_->reloadResults();
}

void QueryResultViewController::runFinished(std::vector<std::shared_ptr<SQLiteResult>> results,
                                            const std::optional<SQLiteError>& error) {
    // Worked out before the results are moved away below. A result without columns counts as a
    // possible change even with no affected rows, as for CREATE TABLE; one with columns counts
    // only when rowsAffected is above zero. Null entries are skipped, and an empty list gives
    // false.
    const bool mayHaveChanged = std::any_of(results.begin(), results.end(), [](const auto& result) {
        return result && (result->columns.empty() || result->rowsAffected > 0);
    });
    showResults(std::move(results));
    // While a sheet is over the screen the error stays in the summary only.
    if (error && !presentsSomething(this)) showAlert(localizedError(), error->errorDescription);
    // Listeners are told after the pane holds the new results, and also when the run ended with an
    // error.
    emit runDidFinish(mayHaveChanged);
    if (runQueryFinished) runQueryFinished(*this, error);
}

void QueryResultViewController::showMoreMenu() {
    auto* sheet = new AlertController(std::string(), std::nullopt, AlertController::Style::actionSheet);
    // The actions may fire after the screen is gone, so they hold it weakly.
    QPointer<QueryResultViewController> weak(this);
    sheet->addAction(AlertAction{localizedString("Find"), AlertAction::Style::defaultStyle, [weak] {
                                     if (weak) weak->queryEditor_->showFindBar();
                                 }});
    sheet->addAction(AlertAction{localizedString("Format Query"), AlertAction::Style::defaultStyle, [weak] {
                                     if (weak) weak->formatQuery();
                                 }});
    sheet->addAction(AlertAction{localizedCancel(), AlertAction::Style::cancel, {}});
    sheet->setModalPresentationStyle(ModalPresentationStyle::popover);
    // The popover is anchored to the button made in viewDidLoad, so the menu needs a loaded view.
    sheet->popoverPresentation().barButtonItem = moreItem_;
    present(sheet, true);
}

}  // namespace cobblemere
