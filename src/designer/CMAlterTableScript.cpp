// The create, rebuild and index scripts of an edited table definition.
#include <algorithm>
#include <limits>
#include <map>

#include "database/CMDatabaseProtocol.h"
#include "database/CMLocalDatabaseTables.h"
#include "database/ToSQL.h"
#include "designer/CMAlterTable.h"
#include "designer/CMAlterTableText.h"
#include "designer/DeletedColumnWarnings.h"
#include "designer/IndexStatistics.h"
#include "designer/SchemaRenameRewriter.h"
#include "platform/LocalizedString.h"
#include "sql/AppendWithSpace.h"
#include "sql/SQLCreateTableParser.h"
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

template <typename List>
bool sameValues(const List& a, const List& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) { return *x == *y; });
}

// A field whose data is copied from the old table.
bool isCopied(const CMAlterTable::FieldInfo& field) { return !field.isNewField && !field.generatedColumn; }

// The first name that still reaches the row id when columns have `names`; empty when none.
template <typename Names>
std::string freeRowIDName(const Names& names) {
    for (const char* candidate : {"rowid", "_rowid_", "oid"}) {
        if (std::none_of(names.begin(), names.end(),
                         [&](const std::string& name) { return equalsIgnoringASCIICase(name, candidate); }))
            return candidate;
    }
    return {};
}

std::string upperTrimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return {};
    std::string trimmed = text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    for (char& c : trimmed) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return trimmed;
}

const ParsedTableColumnDef* columnDefNamed(const CMDatabaseParsedTable& parsed, const std::string& name) {
    for (const auto& def : parsed.columnDefs) {
        if (def && def->columnName == name) return def.get();
    }
    return nullptr;
}

std::vector<ColumnRename> renamesOf(const CMAlterTable::FieldInfos& fields) {
    std::vector<ColumnRename> renames;
    for (const auto& field : fields) {
        if (!field->isNewField && !field->originalName.empty() && field->name != field->originalName)
            renames.push_back({field->originalName, field->name});
    }
    return renames;
}

// The definition as it is written into the new table: the edited model with renamed columns
// carried into the expressions the user left as they were loaded.
struct RebuildTexts {
    CMAlterTable::FieldInfos fields;
    std::vector<std::string> checks;
    SharedList<CMDatabaseIndexInfo> indexes;
    std::vector<std::string> triggers;
    std::vector<ColumnRename> renames;
    std::optional<std::string> renameError;
    bool renamesReachOtherObjects = false;
    // The schema as loaded passes SQLite's own test (every view and trigger compiles): the
    // script tests it again before COMMIT.
    bool testSchema = false;
};

RebuildTexts rebuildTexts(const CMAlterTable& edited, const CMAlterTable& original) {
    RebuildTexts texts;
    for (const auto& field : edited.fieldInfos) texts.fields.push_back(field->copy());
    texts.checks = edited.tableChecks;
    texts.indexes = edited.indexesInfo;
    // Made again in the order they were made (schema order; indexes added in the designer last):
    // of two UNIQUE indexes a clashing row names the one made last, as before.
    auto schemaPosition = [&](const std::shared_ptr<CMDatabaseIndexInfo>& index) {
        for (std::size_t i = 0; i < edited.schemaObjects.size(); ++i) {
            const auto& object = edited.schemaObjects[i];
            if (object.type == "index" && equalsIgnoringASCIICase(object.name, index->name) && !index->sequence.empty())
                return i;
        }
        return edited.schemaObjects.size();
    };
    std::stable_sort(texts.indexes.begin(), texts.indexes.end(),
                     [&](const auto& a, const auto& b) { return schemaPosition(a) < schemaPosition(b); });
    for (const auto& trigger : edited.table->triggersInfo()) texts.triggers.push_back(trigger->sql);
    texts.renames = renamesOf(edited.fieldInfos);
    const std::string& tableName = edited.table->name();
    texts.testSchema = !SchemaRenameRewriter::schemaError(edited.schemaObjects);
    if (texts.renames.empty()) return texts;

    const auto rewrite = SchemaRenameRewriter::apply(edited.schemaObjects, tableName, texts.renames);
    if (rewrite.error) {
        texts.renameError = rewrite.error;
        // A schema that was whole and breaks under the renames: SQLite's own rename on the
        // table stops the script with the reason, before anything changed.
        texts.renamesReachOtherObjects = texts.testSchema;
        return texts;
    }
    auto changedText = [&](const std::string& type, const std::string& name) -> const std::string* {
        for (const auto& object : rewrite.changed) {
            if (object.type == type && object.name == name) return &object.sql;
        }
        return nullptr;
    };

    if (const std::string* tableSQL = changedText("table", tableName)) {
        CMDatabaseParsedTable parsed(nullptr, *tableSQL);
        SQLCreateTableParser::parse(parsed);
        for (auto& field : texts.fields) {
            if (field->isNewField) continue;
            auto before = std::find_if(original.fieldInfos.begin(), original.fieldInfos.end(),
                                       [&](const auto& o) { return o->name == field->originalName; });
            if (before == original.fieldInfos.end()) continue;
            const ParsedTableColumnDef* def = columnDefNamed(parsed, field->name);
            if (!def) continue;
            if (field->check == (*before)->check) field->check = combinedColumnCheck(def);
            if (field->generatedColumn && (*before)->generatedColumn &&
                *field->generatedColumn == *(*before)->generatedColumn) {
                if (auto generated = generatedColumnOf(def))
                    field->generatedColumn =
                        std::make_shared<CMAlterTable::FieldInfo::GeneratedColumn>(generated->first, generated->second);
            }
        }
        const auto renamedChecks = parsed.checkConstraints();
        if (renamedChecks.size() == original.tableChecks.size()) {
            for (std::size_t i = 0; i < texts.checks.size() && i < renamedChecks.size(); ++i) {
                if (texts.checks[i] == original.tableChecks[i]) texts.checks[i] = renamedChecks[i];
            }
        }
    }
    for (auto& index : texts.indexes) {
        if (index->partialSQL.empty()) continue;
        if (const std::string* sql = changedText("index", index->name)) {
            index = index->copy();
            index->partialSQL = *sql + ";";
        }
    }
    const auto& triggers = edited.table->triggersInfo();
    for (std::size_t i = 0; i < triggers.size(); ++i) {
        if (const std::string* sql = changedText("trigger", triggers[i]->name)) texts.triggers[i] = *sql;
    }
    // Views, other tables' triggers and foreign keys that name the columns stay in the database
    // through the rebuild: the old table's columns are renamed in place so SQLite rewrites them.
    for (const auto& object : rewrite.changed) {
        const bool own = equalsIgnoringASCIICase(object.tableName, tableName) &&
                         (object.type == "table" || object.type == "index" || object.type == "trigger");
        if (!own) texts.renamesReachOtherObjects = true;
    }
    return texts;
}

