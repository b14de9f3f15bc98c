#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sql/CMDatabaseParsedTable.h"
#include "sql/SQLParseStack.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

// Where the CREATE TABLE pass stands.
enum class SQLCreateTableParseType {
    outerLP,          // inside the column list, before any table constraint
    innerLP,          // inside a further parenthesis met by the main pass
    tableConstraint,  // inside the column list, after the first table constraint began
    tableOptions,     // after the column list
};

class SQLCreateTableParseStack : public SQLParseStack<SQLCreateTableParseType> {};

// The table options of a CREATE TABLE statement.
struct SQLCreateTableOptions {
    bool withoutRowID = false;
    bool isStrict = false;
};

// One forward pass over the tokens of a CREATE TABLE statement into a CMDatabaseParsedTable.
// Comments are stepped over by the pass but kept inside CHECK, DEFAULT and generated-column
// expressions. Every token access is bounds-checked: any text, however malformed, gives a
// model and nothing is read outside the token list.
class SQLCreateTableParser {
public:
    static void parse(CMDatabaseParsedTable& table);
    // WITHOUT ROWID and STRICT from the tokens alone, without building the model: they stand
    // after the parenthesis that closes the column list. The same as parse gives for any
    // statement SQLite accepts.
    static SQLCreateTableOptions readTableOptions(std::string_view sql);

    // CONSTRAINT, PRIMARY, UNIQUE, CHECK and FOREIGN.
    static bool isTableConstraintKeyword(int tokenCode);

private:
    explicit SQLCreateTableParser(CMDatabaseParsedTable& table);
    void run();

    const SQLiteTokenView* token(std::ptrdiff_t index) const;
    bool is(std::ptrdiff_t index, int code) const;
    std::string_view text(std::ptrdiff_t index) const;
    bool column() const;
    bool tableContext() const;
    ParsedTableConstraint* currentColumnGroup() const;
    ParsedTableConstraint& currentTableGroup();
    void addColumnUnit(const std::shared_ptr<ParsedTableConstraintUnit>& unit);
    void addTableUnit(const std::shared_ptr<ParsedTableConstraintUnit>& unit);

    // Before the column list; false where the statement has none (CREATE TABLE … AS).
    bool readBeforeColumnList(std::ptrdiff_t at, int code);
    // One token inside the column list or after it; false when the reader already stands on
    // the next token.
    bool readInColumnList(std::ptrdiff_t at, int code);
    // One reader per constraint kind, called on its first token.
    void readNotNull(std::ptrdiff_t at);
    void readGeneratedColumn(std::ptrdiff_t at, int code);
    void readComma(std::ptrdiff_t at);
    void readCollate(std::ptrdiff_t at);
    void readConstraintName(std::ptrdiff_t at);
    void readDefault(std::ptrdiff_t at);
    bool readPrimaryKey();
    void readUnique(std::ptrdiff_t at);
    void readCheck();
    void readReferences(std::ptrdiff_t at);
    void readForeignKey();

    void readColumnDefinition(std::ptrdiff_t nameIndex);
    std::string readConstraintExpression();
    std::vector<std::string> readNameList();
    std::string readConflictClause();
    std::string readIndexedColumns(std::vector<IndexedColumn>& columns);
    void generatedColumnTail(ColumnConstraintGeneratedColumn& unit, bool nextIsLP);
    void readForeignKeyOptions(ColumnConstraintUnitForeignKeyClause& clause);

    CMDatabaseParsedTable& table_;
    std::vector<SQLiteTokenView> all_;       // every token but blanks, comments included
    std::vector<std::size_t> tokens_;        // positions in all_ of the tokens the pass reads
    std::vector<std::ptrdiff_t> passIndex_;  // for each token of all_: its index in tokens_, or -1
    std::ptrdiff_t p_ = 0;
    SQLCreateTableParseStack stack_;
    std::vector<std::shared_ptr<ParsedTableColumnDef>> columns_;
    ParsedTableConstraintList tableGroups_;
    std::string constraintName_;  // the CONSTRAINT name in force, up to the next comma
};

}  // namespace cobblemere
