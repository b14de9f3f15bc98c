/*
 * Runs a caller's work on a connection created for that one call. The cipher settings go in right
 * after opening because SQLCipher needs its key before the file is first read. The ATTACH
 * statements come last before the body, so its SQL can already use the aliases.
 */
#include "database/CMDatabaseConnection.h"

#include "database/CMAttachedDatabase.h"
#include "database/CMLocalDatabase.h"
#include "database/SQLiteLocalDatabase.h"
#include "database/ToSQL.h"

namespace cobblemere {

std::optional<SQLiteError> withOpenConnection(const CMDatabaseProtocol& database, const SQLite3Lib& lib,
                                              const CMDatabaseProtocol::PrepareCallback& prepare,
                                              const std::function<void(SQLiteDatabase&)>& body) {
    std::shared_ptr<SQLiteDatabase> connection = database.sqliteDatabaseType().create(database.url(), lib);
    // Declared after the connection, so it is destroyed first and still has a live object to
    // close, even when the body throws.
    struct Closer {
        std::shared_ptr<SQLiteDatabase>& connection;
        ~Closer() { connection->close(); }
    } closer{connection};

    if (auto error = connection->open()) return error;

    auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get());
    auto* document = dynamic_cast<const CMLocalDatabase*>(&database);
    bool mainCipherApplied = false;
    if (local && document) {
        if (auto config = document->sqlCipherConfig()) {
            local->applySQLCipherConfig(&*config);
            mainCipherApplied = true;
        }
    }
    if (prepare) prepare(connection);

    if (local) {
        for (auto& attached : database.attachedDatabases()) {
            // An entry without a database or a path is passed over and does not count as a
            // failure.
            if (!attached || !attached->database) continue;
            const auto path = attached->database->url().string();
            if (path.empty()) continue;
            std::string statement = "ATTACH DATABASE " + sqlLiteral(path) + " AS " + sqlIdentifier(attached->alias);
            if (auto* attachedLocal = dynamic_cast<const CMLocalDatabase*>(attached->database.get())) {
                if (auto config = attachedLocal->sqlCipherConfig()) {
                    statement += " KEY " + sqlLiteral(config->password);
                } else if (mainCipherApplied) {
                    // Without a KEY clause, SQLCipher would try the main database's key on this
                    // file, which has no cipher settings of its own.
                    statement += " KEY ''";
                }
            }
            statement += ";";
            auto results = connection->execute(statement);
            if (!results.empty() && results.back()->error) return results.back()->error;
        }
    }
    // Errors of statements run inside the body do not reach the return value; the caller must
    // collect them there.
    body(*connection);
    return std::nullopt;
}

}  // namespace cobblemere
