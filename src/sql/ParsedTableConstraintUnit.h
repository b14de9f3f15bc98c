#pragma once

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace cobblemere {

// One constraint part of a parsed CREATE TABLE statement. Consumers tell the kinds apart by
// their exact class (typeid), not by derivation: a table CHECK derives from the column CHECK
// and a table UNIQUE from the table PRIMARY KEY. Names are kept dequoted and printed as they
// are stored (this is the model's own text form, not SQL for execution).
class ParsedTableConstraintUnit {
public:
    virtual ~ParsedTableConstraintUnit() = default;
    // The CONSTRAINT name that applies to the unit (dequoted), or empty. A name holds for every
    // constraint after it up to the next comma of the list, as in SQLite.
    std::string constraintName;
    // The word that opens a table key constraint; empty for every other unit.
    virtual std::string keyword() const { return {}; }
    virtual std::string sqlText() const { return {}; }
};

// True when the unit's class is exactly T (a derived class does not count).
template <typename T>
bool isUnitOfExactClass(const ParsedTableConstraintUnit* unit) {
    return unit != nullptr && typeid(*unit) == typeid(T);
}

using ParsedTableConstraintUnitList = std::vector<std::shared_ptr<ParsedTableConstraintUnit>>;

// One entry of a table PRIMARY KEY or UNIQUE column list.
struct IndexedColumn {
    std::string columnName;
    std::string collationName;
    std::string desc;  // "ASC" or "DESC" as written, or empty
};

class ColumnConstraintUnitPrimaryKey : public ParsedTableConstraintUnit {
public:
    std::string desc;
    std::string conflictClause;  // the whole clause, e.g. "ON CONFLICT ABORT"
    std::string autoIncrement;   // the AUTOINCREMENT word as written
    std::string sqlText() const override;
};

class ColumnConstraintUnitNotNull : public ParsedTableConstraintUnit {
public:
    std::string conflictClause;
    std::string sqlText() const override;
};

class ColumnConstraintUnitUnique : public ParsedTableConstraintUnit {
public:
    std::string conflictClause;
    std::string sqlText() const override;
};

class ColumnConstraintUnitCheck : public ParsedTableConstraintUnit {
public:
    std::string expr;  // the formatted expression inside the parentheses
    std::string sqlText() const override;
};

class ColumnConstraintUnitDefault : public ParsedTableConstraintUnit {
public:
    std::string expr;
    std::string sqlText() const override;
};

class ColumnConstraintUnitCollate : public ParsedTableConstraintUnit {
public:
    std::string collationName;
    std::string sqlText() const override;
};

// A REFERENCES clause. The action, MATCH and deferrable texts are kept as written.
class ColumnConstraintUnitForeignKeyClause : public ParsedTableConstraintUnit {
public:
    std::string foreignTable;
    std::vector<std::string> columnNames;
    std::string onDelete;
    std::string onUpdate;
    std::string match;
    std::string deferrable;  // e.g. "DEFERRABLE INITIALLY DEFERRED", "NOT DEFERRABLE"
    std::string sqlText() const override;
};

class ColumnConstraintGeneratedColumn : public ParsedTableConstraintUnit {
public:
    std::string expr;
    std::string storeType;  // "VIRTUAL", "STORED" or empty
    std::string sqlText() const override;
};

class TableConstraintUnitPrimaryKey : public ParsedTableConstraintUnit {
public:
    std::vector<IndexedColumn> columns;
    std::string conflictClause;
    std::string keyword() const override { return "PRIMARY KEY"; }
    std::string sqlText() const override;
};

class TableConstraintUnitUnique : public TableConstraintUnitPrimaryKey {
public:
    std::string keyword() const override { return "UNIQUE"; }
};

class TableConstraintUnitCheck : public ColumnConstraintUnitCheck {};

class TableConstraintUnitForeignKey : public ParsedTableConstraintUnit {
public:
    std::vector<std::string> columnNames;
    std::shared_ptr<ColumnConstraintUnitForeignKeyClause> foreignKeyClause;
    std::string sqlText() const override;
};

}  // namespace cobblemere
