#pragma once

#include <string>
#include <vector>

namespace cobblemere {

class CMAlterTable;

// One warning (localized) per view or trigger whose text names a column that the edited
// definition no longer has: SQLite refuses the rebuild while such a text exists.
std::vector<std::string> deletedColumnWarnings(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable);

// The columns of the table as loaded that the edited definition no longer has (names at load).
std::vector<std::string> deletedColumnNames(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable);

// Whether an expression names a column called `name` (any ASCII letter case), bare or quoted
// with double quotes, backticks or brackets; string literals, comments, function names and
// collation names do not count.
bool expressionNamesColumn(const std::string& sql, const std::string& name);

}  // namespace cobblemere
