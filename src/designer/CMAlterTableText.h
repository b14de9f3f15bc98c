#pragma once

#include <optional>
#include <string>
#include <utility>

#include "sql/ParsedTableConstraint.h"

namespace cobblemere {

// A column's CHECK expressions as one text: the only one as written, several as
// "(e1) AND (e2)" (fails exactly when one of them fails). Empty without a CHECK or column.
std::string combinedColumnCheck(const ParsedTableColumnDef* def);
// The expression and store type of the column's last generated-column clause.
std::optional<std::pair<std::string, std::string>> generatedColumnOf(const ParsedTableColumnDef* def);
// SQLite compares names without regard to ASCII letter case.
bool equalsIgnoringASCIICase(const std::string& a, const std::string& b);

}  // namespace cobblemere
