#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/JSONDeclarations.h"

namespace cobblemere {

class TableConstraintUnitForeignKey;

// One FOREIGN KEY constraint of a table.
class CMDatabaseForeignKeyInfo {
public:
    CMDatabaseForeignKeyInfo(std::vector<std::string> fields, std::string referencedTable,
                             std::vector<std::string> referencedFields, std::string onUpdate, std::string onDelete,
                             bool deferred)
        : fields(std::move(fields)),
          referencedTable(std::move(referencedTable)),
          referencedFields(std::move(referencedFields)),
          onUpdate(std::move(onUpdate)),
          onDelete(std::move(onDelete)),
          deferred(deferred) {}
    // From a parsed constraint: missing actions become "NO ACTION"; `deferred` when the clause
    // says DEFERRABLE INITIALLY DEFERRED in any letter case. The MATCH name is not kept.
    explicit CMDatabaseForeignKeyInfo(const TableConstraintUnitForeignKey& constraint);
    virtual ~CMDatabaseForeignKeyInfo() = default;

    std::vector<std::string> fields;
    std::string referencedTable;
    std::vector<std::string> referencedFields;
    std::string onUpdate;  // action words as written; empty: none
    std::string onDelete;
    bool deferred;
    std::string constraintName;  // the CONSTRAINT name, dequoted; empty when unnamed

    virtual std::shared_ptr<CMDatabaseForeignKeyInfo> copy() const;
    friend bool operator==(const CMDatabaseForeignKeyInfo&, const CMDatabaseForeignKeyInfo&) = default;

    // "CONSTRAINT name " when named, then "FOREIGN KEY ( a, b ) REFERENCES parent ( x, y ) ON DELETE … ON UPDATE …
    // DEFERRABLE INITIALLY DEFERRED", names quoted when needed; empty when there are no child columns. Without parent
    // columns the parenthesis is left out (the parent's primary key).
    virtual std::string constraintSQL() const;

    virtual JSON toJSON() const;
    static CMDatabaseForeignKeyInfo fromJSON(const JSON& json);  // throws CMJSONDecodingError
};

void to_json(JSON& json, const CMDatabaseForeignKeyInfo& key);

}  // namespace cobblemere
