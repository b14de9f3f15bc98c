// The per-table half of the comparison engine: change statements, dump and summary line.
#include <string>

#include "database/ToSQL.h"
#include "platform/LocalizedString.h"
#include "workspace/SQLiteDiff.h"
#include "workspace/SQLiteDiffSupport.h"

namespace cobblemere {

namespace {

bool sameName(const SQLite3LibCustom& lib, const std::string& a, const std::string& b) {
    return lib.stricmp(a.c_str(), b.c_str()) == 0;
}

// How many leading columns of the two lists carry the same names.
std::size_t matchingPrefix(const SQLite3LibCustom& lib, const DiffColumnList& a, const DiffColumnList& b) {
    std::size_t n = 0;
    while (n < a.names.size() && n < b.names.size() && sameName(lib, a.names[n], b.names[n])) ++n;
    return n;
}

// " WHERE A.k1=B.k1 AND A.k2=B.k2" with `first` in place of " WHERE".
void appendKeyJoin(std::string& sql, const DiffColumnList& a, std::size_t keyCount, const char* first) {
    const char* separator = first;
    for (std::size_t i = 0; i < keyCount; ++i) {
        sql += separator;
        sql += " A.";
        sql += a.quoted[i];
        sql += "=B.";
        sql += a.quoted[i];
        separator = " AND";
    }
}

void appendIndexStatements(const SQLite3LibCustom& lib, sqlite3* db, const std::string& sql, bool drop,
                           std::string& out) {
    auto stmt = diffPrepare(lib, db, sql);
    while (stmt.step()) {
        if (drop) {
            out += "DROP INDEX ";
            out += diffQuoteIdentifier(stmt.text(0));
        } else {
            out += stmt.text(0);
        }
        out += ";\n";
    }
}

std::string indexDifferenceQuery(const char* select, const char* from, const char* other, std::string_view table) {
    const std::string literal = sqlLiteral(table);
    return std::string("SELECT ") + select + " FROM " + from + ".sqlite_master WHERE type='index' AND tbl_name=" +
           literal + "   AND sql IS NOT NULL   AND sql NOT IN (SELECT sql FROM " + other +
           ".sqlite_master                    WHERE type='index' AND tbl_name=" + literal +
           "                      AND sql IS NOT NULL)";
}

// The query that returns only the rows that differ, in key order: key values, the row type
// (1 changed, 2 deleted, 3 inserted), then for each non-key column of B a pair of "differs"
// flag and B's value.
std::string comparisonQuery(const DiffColumnList& a, const DiffColumnList& b, std::size_t n, const std::string& t) {
    const std::size_t keyCount = a.keyCount;
    const std::size_t m = b.names.size();
    const char* typeSeparator = m > keyCount ? "," : "";
    std::string sql;
    sql.reserve(512 + 64 * m);
    const char* separator;

    if (m > keyCount) {
        separator = "SELECT ";
        for (std::size_t i = 0; i < keyCount; ++i) {
            sql += separator;
            sql += "B." + b.quoted[i];
            separator = ", ";
        }
        sql += ", 1";
        sql += typeSeparator;
        sql += " -- changed row\n";
        for (std::size_t i = keyCount; i < m; ++i) {
            if (i < n) {
                sql += "       A." + a.quoted[i] + " IS NOT B." + b.quoted[i] + ", B." + b.quoted[i];
            } else {
                sql += "       B." + b.quoted[i] + " IS NOT NULL, B." + b.quoted[i];
            }
            sql += i == m - 1 ? "\n" : ",\n";
        }
        sql += "  FROM main." + t + " A, aux." + t + " B\n";
        appendKeyJoin(sql, a, keyCount, " WHERE");
        separator = "\n   AND (";
        for (std::size_t i = keyCount; i < m; ++i) {
            sql += separator;
            if (i < n) {
                sql += "A." + a.quoted[i] + " IS NOT B." + b.quoted[i];
            } else {
                sql += "B." + b.quoted[i] + " IS NOT NULL";
            }
            sql += i == m - 1 ? ")\n" : "\n";
            separator = "        OR ";
        }
        sql += " UNION ALL\n";
    }

    separator = "SELECT ";
    for (std::size_t i = 0; i < keyCount; ++i) {
        sql += separator;
        sql += "A." + a.quoted[i];
        separator = ", ";
    }
    sql += ", 2";
    sql += typeSeparator;
    sql += " -- deleted row\n";
    for (std::size_t i = keyCount; i < m; ++i) sql += i == m - 1 ? "       NULL, NULL\n" : "       NULL, NULL,\n";
    sql += "  FROM main." + t + " A\n";
    sql += " WHERE NOT EXISTS(SELECT 1 FROM aux." + t + " B\n";
    appendKeyJoin(sql, a, keyCount, "                   WHERE");
    sql += ")\n";

    separator = " UNION ALL\nSELECT ";
    for (std::size_t i = 0; i < keyCount; ++i) {
        sql += separator;
        sql += "B." + b.quoted[i];
        separator = ", ";
    }
    sql += ", 3";
    sql += typeSeparator;
    sql += " -- inserted row\n";
    for (std::size_t i = keyCount; i < m; ++i) {
        sql += "       1, B." + b.quoted[i];
        sql += i == m - 1 ? "\n" : ",\n";
    }
    sql += "  FROM aux." + t + " B\n";
    sql += " WHERE NOT EXISTS(SELECT 1 FROM main." + t + " A\n";
    appendKeyJoin(sql, a, keyCount, "                   WHERE");
    sql += ")\n ORDER BY";
    separator = " ";
    for (std::size_t i = 1; i <= keyCount; ++i) {
        sql += separator;
        sql += std::to_string(i);
        separator = ", ";
    }
    sql += ";\n";
    return sql;
}

void appendKeyCondition(std::string& out, const SQLite3LibCustom& lib, sqlite3_stmt* stmt, const DiffColumnList& b) {
    const char* separator = " WHERE";
    for (std::size_t i = 0; i < b.keyCount; ++i) {
        out += separator;
        out += ' ';
        out += b.quoted[i];
        out += '=';
        diffAppendSQLLiteral(out, lib, lib.column_value(stmt, static_cast<int>(i)));
        separator = " AND";
    }
}

void appendRowStatements(const SQLite3LibCustom& lib, sqlite3* db, const std::string& query, const DiffColumnList& b,
                         const std::string& t, std::string& out) {
    const std::size_t keyCount = b.keyCount;
    const std::size_t m = b.names.size();
    // "INSERT INTO t(k,c1,c2) VALUES(" is the same for every inserted row.
    std::string insertPrefix = "INSERT INTO " + t + "(" + b.quoted[0];
    for (std::size_t i = 1; i < m; ++i) insertPrefix += "," + b.quoted[i];
    insertPrefix += ") VALUES(";

    auto stmt = diffPrepare(lib, db, query);
    sqlite3_stmt* row = stmt.get();
    const int typeColumn = static_cast<int>(keyCount);
    while (stmt.step()) {
        switch (lib.column_int(row, typeColumn)) {
            case 1: {
                out += "UPDATE ";
                out += t;
                const char* separator = " SET";
                for (std::size_t i = keyCount; i < m; ++i) {
                    const int flag = typeColumn + 1 + 2 * static_cast<int>(i - keyCount);
                    if (!lib.column_int(row, flag)) continue;
                    out += separator;
                    out += ' ';
                    out += b.quoted[i];
                    out += '=';
                    diffAppendSQLLiteral(out, lib, lib.column_value(row, flag + 1));
                    separator = ",";
                }
                appendKeyCondition(out, lib, row, b);
                out += ";\n";
                break;
            }
            case 2:
                out += "DELETE FROM ";
                out += t;
                appendKeyCondition(out, lib, row, b);
                out += ";\n";
                break;
            case 3: {
                out += insertPrefix;
                for (std::size_t i = 0; i < keyCount; ++i) {
                    if (i) out += ',';
                    diffAppendSQLLiteral(out, lib, lib.column_value(row, static_cast<int>(i)));
                }
                for (std::size_t i = keyCount; i < m; ++i) {
                    out += ',';
                    diffAppendSQLLiteral(out, lib, lib.column_value(row, typeColumn + 2 + 2 * static_cast<int>(i - keyCount)));
                }
                out += ");\n";
                break;
            }
            default:
                break;
        }
    }
}

}  // namespace

void SQLiteDiff::diffOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, std::string& out) {
    const std::string t = diffQuoteIdentifier(table);
    const bool inSecond = diffTableExists(lib, db, "aux", table);
    const bool inFirst = diffTableExists(lib, db, "main", table);
    if (!inSecond) {
        if (inFirst) out += "DROP TABLE " + t + ";\n";
        return;
    }
    if (!inFirst) {
        dumpTable(lib, db, table, out);
        return;
    }

    const auto a = diffColumnNames(lib, db, "main", table);
    const auto b = diffColumnNames(lib, db, "aux", table);
    const std::size_t n = a && b ? matchingPrefix(lib, *a, *b) : 0;
    if (!a || !b || a->keyCount != b->keyCount || n < a->names.size()) {
        out += "DROP TABLE " + t + "; -- due to schema mismatch\n";
        dumpTable(lib, db, table, out);
        return;
    }

    for (std::size_t i = n; i < b->names.size(); ++i) {
        out += "ALTER TABLE " + t + " ADD COLUMN " + b->quoted[i] + ";\n";
    }
    appendIndexStatements(lib, db, indexDifferenceQuery("name", "main", "aux", table), true, out);
    appendRowStatements(lib, db, comparisonQuery(*a, *b, n, t), *b, t, out);
    appendIndexStatements(lib, db, indexDifferenceQuery("sql", "aux", "main", table), false, out);
}

