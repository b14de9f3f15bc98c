#include "data/EditStatements.h"

#include "database/ToSQL.h"

namespace cobblemere::EditStatements {

std::string updateBody(const std::string& table, const ColumnValueList& values, const std::string& whereText) {
    std::string text = "UPDATE " + sqlIdentifier(table) + " \nSET ";
    // An empty list would leave SET with nothing after it, so saveStatements skips rows without
    // values.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += "\n , ";
        text += sqlIdentifier(values[i].first) + " = " + values[i].second.sqlLiteral() + " ";
    }
    text += "\n" + whereText + ";";
    return text;
}

std::string updateStatement(const std::string& pragma, const std::string& table, const ColumnValueList& values,
                            const std::string& whereText) {
    return pragma + "\n" + updateBody(table, values, whereText);
}

std::string insertScript(const std::string& pragma, const std::string& table, const ColumnValueList& values,
                         const std::vector<std::string>& returningKeys) {
    std::string text = pragma + "INSERT INTO " + sqlIdentifier(table) + " ( ";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += "\n , ";
        text += sqlIdentifier(values[i].first);
    }
    text += ")\n VALUES ( ";
    // Walks the list in the same order as the names above, which pairs each literal with its
    // column.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += "\n , ";
        text += values[i].second.sqlLiteral() + " ";
    }
    // The row id comes from a second statement, so writeInsert reads it from results[1]; RETURNING
    // keys arrive in the first result.
    if (returningKeys.empty()) return text + ");\nSELECT last_insert_rowid();";
    text += ")\nRETURNING ";
    for (std::size_t i = 0; i < returningKeys.size(); ++i) {
        if (i > 0) text += ", ";
        text += sqlIdentifier(returningKeys[i]);
    }
    return text + ";";
}

std::string deleteBody(const std::string& table, const std::string& whereText) {
    return "DELETE FROM " + sqlIdentifier(table) + " \n" + whereText;
}

std::string deleteStatement(const std::string& pragma, const std::string& table, const std::string& whereText) {
    return pragma + "\n" + deleteBody(table, whereText);
}

std::string updateReadBack(const std::string& selectAll, const std::string& whereText) {
    return selectAll + "\n\n" + whereText + ";";
}

std::string rowIDReadBack(const std::string& selectAll, const std::string& alias, const SQLiteValue& rowID) {
    return selectAll + "\nWHERE " + alias + " = " + rowID.sqlLiteral() + "; ";
}

std::string keyReadBack(const std::string& selectAll, const ColumnValueList& keyValues) {
    std::string text = selectAll + "\n\nWHERE ";
    for (std::size_t i = 0; i < keyValues.size(); ++i) {
        if (i > 0) text += "\nAND ";
        text += sqlIdentifier(keyValues[i].first) + " ";
        // A comparison with NULL using == is never true, so a NULL key part needs IS NULL to find
        // its row.
        text += keyValues[i].second.isNull() ? "IS NULL" : "== " + keyValues[i].second.sqlLiteral();
    }
    return text + ";";
}

// writeInsert falls back to this when the table has no available row-id alias to find the new row
// by.
std::string wholeTableReadBack(const std::string& selectAll) { return selectAll + ";\n"; }

}  // namespace cobblemere::EditStatements
