/*
 * Turns the rows of the tables script into a table object: columns, primary key, row-id alias and
 * table options. The tables list hands in rows it already has, while a load by name first runs the
 * script and then opens a second connection for collations and AUTOINCREMENT flags. Both end in
 * setTableInfoFromRows, which gathers the details in local variables and assigns the members last.
 * Callers have to look at error, because the factories return an object either way.
 */
#include "database/CMLocalDatabaseTable.h"

#include <algorithm>

#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabase.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/SQLiteLocalDatabase.h"
#include "sql/AppendWithSpace.h"
#include "sql/SQLCreateTableParser.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

// Only text is lowered, so the second argument must already be lower case: "RowID" matches
// "rowid", but "rowid" does not match "ROWID". Letters outside ASCII compare as they are, as in
// SQLite's own matching of identifiers.
bool asciiEqualsIgnoringCase(std::string_view text, std::string_view lowercase) {
    return std::equal(text.begin(), text.end(), lowercase.begin(), lowercase.end(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

}  // namespace

std::shared_ptr<CMLocalDatabaseTable> CMLocalDatabaseTable::initWithRows(const CMDatabaseProtocol* database,
                                                                         const SchemaRows& rows,
                                                                         std::optional<SQLiteError>& error) {
    auto table = std::make_shared<CMLocalDatabaseTable>(
        database, rows.empty() ? std::string() : rows.text(0, SchemaColumn::tableName));
    table->setTableInfoFromRows(rows, true, error);
    return table;
}

std::shared_ptr<CMLocalDatabaseTable> CMLocalDatabaseTable::makeForLocalDatabase(const CMLocalDatabase& database,
                                                                                 std::string name,
                                                                                 std::optional<SQLiteError>& error) {
    auto table = std::make_shared<CMLocalDatabaseTable>(&database, std::move(name));
    table->initTableInfo(error);
    return table;
}

std::string CMLocalDatabaseTable::typeWithoutGeneratedClause(const std::string& type) {
    std::string cut;
    for (const auto& token : SQLiteTokenizer::tokenViewsFrom(type, false)) {
        // The clause and all that follows it are dropped; a type that starts with GENERATED gives
        // an empty string.
        if (token.tokenType == TK_GENERATED) break;
        appendWithSpace(cut, token.token);
    }
    return cut;
}

void CMLocalDatabaseTable::initTableInfo(std::optional<SQLiteError>& error) {
    auto results = database_->executeSQLWithPrepare(
        CMLocalDatabaseTables::schemaSQLOfTableNamed(name_), error,
        [](const std::shared_ptr<SQLiteDatabase>& connection) { connection->registerGetVirtualTableModuleFunction(); });
    // The script has two statements and its rows are in the second result; with fewer results the
    // table stays as it was.
    if (error || !results || results->size() < 2) return;
    setTableInfoFromResult(*results->back(), false, error);
}

void CMLocalDatabaseTable::setTableInfoFromRows(const SchemaRows& rows, bool listLoad,
                                                std::optional<SQLiteError>& error) {
    // Starting from the present values lets a load without rows keep the CREATE text and the
    // virtual flag while it empties the columns.
    std::string newSql = sql_;
    bool newVirtual = isVirtualTable_;
    if (!rows.empty()) {
        SQLiteNumberText buffer;
        newSql = rows.text(0, SchemaColumn::sql);
        newVirtual = rows.textView(0, SchemaColumn::isVirtualTable, buffer) == "1";
        if (rows.textView(0, SchemaColumn::canNotBeRead, buffer) == "1") {
            // A virtual table whose module this connection lacks: no columns can be read.
            sql_ = newSql;
            isVirtualTable_ = newVirtual;
            // The columns, keys and table options are left alone on this path, and error is not
            // set.
            setParsedTable(parse(sql_));
            return;
        }
    }

    std::shared_ptr<SQLiteDatabase> connection;
    if (listLoad) {
        // A list load opens no connection and goes on only when no earlier error is pending.
        if (error) return;
    } else {
        connection = database_->sqliteDatabaseType().create(database_->url(), SQLite3LibSystem);
        error = connection->open();
        if (error) {
            connection->close();
            return;
        }
        auto* local = dynamic_cast<SQLiteLocalDatabase*>(connection.get());
        auto* document = dynamic_cast<const CMLocalDatabase*>(database_);
        if (local && document) {
            // SQLCipher needs its key before the first read of the file, so this comes ahead of
            // the metadata calls.
            if (auto config = document->sqlCipherConfig()) local->applySQLCipherConfig(&*config);
        }
    }
    // Closes the connection on each way out from here, including the return inside the loop. It is
    // declared after connection and so destroyed before it, while the reference still holds; in a
    // list load the pointer is null and nothing is closed.
    struct Closer {
        std::shared_ptr<SQLiteDatabase>& connection;
        ~Closer() {
            if (connection) connection->close();
        }
    } closer{connection};

    SharedList<CMDatabaseFieldInfo> columns;
    SharedList<CMDatabasePrimaryKeyInfo> keys;
    columns.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        std::string name = rows.text(row, SchemaColumn::name);
        std::string type = rows.text(row, SchemaColumn::type);
        SQLiteNumberText buffer;
        const bool notNull = rows.textView(row, SchemaColumn::notNull, buffer) != "0";
        std::optional<std::string> defaultValue;
        // A column without a DEFAULT clause reports SQL NULL and stays nullopt, whereas DEFAULT
        // NULL reports the text NULL.
        if (!rows.isNull(row, SchemaColumn::defaultValue)) defaultValue = rows.text(row, SchemaColumn::defaultValue);
        const std::int64_t primaryKey = rows.integer(row, SchemaColumn::primaryKey);
        const std::int64_t hidden = rows.integer(row, SchemaColumn::hidden);
        // SQLite reports 2 for a virtual and 3 for a stored generated column.
        if (hidden == 2 || hidden == 3) type = typeWithoutGeneratedClause(type);
        // The value is the column's place in the primary key, counted from 1, and 0 for a column
        // outside it.
        if (primaryKey >= 1) keys.push_back(std::make_shared<CMDatabasePrimaryKeyInfo>(name, primaryKey, false));
        std::string collation;
        bool autoIncrement = false;
        if (connection && !newVirtual) {
            auto metadata = connection->tableColumnMetadata(name_, name, error);
            // A partly read table is never published: it would show too few columns and could
            // offer a row-id alias that a later column uses.
            if (error) return;
            collation = metadata.collation;
            autoIncrement = metadata.autoIncrement;
        }
        columns.push_back(std::make_shared<CMDatabaseFieldInfo>(std::move(name), std::move(type),
                                                                std::move(defaultValue), primaryKey, notNull,
                                                                std::move(collation), autoIncrement));
    }

    // A list load reads only the table options now and leaves the parse for later; virtual
    // tables, whose module arguments may be anything, are parsed at once.
    std::shared_ptr<CMDatabaseParsedTable> parsed;
    SQLCreateTableOptions options;
    if (listLoad && !newVirtual) {
        options = SQLCreateTableParser::readTableOptions(newSql);
    } else {
        parsed = parse(newSql);
        options = {parsed->withoutRowID, parsed->isStrict};
    }
    // Takes the first row-id name that no column uses: with a column RowID the alias is oid, and
    // with all three names taken it stays empty. A WITHOUT ROWID table has no row id and so no
    // alias.
    std::string alias;
    if (!options.withoutRowID) {
        auto used = [&](const char* candidate) {
            return std::any_of(columns.begin(), columns.end(),
                               [&](const auto& c) { return asciiEqualsIgnoringCase(c->name, candidate); });
        };
        for (const char* candidate : {"rowid", "oid", "_rowid_"}) {
            if (!used(candidate)) {
                alias = candidate;
                break;
            }
        }
    }
    // Without a declared key the row-id alias becomes the single key; if there is no alias either,
    // the list stays empty.
    if (keys.empty() && !alias.empty()) keys.push_back(std::make_shared<CMDatabasePrimaryKeyInfo>(alias, 1, true));
    // Rows come in column order, not key order. For columns a, b with PRIMARY KEY (b, a), a has
    // number 2 and b has 1, so sorting puts b first.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a->sequenceNumber < b->sequenceNumber; });

    // From here on error is no longer touched, so the new details replace the old ones together.
    sql_ = std::move(newSql);
    isVirtualTable_ = newVirtual;
    tableInfo_ = std::move(columns);
    if (parsed)
        setParsedTable(std::move(parsed));
    else
        deferParse();
    isWithoutRowIDTable_ = options.withoutRowID;
    isStrictTable_ = options.isStrict;
    availableRowIDAlias_ = std::move(alias);
    primaryKeysInfo_ = std::move(keys);
}

}  // namespace cobblemere