// A stored CREATE INDEX statement from its column list on: what names the table's columns.
std::string indexColumnsAndCondition(const std::string& sql) {
    for (const auto& token : SQLiteTokenizer::tokenViewsFrom(sql, false)) {
        if (token.tokenType == TK_LP) return sql.substr(static_cast<std::size_t>(token.token.data() - sql.data()));
    }
    return {};
}

// A deleted column that the new definition's own expressions (generated columns, CHECKs,
// defaults, index columns and conditions) still name, and the first object naming it. Once no
// column has the name SQLite reads a quoted one as a text, which changes what is stored or
// checked; its own DROP COLUMN refuses.
struct DeletedColumnUse {
    std::string column;
    std::string objectType;  // "table" or "index"
    std::string objectName;
};

std::vector<DeletedColumnUse> deletedColumnsStillNamed(const CMAlterTable& edited, const CMAlterTable& original,
                                                       const RebuildTexts& texts) {
    std::vector<DeletedColumnUse> uses;
    const std::string& tableName = edited.table->name();
    auto fieldsName = [](const CMAlterTable::FieldInfos& fields, const std::string& name, const std::string& except) {
        return std::any_of(fields.begin(), fields.end(), [&](const auto& field) {
            return field->name != except &&
                   (expressionNamesColumn(field->check, name) ||
                    (field->generatedColumn && expressionNamesColumn(field->generatedColumn->expr, name)) ||
                    (field->defaultValue && expressionNamesColumn(*field->defaultValue, name)));
        });
    };
    auto checksName = [](const std::vector<std::string>& checks, const std::string& name) {
        return std::any_of(checks.begin(), checks.end(),
                           [&](const std::string& check) { return expressionNamesColumn(check, name); });
    };
    for (const std::string& name : deletedColumnNames(edited, original)) {
        if (edited.isFieldNameTaken(name)) {
            // Another column takes the name (renamed or new): what named the deleted column as
            // loaded would read that one instead.
            if (fieldsName(original.fieldInfos, name, name) || checksName(original.tableChecks, name))
                uses.push_back({name, "table", tableName});
            continue;
        }
        if (fieldsName(texts.fields, name, {}) || checksName(texts.checks, name)) {
            uses.push_back({name, "table", tableName});
            continue;
        }
        for (const auto& index : texts.indexes) {
            if (index->partialSQL.empty() || !expressionNamesColumn(indexColumnsAndCondition(index->partialSQL), name))
                continue;
            uses.push_back({name, "index", index->name});
            break;
        }
    }
    return uses;
}

// SQLite's reason for refusing to drop a column that an object still uses.
std::string dropColumnRefusal(const DeletedColumnUse& use) {
    return "error in " + use.objectType + " " + use.objectName + " after drop column: no such column: " + use.column;
}

// Statements that stop the script with `reason` as SQLite's error, before anything changed.
std::string refusalStatements(const std::string& reason) {
    return "CREATE TEMP TABLE _cobblemere_refusal(x); CREATE TEMP TRIGGER _cobblemere_refusal BEFORE INSERT ON "
           "_cobblemere_refusal BEGIN SELECT RAISE(ABORT, " +
           sqlLiteral(reason) + "); END; INSERT INTO temp._cobblemere_refusal VALUES (1);";
}

// `base`, or `base` with a number, free of every name of the schema (SQLite's names ignore
// ASCII letter case).
std::string freeSchemaName(const CMAlterTable& model, const std::string& base) {
    auto taken = [&](const std::string& name) {
        return std::any_of(model.schemaObjects.begin(), model.schemaObjects.end(),
                           [&](const CMSchemaObject& object) { return equalsIgnoringASCIICase(object.name, name); });
    };
    std::string name = base;
    for (int i = 2; taken(name); ++i) name = base + "_" + std::to_string(i);
    return name;
}

// Whether an expression of the new definition names the table itself.
bool namesOwnTable(const RebuildTexts& texts, const std::string& tableName) {
    bool any = false;
    for (const auto& check : texts.checks) any = any || namesTable(check, tableName);
    for (const auto& field : texts.fields) {
        any = any || namesTable(field->check, tableName);
        if (field->generatedColumn) any = any || namesTable(field->generatedColumn->expr, tableName);
    }
    return any;
}

// The check names, one per check.
std::vector<std::string> checkNamesOf(const CMAlterTable& model) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < model.tableChecks.size(); ++i) names.push_back(model.tableCheckName(i));
    return names;
}

using KeySets = std::vector<std::vector<std::string>>;

bool sameNameSet(std::vector<std::string> a, std::vector<std::string> b) {
    auto lower = [](std::vector<std::string>& names) {
        for (auto& name : names)
            for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        std::sort(names.begin(), names.end());
    };
    lower(a);
    lower(b);
    return a == b;
}

