#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace cobblemere {

// Fixed word lists for completion and the designer's pickers. An empty first entry of a picker
// list stands for no choice. Created once, never changed.

// The most used words, offered first by completion.
const std::vector<std::string>& commonSQLKeywords();
// The scanner's keywords in lower case without those most used above, plus "full join" and
// "right join"; completion breaks ties by the position in this list.
const std::vector<std::string>& sqlKeywords();
// Each entry of sqlKeywords() with its 0-based position.
const std::map<std::string, std::size_t>& sqlKeywordIndex();

inline constexpr std::string_view setNullAction = "SET NULL";
inline constexpr std::string_view notNullConstraint = "NOT NULL";
inline constexpr std::string_view createVirtualTablePrefix = "CREATE VIRTUAL TABLE";

const std::vector<std::string>& conflictClauses();
const std::vector<std::string>& sortOrders();
const std::vector<std::string>& collationNames();
const std::vector<std::string>& foreignKeyActions();
const std::vector<std::string>& generatedColumnKinds();
const std::vector<std::string>& baseColumnDataTypes();
// Offered in addition from SQLite 3.37.0 on.
const std::vector<std::string>& strictColumnDataTypes();

}  // namespace cobblemere
