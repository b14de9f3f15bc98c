/*
 * Turns the text of a CREATE TABLE statement into a model of its name, columns, constraints and
 * options. parse() builds a parser on the table, run() walks the non-comment tokens with the
 * cursor p_, and the collected lists are moved into the table at the end. The stack says where the
 * pass stands: empty before the column list, then outerLP, tableConstraint or tableOptions, with
 * innerLP on top inside further parentheses. A reader leaves p_ on the last token it used and
 * run() steps past it, unless readInColumnList() returns false because p_ already stands on the
 * next token.
 */
#include "sql/SQLCreateTableParser.h"

#include <algorithm>
#include <typeinfo>

#include "sql/AppendWithSpace.h"
#include "sql/SQLFormatter.h"
#include "sql/SQLLexer.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

using Type = SQLCreateTableParseType;

// Guards the static_pointer_cast that both callers make next: the last unit of a group may be of
// another kind, and using that one as a T would be undefined behaviour.
template <typename T>
bool isExactly(const std::shared_ptr<ParsedTableConstraintUnit>& unit) {
    return isUnitOfExactClass<T>(unit.get());
}

// A "--" comment runs to the end of its line and would swallow text put after it there; a block
// comment has its own end.
bool isLineComment(const SQLiteTokenView& token) { return token.isComment() && token.token.starts_with("--"); }

}  // namespace

// readComma() tests the token after a list comma with this: a match ends the columns, anything
// else is tried as the start of a column definition.
bool SQLCreateTableParser::isTableConstraintKeyword(int tokenCode) {
    return tokenCode == TK_CONSTRAINT || tokenCode == TK_PRIMARY || tokenCode == TK_UNIQUE || tokenCode == TK_CHECK ||
           tokenCode == TK_FOREIGN;
}

void SQLCreateTableParser::parse(CMDatabaseParsedTable& table) {
    // Must be known before the pass, because readBeforeColumnList() counts back further to find
    // the name of a virtual table.
    table.isVirtualTable = table.sql.starts_with("CREATE VIRTUAL TABLE");
    SQLCreateTableParser parser(table);
    parser.run();
    // These lists replace what the table held, while the name and the options were written to the
    // table during the pass. tableConstraints holds at least one group, possibly empty, because
    // the constructor adds one.
    table.columnDefs = std::move(parser.columns_);
    table.tableConstraints = std::move(parser.tableGroups_);
}

SQLCreateTableOptions SQLCreateTableParser::readTableOptions(std::string_view sql) {
    SQLCreateTableOptions options;
    // Most statements name neither option anywhere: nothing to scan for.
    auto mentions = [sql](std::string_view lowercaseWord) {
        // Only the letters of the statement are lowered, so the word passed in must be in lower
        // case already. A hit inside a name or a comment merely leads to the scan below, where the
        // tokens decide.
        return std::search(sql.begin(), sql.end(), lowercaseWord.begin(), lowercaseWord.end(), [](char a, char b) {
                   return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
               }) != sql.end();
    };
    if (!mentions("without") && !mentions("strict")) return options;
    bool inList = false;  // the column list has begun
    int depth = 0;        // open parentheses; 0 after the list: the options
    for (const auto& token : SQLiteTokenizer::tokenViewsFrom(sql, false)) {
        const int code = token.tokenType;
        if (!inList) {
            if (code == TK_AS) break;  // CREATE TABLE … AS SELECT: no column list, no options
            // The first parenthesis opens the column list and counts as depth 1. In "t(a CHECK (a
            // > 0)) STRICT" the depth runs 1, 2, 1, 0, so STRICT is met at depth 0 and taken as an
            // option.
            if (code == TK_LP) inList = true, depth = 1;
        } else if (code == TK_LP) {
            ++depth;
        } else if (code == TK_RP) {
            if (depth > 0) --depth;
        } else if (depth == 0) {
            if (code == TK_WITHOUT) options.withoutRowID = true;
            if (code == TK_STRICT) options.isStrict = true;
        }
    }
    return options;
}

SQLCreateTableParser::SQLCreateTableParser(CMDatabaseParsedTable& table)
    : table_(table), all_(SQLiteTokenizer::tokenViewsFrom(table.sql, false)) {
    passIndex_.assign(all_.size(), -1);
    tokens_.reserve(all_.size());
    for (std::size_t i = 0; i < all_.size(); ++i) {
        if (all_[i].isComment()) continue;
        passIndex_[i] = static_cast<std::ptrdiff_t>(tokens_.size());
        tokens_.push_back(i);
    }
    // currentTableGroup() calls back() without a test for empty, so one group has to exist from
    // the start. A table CONSTRAINT name fills this group if no unit has gone into it yet.
    tableGroups_.push_back(std::make_shared<ParsedTableConstraint>());
}