// The primary key (first, empty when none) and the full UNIQUE indexes of another table of the
// database; none when that table does not exist or cannot be read.
std::optional<KeySets> parentKeySets(const CMDatabaseProtocol& database, const std::string& parent) {
    const std::string name = sqlLiteral(parent);
    std::optional<SQLiteError> error;
    const auto results = database.executeSQLWithoutPrepare(
        "SELECT 'table' AS kind, count(*) AS columns FROM pragma_table_info(" + name +
            ") UNION ALL "
            "SELECT 'pk', (SELECT group_concat(name, char(31)) FROM (SELECT name FROM pragma_table_info(" +
            name +
            ") WHERE pk > 0 ORDER BY pk)) UNION ALL "
            "SELECT 'unique', (SELECT group_concat(name, char(31)) FROM pragma_index_info(il.name)) FROM "
            "pragma_index_list(" +
            name + ") AS il WHERE il.\"unique\" = 1 AND il.partial = 0;",
        error);
    if (error || !results || results->empty() || !results->front()->typedData) return std::nullopt;
    const SQLiteResult& result = *results->front();
    KeySets keys(1);
    for (const auto& row : *result.typedData) {
        const std::string kind = resultText(result, row, "kind");
        const std::string columns = resultText(result, row, "columns");
        if (kind == "table" && columns == "0") return std::nullopt;
        if (kind == "table") continue;
        std::vector<std::string> names;
        for (std::size_t start = 0; !columns.empty() && start <= columns.size();) {
            const std::size_t end = std::min(columns.find('\x1f', start), columns.size());
            names.push_back(columns.substr(start, end - start));
            start = end + 1;
        }
        if (kind == "pk")
            keys[0] = std::move(names);
        else
            keys.push_back(std::move(names));
    }
    return keys;
}

using ForeignKeyState = CMAlterTable::ForeignKeyState;

ForeignKeyState foreignKeyStateOf(const CMAlterTable& model) {
    ForeignKeyState state;
    const std::string& tableName = model.table->name();
    const CMDatabaseProtocol* database = model.table->database();
    if (!database) {
        state.checked.push_back(tableName);
        return state;
    }
    const std::string name = sqlLiteral(tableName);
    std::optional<SQLiteError> error;
    const auto results = database->executeSQLWithoutPrepare(
        "SELECT name FROM main.sqlite_schema AS s WHERE type = 'table' AND (name = " + name +
            " COLLATE NOCASE OR EXISTS (SELECT 1 FROM pragma_foreign_key_list(s.name) WHERE \"table\" = " + name +
            " COLLATE NOCASE)) ORDER BY name = " + name + " COLLATE NOCASE DESC, name;",
        error);
    std::vector<std::string> tables;
    if (!error && results && !results->empty() && results->front()->typedData) {
        for (const auto& row : *results->front()->typedData)
            tables.push_back(resultText(*results->front(), row, "name"));
    }
    if (tables.empty()) tables.push_back(tableName);
    for (const auto& table : tables) {
        std::optional<SQLiteError> checkError;
        const auto counted = database->executeSQLWithoutPrepare(
            "SELECT count(*) AS n FROM pragma_foreign_key_check(" + sqlLiteral(table) + ");", checkError);
        if (checkError && checkError->errorDescription.find("foreign key mismatch") != std::string::npos) {
            state.mismatched.emplace_back(table, checkError->errorDescription);
            continue;
        }
        state.checked.push_back(table);
        if (!checkError && counted && !counted->empty() && counted->front()->typedData &&
            !counted->front()->typedData->empty())
            state.violations +=
                std::stoll("0" + resultText(*counted->front(), counted->front()->typedData->front(), "n"));
    }
    return state;
}

// The rows breaking a foreign key of the checked tables, one line per row and parent with the
// number of keys it breaks there.
std::string violationsQuery(const std::vector<std::string>& tables) {
    if (tables.empty()) return "SELECT NULL AS \"table\", NULL AS row, NULL AS parent, 0 AS n WHERE 0";
    std::string all;
    for (const auto& table : tables)
        all += (all.empty() ? "" : " UNION ALL ") +
               std::string("SELECT \"table\", rowid, parent FROM pragma_foreign_key_check(") + sqlLiteral(table) + ")";
    return "SELECT \"table\", rowid AS row, parent, count(*) AS n FROM (" + all + ") GROUP BY 1, 2, 3";
}

}  // namespace

bool CMAlterTable::definitionChanged(const CMAlterTable& original) const {
    return !(sameValues(fieldInfos, original.fieldInfos) && *tablePrimaryKey == *original.tablePrimaryKey &&
             sameValues(tableUnique->uniques, original.tableUnique->uniques) && tableChecks == original.tableChecks &&
             checkNamesOf(*this) == checkNamesOf(original) && isStrictTable == original.isStrictTable &&
             isWithoutRowIDTable == original.isWithoutRowIDTable &&
             sameValues(foreignKeysInfo, original.foreignKeysInfo));
}

std::vector<std::string> CMAlterTable::columnDefinitions(const FieldInfos& fields,
                                                         const std::optional<std::string>& keyColumn) const {
    std::vector<std::string> definitions;
    for (const auto& field : fields) {
        std::string definition = field->columnDefinition();
        if (keyColumn && *keyColumn == field->name) appendWithSpace(definition, tablePrimaryKey->primaryKeyClause());
        definitions.push_back(std::move(definition));
    }
    return definitions;
}

