/*
 * Moves text between a document and an editor view. Loading opens the document, copies its text
 * into presetText_ and from there into the view, with settingText_ up so that this change is not
 * posted back. An edit by the user goes the other way: the whole text is posted to the document.
 * The document answers through the delegate methods, which switch editability, replace the text or
 * show an alert. Before the screen is left, pending text is posted and a save is tried, and the
 * user is asked only when that save fails. Without a document, the preset text is shown.
 */
#include "editor/ui/CMTextDocumentViewController.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "editor/ui/CMTextView.h"
#include "foundation/ui/DocumentConflictAlert.h"
#include "platform/LocalizedString.h"
#include "platform/ui/DocumentPicker.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/UnsavedChangesAlert.h"

namespace cobblemere {

CMTextDocumentViewController::CMTextDocumentViewController(QObject* parent)
    : QuickLookPreviewBaseViewController(parent) {}

CMTextDocumentViewController::~CMTextDocumentViewController() {
    // The delegate is cleared before close(), so nothing reported while closing reaches an object
    // that is being destroyed. The comparison leaves the delegate alone if another object has
    // taken its place.
    if (textDocument_) {
        if (textDocument_->delegate() == this) textDocument_->setDelegate(nullptr);
        textDocument_->close();
    }
}

void CMTextDocumentViewController::setTextDocument(std::shared_ptr<CMTextDocument> document) {
    // The previous document stops reporting here but is not closed; this screen merely drops its
    // share of it.
    if (textDocument_ && textDocument_->delegate() == this) textDocument_->setDelegate(nullptr);
    textDocument_ = std::move(document);
    if (textDocument_) textDocument_->setDelegate(this);
}

QWidget* CMTextDocumentViewController::loadView() {
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    findBar_ = new QWidget(view);
    auto* findLayout = new QHBoxLayout(findBar_);
    findLayout->setContentsMargins(6, 4, 6, 4);
    findField_ = new QLineEdit(findBar_);
    findField_->setPlaceholderText(QString::fromStdString(localizedString("Find")));
    auto* previous = new QPushButton(QStringLiteral("‹"), findBar_);
    auto* next = new QPushButton(QStringLiteral("›"), findBar_);
    auto* close = new QPushButton(QString::fromStdString(localizedString("Done")), findBar_);
    findLayout->addWidget(findField_, 1);
    findLayout->addWidget(previous);
    findLayout->addWidget(next);
    findLayout->addWidget(close);
    findBar_->hide();
    QObject::connect(findField_, &QLineEdit::returnPressed, this, [this] { findNext(); });
    QObject::connect(next, &QPushButton::clicked, this, [this] { findNext(); });
    QObject::connect(previous, &QPushButton::clicked, this, [this] { findNext(true); });
    auto closeFindBar = [this] {
        findBar_->hide();
        if (editorView_) editorView_->setFocus();
    };
    QObject::connect(close, &QPushButton::clicked, this, closeFindBar);
    // Escape in the bar closes the bar, nothing around it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), findBar_);
    // Limits the key to focus inside the bar, so Escape pressed in the text is left to the editor.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(escape, &QShortcut::activated, this, closeFindBar);
    layout->addWidget(findBar_);

    CMTextView* textView = makeEditorView(view);
    layout->addWidget(textView, 1);
    auto* shortcut = new QShortcut(QKeySequence::Find, view);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] { showFindBar(); });
    // Runs the setEditorDelegate hook, so a subclass configures its view here, before the view
    // tree is returned.
    setEditorView(textView);
    return view;
}

CMTextView* CMTextDocumentViewController::makeEditorView(QWidget* parent) { return new CMTextView(parent); }

void CMTextDocumentViewController::setEditorView(CMTextView* textView) {
    // Cuts the old view's signals to this screen, so a replaced view can no longer post its text
    // to the document.
    if (editorView_) QObject::disconnect(editorView_, nullptr, this, nullptr);
    editorView_ = textView;
    if (editorView_) {
        // The text is called after its document.
        auto name = [this] {
            // With an empty title the view keeps the general name its constructor gave it.
            if (editorView_ && !title().empty()) editorView_->setAccessibleName(QString::fromStdString(title()));
        };
        name();
        // The view is the context object, so this connection ends when the view is destroyed.
        QObject::connect(this, &ViewController::titleChanged, editorView_, name);
        QObject::connect(editorView_, &QPlainTextEdit::textChanged, this, [this] {
            // Text set by setEditorText also emits textChanged; the flag keeps it from being taken
            // for typing.
            if (!settingText_) textViewDidChange();
        });
        QObject::connect(editorView_, &CMTextView::editingEnded, this, [this] { textViewDidEndEditing(); });
    }
    setEditorDelegate();
}