// Indexes count the tokens of the pass, without comments. One outside the list, negative included,
// gives nullptr; is() then answers false and text() an empty view, so readers can look ahead and
// behind without testing bounds themselves.
const SQLiteTokenView* SQLCreateTableParser::token(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(tokens_.size())) return nullptr;
    return &all_[tokens_[static_cast<std::size_t>(index)]];
}

bool SQLCreateTableParser::is(std::ptrdiff_t index, int code) const {
    const SQLiteTokenView* t = token(index);
    return t && t->tokenType == code;
}

std::string_view SQLCreateTableParser::text(std::ptrdiff_t index) const {
    const SQLiteTokenView* t = token(index);
    return t ? t->token : std::string_view();
}

// True only directly in the column list. Inside a further parenthesis innerLP is on top, so a
// comma there starts no new column.
bool SQLCreateTableParser::column() const { return stack_.isTop(Type::outerLP); }
bool SQLCreateTableParser::tableContext() const { return stack_.isTop(Type::tableConstraint); }

ParsedTableConstraint* SQLCreateTableParser::currentColumnGroup() const {
    if (columns_.empty() || columns_.back()->tableConstraints.empty()) return nullptr;
    return columns_.back()->tableConstraints.back().get();
}

ParsedTableConstraint& SQLCreateTableParser::currentTableGroup() { return *tableGroups_.back(); }

// Stamps the unit with the name in force, which is empty for an unnamed constraint. Before the
// first column there is no group to take the unit, and it is dropped.
void SQLCreateTableParser::addColumnUnit(const std::shared_ptr<ParsedTableConstraintUnit>& unit) {
    unit->constraintName = constraintName_;
    if (auto* group = currentColumnGroup()) group->constraints.push_back(unit);
}

// The group alone does not tell whether a unit is named. In "CONSTRAINT x UNIQUE (a), CHECK (b)"
// both units land in group x, but the comma has cleared the name, so the CHECK unit carries an
// empty one.
void SQLCreateTableParser::addTableUnit(const std::shared_ptr<ParsedTableConstraintUnit>& unit) {
    unit->constraintName = constraintName_;
    currentTableGroup().constraints.push_back(unit);
}

void SQLCreateTableParser::run() {
    const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
    while (p_ < count) {
        // Readers get the index of their first token as a fixed point, since p_ moves while they
        // work.
        const std::ptrdiff_t at = p_;
        const int code = token(at)->tokenType;
        if (stack_.empty()) {
            if (!readBeforeColumnList(at, code)) break;
            continue;
        }
        const bool advance = readInColumnList(at, code);
        // Asked after the token was handled, so the ")" that closes the list has already switched
        // the stack. Inside the list WITHOUT and STRICT have no effect here.
        if (stack_.isTop(Type::tableOptions)) {
            if (code == TK_WITHOUT) table_.withoutRowID = true;
            if (code == TK_STRICT) table_.isStrict = true;
        }
        if (advance) p_ += 1;
    }
}

bool SQLCreateTableParser::readBeforeColumnList(std::ptrdiff_t at, int code) {
    const SQLiteTokenView* prev = token(at - 1);
    // In "CREATE VIRTUAL TABLE docs USING fts5(title)" the parenthesis is token 6, so the name is
    // token 3 and the module token 5. In an ordinary table the name stands directly before the
    // parenthesis, so a schema prefix is left out.
    if (code == TK_LP) {
        // The opening of the column list: name (and module) stand before it.
        if (const SQLiteTokenView* name = token(table_.isVirtualTable ? at - 3 : at - 1))
            table_.tableName = dequoteSQLText(name->token);
        if (table_.isVirtualTable && prev) table_.virtualTableModuleName = dequoteSQLText(prev->token);
        stack_.push(Type::outerLP);
        readColumnDefinition(at + 1);
        // readColumnDefinition() leaves p_ on the last token of the definition, or still on the
        // "(" if it found no column; the next token is one further in both cases.
        p_ += 1;
        return true;
    }
    // CREATE TABLE … AS SELECT has no column list of its own; what follows is a query.
    if (code == TK_AS) {
        if (prev) table_.tableName = dequoteSQLText(prev->token);
        return false;
    }
    p_ += 1;
    return true;
}