CMAlterTable::IndexStatements CMAlterTable::indexStatements(const CMAlterTable& original, bool rebuild) const {
    IndexStatements statements;
    if (rebuild) {
        std::string creates;
        for (const auto& index : indexesInfo) creates += index->createSQL();
        appendWithSpace(statements.create, creates);
        return statements;
    }
    for (const auto& before : original.indexesInfo) {
        auto found = std::find_if(indexesInfo.begin(), indexesInfo.end(), [&](const auto& index) {
            return !index->sequence.empty() && index->sequence == before->sequence;
        });
        if (found != indexesInfo.end()) {
            if (**found == *before) continue;
            appendWithSpace(statements.drop, before->dropSQL());
            appendWithSpace(statements.create, (*found)->createSQL());
        } else if (before->origin == CMDatabaseIndexInfo::Origin::createdByCreateIndexStatement) {
            std::string drop;
            appendWithSpace(drop, "DROP");
            appendWithSpace(drop, "INDEX");
            appendWithSpace(drop, sqlIdentifier(before->name));
            appendWithSpace(drop, ";");
            appendWithSpace(statements.drop, drop);
        }
    }
    for (const auto& index : indexesInfo) {
        if (index->sequence.empty()) appendWithSpace(statements.create, index->createSQL());
    }
    return statements;
}

namespace {

std::string wrappedInTransaction(const std::string& script) {
    std::string wrapped = "BEGIN;";
    appendWithSpace(wrapped, script);
    appendWithSpace(wrapped, "COMMIT;");
    return wrapped;
}

// Where each table constraint stood in the statement as loaded: column constraints rank by their
// column, table constraints after them in written order. SQLite makes a table's key indexes in
// that order, and the order decides which ON CONFLICT clause a row clashing with two of them
// meets, so the rebuilt statement keeps it. Constraints added in the designer come last.
struct ConstraintRanks {
    static constexpr long unranked = std::numeric_limits<long>::max();
    struct UniqueRank {
        std::vector<std::string> columns;     // names at load, in ASCII lower case
        std::vector<std::string> collations;  // the index's, in ASCII lower case
        std::string constraintName;
        long rank;
        bool used = false;
    };
    std::optional<long> primaryKey;
    // A WITHOUT ROWID table's INTEGER key over one column gets its index after every other
    // constraint, sharing a UNIQUE's over the column where there is one: that UNIQUE's rank
    // and the column (name at load, in ASCII lower case).
    std::optional<long> keyUniqueAt;
    std::string keyUniqueColumn;
    std::vector<UniqueRank> uniques;
    std::vector<long> checks;
};

std::string lowerASCII(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

std::string collationKey(const std::string& collation) {
    const std::string key = lowerASCII(dequoteSQLText(collation));
    return key.empty() ? "binary" : key;
}

// What decides whether two key or UNIQUE constraints of one CREATE TABLE share an index: their
// columns' names and collations (the column's own where none is written), in order.
using IndexedColumns = std::vector<std::pair<std::string, std::string>>;

// `keyHasIndex` is false for a rowid table's INTEGER PRIMARY KEY: the row id itself, it shares no
// UNIQUE's index.
ConstraintRanks constraintRanksOf(const CMDatabaseParsedTable* parsed, bool keyHasIndex, bool withoutRowID) {
    ConstraintRanks ranks;
    if (!parsed) return ranks;
    const auto integerColumn = [&](const std::string& name) {
        for (const auto& def : parsed->columnDefs) {
            if (def && lowerASCII(def->columnName) == lowerASCII(name)) return upperTrimmed(def->typeName) == "INTEGER";
        }
        return false;
    };
    // Written as SQLite makes a rowid table's row id (one INTEGER column, not a column's DESC key),
    // a WITHOUT ROWID table's key is indexed last, by the column's own collation.
    std::optional<std::string> keyMadeLast;
    std::map<std::string, std::string> declaredCollations;
    for (const auto& def : parsed->columnDefs) {
        if (!def) continue;
        std::string collation = "binary";
        for (const auto& group : def->tableConstraints) {
            if (!group) continue;
            for (const auto& unit : group->constraints) {
                if (isUnitOfExactClass<ColumnConstraintUnitCollate>(unit.get()))
                    collation = lowerASCII(static_cast<const ColumnConstraintUnitCollate*>(unit.get())->collationName);
            }
        }
        declaredCollations[lowerASCII(def->columnName)] = collation;
    }
    const auto indexedColumn = [&](const std::string& name, const std::string& collation) {
        const std::string column = lowerASCII(name);
        return std::make_pair(column, collation.empty() ? declaredCollations[column] : lowerASCII(collation));
    };
    // SQLite makes one index for constraints over the same columns, where the first of them
    // stands: a later one takes its place.
    std::vector<std::pair<IndexedColumns, long>> indexes;
    const auto indexRank = [&](IndexedColumns columns, long rank) {
        for (const auto& [made, at] : indexes) {
            if (made == columns) return at;
        }
        indexes.emplace_back(std::move(columns), rank);
        return rank;
    };
    long rank = 0;
    for (const auto& def : parsed->columnDefs) {
        if (!def) continue;
        for (const auto& group : def->tableConstraints) {
            if (!group) continue;
            for (const auto& unit : group->constraints) {
                ++rank;
                const bool key = isUnitOfExactClass<ColumnConstraintUnitPrimaryKey>(unit.get());
                const bool unique = isUnitOfExactClass<ColumnConstraintUnitUnique>(unit.get());
                if (!key && !unique) continue;
                const bool last =
                    key && withoutRowID && integerColumn(def->columnName) &&
                    upperTrimmed(static_cast<const ColumnConstraintUnitPrimaryKey*>(unit.get())->desc) != "DESC";
                if (last && !ranks.primaryKey) keyMadeLast = lowerASCII(def->columnName);
                const long at =
                    key && (!keyHasIndex || last) ? rank : indexRank({indexedColumn(def->columnName, {})}, rank);
                if (key && !ranks.primaryKey) ranks.primaryKey = at;
                // A UNIQUE stands where the index it shares was made.
                if (unique)
                    ranks.uniques.push_back({{lowerASCII(def->columnName)},
                                             {collationKey(indexedColumn(def->columnName, {}).second)},
                                             unit->constraintName,
                                             at});
            }
        }
    }
    for (const auto& group : parsed->tableConstraints) {
        if (!group) continue;
        for (const auto& unit : group->constraints) {
            ++rank;
            const bool key = isUnitOfExactClass<TableConstraintUnitPrimaryKey>(unit.get());
            const auto* keyUnit = key ? static_cast<const TableConstraintUnitPrimaryKey*>(unit.get()) : nullptr;
            const bool last = keyUnit && withoutRowID && keyUnit->columns.size() == 1 &&
                              integerColumn(keyUnit->columns.front().columnName);
            if (last) keyMadeLast = lowerASCII(keyUnit->columns.front().columnName);
            long at = rank;
            if (key && (!keyHasIndex || last)) {
                ranks.primaryKey = rank;
            } else if (key || isUnitOfExactClass<TableConstraintUnitUnique>(unit.get())) {
                const auto& written = static_cast<const TableConstraintUnitPrimaryKey*>(unit.get())->columns;
                IndexedColumns columns;
                for (const auto& column : written)
                    columns.push_back(indexedColumn(column.columnName, column.collationName));
                at = indexRank(std::move(columns), rank);
                if (key) ranks.primaryKey = at;
            }
            if (isUnitOfExactClass<TableConstraintUnitUnique>(unit.get())) {
                ConstraintRanks::UniqueRank entry{{}, {}, unit->constraintName, at};
                for (const auto& column : static_cast<const TableConstraintUnitUnique*>(unit.get())->columns) {
                    entry.columns.push_back(lowerASCII(column.columnName));
                    entry.collations.push_back(
                        collationKey(indexedColumn(column.columnName, column.collationName).second));
                }
                ranks.uniques.push_back(std::move(entry));
            }
            if (isUnitOfExactClass<TableConstraintUnitCheck>(unit.get())) ranks.checks.push_back(rank);
        }
    }
    if (keyMadeLast) {
        for (const auto& [made, at] : indexes) {
            if (made != IndexedColumns{indexedColumn(*keyMadeLast, {})}) continue;
            ranks.primaryKey = ranks.keyUniqueAt = at;
            ranks.keyUniqueColumn = *keyMadeLast;
            break;
        }
    }
    return ranks;
}

// The rank of a unique of the edited definition: that of the loaded unique on the same columns
// (named as at load), the one of the same collations first (another index over the columns),
// then the one of the same name.
long uniqueRank(ConstraintRanks& ranks, const CMAlterTable::Unique& unique, const CMAlterTable::FieldInfos& fields) {
    std::vector<std::string> columns, collations;
    for (const auto& column : unique.fields) {
        auto field =
            std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f->name == column->field; });
        if (field == fields.end() || (*field)->isNewField) return ConstraintRanks::unranked;
        columns.push_back(lowerASCII((*field)->originalName));
        collations.push_back(collationKey(column->collation));
    }
    const auto score = [&](const ConstraintRanks::UniqueRank& entry) {
        return (entry.collations == collations ? 2 : 0) + (entry.constraintName == unique.constraintName ? 1 : 0);
    };
    ConstraintRanks::UniqueRank* found = nullptr;
    for (auto& entry : ranks.uniques) {
        if (entry.used || entry.columns != columns) continue;
        if (!found || score(entry) > score(*found)) found = &entry;
    }
    if (!found) return ConstraintRanks::unranked;
    found->used = true;
    return found->rank;
}

