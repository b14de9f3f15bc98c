#include "workspace/ui/DatabaseDiffOutputViewController.h"

#include <QFontDatabase>
#include <QVBoxLayout>

#include "database/SQLiteLocalDatabase.h"
#include "editor/ui/CMTextView.h"
#include "platform/LocalizedString.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ShareSheet.h"
#include "workspace/SQLiteLocalDatabaseDiff.h"

namespace cobblemere {

DatabaseDiffOutputViewController::DatabaseDiffOutputViewController(QObject* parent) : ViewController(parent) {
    shareBarButtonItem_ = new BarButtonItem(BarButtonItem::SystemItem::action, [this] { shareButtonPressed(); }, this);
}

QWidget* DatabaseDiffOutputViewController::loadView() {
    auto* root = new QWidget;
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    textView_ = new CMTextView(root);
    textView_->setEditable(false);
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
    runDiff();
}

void DatabaseDiffOutputViewController::runDiff() {
    // The text is turned into the view's encoding on the worker too, so the UI thread only
    // lays it out.
    auto shown = std::make_shared<QString>();
    const std::filesystem::path first = url1;
    const std::filesystem::path second = url2;
    const std::string table = tableName;
    const bool summary = onlyShowSummary;
    running_ = true;
    QPointer<DatabaseDiffOutputViewController> self(this);
    asyncExec(
        std::nullopt,
        [first, second, table, summary, shown] {
            SQLiteLocalDatabase database1(first);
            SQLiteLocalDatabase database2(second);
            DatabaseDiffResult result = runDatabaseDiff(database1, database2, nullptr, nullptr, table, summary);
            *shown = QString::fromStdString(result.error ? result.error->errorDescription : result.text);
        },
        [self, shown] {
            if (!self) return;
            if (self->textView_) self->textView_->QPlainTextEdit::setPlainText(*shown);
            self->running_ = false;
        });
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