bool SQLCreateTableParser::readInColumnList(std::ptrdiff_t at, int code) {
    switch (code) {
    case TK_LP:
        stack_.push(Type::innerLP);
        return true;
    case TK_RP:
        // Closes the level on top. If that was the column list, the stack is now empty and
        // tableOptions takes its place, or run() would start looking for a column list again. A
        // stray ")" later on ends in the same state.
        stack_.pop();
        if (stack_.empty()) stack_.push(Type::tableOptions);
        return true;
    case TK_NOT:
        readNotNull(at);
        return true;
    case TK_AS:
    case TK_GENERATED:
        readGeneratedColumn(at, code);
        return true;
    case TK_COMMA:
        readComma(at);
        return true;
    case TK_COLLATE:
        readCollate(at);
        return true;
    case TK_CONSTRAINT:
        readConstraintName(at);
        return true;
    case TK_DEFAULT:
        readDefault(at);
        return true;
    case TK_PRIMARY:
        return readPrimaryKey();
    case TK_UNIQUE:
        readUnique(at);
        return true;
    case TK_CHECK:
        readCheck();
        return true;
    case TK_REFERENCES:
        // Runs up to the first token that is no part of the clause; that token still has to be
        // handled, hence the false.
        readReferences(at);
        return false;
    case TK_FOREIGN:
        readForeignKey();
        return true;
    default:
        return true;
    }
}

void SQLCreateTableParser::readNotNull(std::ptrdiff_t at) {
    if (!is(at + 1, TK_NULL)) return;
    auto unit = std::make_shared<ColumnConstraintUnitNotNull>();
    // With "NOT NULL ON CONFLICT IGNORE" p_ goes from NOT to ON, and readConflictClause() takes it
    // to IGNORE. Without the clause p_ stays on NOT and the pass steps over NULL as a plain token.
    if (is(at + 2, TK_ON)) {
        p_ += 2;
        unit->conflictClause = readConflictClause();
    }
    addColumnUnit(unit);
}

void SQLCreateTableParser::readGeneratedColumn(std::ptrdiff_t at, int code) {
    auto* group = currentColumnGroup();
    if (!group) return;
    std::shared_ptr<ColumnConstraintGeneratedColumn> unit;
    // "GENERATED ALWAYS AS": the AS continues the unit that GENERATED began.
    if (code == TK_AS && is(at - 1, TK_ALWAYS) && is(at - 2, TK_GENERATED) && !group->constraints.empty() &&
        isExactly<ColumnConstraintGeneratedColumn>(group->constraints.back())) {
        unit = std::static_pointer_cast<ColumnConstraintGeneratedColumn>(group->constraints.back());
    } else {
        unit = std::make_shared<ColumnConstraintGeneratedColumn>();
        addColumnUnit(unit);
        // Puts p_ on ALWAYS, so that the pass meets AS next and finds this unit again. The tail
        // below then has no "(" to read yet.
        if (code == TK_GENERATED && is(at + 1, TK_ALWAYS)) p_ += 1;
    }
    generatedColumnTail(*unit, is(at + 1, TK_LP));
}

void SQLCreateTableParser::readComma(std::ptrdiff_t at) {
    // A CONSTRAINT name holds up to the next comma of the list.
    if (column() || tableContext()) constraintName_.clear();
    if (!column()) return;
    const SQLiteTokenView* next = token(at + 1);
    // The change to tableConstraint is one-way: no column is read after it. p_ stays on the comma,
    // so the keyword itself is read next, already in its new context.
    if (next && isTableConstraintKeyword(next->tokenType)) {
        stack_.pop();
        stack_.push(Type::tableConstraint);
    } else {
        readColumnDefinition(at + 1);
    }
}

void SQLCreateTableParser::readCollate(std::ptrdiff_t at) {
    auto unit = std::make_shared<ColumnConstraintUnitCollate>();
    unit->collationName = dequoteSQLText(text(at + 1));
    addColumnUnit(unit);
}

void SQLCreateTableParser::readConstraintName(std::ptrdiff_t at) {
    ParsedTableConstraintList* groups = nullptr;
    if (column() && !columns_.empty())
        groups = &columns_.back()->tableConstraints;
    else if (tableContext())
        groups = &tableGroups_;
    if (!groups) return;
    // A new group is needed once the last one has a name or units. A column starts with one empty
    // group, so in "a TEXT CONSTRAINT x NOT NULL" that group takes the name x.
    if (groups->empty() || !groups->back()->name.empty() || !groups->back()->constraints.empty())
        groups->push_back(std::make_shared<ParsedTableConstraint>());
    groups->back()->name = dequoteSQLText(text(at + 1));
    constraintName_ = groups->back()->name;
    p_ += 1;
}