// CREATE TABLE under `createName` from the edited definition and its rebuild texts.
std::string createTableStatement(const CMAlterTable& model, const RebuildTexts& texts, const std::string& createName) {
    std::string statement = "CREATE TABLE " + sqlIdentifier(createName);
    appendWithSpace(statement, "(");
    const auto& key = *model.tablePrimaryKey;
    const auto& loadedIndexes = model.table->indexesInfo();
    const bool keyHasIndex = std::any_of(loadedIndexes.begin(), loadedIndexes.end(), [](const auto& index) {
        return index->origin == CMDatabaseIndexInfo::Origin::createdByPrimaryKeyConstraint;
    });
    ConstraintRanks ranks =
        constraintRanksOf(model.table->parsedTable().get(), keyHasIndex, model.table->isWithoutRowIDTable());
    std::vector<std::pair<long, std::string>> uniques;
    for (const auto& unique : model.tableUnique->uniques)
        uniques.emplace_back(uniqueRank(ranks, *unique, texts.fields), unique->uniqueClause());
    std::optional<std::string> inlineKeyColumn;
    if (key.primaryKeys.size() == 1 && !key.needsTableConstraint()) inlineKeyColumn = key.primaryKeys.front()->field;
    // A key written after its column is made with the columns, before every table constraint:
    // one that came after a unique goes in its place among the table constraints instead. An
    // INTEGER key stays: as a table constraint a DESC one would become the row-id alias.
    if (inlineKeyColumn && ranks.primaryKey) {
        bool movable = false;
        for (const auto& field : texts.fields) {
            if (field->name == *inlineKeyColumn)
                movable = model.isWithoutRowIDTable || upperTrimmed(field->type) != "INTEGER";
        }
        const bool afterAUnique = std::any_of(uniques.begin(), uniques.end(),
                                              [&](const auto& unique) { return unique.first < *ranks.primaryKey; });
        if (movable && afterAUnique) inlineKeyColumn.reset();
    }
    std::string columns;
    for (const auto& definition : model.columnDefinitions(texts.fields, inlineKeyColumn)) {
        if (!columns.empty()) columns += ", ";
        columns += definition;
    }
    appendWithSpace(statement, columns);

    // Table constraints are separated by commas: a CONSTRAINT name holds up to the next comma.
    std::vector<std::pair<long, std::string>> constraints;
    if (!key.primaryKeys.empty() && !inlineKeyColumn)
        constraints.emplace_back(ranks.primaryKey.value_or(ConstraintRanks::unranked), key.tableConstraintClause());
    // The UNIQUE a WITHOUT ROWID table's INTEGER key shared its index with (so it lost its own
    // entry) is written again where it stood, for the key to share it there as before.
    if (ranks.keyUniqueAt && model.isWithoutRowIDTable && key.primaryKeys.size() == 1 &&
        std::none_of(uniques.begin(), uniques.end(), [&](const auto& u) { return u.first == *ranks.keyUniqueAt; })) {
        for (const auto& field : texts.fields) {
            if (field->name != key.primaryKeys.front()->field || field->isNewField ||
                lowerASCII(field->originalName) != ranks.keyUniqueColumn || upperTrimmed(field->type) != "INTEGER" ||
                (inlineKeyColumn && upperTrimmed(key.primaryKeys.front()->desc) == "DESC"))
                continue;
            constraints.emplace_back(*ranks.keyUniqueAt, "UNIQUE (" + sqlIdentifier(field->name) + ")");
        }
    }
    for (auto& unique : uniques) constraints.push_back(std::move(unique));
    for (std::size_t i = 0; i < texts.checks.size(); ++i) {
        const std::string name = model.tableCheckName(i);
        constraints.emplace_back(
            i < ranks.checks.size() ? ranks.checks[i] : ConstraintRanks::unranked,
            (name.empty() ? "" : "CONSTRAINT " + sqlIdentifier(name) + " ") + "CHECK (" + texts.checks[i] + ")");
    }
    for (const auto& foreignKey : model.foreignKeysInfo) {
        if (std::string clause = foreignKey->constraintSQL(); !clause.empty())
            constraints.emplace_back(ConstraintRanks::unranked, std::move(clause));
    }
    std::stable_sort(constraints.begin(), constraints.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& constraint : constraints) appendWithSpace(statement, ", " + constraint.second);
    appendWithSpace(statement, ")");
    std::string options;
    if (model.isWithoutRowIDTable) options = "WITHOUT ROWID";
    if (model.isStrictTable) options += options.empty() ? "STRICT" : ", STRICT";
    appendWithSpace(statement, options);
    appendWithSpace(statement, ";");
    return statement;
}

