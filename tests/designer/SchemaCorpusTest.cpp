// A generated corpus of CREATE TABLE statements in every clause order SQLite accepts, each
// checked twice: the parser and the loaders against SQLite's own pragmas, and a designer
// rebuild with one column added against the table as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "DesignerFixture.h"
#include "database/CMDatabaseForeignKeyInfo.h"
#include "database/ToSQL.h"
#include "sql/CMDatabaseParsedTable.h"

namespace cobblemere {
namespace {

using testing::DesignerDatabase;
using testing::newField;

// Writes random CREATE TABLE statements; SQLite decides which of them are valid.
class StatementGenerator {
public:
    // One seed fixes the sequence for a given standard library. Another library may produce other
    // statements, because std::shuffle and the distributions are not specified down to their
    // results.
    explicit StatementGenerator(unsigned seed) : random_(seed) {}

    // Chooses table and column names first, since the helpers read them from table_ and columns_,
    // then writes the columns, up to three table constraints and the options. Columns must come
    // before the table constraints: column() sets inlineKey_, which keeps a second PRIMARY KEY out
    // of the constraint list.
    std::string next() {
        // Names are stored as written in SQL, quotes included, and pasted in unchanged. They cover
        // the quoting styles as well as keywords that SQLite accepts as bare names.
        static const std::vector<std::string> tableNames = {"t", "\"tab le\"", "[order]", "Tbl", "indexed"};
        static const std::vector<std::string> columnNames = {"a",    "b",    "c",     "key",  "\"two words\"",
                                                             "[br]", "`bq`", "match", "Mixed"};
        table_ = one(tableNames);
        const bool strict = chance(12);
        const bool withoutRowID = chance(25);
        std::vector<std::string> names = columnNames;
        std::shuffle(names.begin(), names.end(), random_);
        // Shuffling and then cutting leaves 1 to 4 different names. Independent draws could repeat
        // a column, which SQLite refuses.
        names.resize(1 + pick(4));
        columns_ = names;

        inlineKey_ = false;
        std::vector<std::string> definitions;
        for (std::size_t i = 0; i < names.size(); ++i) definitions.push_back(column(i, strict));
        std::vector<std::string> constraints;
        const std::size_t tableConstraintCount = pick(4);
        bool tableKey = false;
        for (std::size_t i = 0; i < tableConstraintCount; ++i) {
            const int kind = static_cast<int>(pick(4));
            std::string text = chance(30) ? "CONSTRAINT " + constraintName() + " " : "";
            // When the key is already taken, a draw of 0 fails this test and the next two and ends
            // in the foreign key branch.
            if (kind == 0 && !inlineKey_ && !tableKey) {
                tableKey = true;
                text += "PRIMARY KEY (" + indexedColumns() + ")" + conflict();
            } else if (kind == 1) {
                text += "UNIQUE (" + indexedColumns() + ")" + conflict();
            } else if (kind == 2) {
                text += "CHECK (" + checkExpression() + ")";
            } else {
                // parentKey returns by value; binding the result to a const reference keeps it
                // alive to the end of this block.
                const auto& [parent, count] = parentKey();
                std::string children;
                // Exactly count columns are written, as the parent key needs. The draws are
                // independent, so a two-column key may name the same child column twice.
                for (std::size_t c = 0; c < count; ++c) children += (c ? ", " : "") + one(columns_);
                text += "FOREIGN KEY (" + children + ") " + parent + foreignKeyOptions();
            }
            constraints.push_back(text);
        }
        std::string sql = "CREATE TABLE " + table_ + " (";
        for (std::size_t i = 0; i < definitions.size(); ++i) sql += (i ? ", " : "") + definitions[i];
        for (const auto& constraint : constraints) sql += ", " + constraint;
        sql += ")";
        std::vector<std::string> options;
        if (withoutRowID) options.push_back("WITHOUT ROWID");
        if (strict) options.push_back("STRICT");
        // SQLite takes the two options in either order, so about half of the statements that have
        // both put STRICT first.
        if (options.size() == 2 && chance(50)) std::swap(options[0], options[1]);
        for (std::size_t i = 0; i < options.size(); ++i) sql += (i ? ", " : " ") + options[i];
        return sql;
    }

private:
    // Gives 0 to n - 1. n must be at least 1, because n - 1 wraps around for an unsigned zero.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    // pick(100) gives 0 to 99, so chance(12) is true for 0 to 11, twelve values in a hundred.
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
    // Returns a reference into the list, which must outlive its use. Callers here pass static
    // lists or columns_, whose elements stay in place until next() assigns it again.
    template <typename T>
    const T& one(const std::vector<T>& list) {
        return list[pick(list.size())];
    }