void SQLiteDiff::dumpTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table, std::string& out) {
    const std::string t = diffQuoteIdentifier(table);
    const std::string literal = sqlLiteral(table);
    {
        auto create = diffPrepare(lib, db, "SELECT sql FROM aux.sqlite_master WHERE name=" + literal);
        if (create.step()) {
            out += create.text(0);
            out += ";\n";
        }
    }

    std::string query, prefix;
    if (const auto columns = diffColumnNames(lib, db, "aux", table)) {
        query = "SELECT";
        prefix = "INSERT INTO " + t;
        for (std::size_t i = 0; i < columns->quoted.size(); ++i) {
            query += i ? ", " : " ";
            query += columns->quoted[i];
            prefix += i ? "," : "(";
            prefix += columns->quoted[i];
        }
        query += " FROM aux." + t;
        for (std::size_t i = 1; i <= columns->keyCount; ++i) {
            query += i == 1 ? " ORDER BY " : ", ";
            query += std::to_string(i);
        }
        prefix += ") VALUES(";
    } else {
        query = "SELECT * FROM aux." + t;
        prefix = "INSERT INTO " + t + " VALUES(";
    }
    {
        auto rows = diffPrepare(lib, db, query);
        const int count = lib.column_count(rows.get());
        while (rows.step()) {
            out += prefix;
            for (int i = 0; i < count; ++i) {
                if (i) out += ',';
                diffAppendSQLLiteral(out, lib, lib.column_value(rows.get(), i));
            }
            out += ");\n";
        }
    }
    appendIndexStatements(lib, db,
                          "SELECT sql FROM aux.sqlite_master WHERE type='index' AND tbl_name=" + literal +
                              " AND sql IS NOT NULL",
                          false, out);
}

