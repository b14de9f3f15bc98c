#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/SQLiteError.h"

namespace cobblemere {

// One row of a schema table: what it is, its name, the table it belongs to and its text.
struct CMSchemaObject {
    std::string type;  // "table", "index", "view" or "trigger"
    std::string name;
    std::string tableName;
    std::string sql;
    friend bool operator==(const CMSchemaObject&, const CMSchemaObject&) = default;
};

class CMDatabaseTableKindProtocol;

// Every object of the table's database's main schema that has a text, in schema order.
std::vector<CMSchemaObject> loadSchemaObjects(const CMDatabaseTableKindProtocol& table,
                                              std::optional<SQLiteError>& error);

}  // namespace cobblemere
