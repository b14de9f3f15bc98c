/*
 * Merges the table names of two databases into one sorted list without repeats and puts an empty
 * entry at its head.
 */
#include "workspace/DatabaseDiffTableChoices.h"

#include <algorithm>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"

namespace cobblemere {

std::vector<std::string> databaseDiffTableChoices(const CMDatabaseProtocol& first, const CMDatabaseProtocol& second) {
    std::vector<std::string> names;
    for (const CMDatabaseProtocol* database : {&first, &second}) {
        for (const auto& table : database->tables()->tables()) names.push_back(table->name());
    }
    // UTF-8 bytes compare in code-point order.
    std::sort(names.begin(), names.end());
    // unique drops only neighbouring repeats, so it needs the sorted list: a, b, b becomes a, b.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    names.insert(names.begin(), std::string());
    return names;
}

}  // namespace cobblemere
