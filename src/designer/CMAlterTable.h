#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/CMDatabaseForeignKeyInfo.h"
#include "database/CMDatabaseIndexInfo.h"
#include "database/CMDatabaseTableKindProtocol.h"
#include "database/SQLiteError.h"
#include "designer/CMSchemaObject.h"
#include "sql/ParsedTableConstraintUnit.h"

namespace cobblemere {

// The editable definition of one table: columns with their constraints, primary key, UNIQUE
// constraints, table CHECKs, foreign keys, indexes and the two table options. The designer
// edits one instance in place and compares it with a second, untouched instance loaded from
// the same table to make the script that turns the table into the edited one. The two
// instances share the table object and nothing else.
class CMAlterTable {
public:
    // One column of a primary key, UNIQUE constraint or index being edited.
    class AlterTableIndexedColumn {
    public:
        explicit AlterTableIndexedColumn(std::string field) : field(std::move(field)) {}
        virtual ~AlterTableIndexedColumn() = default;
        std::string field;
        std::string collation;  // empty or BINARY (any case): the default
        std::string desc;       // "", "ASC" or "DESC"
        // BINARY written over a column of another collation of its own: written again, or the
        // index would take the column's collation.
        bool keepsBinary = false;
        // "COLLATE name" as the rebuild writes it; empty where the column's collation applies.
        std::string collationClause() const;
        std::shared_ptr<AlterTableIndexedColumn> copy() const {
            return std::make_shared<AlterTableIndexedColumn>(*this);
        }
        friend bool operator==(const AlterTableIndexedColumn&, const AlterTableIndexedColumn&) = default;
    };
    using IndexedColumns = std::vector<std::shared_ptr<AlterTableIndexedColumn>>;

    class ColumnNotNull {
    public:
        explicit ColumnNotNull(std::string conflictClause = {}) : conflictClause(std::move(conflictClause)) {}
        std::string conflictClause;  // empty or a whole "ON CONFLICT …" clause
        friend bool operator==(const ColumnNotNull&, const ColumnNotNull&) = default;
    };

    class FieldInfo {
    public:
        class GeneratedColumn {
        public:
            GeneratedColumn(std::string expr, std::string storeType)
                : expr(std::move(expr)), storeType(std::move(storeType)) {}
            std::string expr;       // without the parentheses
            std::string storeType;  // "", "STORED" or "VIRTUAL"
            friend bool operator==(const GeneratedColumn&, const GeneratedColumn&) = default;
        };

        virtual ~FieldInfo() = default;
        std::string name;
        std::string originalName;  // the name at load; empty for a column added in the designer
        std::string type;
        std::shared_ptr<ColumnNotNull> notNull;  // null: the column may hold NULL
        // The column's CHECK expression without keyword and parentheses; several CHECKs of one
        // column are kept together as "(e1) AND (e2)", which fails exactly when one of them does.
        std::string check;
        // The CONSTRAINT name of the column's one CHECK; empty when unnamed or when several
        // CHECKs were joined.
        std::string checkName;
        std::optional<std::string> defaultValue;  // as written; "" stands for ''
        std::shared_ptr<GeneratedColumn> generatedColumn;
        std::string collation;
        bool isNewField = false;

        // Deep: the NOT NULL and generated-column records are copied too.
        std::shared_ptr<FieldInfo> copy() const;
        // The column definition without its primary-key clause.
        virtual std::string columnDefinition() const;
        friend bool operator==(const FieldInfo& a, const FieldInfo& b);
    };
    using FieldInfos = std::vector<std::shared_ptr<FieldInfo>>;

    class TablePrimaryKey {
    public:
        virtual ~TablePrimaryKey() = default;
        IndexedColumns primaryKeys;
        std::string conflictClause;
        bool autoIncrement = false;
        // A one-column key that was declared as a table constraint stays one: for an INTEGER
        // column "PRIMARY KEY (id DESC)" makes the row-id alias and the inline form does not.
        bool declaredAsTableConstraint = false;
        std::string constraintName;  // the CONSTRAINT name, dequoted; empty when unnamed

        virtual void addColumn(const std::string& field);
        // One column: the inline form ("PRIMARY KEY DESC ON CONFLICT … AUTOINCREMENT");
        // otherwise the table-constraint form.
        virtual std::string primaryKeyClause() const;
        // The table-constraint form, also for one column (it keeps a key collation).
        std::string tableConstraintClause() const;
        // True when the key is written after the column list rather than after its column.
        bool needsTableConstraint() const;
        std::shared_ptr<TablePrimaryKey> copy() const;
        friend bool operator==(const TablePrimaryKey& a, const TablePrimaryKey& b);
    };

    class Unique {
    public:
        virtual ~Unique() = default;
        IndexedColumns fields;
        std::string conflictClause;
        std::string constraintName;  // the CONSTRAINT name, dequoted; empty when unnamed

        virtual std::string columnsText(const std::string& separator) const;
        virtual void addColumn(const std::string& field);
        virtual std::string uniqueClause() const;
        std::shared_ptr<Unique> copy() const;
        friend bool operator==(const Unique& a, const Unique& b);
    };

