#include "database/CMDatabaseView.h"

#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"

namespace cobblemere {

std::shared_ptr<CMDatabaseView> CMDatabaseView::initWithResult(const CMDatabaseProtocol* database,
                                                               const SQLiteResult& result,
                                                               std::optional<SQLiteError>&) {
    const auto& rows = *result.typedData;
    auto view = std::make_shared<CMDatabaseView>(
        database, rows.empty() ? std::string() : resultText(result, rows.front(), "TableName"));
    view->setTableInfoFromResult(result);
    return view;
}

std::string CMDatabaseView::selectAllSQL() const { return "SELECT * FROM " + sqlIdentifier(name_); }

std::string CMDatabaseView::dropSQL() const { return "DROP VIEW " + sqlIdentifier(name_) + ";"; }

void CMDatabaseView::setTableInfoFromResult(const SQLiteResult& result) {
    if (!result.typedData || result.typedData->empty()) return;
    const auto& rows = *result.typedData;
    sql_ = resultText(result, rows.front(), "sql");
    if (!resultHasColumn(result, "name") || !resultHasColumn(result, "type")) return;
    SharedList<CMDatabaseFieldInfo> columns;
    for (const auto& row : rows) {
        columns.push_back(std::make_shared<CMDatabaseFieldInfo>(
            resultText(result, row, "name"), resultText(result, row, "type"), std::nullopt, 0, false, "", false));
    }
    tableInfo_ = std::move(columns);
}

void CMDatabaseView::initTableInfo(std::optional<SQLiteError>& error) {
    auto results = database_->executeSQLWithoutPrepare(CMLocalDatabaseViews::schemaSQLOfViewNamed(name_), error);
    if (error || !results || results->empty()) return;
    const auto& last = *results->back();
    if (last.typedData && !last.typedData->empty()) setTableInfoFromResult(last);
}

}  // namespace cobblemere