    std::string constraintName() {
        static const std::vector<std::string> names = {"n1", "\"named two\"", "[n3]", "n_4"};
        return one(names);
    }
    std::string conflict() {
        // The empty entry stands twice, so two draws in seven write no clause. The others begin
        // with a space because callers append them directly.
        static const std::vector<std::string> clauses = {"",
                                                         "",
                                                         " ON CONFLICT ROLLBACK",
                                                         " ON CONFLICT ABORT",
                                                         " ON CONFLICT FAIL",
                                                         " ON CONFLICT IGNORE",
                                                         " on conflict replace"};
        return one(clauses);
    }
    std::string action() {
        static const std::vector<std::string> actions = {"CASCADE",  "SET NULL",  "SET DEFAULT",
                                                         "RESTRICT", "NO ACTION", "cascade"};
        return one(actions);
    }
    // The clause's parts in a random order; a deferral, when there is one, comes last.
    std::string foreignKeyOptions() {
        std::vector<std::string> parts;
        if (chance(50)) parts.push_back("ON DELETE " + action());
        if (chance(50)) parts.push_back("ON UPDATE " + action());
        if (chance(30)) parts.push_back(chance(50) ? "MATCH SIMPLE" : "MATCH FULL");
        std::shuffle(parts.begin(), parts.end(), random_);
        static const std::vector<std::string> deferrals = {"",
                                                           "",
                                                           "DEFERRABLE INITIALLY DEFERRED",
                                                           "NOT DEFERRABLE",
                                                           "DEFERRABLE INITIALLY IMMEDIATE",
                                                           "deferrable initially deferred",
                                                           "DEFERRABLE"};
        // Added after the shuffle, because SQLite reads the deferral of a table foreign key after
        // its ON and MATCH parts.
        parts.push_back(one(deferrals));
        std::string text;
        for (const auto& part : parts) {
            // Skipping the empty deferral avoids a stray space at the end.
            if (!part.empty()) text += " " + part;
        }
        return text;
    }
    // A referenced table and key with the number of child columns it takes.
    std::pair<std::string, std::size_t> parentKey() {
        // Each count must equal the number of parent columns. A bare "REFERENCES p" means the
        // primary key of p, which is one column.
        static const std::vector<std::pair<std::string, std::size_t>> keys = {{"REFERENCES p(id)", 1},
                                                                              {"REFERENCES p", 1},
                                                                              {"REFERENCES p(x)", 1},
                                                                              {"REFERENCES p(y, z)", 2},
                                                                              {"REFERENCES \"q q\"(k)", 1}};
        return one(keys);
    }
    std::string indexedColumns() {
        std::string text;
        // One to three entries, drawn independently, so a column can occur twice with another
        // collation or direction. SQLite then decides whether the statement stands.
        const std::size_t count = 1 + pick(3);
        for (std::size_t i = 0; i < count; ++i) {
            text += (i ? ", " : "") + one(columns_);
            if (chance(25)) text += chance(50) ? " COLLATE NOCASE" : " collate rtrim";
            if (chance(25)) text += chance(50) ? " DESC" : " ASC";
        }
        return text;
    }
    std::string checkExpression() {
        const std::string& column = one(columns_);
        // Two of the forms name the table itself, one of them with the schema in front, and
        // another holds an SQL comment, so a rebuild must carry over more than bare column names.
        switch (pick(5)) {
        case 0:
            return column + " IS NOT NULL OR 1";
        case 1:
            return table_ + "." + column + " IS " + table_ + "." + column;
        case 2:
            return "main." + table_ + "." + column + " >= " + column + " OR " + column + " IS NULL";
        case 3:
            return "length(" + column + ") < 100 /* short */";
        default:
            return column + " != 'forbidden'";
        }
    }
    // Gathers the clauses of one column in parts, gives some of them a CONSTRAINT name and
    // shuffles them, since SQLite accepts column constraints in any order.
    std::string column(std::size_t index, bool strict) {
        static const std::vector<std::string> types = {
            "",    "INTEGER",          "INT",      "TEXT",    "REAL",   "BLOB", "VARCHAR(10)", "DECIMAL(10, 2)",
            "ANY", "unsigned big int", "[char.3]", "\"x y\"", "NUMERIC"};
        static const std::vector<std::string> strictTypes = {"INTEGER", "INT", "TEXT", "REAL", "BLOB", "ANY"};
        const std::string& name = columns_[index];
        // A STRICT table accepts only the types in the shorter list; any other, or none, would
        // have the whole statement refused.
        std::string type = strict ? one(strictTypes) : one(types);
        std::vector<std::string> parts;
        if (chance(25)) parts.push_back(std::string("NOT NULL") + conflict());
        if (chance(35)) {
            static const std::vector<std::string> defaults = {
                "1",       "-1",   "+2",   "1.5",     "'txt'",   "\"hello\"", "hi", "(1 + 2)", "CURRENT_TIMESTAMP",
                "x'00ff'", "NULL", "TRUE", "( 'x' )", "'it''s'", "-0x10"};
            parts.push_back("DEFAULT " + one(defaults));
        }
        if (chance(20)) parts.push_back(chance(50) ? "COLLATE NOCASE" : "COLLATE rtrim");
        if (chance(15)) parts.push_back("CHECK (" + checkExpression() + ")");
        if (chance(15)) parts.push_back("UNIQUE" + conflict());
        if (chance(15)) {
            const auto key = parentKey();
            // A single column cannot refer to a two-column parent key, so that draw adds no
            // clause.
            if (key.second == 1) parts.push_back(key.first + foreignKeyOptions());
        }
        if (!inlineKey_ && chance(15)) {
            // Set at once, so later columns and the table constraints leave the primary key alone.
            inlineKey_ = true;
            std::string key = "PRIMARY KEY";
            if (chance(30)) key += chance(50) ? " ASC" : " DESC";
            key += conflict();
            // SQLite allows AUTOINCREMENT only on an INTEGER key. Comparing with the bare text
            // also limits it to keys without a direction or conflict clause.
            if (type == "INTEGER" && key == "PRIMARY KEY" && chance(50)) key += " AUTOINCREMENT";
            parts.push_back(key);
        } else if (index > 0 && chance(12)) {
            // The expression uses the first column, so that column itself is never generated and
            // cannot refer to itself. Being the alternative to the key branch, it never lands on a
            // column that just got PRIMARY KEY, which SQLite forbids. The nested draws give STORED
            // half the time, and VIRTUAL or nothing a quarter each.
            parts.push_back((chance(50) ? "GENERATED ALWAYS AS (" : "AS (") + columns_[0] + " || 'g')" +
                            (chance(50)   ? " STORED"
                             : chance(50) ? " VIRTUAL"
                                          : ""));
        }
        for (auto& part : parts) {
            // The name is put on before the shuffle, so it moves together with its clause.
            if (chance(15)) part = "CONSTRAINT " + constraintName() + " " + part;
        }
        std::shuffle(parts.begin(), parts.end(), random_);
        std::string text = name;
        if (!type.empty()) text += " " + type;
        for (const auto& part : parts) text += " " + part;
        return text;
    }

