#include "workspace/ui/DatabaseDiffOutputViewController.h"

#include <QFontDatabase>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "database/SQLiteLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ShareSheet.h"
#include "workspace/SQLiteLocalDatabaseDiff.h"

namespace cobblemere {

DatabaseDiffOutputViewController::DatabaseDiffOutputViewController(QObject* parent) : ViewController(parent) {
    shareBarButtonItem_ = new BarButtonItem(
        BarButtonItem::SystemItem::action, [this] { shareButtonPressed(); }, this);
}

QWidget* DatabaseDiffOutputViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    textView_ = new CMTextView(root);
    textView_->setEditable(false);
    // Read-only, yet the keyboard moves through the text and selects it, as the mouse does.
    textView_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    textView_->setLineWrapMode(QPlainTextEdit::NoWrap);
    textView_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    textView_->setAccessibleName(QString::fromStdString(localizedString("Diff Result")));
    layout->addWidget(textView_);
    return root;
}

void DatabaseDiffOutputViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    setTitle(localizedString("Diff Result"));
    navigationItem().setRightBarButtonItem(shareBarButtonItem_);
    textView_->setEnableCodingStyleTab(true);
    textView_->clear();
    // Read-only: nothing to undo, and no copy of every insertion kept for it.
    textView_->document()->setUndoRedoEnabled(false);
    runDiff();
}

void DatabaseDiffOutputViewController::runDiff() {
    auto text = std::make_shared<std::string>();
    const std::filesystem::path first = url1;
    const std::filesystem::path second = url2;
    const std::string table = tableName;
    const bool summary = onlyShowSummary;
    running_ = true;
    shareBarButtonItem_->setEnabled(false);
    QPointer<DatabaseDiffOutputViewController> self(this);
    asyncExec(
        std::nullopt,
        [first, second, table, summary, text] {
            SQLiteLocalDatabase database1(first);
            SQLiteLocalDatabase database2(second);
            DatabaseDiffResult result = runDatabaseDiff(database1, database2, nullptr, nullptr, table, summary);
            *text = result.error ? result.error->errorDescription : std::move(result.text);
        },
        [self, text] {
            if (self) self->showText(std::move(*text));
        });
}

void DatabaseDiffOutputViewController::showText(std::string text) {
    pendingText_ = std::move(text);
    pendingOffset_ = 0;
    appendPendingText();
}

void DatabaseDiffOutputViewController::appendPendingText() {
    if (!textView_) return;
    // A long script goes in a block of lines per turn of the event loop, so the window stays
    // responsive while the view splits it into lines; blocks end after a line break, never
    // inside a character.
    constexpr std::size_t blockSize = 256 * 1024;
    std::size_t end = std::min(pendingText_.size(), pendingOffset_ + blockSize);
    if (end < pendingText_.size()) {
        const std::size_t lineEnd = pendingText_.find('\n', end);
        end = lineEnd == std::string::npos ? pendingText_.size() : lineEnd + 1;
    }
    QTextCursor cursor(textView_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(
        QString::fromUtf8(pendingText_.data() + pendingOffset_, static_cast<qsizetype>(end - pendingOffset_)));
    // The view's own cursor stays at the start; later blocks go in after it.
    if (pendingOffset_ == 0) textView_->moveCursor(QTextCursor::Start);
    pendingOffset_ = end;
    if (pendingOffset_ < pendingText_.size()) {
        QTimer::singleShot(0, this, [this] { appendPendingText(); });
        return;
    }
    pendingText_ = std::string();
    pendingOffset_ = 0;
    running_ = false;
    shareBarButtonItem_->setEnabled(true);
}

void DatabaseDiffOutputViewController::shareButtonPressed() {
    ShareItem item;
    item.text = textView_ ? textView_->plainText() : std::string();
    item.mimeType = "text/plain";
    item.suggestedFileName = localizedString("Diff Result") + (onlyShowSummary ? ".txt" : ".sql");
    // Anchored at the Share button where it is shown, else at the text view.
    QWidget* anchor = nullptr;
    for (QObject* object : shareBarButtonItem_->associatedObjects()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && widget->isVisible()) anchor = widget;
    }
    if (!anchor) anchor = view();
    QPointer<DatabaseDiffOutputViewController> self(this);
    ShareSheet::present(view(), anchor->mapToGlobal(QPoint(0, anchor->height())), std::move(item),
                        [self](std::optional<std::string> error) {
                            if (self && error) self->showAlert(localizedString("Error"), *error);
                        });
}

}  // namespace cobblemere