    class TableUnique {
    public:
        std::vector<std::shared_ptr<Unique>> uniques;
        void addSingleColumnUnique(const std::string& field);
    };

    struct CollationClauseFormat {
        // "COLLATE name", or empty for no collation or BINARY in any case.
        static std::string collationClause(const std::string& collation);
    };

    struct IndexStatements {
        std::string drop;
        std::string create;
    };

    explicit CMAlterTable(std::shared_ptr<CMDatabaseTableProtocol> table);
    virtual ~CMAlterTable() = default;

    std::shared_ptr<CMDatabaseTableProtocol> table;
    FieldInfos fieldInfos;
    std::shared_ptr<TablePrimaryKey> tablePrimaryKey;
    std::shared_ptr<TableUnique> tableUnique;
    std::vector<std::string> tableChecks;
    // The CONSTRAINT name of each table CHECK, by position in tableChecks; a missing or empty
    // entry is an unnamed check. removeTableCheck keeps the two lists together.
    std::vector<std::string> tableCheckNames;
    SharedList<CMDatabaseForeignKeyInfo> foreignKeysInfo;
    SharedList<CMDatabaseIndexInfo> indexesInfo;
    bool isWithoutRowIDTable = false;
    bool isStrictTable = false;
    // Every object of the main schema at load: renamed columns are carried into the texts that
    // use them by replaying the renames on a schema-only copy.
    std::vector<CMSchemaObject> schemaObjects;

    virtual void load(std::optional<SQLiteError>& error);
    virtual void loadFields();
    virtual void loadPrimaryKey();
    virtual void loadUniques();
    virtual void loadForeignKeys();
    virtual void loadIndexes();
    virtual std::vector<std::string> fieldNamesOfTable(const std::string& tableName) const;
    // Renames a field and carries the name into key, uniques, foreign keys and indexes. False,
    // changing nothing, when another field has that name in any ASCII letter case.
    virtual bool renameField(std::size_t index, const std::string& newName);
    // Removes a field and every reference to it from key, uniques, foreign keys and indexes;
    // a unique, foreign key or index left without columns goes too.
    virtual void removeField(std::size_t index);
    // The declared types of the generated columns by name, spaced as written.
    std::map<std::string, std::string> declaredTypesOfGeneratedColumns() const;
    // The columns of a table key clause as written, named as the table's columns; none when a
    // written name is not a column.
    std::optional<IndexedColumns> writtenKeyColumns(const TableConstraintUnitPrimaryKey& unit) const;
    // The name of table CHECK `index`; empty when unnamed.
    std::string tableCheckName(std::size_t index) const;
    // Removes table CHECK `index` with its name.
    void removeTableCheck(std::size_t index);
    // True when a field other than `except` is called `name` in any ASCII letter case.
    bool isFieldNameTaken(const std::string& name, const FieldInfo* except = nullptr) const;

    // The drop part and the create part of the index statements.
    virtual IndexStatements indexStatements(const CMAlterTable& originalAlterTable, bool rebuild) const;
    // The script that turns the table as loaded (the argument) into this definition; empty
    // when nothing changed.
    virtual std::string rebuildScript(const CMAlterTable& originalAlterTable) const;
    // What the person reviewing the script must know before running it (localized).
    std::vector<std::string> rebuildWarnings(const CMAlterTable& originalAlterTable) const;
    // The foreign-key state of the file before a rebuild: the tables whose rows the rebuild may
    // leave breaking a foreign key (the table and its children), those SQLite cannot check
    // already ("foreign key mismatch", which the edit did not make), and how many rows break a
    // foreign key already.
    struct ForeignKeyState {
        std::vector<std::string> checked;
        std::vector<std::pair<std::string, std::string>> mismatched;  // table, SQLite's reason
        std::int64_t violations = 0;
    };
    struct Rebuild {
        std::string script;
        std::vector<std::string> warnings;
    };
    // rebuildScript and rebuildWarnings at once, reading the foreign-key state (a check of every
    // row of the table and its children) once for both, and only for a rebuild. Reads the
    // database, so it may run off the main thread while the two models stay as they are.
    Rebuild rebuild(const CMAlterTable& originalAlterTable) const;
    // One definition per field; the key's inline clause follows the column named keyColumn.
    std::vector<std::string> columnDefinitions(const FieldInfos& fields,
                                               const std::optional<std::string>& keyColumn) const;
    // Columns, key, uniques, checks, options or foreign keys differ (indexes do not count).
    bool definitionChanged(const CMAlterTable& originalAlterTable) const;

private:
    // The two halves of rebuild: `foreignKeys` is read at the first need and kept.
    std::string rebuildScript(const CMAlterTable& original, std::optional<ForeignKeyState>& foreignKeys) const;
    std::vector<std::string> rebuildWarnings(const CMAlterTable& original,
                                             std::optional<ForeignKeyState>& foreignKeys) const;
};

// The editable columns of an index, and back: descending exactly when the sort text is DESC,
// sequence numbers from 0.
CMAlterTable::IndexedColumns indexedColumnsOfIndex(const CMDatabaseIndexInfo& index);
void setIndexedColumnsOfIndex(CMDatabaseIndexInfo& index, const CMAlterTable::IndexedColumns& columns);

}  // namespace cobblemere
