/*
 * Turns each kind of constraint unit back into text. Fixed words come first and optional parts
 * follow through appendWithSpace(), which drops the empty ones. A CHECK without an expression, or
 * a table key without columns, gives an empty text instead of a broken clause.
 */
#include "sql/ParsedTableConstraintUnit.h"

#include "sql/AppendWithSpace.h"

namespace cobblemere {

namespace {

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) text += separator;
        text += items[i];
    }
    return text;
}

}  // namespace

std::string ColumnConstraintUnitPrimaryKey::sqlText() const {
    std::string text = "PRIMARY KEY";
    // The order follows SQLite's grammar: direction, conflict clause, then AUTOINCREMENT.
    appendWithSpace(text, desc);
    appendWithSpace(text, conflictClause);
    appendWithSpace(text, autoIncrement);
    return text;
}

std::string ColumnConstraintUnitNotNull::sqlText() const {
    std::string text = "NOT NULL";
    appendWithSpace(text, conflictClause);
    return text;
}

std::string ColumnConstraintUnitUnique::sqlText() const {
    std::string text = "UNIQUE";
    appendWithSpace(text, conflictClause);
    return text;
}

std::string ColumnConstraintUnitCheck::sqlText() const {
    if (expr.empty()) return {};
    return "CHECK (" + expr + ")";
}

std::string ColumnConstraintUnitDefault::sqlText() const { return "DEFAULT " + expr; }

std::string ColumnConstraintUnitCollate::sqlText() const {
    std::string text = "COLLATE";
    appendWithSpace(text, collationName);
    return text;
}

std::string ColumnConstraintUnitForeignKeyClause::sqlText() const {
    std::string text = "REFERENCES";
    appendWithSpace(text, foreignTable);
    // A clause that names only the parent table refers to its primary key: no "()".
    if (!columnNames.empty()) {
        text += '(';
        text += joined(columnNames, ", ");
        text += ')';
    }
    // The emptiness test is needed here, since the added prefix would make the word non-empty. The
    // blank lands before the line break: "REFERENCES t(id)", blank, new line, "ON DELETE CASCADE".
    if (!onDelete.empty()) appendWithSpace(text, "\n   ON DELETE " + onDelete);
    if (!onUpdate.empty()) appendWithSpace(text, "\n   ON UPDATE " + onUpdate);
    if (!match.empty()) appendWithSpace(text, "\n   MATCH " + match);
    if (!deferrable.empty()) appendWithSpace(text, "\n   " + deferrable);
    return text;
}

std::string ColumnConstraintGeneratedColumn::sqlText() const {
    return "GENERATED ALWAYS AS (" + expr + ") " + storeType;
}

std::string TableConstraintUnitPrimaryKey::sqlText() const {
    if (columns.empty()) return {};
    // keyword() is virtual, so TableConstraintUnitUnique prints "UNIQUE(" through this same body.
    std::string text = keyword() + "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) text += ", ";
        // Works on a copy, as the parts are appended to it: name a, collation NOCASE and desc DESC
        // give "a COLLATE NOCASE DESC".
        std::string column = columns[i].columnName;
        if (!columns[i].collationName.empty()) appendWithSpace(column, "COLLATE " + columns[i].collationName);
        appendWithSpace(column, columns[i].desc);
        text += column;
    }
    text += ")";
    appendWithSpace(text, conflictClause);
    return text;
}

std::string TableConstraintUnitForeignKey::sqlText() const {
    if (columnNames.empty()) return {};
    std::string text = "FOREIGN KEY(" + joined(columnNames, ", ") + ")";
    // Without a clause the text ends after the column list, as in "FOREIGN KEY(a, b)".
    if (foreignKeyClause) appendWithSpace(text, foreignKeyClause->sqlText());
    return text;
}

}  // namespace cobblemere
