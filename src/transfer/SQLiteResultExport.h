#pragma once

#include "database/SQLiteResult.h"
#include "transfer/ExportDataProtocolExportType.h"
#include "transfer/ExportSelection.h"
#include "transfer/StatementExportTable.h"

#include <set>
#include <string>

namespace cobblemere {

// The export texts of a result. Each call reads only its arguments and the format preferences
// and may run on any thread. Every writer checks its positions first: a row or column outside
// the result, or a key column missing from it, throws SQLiteError (code -1) and nothing is
// written.

// CSV, JSON or Markdown text of the chosen rows and columns, with the result's column names;
// the empty text for the statement kinds (they need a table) and for a result without columns.
std::string exportText(const SQLiteResult& result, const ExportRowSelection& rows,
                       const ExportDataProtocolExportType& exportType, const ExportColumnSelection& columns);

// One INSERT per chosen row (ascending), optionally after the table's CREATE statements and
// inside BEGIN … COMMIT. Keywords follow the format preferences. A failure to read the CREATE
// statements leaves that part out. The empty text for a result without columns.
std::string insertStatementsText(const SQLiteResult& result, const StatementExportTable& table,
                                 const std::set<std::size_t>& rows, bool includeCreateTable, bool includeTransaction,
                                 const ExportColumnSelection& columns);

// One UPDATE per chosen row (ascending) writing the chosen non-key columns back, with a row
// condition on the table's primary key; optionally inside BEGIN … COMMIT. The empty text for a
// result without columns.
std::string updateStatementsText(const SQLiteResult& result, const StatementExportTable& table,
                                 const std::set<std::size_t>& rows, bool includeTransaction,
                                 const ExportColumnSelection& columns);

// "WHERE k1 == <value> AND k2 IS NULL" for the row at `row`, by the key names in order (the
// values found by column name); "WHERE " when there are no keys. Keywords follow the format
// preferences. Throws SQLiteError (code -1) when a key column is not in the result.
std::string rowConditionText(const SQLiteResult& result, std::size_t row,
                             const std::vector<std::string>& primaryKeyFieldNames);
// The same for each of `rows` in order, with the keywords formatted once for all.
std::vector<std::string> rowConditionTexts(const SQLiteResult& result, const std::vector<std::size_t>& rows,
                                           const std::vector<std::string>& primaryKeyFieldNames);

// The key values of each of `rows` as literals, by the key names in order, written as
// rowConditionText writes them ("NULL" for a null). Throws as rowConditionText does.
std::vector<std::vector<std::string>> rowKeyLiterals(const SQLiteResult& result, const std::vector<std::size_t>& rows,
                                                     const std::vector<std::string>& primaryKeyFieldNames);

}  // namespace cobblemere
