#pragma once

#include <functional>
#include <optional>

#include "database/CMDatabaseProtocol.h"

namespace cobblemere {

// Opens a connection to the document (its cipher settings, `prepare`, then its attached
// databases), hands it to `body` for any number of executes, and closes it on every path.
// executeSQL runs one script in it; a long script runs a piece at a time on one connection (a
// transaction begun in one piece ends in a later one). Returns the error that kept `body` from running (the open or an ATTACH
// failed), none when it ran.
std::optional<SQLiteError> withOpenConnection(const CMDatabaseProtocol& database, const SQLite3Lib& lib,
                                              const CMDatabaseProtocol::PrepareCallback& prepare,
                                              const std::function<void(SQLiteDatabase&)>& body);

}  // namespace cobblemere
