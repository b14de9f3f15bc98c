/*
 * Writes the schema scripts for tables and views, and turns their results into sorted lists of
 * objects. reloadTablesAndViews runs both scripts on one connection, while loadTablesDefault runs
 * the script of a single list. Either way setTablesFromResult cuts the rows into one group per
 * name, lets makeTable build each object, sorts them and swaps the list in under its mutex. The
 * scripts and the code that picks results by position depend on each other: adding or removing a
 * statement shifts those positions.
 */
#include "database/CMLocalDatabaseTables.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseView.h"
#include "database/CMLocalDatabaseTable.h"
#include "database/ToSQL.h"
#include "foundation/UTF16Text.h"

namespace cobblemere {

namespace {

// Returns the text unchanged when a conversion fails. Both buffers allow three units for each
// input unit: one UTF-16 unit needs at most three UTF-8 bytes, and a surrogate pair needs four for
// its two units.
std::string lowercased(const std::string& text) {
    std::u16string source = utf16FromUTF8(text);
    std::u16string lower(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    int32_t length =
        u_strToLower(reinterpret_cast<UChar*>(lower.data()), static_cast<int32_t>(lower.size()),
                     reinterpret_cast<const UChar*>(source.data()), static_cast<int32_t>(source.size()), "", &status);
    if (U_FAILURE(status)) return text;
    std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
    int32_t outLength = 0;
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &outLength, reinterpret_cast<const UChar*>(lower.data()),
                length, &status);
    if (U_FAILURE(status)) return text;
    out.resize(static_cast<std::size_t>(outLength));
    return out;
}

// The full case folding of the name: two names compare as tableNameOrderedBefore compares them
// when their foldings compare code unit by code unit.
std::u16string caseFolded(const std::string& name) { return foldedCase(utf16FromUTF8(name)); }

}  // namespace

// The lists receive this while the derived database is not yet built, so their constructors must
// not run queries through it; they load later, on request.
CMDatabaseProtocol::CMDatabaseProtocol()
    : tables_(std::make_shared<CMLocalDatabaseTables>(this)), views_(std::make_shared<CMLocalDatabaseViews>(this)) {}

// Replaces the tables first and the views second. If building the tables fails, both lists stay as
// they were; if only the views fail, the tables are already new.
void CMDatabaseProtocol::reloadTablesAndViews(std::optional<SQLiteError>& error) const {
    error.reset();
    auto* tables = dynamic_cast<CMLocalDatabaseTablesKindProtocol*>(tables_.get());
    auto* views = dynamic_cast<CMLocalDatabaseTablesKindProtocol*>(views_.get());
    // Lists of another kind have no script to join, so each loads by itself.
    if (!tables || !views) {
        tables_->loadTables(error);
        if (!error) views_->loadTables(error);
        return;
    }
    // Both lists from one connection, so that SQLite reads and parses the schema once: the
    // tables' script, then the views' list as its last statement.
    auto results = executeSQLWithPrepare(
        tables->loadSQL() + views->loadSQL(), error,
        [](const std::shared_ptr<SQLiteDatabase>& connection) { connection->registerGetVirtualTableModuleFunction(); });
    // The tables script gives results 0 and 1, the views script 2 and 3. With four results, size -
    // 3 is 1, the table rows, and the last is the view rows. Fewer than four leaves both lists
    // alone without an error.
    if (error || !results || results->size() < 4) return;
    tables->setTablesFromResult(*(*results)[results->size() - 3], error);
    if (!error) views->setTablesFromResult(*results->back(), error);
}

// Only the names in the list are lowered, so the caller must pass a lower-case name: "users" finds
// a table Users, "Users" finds nothing. Null entries are skipped, and the first match wins.
std::optional<std::size_t> indexOfTableNamed(const SharedList<CMDatabaseTableKindProtocol>& tables,
                                             std::string_view name) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        if (tables[i] && lowercased(tables[i]->name()) == name) return i;
    }
    return std::nullopt;
}

// Uses full Unicode case folding, so "straße" and "STRASSE" count as equal and neither comes
// before the other.
bool tableNameOrderedBefore(const std::string& a, const std::string& b) {
    const std::u16string ua = utf16FromUTF8(a), ub = utf16FromUTF8(b);
    UErrorCode status = U_ZERO_ERROR;
    return u_strCaseCompare(reinterpret_cast<const UChar*>(ua.data()), static_cast<int32_t>(ua.size()),
                            reinterpret_cast<const UChar*>(ub.data()), static_cast<int32_t>(ub.size()),
                            U_FOLD_CASE_DEFAULT, &status) < 0;
}

bool resultHasColumn(const SQLiteResult& result, const std::string& column) {
    return result.columnKeyMap.contains(column);
}

