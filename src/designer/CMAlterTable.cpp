/*
 * Keeps the editable records of one table: columns, primary key, UNIQUE constraints, foreign keys,
 * indexes and checks. load() fills them from two sources: the table's metadata tells what exists,
 * and the parsed CREATE statement adds what was written, such as constraint names and conflict
 * clauses. The clause methods turn records back into SQL text. The records refer to columns by
 * name, so renaming or removing a column has to go through the key, the UNIQUE constraints, the
 * foreign keys and the indexes as well. The table's info must be loaded before the records are
 * built, which load() sees to.
 */
#include "designer/CMAlterTable.h"

#include <algorithm>
#include <set>

#include "database/CMDatabaseProtocol.h"
#include "database/CMDatabaseTablesKindProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"
#include "designer/CMAlterTableText.h"
#include "platform/LocalizedString.h"
#include "sql/AppendWithSpace.h"
#include "sql/SQLLexer.h"

namespace cobblemere {

namespace {

// The column definition named exactly `name`, or null.
const ParsedTableColumnDef* columnDefNamed(const CMDatabaseParsedTable* parsed, const std::string& name) {
    // Null is accepted here and in the unit helpers below, so callers can chain them without
    // testing for a missing parse or an unknown column.
    if (!parsed) return nullptr;
    for (const auto& def : parsed->columnDefs) {
        if (def && def->columnName == name) return def.get();
    }
    return nullptr;
}

// The last unit of exactly class T among the column's units.
template <typename T>
const T* lastColumnUnit(const ParsedTableColumnDef* def) {
    // The search goes on after a match, so a later unit replaces an earlier one: "COLLATE nocase
    // COLLATE rtrim" yields the rtrim unit.
    const T* found = nullptr;
    if (!def) return found;
    for (const auto& group : def->tableConstraints) {
        if (!group) continue;
        for (const auto& unit : group->constraints) {
            if (isUnitOfExactClass<T>(unit.get())) found = static_cast<const T*>(unit.get());
        }
    }
    // The pointer leads into the parsed table and is valid only as long as that is.
    return found;
}

// Every unit of exactly class T among the column's units, in written order.
template <typename T>
std::vector<const T*> columnUnits(const ParsedTableColumnDef* def) {
    std::vector<const T*> units;
    if (!def) return units;
    for (const auto& group : def->tableConstraints) {
        if (!group) continue;
        for (const auto& unit : group->constraints) {
            if (isUnitOfExactClass<T>(unit.get())) units.push_back(static_cast<const T*>(unit.get()));
        }
    }
    return units;
}

// The counterpart of columnUnits for constraints written after the columns. The order is kept as
// well, so back() of the result is the constraint written last.
template <typename T>
std::vector<const T*> tableUnits(const CMDatabaseParsedTable* parsed) {
    std::vector<const T*> units;
    if (!parsed) return units;
    for (const auto& group : parsed->tableConstraints) {
        if (!group) continue;
        for (const auto& unit : group->constraints) {
            if (isUnitOfExactClass<T>(unit.get())) units.push_back(static_cast<const T*>(unit.get()));
        }
    }
    return units;
}

// One entry of a key's or UNIQUE's column list, for example "a COLLATE nocase DESC". An empty
// direction writes nothing, and BINARY is left out unless the column has keepsBinary set.
std::string columnItem(const CMAlterTable::AlterTableIndexedColumn& column) {
    std::string text = sqlIdentifier(column.field);
    const std::string collate = column.collationClause();
    if (!collate.empty()) text += " " + collate;
    if (!column.desc.empty()) text += " " + column.desc;
    return text;
}

std::string joined(const std::vector<std::string>& items, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += separator;
        text += items[i];
    }
    return text;
}

// "CONSTRAINT name " for a named constraint.
std::string constraintPrefix(const std::string& name) {
    return name.empty() ? std::string() : "CONSTRAINT " + sqlIdentifier(name) + " ";
}

// Changes only a to z, whatever the locale, and leaves the bytes of other UTF-8 characters alone.
// SQLite folds the case of names in the same way.
std::string upperASCII(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

// MARK: - Parsed-statement helpers shared with the script generator

std::string combinedColumnCheck(const ParsedTableColumnDef* def) {
    // A single check comes back bare, since columnDefinition puts its own parentheses around it.
    // Several are parenthesized one by one before they are joined, or AND would bind tighter than
    // an inner OR: "a OR b" and "c" give "(a OR b) AND (c)". Without checks the text is empty.
    std::vector<std::string> checks;
    if (def) {
        for (const auto& group : def->tableConstraints) {
            if (!group) continue;
            for (const auto& unit : group->constraints) {
                if (isUnitOfExactClass<ColumnConstraintUnitCheck>(unit.get()))
                    checks.push_back(static_cast<const ColumnConstraintUnitCheck*>(unit.get())->expr);
            }
        }
    }
    if (checks.size() == 1) return checks.front();
    std::string text;
    for (const auto& check : checks) {
        if (!text.empty()) text += " AND ";
        text += "(" + check + ")";
    }
    return text;
}

// A name is returned only for a single check, because the joined text of several has room for one
// name at most. Unnamed checks are counted too: one named and one unnamed check give no name.
std::string columnCheckName(const ParsedTableColumnDef* def) {
    std::vector<std::string> names;
    if (def) {
        for (const auto& group : def->tableConstraints) {
            if (!group) continue;
            for (const auto& unit : group->constraints) {
                if (isUnitOfExactClass<ColumnConstraintUnitCheck>(unit.get())) names.push_back(unit->constraintName);
            }
        }
    }
    return names.size() == 1 ? names.front() : std::string();
}

// The pair holds the expression first and the storage type second. A null definition or a column
// that is not generated gives nullopt.
std::optional<std::pair<std::string, std::string>> generatedColumnOf(const ParsedTableColumnDef* def) {
    if (const auto* unit = lastColumnUnit<ColumnConstraintGeneratedColumn>(def))
        return std::make_pair(unit->expr, unit->storeType);
    return std::nullopt;
}

// Folding ASCII letters keeps the length, so texts of different sizes are told apart before any
// upper-case copy is made.
bool equalsIgnoringASCIICase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && upperASCII(a) == upperASCII(b);
}

// MARK: - Records

std::shared_ptr<CMAlterTable::FieldInfo> CMAlterTable::FieldInfo::copy() const {
    // The plain copy still shares the two pointed-to records with the original. Each is replaced
    // by its own copy, as otherwise a change to the copy's NOT NULL or generated expression would
    // show in the original too.
    auto field = std::make_shared<FieldInfo>(*this);
    if (notNull) field->notNull = std::make_shared<ColumnNotNull>(*notNull);
    if (generatedColumn) field->generatedColumn = std::make_shared<GeneratedColumn>(*generatedColumn);
    return field;
}

// Writes the column without any PRIMARY KEY, UNIQUE or foreign key part; those live in records of
// their own, and the key and UNIQUE records have their own clause methods. Parts that are not set
// write nothing, so a checkName without a check has no effect.
std::string CMAlterTable::FieldInfo::columnDefinition() const {
    std::string text;
    appendWithSpace(text, sqlIdentifier(name));
    appendWithSpace(text, declaredTypeSQL(type));
    if (notNull) {
        appendWithSpace(text, "NOT NULL");
        appendWithSpace(text, notNull->conflictClause);
    }
    if (!check.empty()) {
        // The name has to come right before CHECK, since in SQLite CONSTRAINT names the constraint
        // that follows it.
        if (!checkName.empty()) appendWithSpace(text, "CONSTRAINT " + sqlIdentifier(checkName));
        appendWithSpace(text, "CHECK");
        appendWithSpace(text, "(");
        appendWithSpace(text, check);
        appendWithSpace(text, ")");
    }
    if (defaultValue) appendWithSpace(text, defaultValueClause(*defaultValue));
    if (generatedColumn)
        appendWithSpace(text, "GENERATED ALWAYS AS (" + generatedColumn->expr + ") " + generatedColumn->storeType);
    appendWithSpace(text, CollationClauseFormat::collationClause(collation));
    return text;
}

// Two absent records count as equal, an absent and a present one as different, and two present
// ones are compared by value. Comparing the pointers instead would make each copy() with a NOT
// NULL or generated part differ from its source. Names are compared exactly, so changing "id" to
// "ID" counts as a change.
bool operator==(const CMAlterTable::FieldInfo& a, const CMAlterTable::FieldInfo& b) {
    auto samePointee = [](const auto& x, const auto& y) { return (!x && !y) || (x && y && *x == *y); };
    return a.name == b.name && a.originalName == b.originalName && a.type == b.type && a.check == b.check &&
           a.checkName == b.checkName && a.collation == b.collation && a.isNewField == b.isNewField &&
           samePointee(a.notNull, b.notNull) && a.defaultValue == b.defaultValue &&
           samePointee(a.generatedColumn, b.generatedColumn);
}

// A column already in the key is ignored. The first column clears the conflict clause, so one left
// over from a key that was emptied does not carry over. From the second column on AUTOINCREMENT is
// dropped, as SQLite allows it only for a key of one column.
void CMAlterTable::TablePrimaryKey::addColumn(const std::string& field) {
    for (const auto& column : primaryKeys) {
        if (column->field == field) return;
    }
    primaryKeys.push_back(std::make_shared<AlterTableIndexedColumn>(field));
    if (primaryKeys.size() < 2)
        conflictClause.clear();
    else
        autoIncrement = false;
}

// Tells whether the key has to be written after the columns. Several columns need that form. A
// single column needs it when its key sets a collation, because the column form has no place for
// one: a COLLATE there would become the column's own. A key that was declared as a table
// constraint also keeps that form, and an empty key needs none.
bool CMAlterTable::TablePrimaryKey::needsTableConstraint() const {
    if (primaryKeys.size() >= 2) return true;
    if (primaryKeys.size() == 1) return declaredAsTableConstraint || !primaryKeys.front()->collationClause().empty();
    return false;
}

// The form written on the column itself, so it names no column. SQLite's grammar fixes the order
// as direction, conflict clause, AUTOINCREMENT; an ascending key named pk gives "CONSTRAINT pk
// PRIMARY KEY ASC AUTOINCREMENT". A one-column key's collation is not written here, which is why
// needsTableConstraint() has to be asked first.
std::string CMAlterTable::TablePrimaryKey::primaryKeyClause() const {
    if (primaryKeys.size() >= 2) return tableConstraintClause();
    std::string text = constraintPrefix(constraintName) + "PRIMARY KEY";
    if (!primaryKeys.empty()) appendWithSpace(text, primaryKeys.front()->desc);
    appendWithSpace(text, conflictClause);
    if (autoIncrement) appendWithSpace(text, "AUTOINCREMENT");
    return text;
}

// The form with a column list. The conflict clause follows the closing parenthesis, while
// AUTOINCREMENT stands inside it. autoIncrement is ignored for more than one column, where SQLite
// would refuse the keyword.
std::string CMAlterTable::TablePrimaryKey::tableConstraintClause() const {
    std::string text = constraintPrefix(constraintName) + "PRIMARY KEY";
    appendWithSpace(text, "(");
    std::vector<std::string> items;
    for (const auto& column : primaryKeys) items.push_back(columnItem(*column));
    appendWithSpace(text, joined(items, ", "));
    // SQLite takes AUTOINCREMENT after the column list of a one-column table key.
    if (autoIncrement && primaryKeys.size() == 1) appendWithSpace(text, "AUTOINCREMENT");
    appendWithSpace(text, ")");
    appendWithSpace(text, conflictClause);
    return text;
}

std::shared_ptr<CMAlterTable::TablePrimaryKey> CMAlterTable::TablePrimaryKey::copy() const {
    // Copying the record copies only the pointers to its columns, so each column is replaced by a
    // copy; otherwise renaming a column in one key would rename it in the other.
    auto key = std::make_shared<TablePrimaryKey>(*this);
    for (auto& column : key->primaryKeys) column = column->copy();
    return key;
}

namespace {
// The form of std::equal with both ends returns false for lists of different lengths instead of
// reading past the shorter one. The columns are compared by value and in order, so (a, b) and (b,
// a) differ.
bool sameColumns(const CMAlterTable::IndexedColumns& a, const CMAlterTable::IndexedColumns& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return *x == *y; });
}
}  // namespace

