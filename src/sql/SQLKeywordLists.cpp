/*
 * Hands out fixed vectors of SQL words, and one map derived from them, as references to const.
 * Each function builds its object on the first call in a function-local static, which C++
 * initialises once even when several threads arrive together, and returns that same object from
 * then on. The objects come from new and are not deleted, so no destructor runs for them at exit
 * and a reference stays usable in code that runs late in the shutdown. The functions are
 * independent of each other, except that the map is filled from the keyword list.
 */
#include "sql/SQLKeywordLists.h"

namespace cobblemere {

// Entries such as "insert into" and "is null" hold two words joined by one blank, so an entry here
// is not the same thing as one scanner token.
const std::vector<std::string>& commonSQLKeywords() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({
        "select",
        "from",
        "update",
        "create",
        "inner join",
        "insert into",
        "values",
        "on",
        "is null",
        "group by",
        "order by",
        "where",
        "limit",
        "like",
        "left join",
    });
    return list;
}

// The order carries meaning: the position of an entry becomes its value in sqlKeywordIndex(), so
// inserting or moving a word shifts the values of others. The words are grouped by first letter
// but not sorted within a group ("as" stands before "alter"), so a binary search would not work on
// this list.
const std::vector<std::string>& sqlKeywords() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({
        "as",
        "alter",
        "asc",
        "and",
        "autoincrement",
        "all",
        "action",
        "add",
        "after",
        "always",
        "analyze",
        "attach",
        "abort",
        "by",
        "between",
        "before",
        "begin",
        "commit",
        "column",
        "case",
        "cascade",
        "cast",
        "check",
        "collate",
        "conflict",
        "constraint",
        "cross",
        "current",
        "current_date",
        "current_time",
        "current_timestamp",
        "drop",
        "database",
        "default",
        "deferrable",
        "deferred",
        "delete",
        "desc",
        "detach",
        "distinct",
        "do",
        "exists",
        "explain",
        "each",
        "else",
        "end",
        "escape",
        "except",
        "exclude",
        "exclusive",
        "foreign",
        "full",
        "full join",
        "for",
        "fail",
        "filter",
        "first",
        "following",
        "group",
        "groups",
        "glob",
        "generated",
        "having",
        "inner",
        "into",
        "insert",
        "is",
        "isnull",
        "in",
        "index",
        "ignore",
        "if",
        "immediate",
        "indexed",
        "initially",
        "instead",
        "intersect",
        "join",
        "key",
        "left",
        "last",
        "match",
        "materialized",
        "not",
        "null",
        "nulls",
        "no",
        "nothing",
        "natural",
        "notnull",
        "or",
        "order",
        "offset",
        "outer",
        "of",
        "others",
        "over",
        "pragma",
        "primary",
        "plan",
        "query",
        "partition",
        "preceding",
        "rename",
        "rollback",
        "replace",
        "raise",
        "references",
        "recursive",
        "regexp",
        "reindex",
        "release",
        "restrict",
        "returning",
        "right",
        "right join",
        "row",
        "rows",
        "range",
        "set",
        "savepoint",
        "stored",
        "strict",
        "table",
        "temp",
        "temporary",
        "then",
        "to",
        "transaction",
        "trigger",
        "ties",
        "union",
        "unique",
        "using",
        "unbounded",
        "view",
        "vacuum",
        "virtual",
        "with",
        "without",
        "when",
        "window",
    });
    return list;
}

const std::map<std::string, std::size_t>& sqlKeywordIndex() {
    // The lambda runs once, as part of initialising the static, so the map is complete before a
    // caller can see it.
    static const std::map<std::string, std::size_t>& index = *new std::map<std::string, std::size_t>([] {
        std::map<std::string, std::size_t> map;
        const auto& words = sqlKeywords();
        // "as" gets 0, "alter" 1 and "asc" 2. A word listed twice would keep its last position,
        // because the assignment overwrites the earlier one.
        for (std::size_t i = 0; i < words.size(); ++i) map[words[i]] = i;
        return map;
    }());
    return index;
}

// The entries carry the ON CONFLICT words as well as the algorithm, so a chosen one is already a
// complete clause.
const std::vector<std::string>& conflictClauses() {
    static const std::vector<std::string>& list =
        *new std::vector<std::string>({"", "ON CONFLICT ROLLBACK", "ON CONFLICT ABORT", "ON CONFLICT FAIL",
                                       "ON CONFLICT IGNORE", "ON CONFLICT REPLACE"});
    return list;
}

const std::vector<std::string>& sortOrders() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({"", "ASC", "DESC"});
    return list;
}

const std::vector<std::string>& collationNames() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({"", "BINARY", "NOCASE", "RTRIM"});
    return list;
}

// Position 0 is a real action here, not an empty entry. Its spelling equals setNullAction in the
// header; keep the two the same.
const std::vector<std::string>& foreignKeyActions() {
    static const std::vector<std::string>& list =
        *new std::vector<std::string>({"SET NULL", "SET DEFAULT", "CASCADE", "RESTRICT", "NO ACTION"});
    return list;
}

const std::vector<std::string>& generatedColumnKinds() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({"", "STORED", "VIRTUAL"});
    return list;
}

const std::vector<std::string>& baseColumnDataTypes() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({"INTEGER", "REAL", "TEXT", "BLOB"});
    return list;
}

// Together with the four base types these make up the six type names that SQLite accepts in a
// STRICT table.
const std::vector<std::string>& strictColumnDataTypes() {
    static const std::vector<std::string>& list = *new std::vector<std::string>({"INT", "ANY"});
    return list;
}

}  // namespace cobblemere
