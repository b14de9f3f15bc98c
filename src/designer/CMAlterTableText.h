#pragma once

#include <optional>
#include <string>
#include <utility>

#include "sql/ParsedTableConstraint.h"

namespace cobblemere {

// A column's CHECK expressions as one text: the only one as written, several as
// "(e1) AND (e2)" (fails exactly when one of them fails). Empty without a CHECK or column.
std::string combinedColumnCheck(const ParsedTableColumnDef* def);
// The CONSTRAINT name of the column's CHECK when it has exactly one; empty otherwise.
std::string columnCheckName(const ParsedTableColumnDef* def);
// The expression and store type of the column's last generated-column clause.
std::optional<std::pair<std::string, std::string>> generatedColumnOf(const ParsedTableColumnDef* def);
// SQLite compares names without regard to ASCII letter case.
bool equalsIgnoringASCIICase(const std::string& a, const std::string& b);

// The "DEFAULT …" clause of a stored default: a literal, a signed number or a bare word as it
// stands (SQLite reads a double-quoted string or a bare word after DEFAULT as text, while in
// parentheses it would be a column name), anything else in parentheses. "" stands for ''.
std::string defaultValueClause(const std::string& value);
// A declared type as it can be written back: plain words with an optional "(n[, m])" as they
// are, anything else (a dot, a keyword, a quote) in double quotes, which SQLite reads as the
// same type name.
std::string declaredTypeSQL(const std::string& type);
// A column type as table_xinfo reports it, without a "GENERATED ALWAYS" that older SQLite
// versions leave in it; the spacing of the rest is kept.
std::string typeBeforeGeneratedClause(const std::string& type);
// True when the expression names the table: as a column qualifier ("t.a", "main.t.a", and any
// schema name before it, which SQLite ignores inside the table's own expressions) or in a
// subquery.
bool namesTable(const std::string& expression, const std::string& tableName);

}  // namespace cobblemere