// declaredAsTableConstraint is not compared: the same key written on the column or after the
// columns counts as equal.
bool operator==(const CMAlterTable::TablePrimaryKey& a, const CMAlterTable::TablePrimaryKey& b) {
    return sameColumns(a.primaryKeys, b.primaryKeys) && a.conflictClause == b.conflictClause &&
           a.autoIncrement == b.autoIncrement && a.constraintName == b.constraintName;
}

// Names stand here as they are, without the quoting that columnItem applies, so the text is not
// fit for SQL when a name needs quotes. BINARY is left out except where the column keeps it: "a
// COLLATE nocase DESC, b".
std::string CMAlterTable::Unique::columnsText(const std::string& separator) const {
    std::vector<std::string> items;
    for (const auto& column : fields) {
        std::string text = column->field;
        if (!column->collationClause().empty()) text += " COLLATE " + column->collation;
        if (!column->desc.empty()) text += " " + column->desc;
        items.push_back(std::move(text));
    }
    return joined(items, separator);
}

// A column already in the constraint keeps its place, collation and direction.
void CMAlterTable::Unique::addColumn(const std::string& field) {
    for (const auto& column : fields) {
        if (column->field == field) return;
    }
    fields.push_back(std::make_shared<AlterTableIndexedColumn>(field));
}