// The copy of the rows into the new table, with their row ids, and the AUTOINCREMENT counter.
// `name` is the table holding the rows, `temporaryName` the new table.
std::string dataCopyStatements(const CMAlterTable& model, const CMAlterTable& original, const RebuildTexts& texts,
                               const std::string& name, const std::string& temporaryName) {
    const auto& key = *model.tablePrimaryKey;
    std::string script;
    // OR ABORT overrides the new constraints' own conflict clauses, so that a row that does not
    // fit stops the script instead of being skipped or replaced.
    std::vector<std::string> targets;
    std::vector<std::string> sources;
    std::vector<std::string> newNames;
    for (const auto& field : texts.fields) newNames.push_back(field->name);
    std::vector<std::string> oldNames;
    for (const auto& info : model.table->tableInfo()) oldNames.push_back(info->name);
    // The row ids go along unless a copied column becomes the new row id.
    const std::string oldRowID = original.isWithoutRowIDTable ? std::string() : freeRowIDName(oldNames);
    const std::string newRowID = model.isWithoutRowIDTable ? std::string() : freeRowIDName(newNames);
    bool copiedRowIDAlias = false;
    if (key.primaryKeys.size() == 1) {
        const auto& column = *key.primaryKeys.front();
        for (const auto& field : texts.fields) {
            if (field->name == column.field && isCopied(*field) && upperTrimmed(field->type) == "INTEGER" &&
                (key.needsTableConstraint() || upperTrimmed(column.desc) != "DESC"))
                copiedRowIDAlias = true;
        }
    }
    bool anyFieldCopied = false;
    for (const auto& field : texts.fields) anyFieldCopied = anyFieldCopied || isCopied(*field);
    if (!oldRowID.empty() && !newRowID.empty() && !copiedRowIDAlias && anyFieldCopied) {
        targets.push_back(newRowID);
        sources.push_back(oldRowID);
    }
    for (const auto& field : texts.fields) {
        if (!isCopied(*field)) continue;
        targets.push_back(sqlIdentifier(field->name));
        sources.push_back(sqlIdentifier(field->originalName));
    }
    if (!model.table->tableInfo().empty() && anyFieldCopied) {
        std::string copy = "INSERT OR ABORT INTO " + sqlIdentifier(temporaryName) + "(";
        for (std::size_t i = 0; i < targets.size(); ++i) copy += (i ? ", " : "") + targets[i];
        copy += ")\nSELECT ";
        for (std::size_t i = 0; i < sources.size(); ++i) copy += (i ? ", " : "") + sources[i];
        copy += "\nFROM " + sqlIdentifier(name) + ";";
        appendWithSpace(script, copy);
    }

    // An AUTOINCREMENT counter never goes back, also past rows deleted before the rebuild.
    if (original.tablePrimaryKey->autoIncrement && key.autoIncrement && key.primaryKeys.size() == 1) {
        const std::string oldSequence = "(SELECT seq FROM sqlite_sequence WHERE name = " + sqlLiteral(name) + ")";
        appendWithSpace(script, "UPDATE sqlite_sequence SET seq = " + oldSequence +
                                    " WHERE name = " + sqlLiteral(temporaryName) + " AND seq < " + oldSequence + ";");
        appendWithSpace(script, "INSERT INTO sqlite_sequence(name, seq) SELECT " + sqlLiteral(temporaryName) +
                                    ", seq FROM sqlite_sequence WHERE name = " + sqlLiteral(name) +
                                    " AND NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " +
                                    sqlLiteral(temporaryName) + ");");
    }
    return script;
}

// The renames carried into the views, other tables' triggers and foreign keys that use the
// columns, on the old table while it still has its name.
std::string otherObjectRenames(const std::string& name, const RebuildTexts& texts) {
    std::string script;
    if (texts.renamesReachOtherObjects) {
        for (const auto& statement : SchemaRenameRewriter::renameStatements(name, texts.renames))
            appendWithSpace(script, statement);
    }
    return script;
}

