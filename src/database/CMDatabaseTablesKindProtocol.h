#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "database/CMDatabaseTableKindProtocol.h"

namespace cobblemere {

// The list of tables or of views of one database. Loading replaces the whole list in one step
// and keeps the previous list when it fails. The list may be read on one thread while another
// loads it.
class CMDatabaseTablesKindProtocol {
public:
    virtual ~CMDatabaseTablesKindProtocol() = default;

    virtual const CMDatabaseProtocol* database() const = 0;
    // The objects as last loaded, sorted by name without regard to case.
    virtual SharedList<CMDatabaseTableKindProtocol> tables() const = 0;
    virtual void setTables(SharedList<CMDatabaseTableKindProtocol> tables) = 0;
    virtual void loadTables(std::optional<SQLiteError>& error) = 0;
};

// The position of the first object whose lower-cased name equals `name` exactly.
std::optional<std::size_t> indexOfTableNamed(const SharedList<CMDatabaseTableKindProtocol>& tables,
                                             std::string_view name);

// a before b when a's name orders before b's comparing without regard to case (no locale).
bool tableNameOrderedBefore(const std::string& a, const std::string& b);

}  // namespace cobblemere