// A column that is absent, or an index outside the row, gives empty text; callers cannot tell this
// from a stored empty value.
std::string resultText(const SQLiteResult& result, const SQLiteRowView& row, const std::string& column) {
    auto found = result.columnKeyMap.find(column);
    if (found == result.columnKeyMap.end() || found->second < 0 ||
        static_cast<std::size_t>(found->second) >= row.size())
        return {};
    return row[static_cast<std::size_t>(found->second)].displayText();
}

// Hands out a copy made under the lock, so a caller can walk it while a reload swaps in a new
// list. The objects in it are shared.
SharedList<CMDatabaseTableKindProtocol> CMLocalDatabaseTablesKindProtocol::tables() const {
    std::lock_guard lock(mutex_);
    return tables_;
}

void CMLocalDatabaseTablesKindProtocol::setTables(SharedList<CMDatabaseTableKindProtocol> tables) {
    std::lock_guard lock(mutex_);
    tables_ = std::move(tables);
}

// The script calls getVirtualTableModule, so that function is registered on the connection before
// the statements run. An error or fewer than two results leaves the list as it was.
void CMLocalDatabaseTablesKindProtocol::loadTablesDefault(std::optional<SQLiteError>& error) {
    auto results = database_->executeSQLWithPrepare(
        loadSQL(), error,
        [](const std::shared_ptr<SQLiteDatabase>& connection) { connection->registerGetVirtualTableModuleFunction(); });
    if (error) return;
    if (!results || results->size() < 2) return;
    setTablesFromResult(*results->back(), error);
}

// Needs the rows of one object next to each other, as the scripts deliver them; a name that came
// back after another one would become a second object. The list is replaced only after each group
// was built, so an error keeps the old one.
void CMLocalDatabaseTablesKindProtocol::setTablesFromResult(const SQLiteResult& result,
                                                            std::optional<SQLiteError>& error) {
    const SchemaRows rows(result);
    auto nameOf = [&](std::size_t row, SQLiteNumberText& buffer) {
        return rows.textView(row, SchemaColumn::tableName, buffer);
    };
    // Each object with the case-folded name it is sorted by.
    struct Loaded {
        std::u16string key;
        std::shared_ptr<CMDatabaseTableKindProtocol> object;
    };
    std::vector<Loaded> loaded;
    // Groups are runs of byte-equal names: two tables whose names differ only in their Unicode
    // normalisation are two tables.
    for (std::size_t start = 0; start < rows.size();) {
        // name stays in use while the loop reads the following names, so the two need separate
        // buffers.
        SQLiteNumberText buffer, other;
        const std::string_view name = nameOf(start, buffer);
        std::size_t end = start + 1;
        while (end < rows.size() && nameOf(end, other) == name) ++end;
        auto object = makeTable(rows.group(start, end - start), error);
        if (error) return;
        // Folded once per object here rather than at each comparison, and taken before the object
        // is moved away.
        std::u16string key = caseFolded(object->name());
        loaded.push_back({std::move(key), std::move(object)});
        start = end;
    }
    const bool byBytes = tiesInByteOrder();
    // "Ä" and "ä" fold to the same key yet can be two tables in SQLite. With byBytes the UTF-8
    // bytes decide, C3 84 before C3 A4; without it the stable sort keeps them in the order of the
    // rows.
    std::stable_sort(loaded.begin(), loaded.end(), [byBytes](const Loaded& a, const Loaded& b) {
        if (a.key != b.key) return a.key < b.key;
        return byBytes && a.object->name() < b.object->name();
    });
    SharedList<CMDatabaseTableKindProtocol> list;
    list.reserve(loaded.size());
    for (auto& entry : loaded) list.push_back(std::move(entry.object));
    setTables(std::move(list));
}

// An empty name asks for all tables here, unlike in schemaSQLOfTableNamed, which looks for a table
// with exactly that name.
std::string CMLocalDatabaseTables::schemaSQL(std::string_view tableName) {
    return tableName.empty() ? schemaSQLFor(nullptr) : schemaSQLFor(&tableName);
}

std::string CMLocalDatabaseTables::schemaSQLOfTableNamed(std::string_view tableName) {
    return schemaSQLFor(&tableName);
}