// Hook for subclasses. It also runs after a null view was set, so an override has to check
// editorView() first.
void CMTextDocumentViewController::setEditorDelegate() {}

void CMTextDocumentViewController::setEditorText(const std::string& text) {
    if (!editorView_) return;
    // textChanged is emitted inside setPlainText, so the flag has to be up around exactly this
    // call.
    settingText_ = true;
    editorView_->setPlainText(text);
    settingText_ = false;
}

void CMTextDocumentViewController::viewDidLoad() {
    QuickLookPreviewBaseViewController::viewDidLoad();
    if (startLoadDataAtViewDidLoad_) loadData();
}

void CMTextDocumentViewController::viewWillAppear() {
    QuickLookPreviewBaseViewController::viewWillAppear();
    if (editorView_) editorView_->setEnableAdjustContentInset(true);
}

void CMTextDocumentViewController::viewWillDisappear() {
    QuickLookPreviewBaseViewController::viewWillDisappear();
    // Posts what is still pending before the focus goes. If the view had the focus, clearFocus()
    // below emits editingEnded and brings control here a second time, where the text is compared
    // again.
    textViewDidEndEditing();
    if (editorView_) {
        editorView_->clearFocus();
        editorView_->setEnableAdjustContentInset(false);
    }
}

void CMTextDocumentViewController::loadData() {
    showProgressHUD();
    if (!textDocument_) {
        didLoadText();
        return;
    }
    setTitle(textDocument_->fileURL().filename().string());
    // The answer may come after the screen is gone, so the screen is held weakly, while the
    // callback's own share keeps the document alive until then.
    QPointer<CMTextDocumentViewController> weak(this);
    auto document = textDocument_;
    document->open([weak, document](bool success) {
        if (!weak) return;
        if (success) {
            // A file the user may not write opens read-only, and says so in its title.
            if (document->isReadOnly()) {
                weak->setTitle(document->fileURL().filename().string() + " " + localizedString("(Read-only)"));
                if (weak->editorView_) weak->editorView_->setEditable(false);
            }
            // The document's text takes the place of the preset one, so didLoadText serves both
            // ways of loading.
            weak->presetText_ = document->text();
            weak->didLoadText();
        } else {
            // After a failed open the view keeps its present text and becomes read-only.
            // didLoadText is not called, so the overlay has to be removed here.
            if (weak->editorView_) weak->editorView_->setEditable(false);
            weak->hideHUD();
        }
    });
}

void CMTextDocumentViewController::didLoadText() {
    setEditorText(presetText_);
    hideHUD();
}

void CMTextDocumentViewController::hideHUD() {
    QWidget* host = progressHUDHost();
    hideProgressHUD(host);
    if (host) host->setEnabled(true);
}

void CMTextDocumentViewController::applyDocumentText(CMTextDocument& document, bool isRealTime) {
    // Updates that are not real-time leave the view's text as it is.
    if (isRealTime) setEditorText(document.text());
}

void CMTextDocumentViewController::textViewDidChange() {
    if (textDocument_ && editorView_) textDocument_->postContentUpdated(editorView_->plainText(), false);
}

// Reached on loss of focus, on disappearing and from hasOwnUnsavedWork, so it may run several
// times for one edit. A closed document gets nothing.
void CMTextDocumentViewController::textViewDidEndEditing() {
    // Only a real change goes to the document: leaving must not mark an untouched file changed.
    if (textDocument_ && editorView_ && !(textDocument_->documentState() & CMTextDocument::closed) &&
        editorView_->plainText() != textDocument_->text())
        textDocument_->postContentUpdated(editorView_->plainText(), false);
}

void CMTextDocumentViewController::doneButtonPressed() { dismiss(true); }

void CMTextDocumentViewController::showFindBar() {
    // findBar_ and findField_ are created in loadView, so the view is asked for before they are
    // used.
    view();
    findBar_->show();
    if (editorView_ && editorView_->textCursor().hasSelection())
        findField_->setText(editorView_->textCursor().selectedText());
    // Without a selection the last search text stays in the field; selecting it lets typing
    // replace it.
    findField_->setFocus();
    findField_->selectAll();
}