// Needs at least one column, since SQLite refuses an empty list; removeField() drops the
// constraints it empties for this reason.
std::string CMAlterTable::Unique::uniqueClause() const {
    std::string text = constraintPrefix(constraintName) + "UNIQUE";
    appendWithSpace(text, "(");
    std::vector<std::string> items;
    for (const auto& column : fields) items.push_back(columnItem(*column));
    appendWithSpace(text, joined(items, ", "));
    appendWithSpace(text, ")");
    appendWithSpace(text, conflictClause);
    return text;
}

// Deep for the same reason as the key's copy(): the columns are held by pointer and would be
// shared.
std::shared_ptr<CMAlterTable::Unique> CMAlterTable::Unique::copy() const {
    auto unique = std::make_shared<Unique>(*this);
    for (auto& column : unique->fields) column = column->copy();
    return unique;
}

bool operator==(const CMAlterTable::Unique& a, const CMAlterTable::Unique& b) {
    return sameColumns(a.fields, b.fields) && a.conflictClause == b.conflictClause &&
           a.constraintName == b.constraintName;
}

// Only a constraint over this one column counts as already there. UNIQUE (a, b) does not stop
// UNIQUE (a) from being added, since it still lets a value of a repeat with a different b.
void CMAlterTable::TableUnique::addSingleColumnUnique(const std::string& field) {
    for (const auto& unique : uniques) {
        if (unique->fields.size() == 1 && unique->fields.front()->field == field) return;
    }
    auto unique = std::make_shared<Unique>();
    unique->addColumn(field);
    uniques.push_back(std::move(unique));
}

// BINARY is normally left out as the default, but that fails for a column declared COLLATE nocase:
// a key written as (a) would take nocase from the column. keepsBinary, set by markKeptBinary,
// makes the clause "COLLATE BINARY" appear there.
std::string CMAlterTable::AlterTableIndexedColumn::collationClause() const {
    if (keepsBinary && upperASCII(collation) == "BINARY") return "COLLATE " + collation;
    return CollationClauseFormat::collationClause(collation);
}

// Both no collation and BINARY, in any letter case, write nothing, as a column without a COLLATE
// clause compares as BINARY in SQLite. Any other text is written as it stands, without quoting.
std::string CMAlterTable::CollationClauseFormat::collationClause(const std::string& collation) {
    if (collation.empty() || upperASCII(collation) == "BINARY") return {};
    return "COLLATE " + collation;
}

// The direction is written out as "ASC" or "DESC" and not left empty, so a list made here and
// handed to setIndexedColumnsOfIndex keeps its directions.
CMAlterTable::IndexedColumns indexedColumnsOfIndex(const CMDatabaseIndexInfo& index) {
    CMAlterTable::IndexedColumns columns;
    for (const auto& field : index.fieldInfos) {
        auto column = std::make_shared<CMAlterTable::AlterTableIndexedColumn>(field->field);
        column->collation = field->collation;
        column->desc = field->desc ? "DESC" : "ASC";
        columns.push_back(std::move(column));
    }
    return columns;
}

// Replaces the index's columns and numbers them from 0 in list order. Only the exact text "DESC"
// makes a column descending; an empty direction is ascending.
void setIndexedColumnsOfIndex(CMDatabaseIndexInfo& index, const CMAlterTable::IndexedColumns& columns) {
    index.fieldInfos.clear();
    std::int64_t sequence = 0;
    for (const auto& column : columns)
        index.fieldInfos.push_back(std::make_shared<CMDatabaseIndexFieldInfo>(column->field, column->desc == "DESC",
                                                                              column->collation, sequence++));
}

// MARK: - Loading

CMAlterTable::CMAlterTable(std::shared_ptr<CMDatabaseTableProtocol> table)
    : table(std::move(table)),
      tablePrimaryKey(std::make_shared<TablePrimaryKey>()),
      tableUnique(std::make_shared<TableUnique>()) {}

// The lookups that can fail come first and the editable records are built last, so a failed load
// leaves the fields, keys, constraints and indexes as they were. The order within the lookups
// matters too: the parsed table is tested right after initTableInfo(), and the index info has to
// be there before the key, the indexes and the UNIQUE constraints are read from it.
void CMAlterTable::load(std::optional<SQLiteError>& error) {
    table->initTableInfo(error);
    if (error) return;
    // The steps below dereference parsedTable() without another test, so a table without a parse
    // has to stop here.
    if (!table->parsedTable()) {
        error = SQLiteError{-1, localizedString("The table's CREATE statement could not be read.")};
        return;
    }
    table->loadForeignKeysFromParsedTable();
    table->initIndexesInfo(error);
    if (error) return;
    table->initTriggersInfo(error);
    if (error) return;
    schemaObjects = loadSchemaObjects(*table, error);
    if (error) return;
    loadFields();
    loadPrimaryKey();
    loadForeignKeys();
    loadIndexes();
    loadUniques();
    tableChecks = table->parsedTable()->checkConstraints();
    // An unnamed check adds an empty name rather than none, as tableCheckName() and
    // removeTableCheck() use one subscript for both lists.
    tableCheckNames.clear();
    for (const auto* unit : tableUnits<TableConstraintUnitCheck>(table->parsedTable().get()))
        tableCheckNames.push_back(unit->constraintName);
    isWithoutRowIDTable = table->isWithoutRowIDTable();
    isStrictTable = table->parsedTable()->isStrict;
}