void SQLCreateTableParser::readDefault(std::ptrdiff_t at) {
    auto unit = std::make_shared<ColumnConstraintUnitDefault>();
    const SQLiteTokenView* next = token(at + 1);
    // Sign and number are two tokens, joined without a blank: DEFAULT -5 is stored as "-5".
    if (is(at + 1, TK_PLUS) || is(at + 1, TK_MINUS)) {
        unit->expr = next->token;
        p_ += 1;
        if (const SQLiteTokenView* number = token(at + 2)) {
            unit->expr += number->token;
            p_ += 1;
        }
    } else if (is(at + 1, TK_LP)) {
        p_ += 1;
        // readConstraintExpression() drops the outer parentheses. They are part of a default
        // value, so they are put back.
        unit->expr = "(" + readConstraintExpression() + ")";
    } else if (next) {
        unit->expr = next->token;
        p_ += 1;
    }
    addColumnUnit(unit);
}

bool SQLCreateTableParser::readPrimaryKey() {
    if (column()) {
        auto unit = std::make_shared<ColumnConstraintUnitPrimaryKey>();
        addColumnUnit(unit);
        p_ += 2;
        const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
        // Takes the words after the key in whatever order they come. Each branch leaves p_ on its
        // last word and the step below moves on, so "PRIMARY KEY DESC AUTOINCREMENT" sets desc and
        // autoIncrement before the loop ends.
        while (p_ < count) {
            const int c = token(p_)->tokenType;
            if (c == TK_ASC || c == TK_DESC)
                unit->desc = text(p_);
            else if (c == TK_ON)
                unit->conflictClause = readConflictClause();
            else if (c == TK_AUTOINCR)
                unit->autoIncrement = text(p_);
            else
                break;
            p_ += 1;
        }
        // p_ is already on the first token that does not belong to the key.
        return false;
    }
    if (tableContext()) {
        // Past PRIMARY KEY, onto the "(" where readIndexedColumns() starts. That call consumes the
        // whole list, so its parentheses do not reach the stack.
        p_ += 2;
        auto unit = std::make_shared<TableConstraintUnitPrimaryKey>();
        addTableUnit(unit);
        unit->conflictClause = readIndexedColumns(unit->columns);
    }
    return true;
}

void SQLCreateTableParser::readUnique(std::ptrdiff_t at) {
    if (column()) {
        auto unit = std::make_shared<ColumnConstraintUnitUnique>();
        if (is(at + 1, TK_ON)) {
            p_ += 1;
            unit->conflictClause = readConflictClause();
        }
        addColumnUnit(unit);
    } else if (tableContext()) {
        p_ += 1;
        auto unit = std::make_shared<TableConstraintUnitUnique>();
        addTableUnit(unit);
        unit->conflictClause = readIndexedColumns(unit->columns);
    }
}

void SQLCreateTableParser::readCheck() {
    std::shared_ptr<ColumnConstraintUnitCheck> unit;
    if (column()) {
        unit = std::make_shared<ColumnConstraintUnitCheck>();
        addColumnUnit(unit);
    } else if (tableContext()) {
        // The table form is held through a pointer to the column form, so the code below fills
        // both alike.
        unit = std::make_shared<TableConstraintUnitCheck>();
        addTableUnit(unit);
    }
    if (!unit) return;
    // Onto the "(". Reading the expression as a whole keeps its commas, parentheses and keywords
    // away from the main pass.
    p_ += 1;
    unit->expr = readConstraintExpression();
}

void SQLCreateTableParser::readReferences(std::ptrdiff_t at) {
    auto clause = std::make_shared<ColumnConstraintUnitForeignKeyClause>();
    if (column()) {
        addColumnUnit(clause);
    } else {
        // The clause of the table FOREIGN KEY just read; it carries that unit's name.
        auto& units = currentTableGroup().constraints;
        if (!units.empty() && isExactly<TableConstraintUnitForeignKey>(units.back())) {
            auto key = std::static_pointer_cast<TableConstraintUnitForeignKey>(units.back());
            key->foreignKeyClause = clause;
            clause->constraintName = key->constraintName;
        }
    }
    // Done even if no unit took the clause, so that p_ still gets past it.
    clause->foreignTable = dequoteSQLText(text(at + 1));
    p_ += 2;
    if (is(p_, TK_LP)) {
        for (auto& name : readNameList()) clause->columnNames.push_back(std::move(name));
        p_ += 1;
    }
    readForeignKeyOptions(*clause);
}

