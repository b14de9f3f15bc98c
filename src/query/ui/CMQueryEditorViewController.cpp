#include "query/ui/CMQueryEditorViewController.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextCursor>
#include <QVBoxLayout>

#include "editor/AutoCompletionWords.h"
#include "editor/ui/AutoCompletionPopView.h"
#include "editor/ui/CMQueryTextView.h"
#include "editor/ui/SQLSyntaxHighlighter.h"
#include "foundation/LocalizedTexts.h"
#include "foundation/preferences/Preferences.h"
#include "foundation/preferences/PreferencesFormatQuery.h"
#include "foundation/preferences/PreferencesGeneral.h"
#include "foundation/preferences/PreferencesTextEditing.h"
#include "foundation/ui/EditMenu.h"
#include "platform/DispatchQueue.h"
#include "query/ui/ScriptRunsInProgress.h"
#include "sql/SQLIndent.h"

namespace cobblemere {

namespace {

// The editor's root view: answers "Run Selected Query" for the text view inside it.
class QueryEditorRootView : public QWidget, public EditMenuResponder {
public:
    explicit QueryEditorRootView(CMQueryEditorViewController* editor) : editor_(editor) {}

    bool canPerformEditAction(EditMenuAction action) const override {
        return action == EditMenuAction::runSelectedQuery && editor_ && editor_->canRunSelectedQuery();
    }
    void performEditAction(EditMenuAction action) override {
        if (action == EditMenuAction::runSelectedQuery && editor_) editor_->runSelectedQuery();
    }

private:
    QPointer<CMQueryEditorViewController> editor_;
};

// Replaces the text view's context menu with the editor's.
class ContextMenuFilter : public QObject {
public:
    ContextMenuFilter(CMQueryEditorViewController* editor, QObject* parent) : QObject(parent), editor_(editor) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu || !editor_) return QObject::eventFilter(watched, event);
        auto* contextEvent = static_cast<QContextMenuEvent*>(event);
        if (auto* textView = editor_->queryTextView()) {
            if (auto* popup = textView->autoCompletionPopupView()) popup->hide();
        }
        QMenu* menu = editor_->makeContextMenu();
        if (!menu) return false;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(contextEvent->globalPos());
        return true;
    }

private:
    QPointer<CMQueryEditorViewController> editor_;
};

// Tab indents in the editor, so Ctrl+Tab and Ctrl+Shift+Tab take the keyboard out of it to the
// next or previous control, as in a desktop's text areas.
class FocusLeavingFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(watched);
        if (!editor || event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool forward = key->key() == Qt::Key_Tab && modifiers == Qt::ControlModifier;
        const bool backward = (key->key() == Qt::Key_Backtab || key->key() == Qt::Key_Tab) &&
                              modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
        if (!forward && !backward) return QObject::eventFilter(watched, event);
        for (QWidget* w = forward ? editor->nextInFocusChain() : editor->previousInFocusChain(); w && w != editor;
             w = forward ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if (w->window() != editor->window() || editor->isAncestorOf(w) || !w->isVisible() || !w->isEnabled() ||
                !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy())
                continue;
            w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            break;
        }
        return true;
    }
};

}  // namespace

CMQueryEditorViewController::CMQueryEditorViewController(QObject* parent) : CMTextDocumentViewController(parent) {}

CMQueryEditorViewController::~CMQueryEditorViewController() = default;

CMQueryTextView* CMQueryEditorViewController::queryTextView() const {
    return qobject_cast<CMQueryTextView*>(editorView());
}

QWidget* CMQueryEditorViewController::loadView() {
    QWidget* content = CMTextDocumentViewController::loadView();
    auto* root = new QueryEditorRootView(this);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    promptLabel_ = new QLabel(root);
    promptLabel_->setWordWrap(true);
    promptLabel_->setAlignment(Qt::AlignCenter);
    promptLabel_->setContentsMargins(8, 6, 8, 6);
    promptLabel_->hide();
    layout->addWidget(promptLabel_);
    content->setParent(root);
    layout->addWidget(content, 1);
    return root;
}