std::map<std::string, std::string> CMAlterTable::declaredTypesOfGeneratedColumns() const {
    std::map<std::string, std::string> types;
    const CMDatabaseProtocol* database = table->database();
    if (!database) return types;
    std::optional<SQLiteError> error;
    const auto results = database->executeSQLWithoutPrepare(
        "SELECT name, type FROM pragma_table_xinfo(" + sqlLiteral(table->name()) + ") WHERE hidden IN (2, 3);", error);
    if (error || !results || results->empty() || !results->front()->typedData) return types;
    const SQLiteResult& result = *results->front();
    for (const auto& row : *result.typedData)
        types[resultText(result, row, "name")] = typeBeforeGeneratedClause(resultText(result, row, "type"));
    return types;
}

// Builds the fields in a local list that replaces fieldInfos at the end. Metadata supplies the
// name, type, default and collation; the column's parsed definition adds the checks, the generated
// expression and the NOT NULL conflict clause.
void CMAlterTable::loadFields() {
    const CMDatabaseParsedTable* parsed = table->parsedTable().get();
    FieldInfos fields;
    // Filled at the first generated column, so a table without one runs no extra query and a table
    // with several runs one. An empty map counts as filled, so a failed query is not repeated for
    // each column.
    std::optional<std::map<std::string, std::string>> declared;
    for (const auto& info : table->tableInfo()) {
        auto field = std::make_shared<FieldInfo>();
        field->name = info->name;
        // renameField() changes only name, so originalName goes on telling what the column was
        // called when it was loaded.
        field->originalName = info->name;
        field->type = info->type;
        field->defaultValue = info->defaultValue;
        field->collation = info->collation;
        const ParsedTableColumnDef* def = columnDefNamed(parsed, info->name);
        field->check = combinedColumnCheck(def);
        field->checkName = columnCheckName(def);
        if (auto generated = generatedColumnOf(def)) {
            field->generatedColumn = std::make_shared<FieldInfo::GeneratedColumn>(generated->first, generated->second);
            // The list's record rejoins a generated column's type word by word ("VARCHAR ( 10 )");
            // the rebuild writes it as declared.
            if (!declared) declared = declaredTypesOfGeneratedColumns();
            if (declared->contains(info->name)) field->type = declared->at(info->name);
        }
        // The metadata decides whether the column is NOT NULL, and the parse only adds the
        // conflict clause. Where no NOT NULL is found in the definition, the record is still made,
        // with an empty clause.
        if (info->notNull) {
            const auto* unit = lastColumnUnit<ColumnConstraintUnitNotNull>(def);
            field->notNull = std::make_shared<ColumnNotNull>(unit ? unit->conflictClause : std::string());
        }
        fields.push_back(std::move(field));
    }
    fieldInfos = std::move(fields);
}

// Looks the written names up in any letter case but stores the declared spelling, since the code
// that uses the result compares names exactly: "PRIMARY KEY (ID desc)" over a column id gives the
// field "id" with "DESC". One unknown name, or an empty list, gives nullopt, and loadPrimaryKey()
// then falls back on the columns it took from the metadata.
std::optional<CMAlterTable::IndexedColumns> CMAlterTable::writtenKeyColumns(
    const TableConstraintUnitPrimaryKey& unit) const {
    IndexedColumns columns;
    for (const auto& written : unit.columns) {
        const auto& infos = table->tableInfo();
        auto info = std::find_if(infos.begin(), infos.end(),
                                 [&](const auto& i) { return equalsIgnoringASCIICase(i->name, written.columnName); });
        if (info == infos.end()) return std::nullopt;
        auto column = std::make_shared<AlterTableIndexedColumn>((*info)->name);
        column->collation = written.collationName;
        column->desc = upperASCII(written.desc);
        columns.push_back(std::move(column));
    }
    if (columns.empty()) return std::nullopt;
    return columns;
}