void SQLCreateTableParser::readForeignKey() {
    auto unit = std::make_shared<TableConstraintUnitForeignKey>();
    addTableUnit(unit);
    // Past FOREIGN KEY, onto the "(". readNameList() stops on the ")", and the REFERENCES after it
    // comes up as the next token of the pass, where readReferences() attaches its clause to this
    // unit.
    p_ += 2;
    unit->columnNames = readNameList();
}

void SQLCreateTableParser::readColumnDefinition(std::ptrdiff_t nameIndex) {
    const SQLiteTokenView* name = token(nameIndex);
    // A list that ends (or breaks off) where a name should stand adds no column.
    if (!name || name->tokenType == TK_RP || name->tokenType == TK_LP || name->tokenType == TK_COMMA) return;
    auto column = std::make_shared<ParsedTableColumnDef>();
    column->columnName = dequoteSQLText(name->token);
    column->tableConstraints.push_back(std::make_shared<ParsedTableConstraint>());
    columns_.push_back(column);

    // The type is the run of TK_ID tokens after the name, so a keyword ends it. For "price
    // DECIMAL(10, 2) NOT NULL" it becomes "DECIMAL(10, 2)" and p_ stops on the ")". For "id
    // INTEGER PRIMARY KEY" p_ reaches PRIMARY and goes back by one to INTEGER.
    p_ = nameIndex + 1;
    std::string type;
    while (is(p_, TK_ID)) {
        appendWithSpace(type, text(p_));
        p_ += 1;
    }
    if (is(p_, TK_LP)) {
        const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
        while (p_ < count && !is(p_, TK_RP)) {
            type += text(p_);
            if (is(p_, TK_COMMA)) type += ' ';
            p_ += 1;
        }
        // The loop stops before the ")", so it is added here, also when the text ends inside the
        // list.
        type += ")";
    } else {
        p_ -= 1;
    }
    column->typeName = std::move(type);
}

std::string SQLCreateTableParser::readConstraintExpression() {
    if (!is(p_, TK_LP)) return {};
    // Walks every token, comments included, so that the stored expression keeps them; a line
    // comment is followed by a line break so that it never swallows what comes after it.
    std::string expression;
    bool endsInLineComment = false;
    int depth = 0;
    // p_ counts tokens without comments, so it is mapped to a position in all_ first; the opening
    // parenthesis is left out.
    std::size_t i = tokens_[static_cast<std::size_t>(p_)] + 1;
    for (; i < all_.size(); ++i) {
        const SQLiteTokenView& u = all_[i];
        endsInLineComment = false;
        if (u.tokenType == TK_RP) {
            // At depth 0 this is the partner of the opening parenthesis and not part of the
            // result.
            if (depth == 0) break;
            --depth;
            expression += ")";
        } else if (u.tokenType == TK_LP) {
            ++depth;
            expression += "(";
        } else {
            appendWithSpace(expression, u.token);
            if (isLineComment(u)) {
                expression += '\n';
                endsInLineComment = true;
            }
        }
    }
    // Back to the numbering of the pass: p_ lands on the closing ")", or past the last token if
    // there is none, which ends the pass.
    p_ = i < all_.size() ? passIndex_[i] : static_cast<std::ptrdiff_t>(tokens_.size());
    std::string formatted = formatSQL(expression, SQLFormatOptions{});
    // readDefault() puts a ")" right after the result, and it must not end up inside the comment.
    if (endsInLineComment && !formatted.ends_with('\n')) formatted += '\n';
    return formatted;
}

std::vector<std::string> SQLCreateTableParser::readNameList() {
    std::vector<std::string> names;
    // Works from the "(" and leaves p_ on the ")". On another token it returns nothing and p_ does
    // not move.
    if (!is(p_, TK_LP)) return names;
    const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
    // Every token up to ")" but the separators is a name: SQLite lets many keywords stand as
    // column names unquoted (key, action, match …).
    for (; p_ < count && !is(p_, TK_RP); ++p_) {
        if (is(p_, TK_LP) || is(p_, TK_COMMA)) continue;
        names.push_back(dequoteSQLText(text(p_)));
    }
    return names;
}