void SQLiteDiff::summarizeOneTable(const SQLite3LibCustom& lib, sqlite3* db, std::string_view table,
                                   std::string& out) {
    const std::string name(table);
    const bool inSecond = diffTableExists(lib, db, "aux", table);
    const bool inFirst = diffTableExists(lib, db, "main", table);
    if (!inSecond || !inFirst) {
        if (inFirst) out += name + ": " + localizedString("missing from second database") + "\n";
        if (inSecond) out += name + ": " + localizedString("missing from first database") + "\n";
        return;
    }

    const auto a = diffColumnNames(lib, db, "main", table);
    const auto b = diffColumnNames(lib, db, "aux", table);
    const std::size_t n = a && b ? matchingPrefix(lib, *a, *b) : 0;
    if (!a || !b || a->keyCount != b->keyCount || n < a->names.size()) {
        out += name + ": " + localizedString("incompatible schema") + "\n";
        return;
    }

    const std::string t = diffQuoteIdentifier(table);
    const std::size_t keyCount = a->keyCount;
    std::string sql = "SELECT 1, count(*)";
    if (a->names.size() == keyCount) {
        sql += ", 0\n";
    } else {
        sql += ", sum(";
        for (std::size_t i = keyCount; i < a->names.size(); ++i) {
            if (i > keyCount) sql += " OR ";
            sql += "A." + a->quoted[i] + " IS NOT B." + a->quoted[i];
        }
        sql += ")\n";
    }
    sql += "  FROM main." + t + " A, aux." + t + " B\n";
    appendKeyJoin(sql, *a, keyCount, " WHERE");
    sql += " UNION ALL\nSELECT 2, count(*), 0\n  FROM main." + t + " A\n WHERE NOT EXISTS(SELECT 1 FROM aux." + t +
           " B ";
    appendKeyJoin(sql, *a, keyCount, "WHERE");
    sql += ")\n UNION ALL\nSELECT 3, count(*), 0\n  FROM aux." + t + " B\n WHERE NOT EXISTS(SELECT 1 FROM main." + t +
           " A ";
    appendKeyJoin(sql, *a, keyCount, "WHERE");
    sql += ")\n ORDER BY 1;\n";

    long long changes = 0, unchanged = 0, deletes = 0, inserts = 0;
    auto stmt = diffPrepare(lib, db, sql);
    while (stmt.step()) {
        switch (lib.column_int(stmt.get(), 0)) {
            case 1:
                changes = lib.column_int64(stmt.get(), 2);
                unchanged = lib.column_int64(stmt.get(), 1) - changes;
                break;
            case 2:
                deletes = lib.column_int64(stmt.get(), 1);
                break;
            case 3:
                inserts = lib.column_int64(stmt.get(), 1);
                break;
            default:
                break;
        }
    }
    out += name + ": " + std::to_string(changes) + " " + localizedString("changes") + ", " + std::to_string(inserts) +
           " " + localizedString("inserts") + ", " + std::to_string(deletes) + " " + localizedString("deletes") + ", " +
           std::to_string(unchanged) + " " + localizedString("unchanged") + "\n";
}

}  // namespace cobblemere
