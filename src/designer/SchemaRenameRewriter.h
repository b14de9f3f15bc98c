#pragma once

#include <optional>
#include <string>
#include <vector>

#include "designer/CMSchemaObject.h"

namespace cobblemere {

// One column rename of a table.
struct ColumnRename {
    std::string from;
    std::string to;
};

// Carries column renames into every text of a schema that uses the columns (triggers, views,
// index conditions and expressions, CHECK and generated expressions, foreign keys of other
// tables) by replaying the schema without data in a private in-memory database and letting
// SQLite's own ALTER TABLE … RENAME COLUMN rewrite it.
class SchemaRenameRewriter {
public:
    struct Result {
        // Set when SQLite refused the renames (for example a view that no longer resolves).
        std::optional<std::string> error;
        // The objects whose text changed, with their new text, in schema order.
        std::vector<CMSchemaObject> changed;
    };

    // Renames are applied as one simultaneous step, so swapping two names works.
    static Result apply(const std::vector<CMSchemaObject>& schema, const std::string& tableName,
                        const std::vector<ColumnRename>& renames);

    // SQLite's own test of a whole schema (every view and trigger compiles, as before any
    // ALTER TABLE), run on a replay of it; the reason when it fails.
    static std::optional<std::string> schemaError(const std::vector<CMSchemaObject>& schema);

    // Statements that make SQLite test the main schema inside a script: a column of a helper
    // table renamed to its own name, which no other text names. They fail, naming the view or
    // trigger, when one no longer compiles. They run in a savepoint that is rolled back, so the
    // double-quoted strings SQLite's rename rewrites into single quotes stay as they were.
    static std::string schemaTestStatements();

    // The renames as statements on `tableName`, through stand-in names when needed so that
    // swapped names never collide.
    static std::vector<std::string> renameStatements(const std::string& tableName,
                                                     const std::vector<ColumnRename>& renames);
};

}  // namespace cobblemere