namespace {

// The collation a key or UNIQUE constraint gives a column: the one written there, else the
// column's own (BINARY when none), in upper case.
std::string effectiveCollation(const CMDatabaseParsedTable* parsed, const std::string& column,
                               const std::string& written) {
    // For a column declared COLLATE nocase, an empty written collation gives "NOCASE" and a
    // written "binary" gives "BINARY". With a null parsed the column's own collation is not looked
    // up; callers do that for index columns, whose collation is already settled.
    std::string collation = written;
    if (collation.empty()) {
        const ParsedTableColumnDef* def = nullptr;
        if (parsed) {
            for (const auto& candidate : parsed->columnDefs) {
                if (candidate && equalsIgnoringASCIICase(candidate->columnName, column)) def = candidate.get();
            }
        }
        if (const auto* unit = lastColumnUnit<ColumnConstraintUnitCollate>(def)) collation = unit->collationName;
    }
    // Quotes are removed before the case is folded, so that a quoted "nocase" and a bare NOCASE
    // compare equal.
    collation = upperASCII(dequoteSQLText(collation));
    return collation.empty() ? "BINARY" : collation;
}

// Marks the columns whose BINARY collation differs from the column's own, to be written again.
void markKeptBinary(const CMDatabaseParsedTable* parsed, const CMAlterTable::IndexedColumns& columns) {
    // For a column declared COLLATE nocase, a key over (a COLLATE binary) sets the flag; for a
    // column without a collation it stays false and the clause is left out. An empty collation is
    // not marked, as it means the column's own. The flag is set anew from the collations at the
    // time of the call, so these have to be final by then.
    for (const auto& column : columns)
        column->keepsBinary =
            upperASCII(column->collation) == "BINARY" && effectiveCollation(parsed, column->field, {}) != "BINARY";
}

// Writes the key index's collation on each key column that takes its column's own where a UNIQUE
// writes COLLATE BINARY on that column: SQLite's ALTER TABLE reads such a key as BINARY, so two
// different ON CONFLICT clauses would make it refuse the table. Not for a rowid table's INTEGER
// key: written after the columns it would become the row id.
void spellOwnCollation(const CMDatabaseParsedTable* parsed, const CMAlterTable::IndexedColumns& key,
                       const CMAlterTable::IndexedColumns& keyIndex) {
    // With "a TEXT COLLATE nocase, PRIMARY KEY (a), UNIQUE (a COLLATE binary)" the key column has
    // no collation of its own and a UNIQUE writes BINARY on it, so the key becomes (a COLLATE
    // nocase). With an empty keyIndex nothing is changed.
    const auto uniques = tableUnits<TableConstraintUnitUnique>(parsed);
    for (const auto& column : key) {
        // A written collation already says what is meant, and a column whose own collation is
        // BINARY is read the same with or without the clause.
        if (!column->collation.empty() || effectiveCollation(parsed, column->field, {}) == "BINARY") continue;
        const bool binaryUnique = std::any_of(uniques.begin(), uniques.end(), [&](const auto* unit) {
            return std::any_of(unit->columns.begin(), unit->columns.end(), [&](const auto& written) {
                return equalsIgnoringASCIICase(written.columnName, column->field) &&
                       upperASCII(dequoteSQLText(written.collationName)) == "BINARY";
            });
        });
        if (!binaryUnique) continue;
        for (const auto& indexed : keyIndex) {
            if (indexed->field == column->field) column->collation = indexed->collation;
        }
    }
}

// SQLite makes one index for a key and the UNIQUE constraints over its index's columns and
// collations, which takes the ON CONFLICT clause one of them writes: the key's own, else a
// UNIQUE's (SQLite refuses two different ones). `keyIndex` is the key's index as SQLite made it,
// empty for a rowid table's INTEGER PRIMARY KEY: the row id itself, it keeps its own clause and
// each UNIQUE its own index.
std::string sharedConflictClause(const CMDatabaseParsedTable* parsed, const CMAlterTable::IndexedColumns& keyIndex,
                                 const std::string& own) {
    if (keyIndex.empty() || !own.empty() || !parsed) return own;
    // The index columns carry the collation SQLite settled on, so the column's own must not be
    // mixed in; hence the null parsed table.
    const auto indexCollation = [&](std::size_t i) {
        return effectiveCollation(nullptr, keyIndex[i]->field, keyIndex[i]->collation);
    };
    // A column's own UNIQUE indexes it by the column's collation.
    if (keyIndex.size() == 1 && effectiveCollation(parsed, keyIndex.front()->field, {}) == indexCollation(0)) {
        for (const auto* unit :
             columnUnits<ColumnConstraintUnitUnique>(columnDefNamed(parsed, keyIndex.front()->field)))
            if (!unit->conflictClause.empty()) return unit->conflictClause;
    }
    // "PRIMARY KEY (a, b), UNIQUE (a, b) ON CONFLICT IGNORE" gives the key ON CONFLICT IGNORE.
    // UNIQUE (b, a) does not match, since columns are compared position by position. The size test
    // comes first and keeps the subscripts below within both lists.
    for (const auto* unit : tableUnits<TableConstraintUnitUnique>(parsed)) {
        if (unit->conflictClause.empty() || unit->columns.size() != keyIndex.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < keyIndex.size(); ++i)
            same = same && equalsIgnoringASCIICase(unit->columns[i].columnName, keyIndex[i]->field) &&
                   effectiveCollation(parsed, keyIndex[i]->field, unit->columns[i].collationName) == indexCollation(i);
        if (same) return unit->conflictClause;
    }
    return own;
}

}  // namespace

