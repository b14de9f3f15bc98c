/*
 * Builds a view object from schema rows and reloads it on demand. The views list gives one row
 * with the name and CREATE text, so the columns stay empty until initTableInfo runs the script for
 * this one view. Both paths end in setTableInfoFromRows, which tells the two row shapes apart by
 * their columns.
 */
#include "database/CMDatabaseView.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"

namespace cobblemere {

std::shared_ptr<CMDatabaseView> CMDatabaseView::initWithRows(const CMDatabaseProtocol* database, const SchemaRows& rows,
                                                             std::optional<SQLiteError>&) {
    auto view = std::make_shared<CMDatabaseView>(database,
                                                 rows.empty() ? std::string() : rows.text(0, SchemaColumn::tableName));
    view->setTableInfoFromRows(rows);
    return view;
}

std::string CMDatabaseView::selectAllSQL() const { return "SELECT * FROM " + sqlIdentifier(name_); }

std::string CMDatabaseView::dropSQL() const { return "DROP VIEW " + sqlIdentifier(name_) + ";"; }

void CMDatabaseView::setTableInfoFromRows(const SchemaRows& rows) {
    if (rows.empty()) return;
    sql_ = rows.text(0, SchemaColumn::sql);
    // Rows of the views list carry only TableName and sql; returning here keeps columns that were
    // read earlier.
    if (!rows.hasColumn(SchemaColumn::name) || !rows.hasColumn(SchemaColumn::type)) return;
    SharedList<CMDatabaseFieldInfo> columns;
    columns.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The views script asks only for name and type, so default, key and NOT NULL get neutral
        // values.
        columns.push_back(std::make_shared<CMDatabaseFieldInfo>(
            rows.text(row, SchemaColumn::name), rows.text(row, SchemaColumn::type), std::nullopt, 0, false, "", false));
    }
    tableInfo_ = std::move(columns);
}

void CMDatabaseView::initTableInfo(std::optional<SQLiteError>& error) {
    auto results = database_->executeSQLWithoutPrepare(CMLocalDatabaseViews::schemaSQLOfViewNamed(name_), error);
    if (error || !results || results->empty()) return;
    // The script starts with a plain SELECT 1, so the view's rows are in the last result.
    const auto& last = *results->back();
    if (last.typedData && !last.typedData->empty()) setTableInfoFromRows(SchemaRows(last));
}

}  // namespace cobblemere