    std::mt19937 random_;
    // State of the statement being written, which next() sets anew on each call.
    std::string table_;
    std::vector<std::string> columns_;
    // True once a column of the current statement carries PRIMARY KEY.
    bool inlineKey_ = false;
};

// SQLite wants a foreign key to point at a primary key or a unique set of columns. The targets
// used by parentKey() are id, x, the pair (y, z) and k, so a change here has to keep step with
// that list.
const char* const parentTables =
    "CREATE TABLE p(id INTEGER PRIMARY KEY, x UNIQUE, y, z, UNIQUE (y, z));"
    "CREATE TABLE \"q q\"(k TEXT PRIMARY KEY) WITHOUT ROWID;";

std::string literal(const std::string& text) { return sqlLiteral(text); }

// What SQLite reports of a table; the columns after `columnCount` (added ones) are left out.
std::vector<std::string> pragmaSignature(DesignerDatabase& db, const std::string& name, std::size_t columnCount) {
    const std::string table = literal(name);
    std::vector<std::string> lines;
    auto columns =
        db.rows("SELECT cid, name, type, \"notnull\", quote(dflt_value), pk, hidden FROM pragma_table_xinfo(" + table +
                ") ORDER BY cid");
    // The rows are ordered by cid, so cutting the tail drops columns added at the end. min() keeps
    // resize from padding a shorter list with empty lines.
    columns.resize(std::min(columns.size(), columnCount));
    for (auto& line : columns) lines.push_back("column " + line);
    auto keys = db.rows(
        "SELECT \"table\", \"from\", quote(\"to\"), on_update, on_delete, match, seq "
        "FROM pragma_foreign_key_list(" +
        table + ")");
    std::sort(keys.begin(), keys.end());
    for (auto& line : keys) lines.push_back("foreign key " + line);
    // Index names made by SQLite for constraints are numbered, so they stand out of the comparison.
    std::vector<std::string> indexes;
    for (const auto& index :
         db.rows("SELECT name, \"unique\", origin, partial FROM pragma_index_list(" + table + ")")) {
        const std::string indexName = index.substr(0, index.find('|'));
        // A row "sqlite_autoindex_t_1|1|u|0" is cut to "|1|u|0:", while an index with a name of
        // its own keeps it.
        std::string line = (indexName.starts_with("sqlite_autoindex_") ? index.substr(indexName.size()) : index) + ":";
        // WHERE key leaves out the extra columns that SQLite stores in an index to find the table
        // row.
        for (const auto& column : db.rows("SELECT seqno, cid, name, desc, coll, key FROM pragma_index_xinfo(" +
                                          literal(indexName) + ") WHERE key"))
            line += " (" + column + ")";
        indexes.push_back(std::move(line));
    }
    std::sort(indexes.begin(), indexes.end());
    for (auto& line : indexes) lines.push_back("index " + line);
    lines.push_back("table " + db.value("SELECT type, wr, strict FROM pragma_table_list WHERE name = " + table));
    lines.push_back("autoincrement " + db.value("SELECT count(*) FROM sqlite_master WHERE name = " + table +
                                                " AND sql LIKE '%AUTOINCREMENT%'"));
    return lines;
}

// What the parser and the column metadata say beyond the pragmas: collations, CHECKs.
std::vector<std::string> parsedSignature(const CMAlterTable& model) {
    std::vector<std::string> lines;
    // The corpus test removes the added column by the prefix "metadata added ", so the name must
    // directly follow the first word.
    for (const auto& info : model.table->tableInfo())
        lines.push_back("metadata " + info->name + " " + info->collation + " " + std::to_string(info->autoIncrement));
    const auto& parsed = *model.table->parsedTable();
    std::vector<std::string> checks = parsed.checkConstraints();
    for (const auto& column : parsed.columnDefs) {
        for (const auto& group : column->tableConstraints) {
            for (const auto& unit : group->constraints) {
                // The exact class is tested first because static_cast checks nothing at run time.
                // The column name in front makes a CHECK that moved to another column or to table
                // level show up as a difference.
                if (isUnitOfExactClass<ColumnConstraintUnitCheck>(unit.get()))
                    checks.push_back(column->columnName + ": " + static_cast<ColumnConstraintUnitCheck&>(*unit).expr);
            }
        }
    }
    // The CONSTRAINT names of keys, uniques, table checks and foreign keys, by kind (a column's
    // UNIQUE comes back as a table UNIQUE).
    auto kindOf = [](const ParsedTableConstraintUnit& unit) -> std::string {
        if (isUnitOfExactClass<ColumnConstraintUnitPrimaryKey>(&unit) ||
            isUnitOfExactClass<TableConstraintUnitPrimaryKey>(&unit))
            return "primary key";
        if (isUnitOfExactClass<ColumnConstraintUnitUnique>(&unit) ||
            isUnitOfExactClass<TableConstraintUnitUnique>(&unit))
            return "unique";
        if (isUnitOfExactClass<TableConstraintUnitCheck>(&unit)) return "check";
        if (isUnitOfExactClass<ColumnConstraintUnitForeignKeyClause>(&unit) ||
            isUnitOfExactClass<TableConstraintUnitForeignKey>(&unit))
            return "foreign key";
        // Other units, a column CHECK among them, get an empty kind, and their names are not
        // compared.
        return {};
    };
    auto names = [&](const ParsedTableConstraintList& groups) {
        for (const auto& group : groups) {
            for (const auto& unit : group->constraints) {
                const std::string kind = kindOf(*unit);
                if (!kind.empty() && !unit->constraintName.empty())
                    lines.push_back("name " + kind + " " + unit->constraintName);
            }
        }
    };
    for (const auto& column : parsed.columnDefs) names(column->tableConstraints);
    names(parsed.tableConstraints);
    // A check that names its table may come back with the name quoted.
    for (auto& check : checks) {
        // With quotes and brackets gone, [order].a and "order".a both read order.a.
        std::erase(check, '"');
        std::erase(check, '[');
        std::erase(check, ']');
        lines.push_back("check " + check);
    }
    // Sorting takes the order of constraints out of the comparison.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// True when a written UNIQUE made no index: it repeats the primary key or another UNIQUE.
bool redundantUnique(const CMAlterTable& model) {
    std::size_t written = 0;
    const auto& parsed = *model.table->parsedTable();
    auto count = [&](const ParsedTableConstraintList& groups) {
        for (const auto& group : groups) {
            for (const auto& unit : group->constraints) {
                if (isUnitOfExactClass<ColumnConstraintUnitUnique>(unit.get()) ||
                    isUnitOfExactClass<TableConstraintUnitUnique>(unit.get()))
                    ++written;
            }
        }
    };
    for (const auto& column : parsed.columnDefs) count(column->tableConstraints);
    count(parsed.tableConstraints);
    // The parsed SQL counts the clauses as written, the model those it loaded. UNIQUE(a) given
    // twice counts 2 against 1, so the result is true.
    return written != model.tableUnique->uniques.size();
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

TEST(SchemaCorpus, ParserAndRebuildAgreeWithSQLite) {
    StatementGenerator generator(3914);
    DesignerDatabase db(parentTables);
    std::size_t accepted = 0;
    std::set<std::string> seen;
    for (int attempt = 0; accepted < 300 && attempt < 3000; ++attempt) {
        const std::string sql = generator.next();
        // insert returns false for a text already seen, and the short circuit then skips running
        // it. run returns an error when SQLite refuses the statement.
        if (!seen.insert(sql).second || db.run(sql)) continue;  // SQLite refused it: not part of the corpus
        ++accepted;
        SCOPED_TRACE(sql);
        const std::string name =
            db.value("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN ('p', 'q q')");
        // edited receives the new column, while original remains the reference that the rebuild is
        // worked out against.
        auto [edited, original] = db.models(name);
        const CMDatabaseParsedTable& parsed = *edited->table->parsedTable();

        // The parser against the pragmas.
        std::vector<std::string> pragmaColumns =
            db.rows("SELECT name, hidden FROM pragma_table_xinfo(" + literal(name) + ")");
        std::vector<std::string> parsedColumns;
        for (const auto& column : parsed.columnDefs) {
            std::string hidden = "0";
            for (const auto& group : column->tableConstraints) {
                for (const auto& unit : group->constraints) {
                    if (isUnitOfExactClass<ColumnConstraintGeneratedColumn>(unit.get()))
                        hidden = static_cast<ColumnConstraintGeneratedColumn&>(*unit).storeType == "STORED" ? "3" : "2";
                }
            }
            parsedColumns.push_back(column->columnName + "|" + hidden);
        }
        EXPECT_EQ(parsedColumns, pragmaColumns);
        // Both sides are two digits: a WITHOUT ROWID table that is not STRICT gives "10".
        EXPECT_EQ(db.value("SELECT wr || strict FROM pragma_table_list WHERE name = " + literal(name)),
                  std::to_string(parsed.withoutRowID) + std::to_string(parsed.isStrict));
        // "REFERENCES p" without a column has NULL in "to". ifnull turns it into an empty string,
        // matching the fallback below for a key without referenced fields.
        std::vector<std::string> pragmaKeys = db.rows(
            "SELECT \"from\", \"table\", ifnull(\"to\", ''), lower(on_update), lower(on_delete) "
            "FROM pragma_foreign_key_list(" +
            literal(name) + ")");
        std::vector<std::string> loadedKeys;
        for (const auto& key : edited->foreignKeysInfo) {
            for (std::size_t i = 0; i < key->fields.size(); ++i)
                loadedKeys.push_back(key->fields[i] + "|" + key->referencedTable + "|" +
                                     (i < key->referencedFields.size() ? key->referencedFields[i] : "") + "|" +
                                     lower(key->onUpdate) + "|" + lower(key->onDelete));
        }
        std::sort(pragmaKeys.begin(), pragmaKeys.end());
        std::sort(loadedKeys.begin(), loadedKeys.end());
        EXPECT_EQ(loadedKeys, pragmaKeys);

        // A rebuild with one column added keeps everything else.
        // A row made of the defaults, when it fits the table and its foreign keys.
        db.run("INSERT OR IGNORE INTO " + sqlIdentifier(name) + " DEFAULT VALUES");
        // The parent tables hold no rows, so a default that puts a value into a foreign key column
        // is a violation and the row is deleted again.
        if (db.value("SELECT count(*) FROM pragma_foreign_key_check(" + literal(name) + ")") != "0")
            db.exec("DELETE FROM " + sqlIdentifier(name));
        const std::string rowsBefore = "SELECT * FROM " + sqlIdentifier(name);
        const auto data = db.rows(rowsBefore);
        // Counted before the edit, so the second signature stops short of the added column.
        const std::size_t columnCount = pragmaColumns.size();
        const auto before = pragmaSignature(db, name, columnCount);
        auto parsedBefore = parsedSignature(*original);
        edited->fieldInfos.push_back(newField("added", "TEXT"));
        // Adding a plain column is expected to raise no warning, whatever clauses the statement
        // has.
        EXPECT_TRUE(edited->rebuildWarnings(*original).empty());
        const std::string script = edited->rebuildScript(*original);
        const auto error = db.run(script);
        EXPECT_FALSE(error) << (error ? error->errorDescription : "") << "\n" << script;
        // After a failed script the comparisons would only repeat the failure already reported.
        if (!error) {
            EXPECT_EQ(pragmaSignature(db, name, columnCount), before) << script;
            // A fresh load, so the second signature is read from the rebuilt table rather than
            // from the edited model.
            auto rebuilt = db.load(name);
            auto parsedAfter = parsedSignature(*rebuilt);
            std::erase_if(parsedAfter, [](const std::string& line) { return line.starts_with("metadata added "); });
            // A UNIQUE over the primary key's columns has no index of its own: it is not kept.
            if (redundantUnique(*original)) {
                // Every unique name goes from both sides, not just the redundant one, so these
                // tables do not have their UNIQUE names compared.
                for (auto* lines : {&parsedAfter, &parsedBefore})
                    std::erase_if(*lines, [](const std::string& line) { return line.starts_with("name unique "); });
            }
            EXPECT_EQ(parsedAfter, parsedBefore) << script;
            auto dataAfter = db.rows(rowsBefore);
            // The new column was added at the end, so its cell is the last: "1|x|" followed by
            // that cell is cut back to "1|x". It has no default, so it brings no "|" of its own.
            for (auto& line : dataAfter) line = line.substr(0, line.rfind('|'));
            EXPECT_EQ(dataAfter, data);
        }
        // Without the drop, later statements with the same table name would be refused and drop
        // out of the corpus.
        db.exec("DROP TABLE " + sqlIdentifier(name));
    }
    // The loop gives up after 3000 attempts, so a generator that mostly writes refused statements
    // fails here instead of passing on a small corpus.
    EXPECT_EQ(accepted, 300u);
}

}  // namespace
}  // namespace cobblemere