std::string SQLCreateTableParser::readConflictClause() {
    if (!is(p_, TK_ON)) return {};
    std::string clause(text(p_));
    appendWithSpace(clause, text(p_ + 1));
    appendWithSpace(clause, text(p_ + 2));
    // Onto the last word of "ON CONFLICT IGNORE", not past it; the callers step on from there.
    p_ += 2;
    return clause;
}

std::string SQLCreateTableParser::readIndexedColumns(std::vector<IndexedColumn>& columns) {
    const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
    while (p_ < count) {
        // For "(a COLLATE NOCASE DESC, b)" the first round starts on "(", takes a with both extras
        // and ends on the comma. The second takes b and ends on ")", which fails this test.
        if ((is(p_, TK_LP) || is(p_, TK_COMMA)) && token(p_ + 1) && !is(p_ + 1, TK_RP)) {
            p_ += 1;
            IndexedColumn column;
            column.columnName = dequoteSQLText(text(p_));
            if (is(p_ + 1, TK_COLLATE)) {
                column.collationName = dequoteSQLText(text(p_ + 2));
                p_ += 2;
            }
            if (is(p_ + 1, TK_ASC) || is(p_ + 1, TK_DESC)) {
                column.desc = text(p_ + 1);
                p_ += 1;
            }
            columns.push_back(std::move(column));
            p_ += 1;
            continue;
        }
        if (is(p_, TK_LP) || is(p_, TK_COMMA)) p_ += 1;  // an empty entry: onto the ")"
        // p_ stays on the ")" unless a conflict clause follows; then it ends on the last word of
        // that clause.
        if (is(p_ + 1, TK_ON)) {
            p_ += 1;
            return readConflictClause();
        }
        return {};
    }
    return {};
}

void SQLCreateTableParser::generatedColumnTail(ColumnConstraintGeneratedColumn& unit, bool nextIsLP) {
    if (nextIsLP) {
        p_ += 1;
        unit.expr = readConstraintExpression();
    }
    // Looks at the token after p_, so it works with p_ on the ")" of the expression as well as on
    // the keyword before it.
    if (is(p_ + 1, TK_VIRTUAL)) {
        unit.storeType = "VIRTUAL";
        p_ += 1;
    } else if (is(p_ + 1, TK_STORED)) {
        unit.storeType = "STORED";
        p_ += 1;
    }
}

void SQLCreateTableParser::readForeignKeyOptions(ColumnConstraintUnitForeignKeyClause& clause) {
    const auto count = static_cast<std::ptrdiff_t>(tokens_.size());
    // Options may come in any order, and a repeated one overwrites the earlier value. An unknown
    // token ends the loop without being consumed, so the pass can read it as the next constraint
    // or comma.
    while (p_ < count) {
        const int code = token(p_)->tokenType;
        if (code == TK_NOT && is(p_ + 1, TK_DEFERRABLE)) {
            // Only NOT DEFERRABLE belongs here; a NOT NULL after the clause is the column's.
            std::string text(this->text(p_));
            appendWithSpace(text, this->text(p_ + 1));
            if (is(p_ + 2, TK_INITIALLY)) {
                appendWithSpace(text, this->text(p_ + 2));
                appendWithSpace(text, this->text(p_ + 3));
                p_ += 3;
            } else {
                p_ += 1;
            }
            clause.deferrable = std::move(text);
        } else if (code == TK_DEFERRABLE) {
            std::string text(this->text(p_));
            if (is(p_ + 1, TK_INITIALLY)) {
                appendWithSpace(text, this->text(p_ + 1));
                appendWithSpace(text, this->text(p_ + 2));
                p_ += 2;
            }
            clause.deferrable = std::move(text);
        } else if (code == TK_MATCH) {
            clause.match = text(p_ + 1);
            p_ += 1;
        } else if (code == TK_ON) {
            const bool isDelete = is(p_ + 1, TK_DELETE);
            const bool isUpdate = is(p_ + 1, TK_UPDATE);
            std::string action(text(p_ + 2));
            // SET NULL, SET DEFAULT and NO ACTION are two words, CASCADE and RESTRICT one. "ON
            // DELETE SET NULL" takes four tokens: p_ moves by 3 here and by 1 at the end of the
            // loop.
            if (is(p_ + 2, TK_SET) || is(p_ + 2, TK_NO)) {
                appendWithSpace(action, text(p_ + 3));
                p_ += 3;
            } else {
                p_ += 2;
            }
            if (isDelete)
                clause.onDelete = std::move(action);
            else if (isUpdate)
                clause.onUpdate = std::move(action);
        } else {
            break;
        }
        p_ += 1;
    }
}

}  // namespace cobblemere
