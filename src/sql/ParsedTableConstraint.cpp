/*
 * Prints constraint groups and column definitions by joining their units' own texts.
 */
#include "sql/ParsedTableConstraint.h"

namespace cobblemere {

std::string ParsedTableConstraint::sqlText() const {
    std::string text;
    if (!name.empty()) text = "CONSTRAINT " + name + " ";
    for (std::size_t i = 0; i < constraints.size(); ++i) {
        if (i) text += ' ';
        // A null unit adds no text, but its separating blank stays.
        if (constraints[i]) text += constraints[i]->sqlText();
    }
    return text;
}

std::string ParsedTableColumnDef::sqlText() const {
    // With an empty type both blanks remain, so `a` starts as "a" and two blanks.
    std::string text = columnName + " " + typeName + " ";
    for (std::size_t i = 0; i < tableConstraints.size(); ++i) {
        if (i) text += ' ';
        if (tableConstraints[i]) text += tableConstraints[i]->sqlText();
    }
    return text;
}

}  // namespace cobblemere