// Gives two statements, the second with one row per column of each readable table and a single row
// for each virtual table whose module is absent. The CREATE text stands only on the row with cid
// 0, so wide tables do not repeat it; setTableInfoFromRows reads it from the first row of the
// group.
std::string CMLocalDatabaseTables::schemaSQLFor(const std::string_view* tableName) {
    // One pass over the schema table: no scratch database, no copy of the schema, no sort (the
    // rows of each table come together, its columns in order; the list is sorted by name
    // afterwards). The module list is asked only about virtual tables, and
    // table_xinfo only about tables it can read.
    std::string sql =
        "SELECT     rowid FROM sqlite_master LIMIT 1 ; WITH SchemaModule AS NOT MATERIALIZED (SELECT "
        "sqlite_master.name   , sqlite_master.sql   , getVirtualTableModule(sqlite_master.sql) AS module FROM "
        "sqlite_master WHERE sqlite_master.type = 'table' ";
    // The comparison is case-sensitive, so the name must be spelled as in the schema.
    if (tableName) sql += "  AND sqlite_master.name = " + sqlLiteral(*tableName) + " ";
    // A NULL module marks an ordinary table, which is readable. For a table USING fts5(x) the
    // module is looked up in the connection's module list without regard to case: found gives 0,
    // missing gives 1.
    sql +=
        ") , SchemaTable AS NOT MATERIALIZED (SELECT     name   , sql   , module IS NOT NULL AS isVirtualTable   , "
        "CASE         WHEN module IS NULL THEN 0         WHEN EXISTS (SELECT 1 FROM PRAGMA_module_list AS Module "
        "WHERE lower(module) == lower(Module.name)) THEN 0         ELSE 1     END AS VirtualTableCanNotBeRead FROM "
        "SchemaModule) "
        "SELECT "
        "    SchemaTable.name AS TableName "
        "  , TableXInfo.cid "
        "  , TableXInfo.name "
        "  , TableXInfo.type "
        "  , TableXInfo.\"notnull\" "
        "  , TableXInfo.dflt_value "
        "  , TableXInfo.pk "
        "  , TableXInfo.hidden "
        "  , SchemaTable.isVirtualTable "
        "  , SchemaTable.VirtualTableCanNotBeRead "
        "  , CASE "
        "        WHEN TableXInfo.cid == 0 "
        "        THEN SchemaTable.sql "
        "        ELSE NULL "
        "    END AS sql "
        "FROM SchemaTable "
        "INNER JOIN PRAGMA_table_xinfo(TableName) AS TableXInfo "
        "WHERE SchemaTable.VirtualTableCanNotBeRead == 0 "
        "UNION ALL "
        "SELECT "
        "    SchemaTable.name ";
    // UNION ALL matches columns by position. The seven NULLs stand in for cid, name, type,
    // notnull, dflt_value, pk and hidden, so both halves have 1 + 7 + 3 = 11 columns; a column
    // added above needs its partner here.
    for (int i = 0; i < 7; ++i) sql += "  , NULL ";
    sql +=
        "  , SchemaTable.isVirtualTable "
        "  , SchemaTable.VirtualTableCanNotBeRead "
        "  , SchemaTable.sql "
        "FROM SchemaTable "
        "WHERE SchemaTable.VirtualTableCanNotBeRead == 1 "
        "; ";
    return sql;
}

// The group comes from setTablesFromResult and has at least one row, so the table gets its name
// from row 0.
std::shared_ptr<CMDatabaseTableKindProtocol> CMLocalDatabaseTables::makeTable(const SchemaRows& group,
                                                                              std::optional<SQLiteError>& error) const {
    return CMLocalDatabaseTable::initWithRows(database(), group, error);
}

// As with tables, an empty name asks for the whole list, while schemaSQLOfViewNamed takes it
// literally.
std::string CMLocalDatabaseViews::schemaSQL(std::string_view viewName) {
    return viewName.empty() ? schemaSQLFor(nullptr) : schemaSQLFor(&viewName);
}

std::string CMLocalDatabaseViews::schemaSQLOfViewNamed(std::string_view viewName) { return schemaSQLFor(&viewName); }

// Both forms begin with SELECT 1, which keeps the rows in the second result, where the loaders
// expect them.
std::string CMLocalDatabaseViews::schemaSQLFor(const std::string_view* viewName) {
    // The list form leaves out table_xinfo, so SQLite need not work out the columns of each view;
    // a view gives one row.
    if (!viewName) {
        return "SELECT 1;SELECT     sqlite_master.name AS TableName "
               "  , sqlite_master.sql "
               "FROM sqlite_master "
               "WHERE sqlite_master.type = 'view' "
               "; ";
    }
    // Sorting by cid puts the row that carries the CREATE text first, which is where
    // CMDatabaseView reads it.
    return "SELECT 1;SELECT     sqlite_master.name AS TableName "
           "  , TableXInfo.name "
           "  , TableXInfo.type "
           "  , CASE "
           "        WHEN TableXInfo.cid == 0 "
           "        THEN sqlite_master.sql "
           "        ELSE NULL "
           "    END AS sql "
           "FROM sqlite_master "
           "INNER JOIN PRAGMA_table_xinfo(TableName) AS TableXInfo "
           "WHERE sqlite_master.type = 'view' "
           "  AND sqlite_master.name = " +
           sqlLiteral(*viewName) +
           " "
           "ORDER BY "
           "    TableName "
           "  , TableXInfo.cid "
           "; ";
}

// Building a view from its rows does not set error, so a view cannot stop the loading of the list.
std::shared_ptr<CMDatabaseTableKindProtocol> CMLocalDatabaseViews::makeTable(const SchemaRows& group,
                                                                             std::optional<SQLiteError>& error) const {
    return CMDatabaseView::initWithRows(database(), group, error);
}

}  // namespace cobblemere