// Takes the key's columns from its index or, where there is none, from the key metadata, and then
// refines them from the parsed statement. A table key clause whose columns are all known replaces
// them and ends the method early; otherwise the column's own key clause, or what matches of the
// table clause, is applied to them. Both ways end with the same steps: the shared conflict clause,
// the spelled-out collation and the kept BINARY. Without a key the record stays empty.
void CMAlterTable::loadPrimaryKey() {
    const CMDatabaseParsedTable* parsed = table->parsedTable().get();
    // Whether a key over the column, written on it without DESC, is the row id.
    const auto becomesRowIDWithoutDesc = [&](const std::string& field) {
        // A WITHOUT ROWID table has no row id to alias. Otherwise the type has to be INTEGER, in
        // any letter case; SQLite does not treat INT that way.
        if (table->isWithoutRowIDTable()) return false;
        for (const auto& info : table->tableInfo()) {
            if (info->name == field) return upperASCII(info->type) == "INTEGER";
        }
        return false;
    };
    auto key = std::make_shared<TablePrimaryKey>();
    IndexedColumns keyIndex;  // the key's index as SQLite made it, with its collations
    for (const auto& index : table->indexesInfo()) {
        if (index->origin != CMDatabaseIndexInfo::Origin::createdByPrimaryKeyConstraint) continue;
        for (const auto& field : index->fieldInfos) {
            auto column = std::make_shared<AlterTableIndexedColumn>(field->field);
            column->desc = field->desc ? "DESC" : "ASC";
            key->primaryKeys.push_back(std::move(column));
            // The collation goes into keyIndex and not into the key itself, because the index does
            // not tell a collation written in the key from one taken over from the column.
            auto indexed = std::make_shared<AlterTableIndexedColumn>(field->field);
            indexed->collation = field->collation;
            keyIndex.push_back(std::move(indexed));
        }
    }
    // Remembered before the fallback below adds a column, whose "ASC" is only assumed. Later a
    // written DESC may be dropped only on the word of a real index.
    const bool fromIndex = !key->primaryKeys.empty();
    const auto& keysInfo = table->primaryKeysInfo();
    // An INTEGER PRIMARY KEY of a rowid table is the row id and has no index, so its column is
    // known only from the key metadata. An entry flagged isAutoPrimaryKey leaves the key empty.
    if (key->primaryKeys.empty() && keysInfo.size() == 1 && !keysInfo.front()->isAutoPrimaryKey) {
        auto column = std::make_shared<AlterTableIndexedColumn>(keysInfo.front()->fieldName);
        column->desc = "ASC";
        key->primaryKeys.push_back(std::move(column));
    }

    // The table constraint: direction as written, and the collation the key clause sets.
    auto applyTableUnit = [&](const TableConstraintUnitPrimaryKey& unit) {
        for (auto& column : key->primaryKeys) {
            for (const auto& written : unit.columns) {
                if (written.columnName != column->field) continue;
                // A DESC found in the index stands. An "ASC" gives way to the written direction,
                // which may be empty, so that "PRIMARY KEY (a)" does not come back as "PRIMARY KEY
                // (a ASC)".
                if (column->desc == "ASC") column->desc = upperASCII(written.desc);
                column->collation = written.collationName;
                break;
            }
        }
        key->conflictClause = unit.conflictClause;
        key->constraintName = unit.constraintName;
    };
    const auto tableKeys = tableUnits<TableConstraintUnitPrimaryKey>(parsed);
    // A table key clause is taken as written, column by column: SQLite's records merge a column
    // named twice ("PRIMARY KEY (a COLLATE nocase, a)"), which would come back changed.
    if (!tableKeys.empty() && !key->primaryKeys.empty()) {
        // If a written column is unknown, nothing is changed here and the code below works on the
        // columns found so far.
        if (auto written = writtenKeyColumns(*tableKeys.back())) {
            // The index decides the direction where it has the same columns: a key over the
            // columns of an earlier UNIQUE shares that constraint's ascending index.
            if (fromIndex && written->size() == key->primaryKeys.size()) {
                // With "UNIQUE (a, b), PRIMARY KEY (a, b DESC)" the shared index is ascending, so
                // the DESC written on b is cleared. The equal sizes tested above keep the
                // subscript valid for both lists.
                for (std::size_t i = 0; i < written->size(); ++i) {
                    if ((*written)[i]->desc == "DESC" && key->primaryKeys[i]->desc != "DESC")
                        (*written)[i]->desc.clear();
                }
            }
            key->primaryKeys = std::move(*written);
            key->conflictClause = tableKeys.back()->conflictClause;
            key->constraintName = tableKeys.back()->constraintName;
            // Only a single column needs the mark; needsTableConstraint() is true for several
            // columns anyway.
            key->declaredAsTableConstraint = key->primaryKeys.size() == 1;
            for (const auto& info : table->tableInfo()) {
                if (key->primaryKeys.size() == 1 && info->name == key->primaryKeys.front()->field &&
                    info->autoIncrement)
                    key->autoIncrement = true;
            }
            // markKeptBinary has to come last, because it reads the collations that
            // spellOwnCollation may have just filled in. The clause depends only on the parse and
            // the index.
            key->conflictClause = sharedConflictClause(parsed, keyIndex, key->conflictClause);
            if (key->primaryKeys.size() != 1 || !becomesRowIDWithoutDesc(key->primaryKeys.front()->field))
                spellOwnCollation(parsed, key->primaryKeys, keyIndex);
            markKeptBinary(parsed, key->primaryKeys);
            tablePrimaryKey = std::move(key);
            return;
        }
    }
    if (key->primaryKeys.size() >= 2) {
        // Reached when writtenKeyColumns() gave up: the clause, the name and the details of those
        // columns whose names match are still taken over.
        if (!tableKeys.empty()) applyTableUnit(*tableKeys.back());
    } else if (key->primaryKeys.size() == 1) {
        const ColumnConstraintUnitPrimaryKey* unit = nullptr;
        if (parsed) {
            for (const auto& def : parsed->columnDefs) {
                // A table has one primary key at most, so the first column that carries a key
                // clause is the one.
                if ((unit = lastColumnUnit<ColumnConstraintUnitPrimaryKey>(def.get()))) break;
            }
        }
        auto& column = *key->primaryKeys.front();
        // Read before the written direction overwrites column.desc, since the test below needs
        // what the index says.
        const bool indexDescending = column.desc == "DESC";
        if (unit) {
            // A written DESC that the key's index does not have (it shares an earlier UNIQUE's
            // ascending index) is left out, so that the rebuilt index stays ascending; but for
            // an INTEGER column of a rowid table only DESC keeps the key from becoming the row id.
            if (column.desc == "ASC") column.desc = upperASCII(unit->desc);
            // Over an ascending index, a TEXT key written DESC loses the word, while an INTEGER
            // key of a rowid table keeps it. Without an index nothing is dropped.
            if (fromIndex && !indexDescending && column.desc == "DESC" && !becomesRowIDWithoutDesc(column.field))
                column.desc.clear();
            key->conflictClause = unit->conflictClause;
            key->constraintName = unit->constraintName;
            key->autoIncrement = !unit->autoIncrement.empty();
        } else if (!tableKeys.empty()) {
            // Declared as "PRIMARY KEY (a …)": its direction, collation and conflict clause.
            applyTableUnit(*tableKeys.back());
            // Keeps the key after the columns when it is written again, even where the column form
            // could express it.
            key->declaredAsTableConstraint = true;
        }
        // AUTOINCREMENT inside a table key clause is known from the column's metadata.
        for (const auto& info : table->tableInfo()) {
            if (info->name == column.field && info->autoIncrement) key->autoIncrement = true;
        }
    }
    key->conflictClause = sharedConflictClause(parsed, keyIndex, key->conflictClause);
    // The key's type decides here as well: for a would-be row id the collation is left unwritten.
    if (key->primaryKeys.size() != 1 || !becomesRowIDWithoutDesc(key->primaryKeys.front()->field))
        spellOwnCollation(parsed, key->primaryKeys, keyIndex);
    markKeptBinary(parsed, key->primaryKeys);
    tablePrimaryKey = std::move(key);
}

