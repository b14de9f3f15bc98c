#pragma once

#include "database/SQLiteError.h"

#include <filesystem>
#include <optional>
#include <string>

namespace cobblemere {

class CMDatabaseProtocol;

// Writes the whole database as one SQL script that restores it: foreign keys off, BEGIN and a
// savepoint; every table's stored CREATE text as it stands followed by its rows (one INSERT
// per row, generated columns left out, REALs with round-trip precision, blobs as hex); then
// the indexes, triggers and views in creation order; RELEASE and COMMIT.
//  - preserveRowids: rowid tables whose key is not the rowid itself also get the rowid;
//  - dataOnly: only the INSERT statements between the opening and closing lines;
//  - includeSystemTables: the rows of sqlite_sequence and the sqlite_stat tables too.
// A full-text table is restored from the stored rows of its shadow tables (index, text and
// configuration exactly as they stand); other virtual tables get their rows, if any. The
// script is read in one read transaction and written to a private file that replaces `url`
// only when complete. `error` is set on failure, and then `url` is untouched.
void dumpDatabaseSQL(const std::filesystem::path& url, bool preserveRowids, bool dataOnly, bool includeSystemTables,
                     std::optional<SQLiteError>& error, const CMDatabaseProtocol& database);

// "<name>_<yyMMdd_HHmmss>.sql" in the temporary folder, for a dump of the named database.
std::filesystem::path dumpFileURL(const std::string& databaseName);

}  // namespace cobblemere
