/*
 * Lists the column types that a given SQLite version offers.
 */
#include "sql/ColumnDataTypes.h"

#include "sql/SQLKeywordLists.h"

#include <sqlite3.h>

namespace cobblemere {

namespace {

// Encoded as 3 * 1000000 + 37 * 1000 + 0.
constexpr int strictTablesVersion = 3037000;  // 3.37.0

}  // namespace

// Asks the library in use at run time, not the header compiled against.
std::vector<std::string> availableColumnDataTypes() { return availableColumnDataTypes(sqlite3_libversion_number()); }

std::vector<std::string> availableColumnDataTypes(int libraryVersionNumber) {
    std::vector<std::string> types = baseColumnDataTypes();
    if (libraryVersionNumber >= strictTablesVersion) {
        const std::vector<std::string>& strict = strictColumnDataTypes();
        types.insert(types.end(), strict.begin(), strict.end());
    }
    return types;
}

}  // namespace cobblemere