// Makes one record for each index that a UNIQUE constraint created. Columns, collations and
// directions come from the index. The conflict clause and the name are then looked up among the
// written constraints, on the column or after the columns, that fit the index. If none fits, the
// record keeps its columns and has no clause or name taken from the statement.
void CMAlterTable::loadUniques() {
    const CMDatabaseParsedTable* parsed = table->parsedTable().get();
    const auto tableUniques = tableUnits<TableConstraintUnitUnique>(parsed);
    auto result = std::make_shared<TableUnique>();
    // Holds the written constraints already matched to an index, so that a second index over the
    // same columns takes its name and clause from another one.
    std::set<const ParsedTableConstraintUnit*> usedUnits;
    for (const auto& index : table->indexesInfo()) {
        // An index whose origin is the primary key is skipped even where a UNIQUE shares it; the
        // clause of such a UNIQUE reaches the key through sharedConflictClause.
        if (index->origin != CMDatabaseIndexInfo::Origin::createdByUniqueConstraint) continue;
        auto unique = std::make_shared<Unique>();
        for (const auto& field : index->fieldInfos) {
            auto column = std::make_shared<AlterTableIndexedColumn>(field->field);
            column->collation = field->collation;
            column->desc = field->desc ? "DESC" : "ASC";
            unique->fields.push_back(std::move(column));
        }
        // The size test has to come first, as the loop reads both lists with one subscript.
        auto sameColumnNames = [&](const TableConstraintUnitUnique& unit) {
            if (unit.columns.size() != unique->fields.size()) return false;
            for (std::size_t i = 0; i < unit.columns.size(); ++i) {
                if (unit.columns[i].columnName != unique->fields[i]->field) return false;
            }
            return true;
        };
        // The collations the index has, which tell UNIQUE constraints over the same columns apart.
        const auto indexCollation = [&](std::size_t i) {
            return effectiveCollation(nullptr, unique->fields[i]->field, unique->fields[i]->collation);
        };
        // Reads the index's columns by the constraint's subscripts, so it may be called only after
        // sameColumnNames() has held; the condition in the loop below keeps that order.
        const auto sameCollations = [&](const TableConstraintUnitUnique& unit) {
            for (std::size_t i = 0; i < unit.columns.size(); ++i) {
                if (effectiveCollation(parsed, unit.columns[i].columnName, unit.columns[i].collationName) !=
                    indexCollation(i))
                    return false;
            }
            return true;
        };
        // The written constraints of the index, in order: each gives its clause and name to one
        // index. Identical constraints share one index, which keeps the name of a named one.
        // Those of the index's collations come first; the others only where none has them.
        std::vector<const ParsedTableConstraintUnit*> candidates;
        // Filled in step with candidates: conflicts[i] is the clause of candidates[i].
        std::vector<std::string> conflicts;
        for (const bool byCollation : {true, false}) {
            if (unique->fields.size() == 1) {
                const std::string& field = unique->fields.front()->field;
                // Columns come before table constraints in a CREATE TABLE, so looking at the
                // column's own UNIQUE first keeps the candidates in written order.
                for (const auto* unit : columnUnits<ColumnConstraintUnitUnique>(columnDefNamed(parsed, field))) {
                    if (usedUnits.contains(unit) ||
                        (byCollation && effectiveCollation(parsed, field, {}) != indexCollation(0)))
                        continue;
                    candidates.push_back(unit);
                    conflicts.push_back(unit->conflictClause);
                }
            }
            for (const auto* unit : tableUniques) {
                if (sameColumnNames(*unit) && !usedUnits.contains(unit) && (!byCollation || sameCollations(*unit))) {
                    candidates.push_back(unit);
                    conflicts.push_back(unit->conflictClause);
                }
            }
            // Stopping here keeps constraints of another collation out of the list when some fit
            // exactly. With "UNIQUE (a COLLATE nocase), UNIQUE (a COLLATE rtrim)" each index finds
            // its own constraint in the first pass, whichever index comes first.
            if (!candidates.empty()) break;
        }
        if (!candidates.empty()) {
            usedUnits.insert(candidates.front());
            unique->conflictClause = conflicts.front();
            // The index takes the clause one of them writes: a later one of its collations
            // where the first writes none.
            const auto sameIndex = [&](const ParsedTableConstraintUnit* candidate) {
                // The candidates are of two classes. The cast gives null for a UNIQUE written on
                // the column, which has no column list to compare.
                const auto* unit = dynamic_cast<const TableConstraintUnitUnique*>(candidate);
                if (!unit) return true;  // a column's own UNIQUE
                for (std::size_t c = 0; c < unit->columns.size(); ++c) {
                    const std::string& column = unique->fields[c]->field;
                    if (effectiveCollation(parsed, column, unit->columns[c].collationName) !=
                        effectiveCollation(parsed, column, unique->fields[c]->collation))
                        return false;
                }
                return true;
            };
            // Stops at the first clause found. With "a TEXT UNIQUE, UNIQUE (a) ON CONFLICT
            // REPLACE" SQLite makes one index: the first candidate has no clause, so the record
            // gets the second one's ON CONFLICT REPLACE.
            for (std::size_t i = 1; i < candidates.size() && unique->conflictClause.empty(); ++i) {
                if (sameIndex(candidates[i])) unique->conflictClause = conflicts[i];
            }
            unique->constraintName = candidates.front()->constraintName;
            // Looks for a name only while there is none: "UNIQUE (a), CONSTRAINT u UNIQUE (a)"
            // gives one record named u. Only table constraints with a name are considered here.
            for (std::size_t i = 1; i < candidates.size() && unique->constraintName.empty(); ++i) {
                const auto* unit = dynamic_cast<const TableConstraintUnitUnique*>(candidates[i]);
                if (!unit || candidates[i]->constraintName.empty()) continue;
                bool same = true;
                // Comparing the clauses instead of the bare collations makes an omitted collation
                // and BINARY equal, since both give an empty clause.
                for (std::size_t c = 0; c < unit->columns.size(); ++c)
                    same = same && equalsIgnoringASCIICase(
                                       CollationClauseFormat::collationClause(unit->columns[c].collationName),
                                       CollationClauseFormat::collationClause(unique->fields[c]->collation));
                if (!same) continue;
                // The constraint that lent its name is used up as well, so it cannot name another
                // index.
                usedUnits.insert(candidates[i]);
                unique->constraintName = candidates[i]->constraintName;
            }
        }
        // The collations here are the index's, so UNIQUE (a COLLATE binary) over a column declared
        // COLLATE nocase shows up as BINARY and is marked. Without the mark the clause would be
        // dropped and the constraint would take nocase.
        markKeptBinary(parsed, unique->fields);
        result->uniques.push_back(std::move(unique));
    }
    tableUnique = std::move(result);
}

void CMAlterTable::loadForeignKeys() {
    // The list is emptied first, so loading again replaces the keys instead of adding to them.
    // Copies are taken because renameField() and removeField() change these records in place.
    foreignKeysInfo.clear();
    for (const auto& key : table->foreignKeysInfo()) foreignKeysInfo.push_back(key->copy());
}

void CMAlterTable::loadIndexes() {
    indexesInfo.clear();
    // Indexes of every origin are taken, so those made for the key and the UNIQUE constraints are
    // in this list as well as in their own records.
    for (const auto& index : table->indexesInfo()) indexesInfo.push_back(index->copy());
}

// MARK: - Queries and edits