// The old table goes and the new one takes its name.
std::string swapStatements(const std::string& name, const std::string& temporaryName, const RebuildTexts& texts) {
    std::string script = otherObjectRenames(name, texts);
    appendWithSpace(script, "DROP TABLE " + sqlIdentifier(name) + ";");
    appendWithSpace(script, "PRAGMA legacy_alter_table = on;");
    appendWithSpace(script, "ALTER TABLE " + sqlIdentifier(temporaryName) + " RENAME TO " + sqlIdentifier(name) + ";");
    appendWithSpace(script, "PRAGMA legacy_alter_table = off;");
    return script;
}

// The old table moves aside, leaving views, triggers and foreign keys of other objects as they
// are. Its own expressions name it by its old name, which SQLite's rename cannot rewrite in
// every form: it may leave them while the table is on its way out.
std::string setAsideStatements(const std::string& name, const std::string& asideName, const RebuildTexts& texts) {
    std::string script = otherObjectRenames(name, texts);
    appendWithSpace(script, "PRAGMA legacy_alter_table = on;");
    appendWithSpace(script, "PRAGMA writable_schema = on;");
    appendWithSpace(script, "ALTER TABLE " + sqlIdentifier(name) + " RENAME TO " + sqlIdentifier(asideName) + ";");
    appendWithSpace(script, "PRAGMA writable_schema = off;");
    appendWithSpace(script, "PRAGMA legacy_alter_table = off;");
    return script;
}

// Before COMMIT the schema is read afresh from the file and the table is compiled against it:
// a schema SQLite cannot read stops the script, and nothing is committed.
std::string schemaCheckStatements(const std::string& name) {
    return "PRAGMA writable_schema = RESET; SELECT * FROM " + sqlIdentifier(name) + " LIMIT 0;";
}

// The indexes and triggers of the table, made again.
std::string dependentStatements(const RebuildTexts& texts) {
    std::string script;
    std::string creates;
    for (const auto& index : texts.indexes) creates += index->createSQL();
    appendWithSpace(script, creates);
    std::string triggers;
    for (const auto& trigger : texts.triggers) triggers += trigger + ";";
    appendWithSpace(script, triggers);
    return script;
}

// With enforcement off nothing cascades while the old table goes. The rows that break a foreign
// key are noted first; before COMMIT every row the rebuild made break one, as child or as
// parent, is listed and stops the script. Rows that broke one before stay as they were.
std::string foreignKeysBeforeStatements(const ForeignKeyState& state) {
    return "CREATE TEMP TABLE _cobblemere_foreign_keys_before AS " + violationsQuery(state.checked) + ";";
}

std::string foreignKeyCheckStatements(const ForeignKeyState& state) {
    const std::string made =
        violationsQuery(state.checked) + " EXCEPT SELECT * FROM temp._cobblemere_foreign_keys_before";
    std::string script = made + ";";
    appendWithSpace(script,
                    "CREATE TEMP TABLE _cobblemere_foreign_key_check(violations INTEGER CONSTRAINT \"foreign key "
                    "violations\" CHECK (violations = 0));");
    appendWithSpace(script, "INSERT INTO temp._cobblemere_foreign_key_check SELECT count(*) FROM (" + made + ");");
    appendWithSpace(script, "DROP TABLE temp._cobblemere_foreign_key_check;");
    appendWithSpace(script, "DROP TABLE temp._cobblemere_foreign_keys_before;");
    return script;
}

}  // namespace

std::string CMAlterTable::rebuildScript(const CMAlterTable& original) const {
    std::optional<ForeignKeyState> foreignKeys;
    return rebuildScript(original, foreignKeys);
}

std::vector<std::string> CMAlterTable::rebuildWarnings(const CMAlterTable& original) const {
    std::optional<ForeignKeyState> foreignKeys;
    return rebuildWarnings(original, foreignKeys);
}

CMAlterTable::Rebuild CMAlterTable::rebuild(const CMAlterTable& original) const {
    std::optional<ForeignKeyState> foreignKeys;
    Rebuild rebuild;
    rebuild.script = rebuildScript(original, foreignKeys);
    if (!rebuild.script.empty()) rebuild.warnings = rebuildWarnings(original, foreignKeys);
    return rebuild;
}

std::string CMAlterTable::rebuildScript(const CMAlterTable& original,
                                        std::optional<ForeignKeyState>& foreignKeyState) const {
    const std::string& name = table->name();
    if (!definitionChanged(original)) {
        const auto indexes = indexStatements(original, false);
        std::string changes;
        appendWithSpace(changes, indexes.drop);
        appendWithSpace(changes, indexes.create);
        if (changes.empty()) return {};
        const auto statistics = indexStatisticsCarry(*this, original);
        std::string script = statistics.save;
        appendWithSpace(script, changes);
        appendWithSpace(script, statistics.restore);
        return wrappedInTransaction(script);
    }
    if (table->sql().empty()) {
        const RebuildTexts texts{fieldInfos, tableChecks, indexesInfo, {}, {}, {}, false};
        std::string script = createTableStatement(*this, texts, name);
        appendWithSpace(script, dependentStatements(texts));
        return wrappedInTransaction(script);
    }

    const RebuildTexts texts = rebuildTexts(*this, original);
    const auto statistics = indexStatisticsCarry(*this, original);
    std::string script;
    // A deleted column still named by the table's own expressions: refused as SQLite refuses
    // to drop it, so nothing changes meaning.
    if (const auto uses = deletedColumnsStillNamed(*this, original, texts); !uses.empty())
        script = refusalStatements(dropColumnRefusal(uses.front()));
    if (!foreignKeyState) foreignKeyState = foreignKeyStateOf(*this);
    const ForeignKeyState& foreignKeys = *foreignKeyState;
    appendWithSpace(script, foreignKeysBeforeStatements(foreignKeys));
    appendWithSpace(script, statistics.save);
    if (namesOwnTable(texts, name)) {
        // Expressions that name the table itself ("t.a", a subquery over t) read only under
        // that name: the old table moves aside and the new one is made under the name.
        const std::string asideName = freeSchemaName(*this, "_" + name + "_old");
        appendWithSpace(script, setAsideStatements(name, asideName, texts));
        appendWithSpace(script, createTableStatement(*this, texts, name));
        appendWithSpace(script, dataCopyStatements(*this, original, texts, asideName, name));
        appendWithSpace(script, "DROP TABLE " + sqlIdentifier(asideName) + ";");
    } else {
        const std::string temporaryName = freeSchemaName(*this, "_" + name + "_new");
        appendWithSpace(script, createTableStatement(*this, texts, temporaryName));
        appendWithSpace(script, dataCopyStatements(*this, original, texts, name, temporaryName));
        appendWithSpace(script, swapStatements(name, temporaryName, texts));
    }
    appendWithSpace(script, dependentStatements(texts));
    appendWithSpace(script, statistics.restore);
    appendWithSpace(script, schemaCheckStatements(name));
    // Every view and trigger that compiled before still compiles, or nothing is committed.
    if (texts.testSchema) appendWithSpace(script, SchemaRenameRewriter::schemaTestStatements());
    appendWithSpace(script, foreignKeyCheckStatements(foreignKeys));

    std::string wrapped = "PRAGMA foreign_keys = off;";
    appendWithSpace(wrapped, wrappedInTransaction(script));
    appendWithSpace(wrapped, "PRAGMA foreign_keys = on;");
    return wrapped;
}

