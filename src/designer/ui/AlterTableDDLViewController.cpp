/*
 * Shows a table's stored SQL in a read-only editor, formatted by the user's preferences. Loading
 * the view starts the first read, and reloadUI starts another on each call. The work collects and
 * formats the statements, then a second step puts the result in the editor and reports an error if
 * there was one. Text and error travel between the two steps in shared pointers.
 */
#include "designer/ui/AlterTableDDLViewController.h"

#include <QVBoxLayout>

#include "database/CMLocalDatabaseTable.h"
#include "database/SQLiteMasterQuery.h"
#include "editor/ui/CMQueryTextView.h"
#include "foundation/LocalizedTexts.h"
#include "platform/LocalizedString.h"
#include "database/SQLFormatPreferences.h"
#include "sql/SQLFormatter.h"

namespace cobblemere {

AlterTableDDLViewController::AlterTableDDLViewController(QObject* parent) : ViewController(parent) {
    setTitle(localizedString("DDL"));
}

QWidget* AlterTableDDLViewController::loadView() {
    auto* view = new QWidget();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    editorView_ = new CMQueryTextView(view);
    editorView_->setEditable(false);
    editorView_->setAccessibleName(QString::fromStdString(localizedString("DDL")));
    layout->addWidget(editorView_);
    return view;
}

void AlterTableDDLViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    reloadUI();
}

std::string AlterTableDDLViewController::schemaText(const CMDatabaseTableKindProtocol& table,
                                                    std::optional<SQLiteError>& error) {
    std::string text;
    // Each part is led by a blank line: a table with one index and no trigger gives "\n\n", the
    // table, "\n\n", the index, "\n". The first error drops the parts already gathered.
    for (const char* type : {"table", "index", "trigger"}) {
        std::string part = schemaSQLOfType(type, {}, error, table);
        if (error) return {};
        if (!part.empty()) text += "\n\n" + part;
    }
    return text + "\n";
}

void AlterTableDDLViewController::reloadUI() {
    view();
    auto table = dataSource_ ? dataSource_->table() : nullptr;
    if (!table) return;
    // The read runs on the table's database, which the work holds while it runs.
    auto database = dataSource_->database();
    // A count, not a flag, because a second reload can start before the first has finished;
    // loading ends only when it is back at 0.
    ++loads_;
    auto text = std::make_shared<std::string>();
    auto error = std::make_shared<std::optional<SQLiteError>>();
    QPointer<AlterTableDDLViewController> self(this);
    const SQLFormatOptions options = formatOptionsFromPreferences();
    asyncExec(
        std::nullopt,
        [table, database, text, error, options] { *text = formatSQL(schemaText(*table, *error), options); },
        [self, text, error] {
            // The page may have been closed while the read ran, so self is checked before anything
            // else is touched.
            if (!self) return;
            --self->loads_;
            if (self->editorView_) self->editorView_->setPlainText(*text);
            if (*error) self->showAlert(localizedError(), (*error)->errorDescription);
        });
}

}  // namespace cobblemere