std::vector<std::string> CMAlterTable::fieldNamesOfTable(const std::string& tableName) const {
    // For the edited table the names are those of the current fields, renames included. For
    // another table they come from the database's loaded list. An unknown name or a missing
    // database gives an empty list, with no error.
    std::vector<std::string> names;
    if (tableName == table->name()) {
        for (const auto& field : fieldInfos) names.push_back(field->name);
        return names;
    }
    const CMDatabaseProtocol* database = table->database();
    if (!database || !database->tables()) return names;
    for (const auto& other : database->tables()->tables()) {
        if (other->name() != tableName) continue;
        for (const auto& info : other->tableInfo()) names.push_back(info->name);
        break;
    }
    return names;
}

std::string CMAlterTable::tableCheckName(std::size_t index) const {
    return index < tableCheckNames.size() ? tableCheckNames[index] : std::string();
}

// Both lists lose the same position, or the names after it would move to the wrong checks. The
// names have their own range test because their list may be shorter; a subscript past the checks
// does nothing.
void CMAlterTable::removeTableCheck(std::size_t index) {
    if (index >= tableChecks.size()) return;
    tableChecks.erase(tableChecks.begin() + static_cast<std::ptrdiff_t>(index));
    if (index < tableCheckNames.size())
        tableCheckNames.erase(tableCheckNames.begin() + static_cast<std::ptrdiff_t>(index));
}

// Letter case is ignored because SQLite takes "id" and "ID" for the same column. The excepted
// field is recognized by its address, so a field may keep its name or change only its case. A null
// except tests every field.
bool CMAlterTable::isFieldNameTaken(const std::string& name, const FieldInfo* except) const {
    return std::any_of(fieldInfos.begin(), fieldInfos.end(), [&](const auto& field) {
        return field.get() != except && equalsIgnoringASCIICase(field->name, name);
    });
}

// Returns false and changes nothing when the subscript is out of range or another field has the
// name. Otherwise the new name is carried into the key, the UNIQUE constraints, the foreign keys
// and the indexes, which refer to the column by name.
bool CMAlterTable::renameField(std::size_t index, const std::string& newName) {
    if (index >= fieldInfos.size()) return false;
    FieldInfo& field = *fieldInfos[index];
    if (isFieldNameTaken(newName, &field)) return false;
    // A copy and not a reference: the next line overwrites the field's name, while the loops below
    // still search for the old one.
    const std::string oldName = field.name;
    field.name = newName;
    for (auto& column : tablePrimaryKey->primaryKeys) {
        if (column->field == oldName) {
            column->field = newName;
            break;
        }
    }
    for (auto& unique : tableUnique->uniques) {
        for (auto& column : unique->fields) {
            if (column->field == oldName) column->field = newName;
        }
    }
    for (auto& key : foreignKeysInfo) {
        // These are the child columns, which belong to this table whatever table the key refers
        // to, so they are renamed without a further test.
        for (auto& name : key->fields) {
            if (name == oldName) name = newName;
        }
        // A foreign key of the table to itself names the column as its parent column too;
        // SQLite matches parent columns in any letter case.
        if (equalsIgnoringASCIICase(key->referencedTable, table->name())) {
            for (auto& name : key->referencedFields) {
                if (equalsIgnoringASCIICase(name, oldName)) name = newName;
            }
        }
    }
    for (auto& index : indexesInfo) {
        for (auto& column : index->fieldInfos) {
            if (column->field == oldName) column->field = newName;
        }
    }
    return true;
}

// Takes the column out of the records that name it and drops the UNIQUE constraints, foreign keys
// and indexes left without columns. The primary key record stays even when it is empty. A
// subscript out of range does nothing.
void CMAlterTable::removeField(std::size_t index) {
    if (index >= fieldInfos.size()) return;
    // Copied first, since erasing the field may free the record that holds the name.
    const std::string name = fieldInfos[index]->name;
    fieldInfos.erase(fieldInfos.begin() + static_cast<std::ptrdiff_t>(index));

    auto& keyColumns = tablePrimaryKey->primaryKeys;
    std::erase_if(keyColumns, [&](const auto& column) { return column->field == name; });
    // AUTOINCREMENT needs a key of exactly one column, so it is also switched off when the key has
    // just become empty.
    if (keyColumns.size() != 1) tablePrimaryKey->autoIncrement = false;

    for (auto& unique : tableUnique->uniques)
        std::erase_if(unique->fields, [&](const auto& column) { return column->field == name; });
    // UNIQUE (a) goes away with a, while UNIQUE (a, b) without b stays as UNIQUE (a), which is a
    // stricter rule than before.
    std::erase_if(tableUnique->uniques, [](const auto& unique) { return unique->fields.empty(); });

    for (auto& key : foreignKeysInfo) {
        // Child and parent columns are pairs: a removed child column takes its parent along.
        const bool paired = key->fields.size() == key->referencedFields.size();
        // Counts down so that an erased entry does not shift the ones still to be visited. The
        // test i-- > 0 also ends the loop at once for an empty list, where an unsigned subscript
        // could not go below 0.
        for (std::size_t i = key->fields.size(); i-- > 0;) {
            if (key->fields[i] != name) continue;
            key->fields.erase(key->fields.begin() + static_cast<std::ptrdiff_t>(i));
            // Lists of different lengths are not pairs, as with "REFERENCES parent" without column
            // names; the parent list is then left alone.
            if (paired) key->referencedFields.erase(key->referencedFields.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // A key over (a, b) that refers to (x, y) becomes a key over (a) that refers to (x) when b is
    // removed; a key over b alone is dropped here.
    std::erase_if(foreignKeysInfo, [](const auto& key) { return key->fields.empty(); });

    for (auto& info : indexesInfo) {
        const auto before = info->fieldInfos.size();
        std::erase_if(info->fieldInfos, [&](const auto& column) { return column->field == name; });
        // An index that did not name the column is left untouched. This also keeps an index whose
        // list was already empty, which the test below would otherwise drop.
        if (info->fieldInfos.size() == before) continue;
        std::int64_t sequence = 0;
        // Closes the gap in the numbering: (a, b, c) without b leaves a with 0 and c with 1.
        for (auto& column : info->fieldInfos) column->sequenceNumber = sequence++;
        // Only marked as null here and erased after the loop, because erasing from the vector now
        // would invalidate the iteration.
        if (info->fieldInfos.empty()) info.reset();
    }
    std::erase_if(indexesInfo, [](const auto& info) { return !info; });
}

}  // namespace cobblemere
