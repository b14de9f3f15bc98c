/*
 * Tries column renames and schema tests on a throwaway in-memory database built from the CREATE
 * texts alone, so the user's own file is not touched. Renaming and testing both begin with the
 * same replay. A rename then takes the stored texts before and after its statements and reports
 * the objects whose text differs. The statement builders work on text alone, so what they return
 * can also go into a script.
 */
#include "designer/SchemaRenameRewriter.h"

#include <sqlite3.h>

#include <map>
#include <memory>

#include "database/ToSQL.h"

namespace cobblemere {

namespace {

struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Connection = std::unique_ptr<sqlite3, ConnectionCloser>;

// Returns nothing on success and SQLite's message on failure. sqlite3_exec stops at the first
// statement that fails, so the rest of a longer text does not run.
std::optional<std::string> run(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return text;
}

// Maps type and name to the stored CREATE text. The map is empty when the query cannot be
// prepared.
std::map<std::pair<std::string, std::string>, std::string> schemaTexts(sqlite3* db) {
    std::map<std::pair<std::string, std::string>, std::string> texts;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM main.sqlite_master WHERE sql IS NOT NULL", -1, &statement,
                           nullptr) != SQLITE_OK)
        return texts;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        auto column = [&](int i) {
            // The pointer is good only until the next step or finalize, hence the copy into a
            // string.
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            return std::string(text ? text : "");
        };
        texts[{column(0), column(1)}] = column(2);
    }
    sqlite3_finalize(statement);
    return texts;
}

// SQLite reserves this prefix in any letter case and refuses a CREATE that uses it.
bool startsWithSQLitePrefix(const std::string& name) {
    if (name.size() < 7) return false;
    std::string prefix = name.substr(0, 7);
    for (char& c : prefix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return prefix == "sqlite_";
}

// The schema without data in a private in-memory database; null when none can be opened (the
// reason in `error`). Tables first so that indexes, views and triggers find them. An object
// SQLite cannot make here (a virtual table of an unknown module, a shadow table made already)
// is left out.
Connection replayed(const std::vector<CMSchemaObject>& schema, std::string& error) {
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and must be
        // closed after it is read.
        error = raw ? sqlite3_errmsg(raw) : "out of memory";
        if (raw) sqlite3_close_v2(raw);
        return nullptr;
    }
    Connection db(raw);
    for (const char* type : {"table", "index", "view", "trigger"}) {
        for (const auto& object : schema) {
            // An index SQLite makes for a UNIQUE or PRIMARY KEY constraint has no text of its own
            // and comes with its table.
            if (object.type != type || object.sql.empty() || startsWithSQLitePrefix(object.name)) continue;
            (void)run(db.get(), object.sql);
        }
    }
    return db;
}

}  // namespace

// ROLLBACK TO undoes the helper table but leaves the savepoint open, so RELEASE has to follow.
std::string SchemaRenameRewriter::schemaTestStatements() {
    // The rename rewrites double-quoted strings across the schema: rolling back to the savepoint
    // keeps only its verdict.
    return "SAVEPOINT _cobblemere_schema_test; CREATE TABLE _cobblemere_schema_test(c); "
           "ALTER TABLE _cobblemere_schema_test RENAME COLUMN c TO c; ROLLBACK TO _cobblemere_schema_test; "
           "RELEASE _cobblemere_schema_test;";
}

// Tests just the objects the replay could create; one that was left out there cannot fail here.
std::optional<std::string> SchemaRenameRewriter::schemaError(const std::vector<CMSchemaObject>& schema) {
    std::string error;
    Connection db = replayed(schema, error);
    if (!db) return error;
    return run(db.get(), schemaTestStatements());
}

// Swapping a and b gives four statements: a to _cobblemere_rename_0, b to _cobblemere_rename_1,
// then _0 to b and _1 to a.
std::vector<std::string> SchemaRenameRewriter::renameStatements(const std::string& tableName,
                                                                const std::vector<ColumnRename>& renames) {
    std::vector<ColumnRename> effective;
    for (const auto& rename : renames) {
        if (rename.from != rename.to) effective.push_back(rename);
    }
    const std::string table = sqlIdentifier(tableName);
    std::vector<std::string> statements;
    auto statement = [&](const std::string& from, const std::string& to) {
        statements.push_back("ALTER TABLE " + table + " RENAME COLUMN " + sqlIdentifier(from) + " TO " +
                             sqlIdentifier(to) + ";");
    };
    if (effective.size() == 1) {
        statement(effective.front().from, effective.front().to);
        return statements;
    }
    // Stand-in names differ from every name involved.
    auto standIn = [&](std::size_t i) {
        std::string name = "_cobblemere_rename_" + std::to_string(i);
        // Each added underscore makes a new name, so the whole list is checked again until a pass
        // finds no clash.
        for (bool clash = true; clash;) {
            clash = false;
            for (const auto& rename : effective) {
                if (rename.from == name || rename.to == name) clash = true;
            }
            if (clash) name += "_";
        }
        return name;
    };
    // Every old name is given up before a new one is taken. standIn(i) depends only on i and the
    // list, so both loops get the same name.
    for (std::size_t i = 0; i < effective.size(); ++i) statement(effective[i].from, standIn(i));
    for (std::size_t i = 0; i < effective.size(); ++i) statement(standIn(i), effective[i].to);
    return statements;
}

SchemaRenameRewriter::Result SchemaRenameRewriter::apply(const std::vector<CMSchemaObject>& schema,
                                                         const std::string& tableName,
                                                         const std::vector<ColumnRename>& renames) {
    Result result;
    std::string openError;
    Connection db = replayed(schema, openError);
    if (!db) {
        result.error = openError;
        return result;
    }
    // Taken from the replay and not from `schema`, because SQLite normalizes the start of a CREATE
    // text when it stores it, and that would look like a change.
    const auto before = schemaTexts(db.get());
    if (!before.contains({"table", tableName})) {
        result.error = "no such table: " + tableName;
        return result;
    }
    for (const auto& statement : renameStatements(tableName, renames)) {
        // The first refusal ends the work with `changed` still empty.
        if (auto error = run(db.get(), statement)) {
            result.error = *error;
            return result;
        }
    }
    const auto after = schemaTexts(db.get());
    for (const auto& object : schema) {
        auto found = after.find({object.type, object.name});
        auto old = before.find({object.type, object.name});
        if (found == after.end() || old == before.end() || found->second == old->second) continue;
        CMSchemaObject changed = object;
        changed.sql = found->second;
        result.changed.push_back(std::move(changed));
    }
    return result;
}

}  // namespace cobblemere
