// Feeds arbitrary bytes to the CREATE TABLE parser, alone and behind a column-list opening so
// that the clause readers are reached quickly. It must return a model for any input, never
// read outside its tokens, and keep the model's invariants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "sql/CMDatabaseParsedTable.h"

using namespace cobblemere;

namespace {

void check(const std::string& sql) {
    CMDatabaseParsedTable table(nullptr, sql);
    if (table.sql != sql || table.tableConstraints.empty()) std::abort();
    for (const auto& column : table.columnDefs) {
        if (!column || column->tableConstraints.empty()) std::abort();
    }
    (void)table.debugDescription();
    (void)table.checkConstraints();
    for (const auto& key : table.foreignKeyConstraints()) (void)key->sqlText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check(text);
    check("CREATE TABLE t(" + text);
    check("CREATE VIRTUAL TABLE t USING m(" + text);
    return 0;
}
