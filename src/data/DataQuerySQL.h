#pragma once

#include "foundation/preferences/PreferencesDataEditor.h"
#include "grid/SortDescriptor.h"

#include <optional>
#include <string>
#include <string_view>

namespace cobblemere {

// The texts a data screen builds for its SELECT.

// "" without a descriptor or key; else "ORDER BY <key>" with " DESC" when descending, the key
// written as an identifier.
std::string orderByClause(const std::optional<SortDescriptor>& descriptor);

// selectAll, whereCondition, orderBy and "LIMIT 1000" (for limit1000) joined by single blanks,
// empty parts left out, then ";".
std::string dataQuerySQL(const std::string& selectAll, const std::string& whereCondition, const std::string& orderBy,
                         PreferencesLimitRowsStyle limitRowsStyle);

// True when the text holds one statement: after its first ";" only blanks and comments follow.
// A condition that smuggles in a second statement ("1; DELETE FROM t") fails this.
bool isSingleStatement(std::string_view sql);

}  // namespace cobblemere