bool CMTextDocumentViewController::findNext(bool backward) {
    return editorView_ && editorView_->findNext(findField_->text(), backward);
}

void CMTextDocumentViewController::textDocumentDidEnableEditing(CMTextDocument&) {
    if (editorView_) editorView_->setEditable(true);
}

void CMTextDocumentViewController::textDocumentDidDisableEditing(CMTextDocument&) {
    if (editorView_) editorView_->setEditable(false);
}

void CMTextDocumentViewController::textDocumentDidUpdateContent(CMTextDocument& document, bool isRealTime) {
    applyDocumentText(document, isRealTime);
}

void CMTextDocumentViewController::textDocumentDidFail(CMTextDocument&, const CMTextDocumentFailure& failure, bool) {
    // While hasOwnUnsavedWork is saving, the reason is kept for confirmLeavingOwnWork to add to
    // its question.
    if (savingBeforeLeaving_) {
        leavingSaveFailure_ = failure.description;
        return;
    }
    showAlert(localizedString("Error"), failure.description);
}

bool CMTextDocumentViewController::hasOwnUnsavedWork() {
    if (!textDocument_ || (textDocument_->documentState() & CMTextDocument::closed)) return false;
    // The view's latest text must reach the document first, or the check below would miss it.
    textViewDidEndEditing();
    if (!textDocument_->hasUnsavedChanges()) return false;
    // Both are reset before the save, so a reason left from an earlier attempt cannot appear in a
    // new question.
    savingBeforeLeaving_ = true;
    leavingSaveFailure_.clear();
    // As closing would: a text in conflict goes beside the file rather than over it.
    const bool saved = textDocument_->saveKeepingConflicts();
    savingBeforeLeaving_ = false;
    // True means the write failed and the user has to decide; after a successful save the screen
    // may go without a question.
    return !saved;
}

void CMTextDocumentViewController::confirmLeavingOwnWork(std::function<void(bool mayLeave)> answered) {
    const std::string name = textDocument_ ? textDocument_->fileURL().filename().string() : title();
    std::string message = localizedFormat("The changes to \"%@\" could not be written.", {name});
    if (!leavingSaveFailure_.empty()) message += " " + leavingSaveFailure_;
    QPointer<CMTextDocumentViewController> self(this);
    // The question can stay open for a while, so its handlers hold the document weakly and do
    // nothing to one that has gone.
    std::weak_ptr<CMTextDocument> weak = textDocument_;
    auto saveElsewhere = [self, weak, name](std::function<void(bool saved)> saved) {
        if (!self) return saved(false);
        DocumentPicker::Options options;
        options.title = localizedString("Save As");
        const auto extension = std::filesystem::path(name).extension().string();
        // The extension comes with its dot: "notes.sql" gives ".sql" and the filter "sql". "notes"
        // gives an empty one and "notes." just the dot, so neither sets a filter.
        if (extension.size() > 1) options.extensions = {extension.substr(1)};
        DocumentPicker::save(self->view(), name, options,
                             [self, weak, saved = std::move(saved)](std::vector<std::filesystem::path> paths) {
                                 auto document = weak.lock();
                                 // An empty list means no file was picked. Each path through this
                                 // handler calls saved exactly once, with true only after a
                                 // successful write.
                                 if (!self || !document || paths.empty()) return saved(false);
                                 CMTextDocumentFailure failure;
                                 if (document->saveTo(paths.front(), failure)) return saved(true);
                                 self->showAlert(localizedString("Error"), failure.description);
                                 saved(false);
                             });
    };
    presentUnsavedChangesAlert(*this, name,
                               {{},
                                [weak] {
                                    if (auto document = weak.lock()) document->discardChanges();
                                },
                                std::move(answered),
                                std::move(saveElsewhere)},
                               {std::move(message), localizedString("Save As…"), localizedString("Keep Editing")});
}

void CMTextDocumentViewController::textDocumentDidDetectConflict(CMTextDocument& document) {
    // The document may be gone when the user answers; the choice then has no effect. The third
    // handler is empty, so waiting changes nothing in the document.
    std::weak_ptr<CMTextDocument> weak = document.shared_from_this();
    presentDocumentConflictAlert(*this, document.fileURL().filename().string(),
                                 {[weak] {
                                      if (auto d = weak.lock()) d->resolveConflictTakingFile();
                                  },
                                  [weak] {
                                      if (auto d = weak.lock()) d->resolveConflictKeepingMine();
                                  },
                                  {}});
}

}  // namespace cobblemere
