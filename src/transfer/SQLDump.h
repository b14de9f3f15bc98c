#pragma once

#include "database/SQLiteError.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cobblemere {

class CMDatabaseProtocol;

// Writes the whole database as one SQL script that restores it: foreign keys off, BEGIN and a
// savepoint; every table's stored CREATE text as it stands followed by its rows (one INSERT
// per row, generated columns left out, REALs with round-trip precision, blobs as hex); then
// the indexes, triggers and views in creation order; the header's user_version and
// application_id when not 0; RELEASE and COMMIT.
//  - preserveRowids: rowid tables whose key is not the rowid itself also get the rowid;
//  - dataOnly: only the INSERT statements between the opening and closing lines, for tables
//    that exist in the target: a full-text table gets its rows, docids, language ids and
//    settings through the table itself (an external-content one is rebuilt from its content
//    after the rows; one without text of its own, or that cannot be read here, gets its stored
//    index only where the target's table has never held rows; one whose name the script cannot
//    write is left out; the rows of one keep their docids, which a comment before them says),
//    sqlite_sequence ends with one row per table holding the higher of the source's and the
//    target's value, statistics rows are left out; what is left out or loaded only in part (an
//    external-content index that held other rows than its content included) is named in
//    comments before the first line and in `notes`, one sentence per table;
//  - includeSystemTables: the rows of sqlite_sequence and the sqlite_stat tables too.
// A full-text table is restored from the stored rows of its shadow tables (index, text and
// configuration exactly as they stand); other virtual tables get their rows, if any; one whose
// module this SQLite lacks gets its schema entry as stored. A CREATE text that the sqlite3 shell
// would read otherwise (a carriage return before a line end) is made from the text the shell
// reads and then given its stored text through the schema table. The script is read in one read
// transaction and written to a private file that replaces `url` only when complete. `error` is
// set on failure, and then `url` is untouched.
void dumpDatabaseSQL(const std::filesystem::path& url, bool preserveRowids, bool dataOnly, bool includeSystemTables,
                     std::optional<SQLiteError>& error, const CMDatabaseProtocol& database,
                     std::vector<std::string>* notes = nullptr);

// "<name>_<yyMMdd_HHmmss>.sql" in the temporary folder, for a dump of the named database.
std::filesystem::path dumpFileURL(const std::string& databaseName);

}  // namespace cobblemere
