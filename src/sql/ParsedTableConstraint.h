#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sql/ParsedTableConstraintUnit.h"

namespace cobblemere {

// A group of constraint units, optionally named by a CONSTRAINT clause.
class ParsedTableConstraint {
public:
    std::string name;  // dequoted, or empty
    ParsedTableConstraintUnitList constraints;

    virtual ~ParsedTableConstraint() = default;
    // "CONSTRAINT <name> " when named, then the units' texts joined by one blank.
    virtual std::string sqlText() const;
    std::string description() const { return sqlText(); }
};

using ParsedTableConstraintList = std::vector<std::shared_ptr<ParsedTableConstraint>>;

// What holds constraint groups: a column definition, or the table for its table constraints.
class ConstraintUnitForTypeProtocol {
public:
    virtual ~ConstraintUnitForTypeProtocol() = default;
    ParsedTableConstraintList tableConstraints;
};

// One column definition; it always has at least one group, the first possibly empty.
class ParsedTableColumnDef : public ConstraintUnitForTypeProtocol {
public:
    std::string columnName;  // dequoted
    std::string typeName;    // the declared type, words joined by one blank

    // Name, blank, type, blank, then the groups' texts joined by one blank.
    virtual std::string sqlText() const;
    std::string description() const { return sqlText(); }
};

}  // namespace cobblemere