CMTextView* CMQueryEditorViewController::makeEditorView(QWidget* parent) {
    auto* textView = new CMQueryTextView(parent);
    // The view is a child of this screen's view, so it never outlives the screen.
    textView->shouldChangeText = [this](const std::string& replacement) { return shouldChangeText(replacement); };
    textView->viewport()->installEventFilter(new ContextMenuFilter(this, textView));
    textView->installEventFilter(new FocusLeavingFilter(textView));
    return textView;
}

void CMQueryEditorViewController::setEditorDelegate() {
    CMTextDocumentViewController::setEditorDelegate();
    CMTextView* textView = editorView();
    if (!textView) return;
    // Re-colouring also reports a changed text; only a real change of the loaded text is an
    // edit of the document, or an untouched file would be marked changed (or emptied).
    QObject::disconnect(textView, &QPlainTextEdit::textChanged, this, nullptr);
    QObject::connect(textView, &QPlainTextEdit::textChanged, this, [this] {
        if (!isTextShown_ || isSettingText() || !textDocument() || !editorView()) return;
        // New colours are no edit; comparing the whole text for them would make colouring a
        // long script quadratic.
        if (auto* textView = queryTextView(); textView && textView->highlighter()->isApplyingColours()) return;
        if (textDocument()->documentState() & CMTextDocument::closed) return;
        std::string text = editorView()->plainText();
        if (text != textDocument()->text()) textDocument()->postContentUpdated(std::move(text), false);
    });
}

QMenu* CMQueryEditorViewController::makeContextMenu() {
    CMTextView* textView = editorView();
    if (!textView) return nullptr;
    QMenu* menu = textView->createStandardContextMenu();
    if (EditMenu::availableItems(textView).empty()) return menu;
    menu->addSeparator();
    EditMenu::addItems(menu, textView);
    return menu;
}

void CMQueryEditorViewController::setPrompt(const std::string& prompt) {
    view();
    promptLabel_->setText(QString::fromStdString(prompt));
    promptLabel_->setVisible(!prompt.empty());
}

std::string CMQueryEditorViewController::prompt() const {
    return promptLabel_ ? promptLabel_->text().toStdString() : std::string();
}

void CMQueryEditorViewController::viewDidAppear() {
    CMTextDocumentViewController::viewDidAppear();
    isViewDidAppear_ = true;
    becomeFirstResponderOnce();
}

// MARK: - Loading

void CMQueryEditorViewController::didLoadText() {
    // The text goes in at once: until then the empty view differs from the document, and a
    // focus change or a close during the schema load would store that empty text in the file.
    setEditorText(presetText());
    isTextShown_ = true;
    QPointer<CMQueryEditorViewController> weak(this);
    reloadDatabase([weak](std::optional<SQLiteError> error) {
        if (weak) weak->databaseDidReload(error);
    });
}

void CMQueryEditorViewController::reloadDatabase(std::function<void(std::optional<SQLiteError>)> completion) {
    auto queue = std::make_shared<DispatchQueue>("reload database in query editor");
    QPointer<CMQueryEditorViewController> weak(this);
    // The work holds the database, not the screen: a screen closed meanwhile drops the result.
    queue->async([queue, weak, database = database_, completion = std::move(completion)]() mutable {
        std::optional<SQLiteError> error;
        if (database) database->reloadTablesAndViews(error);
        DispatchQueue::main().async(
            [queue = std::move(queue), weak, error, completion = std::move(completion)]() mutable {
                if (weak) {
                    if (error) weak->showAlert(localizedError(), error->errorDescription);
                    if (completion) completion(error);
                }
                queue.reset();
            });
    });
}

void CMQueryEditorViewController::databaseDidReload(const std::optional<SQLiteError>& error) {
    // The text went in when it was read (and may have been edited since): setting it again
    // would lay out and colour a long script twice.
    if (!isTextShown_) setEditorText(presetText());
    isTextShown_ = true;
    if (auto* textView = queryTextView()) textView->setAutoCompletionWords(makeAutoCompletionWords(database_.get()));
    // The overlay goes first: it disables the text view under it, which then refuses the focus.
    hideHUD();
    if (!error) {
        isDataLoaded_ = true;
        becomeFirstResponderOnce();
    }
}