std::vector<std::string> CMAlterTable::rebuildWarnings(const CMAlterTable& original,
                                                       std::optional<ForeignKeyState>& foreignKeyState) const {
    std::vector<std::string> warnings;
    if (table->sql().empty() || !definitionChanged(original)) return warnings;
    const bool anyFieldCopied =
        std::any_of(fieldInfos.begin(), fieldInfos.end(), [](const auto& field) { return isCopied(*field); });
    if (!table->tableInfo().empty() && !anyFieldCopied)
        warnings.push_back(localizedString("No column of the table is kept: every row of the table will be deleted."));
    // Faults the file holds already are not the edit's: the rebuild keeps them and says so.
    if (!foreignKeyState) foreignKeyState = foreignKeyStateOf(*this);
    const ForeignKeyState& foreignKeys = *foreignKeyState;
    bool tableMismatched = false;
    for (const auto& [mismatchedTable, reason] : foreignKeys.mismatched) {
        tableMismatched = tableMismatched || equalsIgnoringASCIICase(mismatchedTable, table->name());
        warnings.push_back(localizedFormat(
            "SQLite cannot check the foreign keys of the table \"%@\" already (%@). The rebuild leaves them as they "
            "are and does not check them.",
            {mismatchedTable, reason}));
    }
    if (foreignKeys.violations > 0)
        warnings.push_back(localizedFormat(
            "%@ rows break a foreign key of this table or into it already (PRAGMA foreign_key_check lists them). The "
            "rebuild keeps them as they are and stops only on rows it would break itself.",
            {std::to_string(foreignKeys.violations)}));
    // SQLite's foreign-key check, which ends every rebuild, refuses to run while a foreign key
    // points at columns that are no key of the parent.
    for (const auto& key : tableMismatched ? SharedList<CMDatabaseForeignKeyInfo>() : foreignKeysInfo) {
        std::optional<KeySets> keys;
        if (equalsIgnoringASCIICase(key->referencedTable, table->name())) {
            keys = KeySets(1);
            for (const auto& column : tablePrimaryKey->primaryKeys) (*keys)[0].push_back(column->field);
            for (const auto& unique : tableUnique->uniques) {
                keys->emplace_back();
                for (const auto& column : unique->fields) keys->back().push_back(column->field);
            }
        } else if (const CMDatabaseProtocol* database = table->database()) {
            keys = parentKeySets(*database, key->referencedTable);
        }
        if (!keys) continue;
        const bool isKey = key->referencedFields.empty()
                               ? !(*keys)[0].empty() && (*keys)[0].size() == key->fields.size()
                               : std::any_of(keys->begin(), keys->end(), [&](const auto& columns) {
                                     return !columns.empty() && sameNameSet(columns, key->referencedFields);
                                 });
        if (isKey) continue;
        std::string referenced;
        for (const auto& field : key->referencedFields) referenced += (referenced.empty() ? "" : ", ") + field;
        std::string children;
        for (const auto& field : key->fields) children += (children.empty() ? "" : ", ") + field;
        warnings.push_back(localizedFormat(
            "The foreign key (%@) refers to %@(%@), which is neither its primary key nor UNIQUE. SQLite cannot "
            "check foreign keys then, so the rebuild will fail: change the foreign key or the parent first.",
            {children, key->referencedTable, referenced}));
    }
    const auto texts = rebuildTexts(*this, original);
    for (const auto& use : deletedColumnsStillNamed(*this, original, texts))
        warnings.push_back(localizedFormat(
            "The deleted column \"%@\" is still used by the table's own generated columns, CHECK constraints, "
            "defaults or indexes. Without it they would change meaning, so the script will stop and change nothing "
            "(%@): change them first.",
            {use.column, dropColumnRefusal(use)}));
    if (texts.renameError && texts.renamesReachOtherObjects)
        warnings.push_back(localizedFormat(
            "The renamed columns cannot be carried into the triggers and views that use them (%@). SQLite refuses "
            "the rename, so the script will stop and change nothing: change those views or triggers first.",
            {*texts.renameError}));
    else if (texts.renameError)
        warnings.push_back(localizedFormat(
            "The renamed columns could not be carried into the triggers, views and expressions that use them (%@). "
            "They keep the old names.",
            {*texts.renameError}));
    return warnings;
}

}  // namespace cobblemere