void CMQueryEditorViewController::becomeFirstResponderOnce() {
    if (!isViewDidAppear_ || !isDataLoaded_ || editorViewHasBeenAutoSetToFirstResponderOnce_) return;
    if (!textDocument() || !presetText().empty()) return;
    if (!editorView()) return;
    editorView()->setFocus(Qt::OtherFocusReason);
    editorViewHasBeenAutoSetToFirstResponderOnce_ = true;
}

// MARK: - Running

std::string CMQueryEditorViewController::scriptForRun(const std::string& sql) {
    const std::string pragma = Preferences::general().foreignKeyConstraintsPragma();
    if (pragma.empty()) return sql;
    std::string script = pragma;
    script += '\n';
    script += sql;
    return script;
}

void CMQueryEditorViewController::runQuery(const std::string& sql) {
    // No on-screen keyboard to put away: the editor keeps the keyboard, which the overlay holds
    // while the script runs and gives back after.
    if (queryWillRun) queryWillRun();
    showProgressHUD();
    if (!queryRunner_ && database_) queryRunner_ = CMDatabaseQueryRunner::create(database_);
    if (!queryRunner_) {
        hideHUD();
        return;
    }
    QPointer<CMQueryEditorViewController> weak(this);
    // The run goes on when the screen is left; until it ends, quitting asks first. The run holds
    // its runner: a runner let go before its queue reached the run would run nothing.
    auto going = std::make_shared<std::shared_ptr<void>>(ScriptRunsInProgress::shared().begin(
        textDocument() ? textDocument()->fileURL().filename().string() : localizedString("Query")));
    queryRunner_->run(scriptForRun(sql),
                      [weak, going, runner = queryRunner_](std::optional<CMDatabaseProtocol::Results> results,
                                                           std::optional<SQLiteError> error) {
                          going->reset();
                          if (!weak) return;
                          weak->hideHUD();
                          if (results) {
                              if (weak->runQueryFinished) weak->runQueryFinished(std::move(*results), std::move(error));
                          } else if (error) {
                              // The connection did not open or an attachment failed: nothing ran.
                              weak->showAlert(localizedError(), error->errorDescription);
                          }
                      });
}

bool CMQueryEditorViewController::canRunSelectedQuery() const {
    return database_ && editorView() && editorView()->textCursor().hasSelection();
}

void CMQueryEditorViewController::runSelectedQuery() {
    if (!editorView()) return;
    const QTextCursor cursor = editorView()->textCursor();
    if (!cursor.hasSelection()) return;
    // Paragraph separators stand for the line breaks of the selection.
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    if (selected.isEmpty()) return;
    runQuery(selected.toStdString());
}

// MARK: - Editing

void CMQueryEditorViewController::replaceText(const std::string& text) {
    if (auto* textView = queryTextView()) {
        textView->replaceRange(0, textView->document()->characterCount() - 1, text);
    } else if (editorView()) {
        QTextCursor cursor(editorView()->document());
        cursor.select(QTextCursor::Document);
        cursor.insertText(QString::fromStdString(text));
    }
    if (textDocument() && !(textDocument()->documentState() & CMTextDocument::closed) && textDocument()->text() != text)
        textDocument()->postContentUpdated(text, false);
}

bool CMQueryEditorViewController::shouldChangeText(const std::string& replacement) {
    auto* textView = queryTextView();
    if (!textView) return true;
    const auto& editing = Preferences::textEditing();
    const int tabWidth = static_cast<int>(std::max<std::int64_t>(1, editing.tabWidth()));
    if (replacement == "\t" && editing.tabKeyBehavior() == PreferencesTextEditingTabKeyBehavior::insertsSpaces) {
        textView->insertText(std::string(static_cast<std::size_t>(tabWidth), ' '));
        return false;
    }
    if (replacement == "\n" && editing.indentWhenTypingReturn()) {
        const int width = textView->newLineIndentWidth();
        const auto& format = Preferences::formatQuery();
        SQLIndent indent(static_cast<int>(format.indentWidth()), tabWidth,
                         format.preferIndentStyle() == PreferencesFormatQueryPreferIndentStyle::tabs);
        std::string text(1, '\n');
        text += indent.whitespace(width);
        textView->insertText(text);
        return false;
    }
    return true;
}

}  // namespace cobblemere
