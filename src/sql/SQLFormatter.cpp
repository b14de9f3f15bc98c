#include "sql/SQLFormatter.h"

#include "sql/SQLFormatParseStack.h"
#include "sql/SQLFormatWriter.h"
#include "sql/SQLIndent.h"
#include "sql/SQLKeywordNames.h"
#include "sql/SQLLexer.h"
#include "sql/SQLLineBreakRules.h"
#include "sql/TokenType.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace cobblemere {

namespace {

using T = TokenType;
using Ctx = SQLFormatParseType;

// The text is a view into the input of formatSQL(), so a token must not outlive that input.
struct FormatToken {
    T type;                     // a keyword used as a name is laid out as TK_ID
    std::string_view text;      // as in the input
    bool convertsCase = false;  // a keyword written in the chosen letter case
    bool isLineComment = false;
    bool isBlockComment = false;
    bool isOpenComment = false;  // a block comment without its closing */
};

bool isNumberType(T type) { return type == T::TK_INTEGER || type == T::TK_FLOAT; }

// A code without a TokenType becomes TK_ILLEGAL; the token stays in the list and its text is still
// written.
T typeFromCode(int code) { return tokenTypeFromCode(code).value_or(T::TK_ILLEGAL); }

// Changes ASCII letters only; with the original style the text is left as it is.
void convertCase(std::string& text, SQLKeywordStyle style) {
    for (char& c : text) {
        if (style == SQLKeywordStyle::upperCase && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        else if (style == SQLKeywordStyle::lowerCase && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// --- text that must stay as written ------------------------------------------------------------
// SQLite hands the arguments of CREATE VIRTUAL TABLE … USING module(…) to the module as text,
// and names the unaliased result columns of a stored query after their text: both are kept
// exactly as written, as one token each.

class WrittenSpans {
public:
    // Keeps a reference to the caller's list: keep() changes tokens in place, and run() may move
    // the list out.
    explicit WrittenSpans(std::vector<FormatToken>& tokens) : tokens_(tokens), end_(tokens.size(), none) {}

    std::vector<FormatToken> run() {
        bool statementStart = true;
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            const T type = tokens_[i].type;
            if (type == T::TK_COMMENT) continue;
            if (statementStart && type == T::TK_CREATE) createStatement(i);
            // CREATE counts only as the first token of a statement. Comments are skipped above, so
            // they may stand before it.
            statementStart = type == T::TK_SEMI;
        }
        // Without a joined span the list goes back as it is; a span of one token only had its case
        // flag cleared.
        if (!merged_) return std::move(tokens_);
        std::vector<FormatToken> result;
        result.reserve(tokens_.size());
        for (std::size_t i = 0; i < tokens_.size(); ++i) {
            if (end_[i] == none || end_[i] == i) {
                result.push_back(tokens_[i]);
                continue;
            }
            const FormatToken& last = tokens_[end_[i]];
            // The joined text runs from the first byte of the first token to the last byte of the
            // last one, with the white space and comments between them. This works because both
            // are views into the same text.
            const char* begin = tokens_[i].text.data();
            FormatToken span{T::TK_ID, std::string_view(begin, static_cast<std::size_t>(last.text.data() +
                                                                                        last.text.size() - begin))};
            result.push_back(span);
            // Spans that begin inside this one, such as those of a sub-query within a result
            // column, are skipped with it.
            i = end_[i];
        }
        return result;
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    // Past the end this answers TK_SEMI, so a text that breaks off looks like a finished statement
    // to the callers.
    T type(std::size_t i) const { return i < tokens_.size() ? tokens_[i].type : T::TK_SEMI; }
    // The next token that is no comment, from i on.
    std::size_t skipComments(std::size_t i) const {
        while (i < tokens_.size() && tokens_[i].type == T::TK_COMMENT) ++i;
        return i;
    }
    std::size_t nextToken(std::size_t i) const { return skipComments(i + 1); }

    // The ")" that closes the "(" at i; none when the text ends first.
    std::size_t closing(std::size_t i) const {
        // Expects i on a "(": that one raises the depth to 1, and the ")" that brings it back to 0
        // is its partner.
        int depth = 0;
        for (; i < tokens_.size(); ++i) {
            if (tokens_[i].type == T::TK_LP)
                ++depth;
            else if (tokens_[i].type == T::TK_RP && --depth == 0)
                return i;
        }
        return none;
    }

    void keep(std::size_t first, std::size_t last) {
        // A single token needs no joining, it only has to keep its letter case.
        if (first == last) {
            tokens_[first].convertsCase = false;
            return;
        }
        end_[first] = last;
        merged_ = true;
    }

    void createStatement(std::size_t create) {
        std::size_t i = nextToken(create);
        if (type(i) == T::TK_TEMP) i = nextToken(i);
        const T kind = type(i);
        if (kind == T::TK_VIRTUAL) {
            for (; i < tokens_.size() && type(i) != T::TK_SEMI && type(i) != T::TK_LP; i = nextToken(i)) {
                if (type(i) != T::TK_USING) continue;
                // Past USING and the module name. In "USING fts5(title, body)" the kept span is
                // "(title, body)"; a module without arguments has nothing to keep.
                const std::size_t open = nextToken(nextToken(i));
                if (type(open) == T::TK_LP) {
                    const std::size_t close = closing(open);
                    if (close != none) keep(open, close);
                }
                return;
            }
            return;
        }
        if (kind != T::TK_VIEW && kind != T::TK_TABLE) return;
        // The AS that begins the query: a view's column list and a table's column list come first.
        for (i = nextToken(i); i < tokens_.size() && type(i) != T::TK_SEMI; i = nextToken(i)) {
            if (type(i) == T::TK_AS) break;
            // A table with a column list has no query to look for. A view's list is jumped over:
            // in "CREATE VIEW v(a, b) AS SELECT" the search goes on from the ")" and finds the AS.
            if (type(i) == T::TK_LP) {
                if (kind == T::TK_TABLE) return;
                i = closing(i);
                if (i == none) return;
            }
        }
        std::size_t end = i;
        while (end < tokens_.size() && type(end) != T::TK_SEMI) ++end;
        // Visits the SELECTs at every depth up to the semicolon, so the parts of a UNION and the
        // sub-queries are covered too.
        for (std::size_t s = i; s < end; ++s) {
            if (type(s) == T::TK_SELECT) resultColumns(s, end);
        }
    }

    static bool endsResultColumns(T type) {
        switch (type) {
        case T::TK_FROM:
        case T::TK_WHERE:
        case T::TK_GROUP:
        case T::TK_HAVING:
        case T::TK_WINDOW:
        case T::TK_ORDER:
        case T::TK_LIMIT:
        case T::TK_UNION:
        case T::TK_INTERSECT:
        case T::TK_EXCEPT:
        case T::TK_SEMI:
            return true;
        default:
            return false;
        }
    }

    // Keeps every result column without AS after the SELECT at `select`.
    void resultColumns(std::size_t select, std::size_t end) {
        std::size_t i = nextToken(select);
        if (type(i) == T::TK_DISTINCT || type(i) == T::TK_ALL) i = nextToken(i);
        int depth = 0;
        std::size_t first = i;
        std::size_t last = none;
        std::size_t beforeLast = none;
        // In "a + 1, b AS c" the first item is kept as "a + 1", while the second has AS just
        // before its last token and is laid out like other text. A name given without AS stays
        // inside its span.
        auto item = [&]() {
            if (last != none && first <= last && !(beforeLast != none && type(beforeLast) == T::TK_AS))
                keep(first, last);
        };
        for (; i < end; i = nextToken(i)) {
            const T t = type(i);
            // A ")" at depth 0 closes the sub-query that this SELECT stands in. A FROM or WHERE at
            // a greater depth belongs to something nested and does not end the list.
            if (depth == 0 && (endsResultColumns(t) || t == T::TK_RP)) break;
            if (depth == 0 && t == T::TK_COMMA) {
                item();
                first = nextToken(i);
                last = beforeLast = none;
                continue;
            }
            if (t == T::TK_LP)
                ++depth;
            else if (t == T::TK_RP)
                --depth;
            beforeLast = last;
            last = i;
        }
        item();
    }

    std::vector<FormatToken>& tokens_;
    std::vector<std::size_t> end_;  // for the first token of a kept span, its last token
    bool merged_ = false;
};

std::vector<FormatToken> keepWrittenSpans(std::vector<FormatToken> tokens) { return WrittenSpans(tokens).run(); }

// Scans the text without white space; keywords get the chosen case unless they stand for a
// name.
std::vector<FormatToken> tokenize(std::string_view text, SQLKeywordStyle style) {
    // The three lists run in parallel, one entry per kept token. keywordsUsedAsNames() takes the
    // complete list of types, so names are settled only after the scan.
    std::vector<FormatToken> tokens;
    std::vector<T> types;
    std::vector<bool> keywords;
    // Most tokens with the blank after them are more than four bytes long.
    tokens.reserve(text.size() / 4 + 1);
    types.reserve(text.size() / 4 + 1);
    keywords.reserve(text.size() / 4 + 1);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t offset = 0; offset < text.size();) {
        int code = 0;
        const std::size_t length = sqlGetToken(bytes + offset, text.size() - offset, &code);
        // Without progress the loop would never end.
        if (length == 0) break;
        const T type = typeFromCode(code);
        // A vertical tab is white space everywhere but at the start of a blank run, where the
        // scanner calls it illegal; after the white space we write it would join that run.
        const bool verticalTab = type == T::TK_ILLEGAL && length == 1 && text[offset] == '\v';
        if (type != T::TK_SPACE && !verticalTab) {
            FormatToken token{type, text.substr(offset, length)};
            if (type == T::TK_COMMENT) {
                token.isBlockComment = token.text.size() >= 2 && token.text[0] == '/' && token.text[1] == '*';
                token.isLineComment = !token.isBlockComment;
                token.isOpenComment = token.isBlockComment && (token.text.size() < 4 ||
                                                               token.text.compare(token.text.size() - 2, 2, "*/") != 0);
            }
            keywords.push_back(sqlIsKeyword(bytes + offset, static_cast<int>(length)) != 0);
            types.push_back(type);
            tokens.push_back(std::move(token));
        }
        offset += length;
    }
    const std::vector<bool> names = keywordsUsedAsNames(types);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A name keeps its spelling, since convertsCase stays false.
        if (names[i])
            tokens[i].type = T::TK_ID;
        else if (keywords[i])
            tokens[i].convertsCase = style != SQLKeywordStyle::original;
    }
    return keepWrittenSpans(std::move(tokens));
}

class Formatter {
public:
    // The options have to be bounded already. Members are built in the order of their declaration,
    // so indent_ must stay declared before w_, which reads its width.
    Formatter(std::vector<FormatToken> tokens, const SQLFormatOptions& options, std::size_t inputSize)
        : tokens_(std::move(tokens)),
          options_(options),
          indent_(options),
          out_(options.tabWidth),
          w_(indent_.indentWidth()) {
        out_.reserve(inputSize + inputSize / 2);
    }

    std::string run() {
        for (i_ = 0; i_ < tokens_.size(); ++i_) {
            needsBlank_ = true;
            const FormatToken& token = tokens_[i_];
            // trailingBlank() asks the same question about the following token in advance, so the
            // answer has to depend on the same neighbours and the same stack in both places.
            if (startsNewLine(token.type, typeAt(i_, -1), typeAt(i_, -2), stack_)) {
                newlineAfterPrevious();
                lineStart();
            } else {
                inLine();
            }
            trailingBlank();
            const T type = tokens_[i_].type;
            // Tells openParenthesis() whether the "(" of the column list is still to come after
            // CREATE.
            if (type == T::TK_CREATE || type == T::TK_LP) lastCreateOrParen_ = type;
        }
        return out_.take();
    }

private:
    // --- the token list around the current position --------------------------------------
    const FormatToken* at(std::size_t index, int delta) const {
        // Signed arithmetic, as delta may be negative. A place outside the list gives nullptr, and
        // typeAt() turns that into an empty optional, which equals no type.
        const auto position = static_cast<std::ptrdiff_t>(index) + delta;
        if (position < 0 || position >= static_cast<std::ptrdiff_t>(tokens_.size())) return nullptr;
        return &tokens_[static_cast<std::size_t>(position)];
    }
    std::optional<T> typeAt(std::size_t index, int delta) const {
        const FormatToken* token = at(index, delta);
        return token ? std::optional<T>(token->type) : std::nullopt;
    }
    const FormatToken& cur() const { return tokens_[i_]; }
    std::optional<T> prev(int n = 1) const { return typeAt(i_, -n); }
    std::optional<T> next(int n = 1) const { return typeAt(i_, n); }
    bool nextIs(T type, int n = 1) const { return next(n) == type; }
    bool prevIs(T type) const { return prev() == type; }
    bool nextIsComment() const {
        const FormatToken* token = at(i_, 1);
        return token && token->type == T::TK_COMMENT;
    }
    bool nextIsLineComment() const {
        const FormatToken* token = at(i_, 1);
        return token && token->isLineComment;
    }
    bool topIs(Ctx context) const { return stack_.isTop(context); }
    bool insideArguments() const { return topIs(Ctx::function) || topIs(Ctx::inFunctionLP); }

    // --- pieces -----------------------------------------------------------------------------
    void text() {
        const FormatToken& token = cur();
        if (!token.convertsCase) {
            out_.appendToken(token.text);
            return;
        }
        // The token is a view into the input and cannot be changed, so the case is converted in a
        // buffer that is reused from keyword to keyword.
        caseBuffer_.assign(token.text);
        convertCase(caseBuffer_, options_.keywordStyle);
        out_.appendToken(caseBuffer_);
    }
    void ws(int width) { out_.appendWhitespace(indent_, width); }
    int nextIndent(bool ifNested, bool plusOne) const { return indent_.nextIndent(ifNested, plusOne); }

    void newlineAfterPrevious() {
        const FormatToken* previous = at(i_, -1);
        // A line comment has already written its own line break, and a second one would leave an
        // empty line. At the start of the text there is nothing to break either.
        if (previous && !previous->isLineComment) out_.append("\n");
    }

    void ownLineClause() {
        // The line break and indentation written after the keyword take the place of the blank.
        needsBlank_ = false;
        ws(nextIndent(true, false));
        text();
        out_.append("\n");
        ws(nextIndent(true, true));
    }

    void keywordThenStep() {
        needsBlank_ = false;
        text();
        out_.append("\n");
        ws(w_);
    }

    void constraintBreak() {
        newlineAfterPrevious();
        ws(w_);
    }

    void gluedAppend() {
        const std::optional<T> previous = prev();
        // trailingBlank() has put a blank before this parenthesis. It is removed after a name,
        // which gives "count(", and stays after an operator, as in "a + (b".
        if (!(previous && isOperatorToken(*previous))) out_.removeTrailingBlank();
        text();
    }

    void defaultLineStart() {
        // Statement keywords get no indentation.
        if (!isStatementKeywordToken(cur().type)) ws(nextIndent(true, false));
        text();
    }

    // --- tokens that begin a line -------------------------------------------------------------
    void lineStart() {
        switch (cur().type) {
        case T::TK_WHEN:
        case T::TK_THEN:
        case T::TK_ELSE:
            ws(nextIndent(false, true));
            text();
            break;
        case T::TK_REPLACE:
        case T::TK_INSERT:
            stack_.push(Ctx::insert);
            text();
            break;
        case T::TK_WITH:
            if (nextIs(T::TK_RECURSIVE))
                defaultLineStart();
            else
                keywordThenStep();
            break;
        case T::TK_SET:
            keywordThenStep();
            break;
        case T::TK_SELECT:
            stack_.push(Ctx::select);
            // With DISTINCT or ALL the line break waits until that word is written, so that it
            // shares the line with SELECT. inLine() adds the break when it finds SELECT before the
            // word.
            if (nextIs(T::TK_DISTINCT) || nextIs(T::TK_ALL))
                text();
            else
                ownLineClause();
            break;
        case T::TK_VALUES:
            stack_.push(Ctx::values);
            ownLineClause();
            break;
        case T::TK_FROM:
            ws(nextIndent(true, false));
            text();
            if (topIs(Ctx::select)) stack_.pop();
            break;
        case T::TK_BEGIN:
            text();
            if (nextIs(T::TK_UPDATE) || nextIs(T::TK_INSERT) || nextIs(T::TK_DELETE) || nextIs(T::TK_SELECT))
                out_.append("\n");
            break;
        case T::TK_END:
            ws(nextIndent(false, false));
            text();
            // END also closes BEGIN, so the pops happen only with a CASE on top; they undo the two
            // pushes made at TK_CASE. The indentation above is taken first, while the level of the
            // CASE still counts.
            if (topIs(Ctx::caseWhen)) {
                stack_.pop();
                indent_.pop();
            }
            break;
        case T::TK_CREATE:
            if (nextIs(T::TK_TEMP) || nextIs(T::TK_TABLE) || (nextIs(T::TK_VIRTUAL) && nextIs(T::TK_TABLE, 2)))
                stack_.push(Ctx::create);
            text();
            break;
        case T::TK_OR:
        case T::TK_AND: {
            // Lines up the condition after AND or OR with the one after WHERE.
            int width = nextIndent(true, false);
            const auto& level = indent_.currentLevel();
            // "WHERE " is 6 wide, "AND " 4 and "OR " 3, so a shift of 2 or 3 brings the conditions
            // into one column. Directly inside a parenthesis no shift is added.
            if (level.origin != T::TK_LP) width += cur().type == T::TK_OR ? 3 : 2;
            if (topIs(Ctx::caseWhen) && level.origin == T::TK_CASE) width += 4;
            ws(std::min(width, SQLIndent::maxColumn));
            text();
            break;
        }
        case T::TK_RETURNING:
        case T::TK_WINDOW:
            ownLineClause();
            break;
        case T::TK_OVER:
        case T::TK_FILTER:
            ws(nextIndent(true, true));
            text();
            break;
        default:
            defaultLineStart();
            break;
        }
    }

    // --- tokens inside a line -----------------------------------------------------------------
    void inLine() {
        const bool inCreate = topIs(Ctx::create);
        switch (cur().type) {
        case T::TK_SEMI:
            needsBlank_ = false;
            if (options_.semicolonInASeparateLine) out_.append("\n");
            text();
            out_.append("\n");
            // The next statement starts afresh, even if this one left a parenthesis or a CASE
            // open.
            indent_.reset();
            stack_.clear();
            break;
        case T::TK_NOT:
            // The break goes before NOT; the TK_DEFERRABLE case then sees NOT in front of it and
            // adds no second one.
            if (inCreate && nextIs(T::TK_DEFERRABLE)) constraintBreak();
            text();
            break;
        case T::TK_LP:
            openParenthesis();
            break;
        case T::TK_RP:
            closeParenthesis();
            break;
        case T::TK_COMMA:
            listComma();
            break;
        case T::TK_BY:
            // Only these two lists start on a new line; the terms of PARTITION BY follow on the
            // same one.
            if (prevIs(T::TK_ORDER) || prevIs(T::TK_GROUP)) {
                needsBlank_ = false;
                text();
                out_.append("\n");
                ws(nextIndent(true, true));
            } else {
                text();
            }
            break;
        case T::TK_AND:  // inside BETWEEN
            text();
            if (topIs(Ctx::between)) stack_.pop();
            break;
        case T::TK_BETWEEN:
            text();
            stack_.push(Ctx::between);
            break;
        case T::TK_IN:
        case T::TK_USING:
            needsBlank_ = false;
            text();
            // Written here whatever follows. Before a "(" trailingBlank() adds another, and for a
            // grouping parenthesis openParenthesis() takes one of the two away.
            out_.append(" ");
            break;
        case T::TK_RECURSIVE:
            if (prevIs(T::TK_WITH))
                keywordThenStep();
            else
                text();
            break;
        case T::TK_BITNOT:
        case T::TK_DOT:
            needsBlank_ = false;
            text();
            break;
        case T::TK_ON:
            // The second token ahead tells an upsert from the conflict clause of a constraint: "ON
            // CONFLICT (id)" and "ON CONFLICT DO" begin a line, "ON CONFLICT IGNORE" does not.
            if (inCreate && (nextIs(T::TK_UPDATE) || nextIs(T::TK_DELETE)))
                constraintBreak();
            else if (!inCreate && nextIs(T::TK_CONFLICT) && (nextIs(T::TK_LP, 2) || nextIs(T::TK_DO, 2)))
                out_.append("\n");  // upsert clause
            text();
            break;
        case T::TK_DEFERRABLE:
            if (inCreate && !prevIs(T::TK_NOT)) constraintBreak();
            text();
            break;
        case T::TK_DISTINCT:
        case T::TK_ALL:
            if (prevIs(T::TK_SELECT))
                ownLineClause();
            else
                text();
            break;
        case T::TK_CASE:
            // The level is based on the column where CASE begins, so it is pushed before the word
            // is written.
            indent_.push(out_.lastLineWidth(), T::TK_CASE);
            stack_.push(Ctx::caseWhen);
            text();
            break;
        case T::TK_COMMENT:
            comment();
            break;
        case T::TK_AS:
            text();
            // Remembered for closeParenthesis(), which sets the ")" of such a query on a line of
            // its own.
            if (nextIs(T::TK_LP) && !inCreate) stack_.push(Ctx::inAs);
            break;
        case T::TK_MATCH:
            if (inCreate) constraintBreak();
            text();
            break;
        case T::TK_MINUS: {
            // A sign sticks to its number.
            const std::optional<T> previous = prev();
            const std::optional<T> following = next();
            // Between two numbers the minus is a subtraction and keeps its blank, as in "3 - 5".
            // In "= -5" the token before it is no number, so the blank is left out.
            if (!(previous && isNumberType(*previous)) && following && isNumberType(*following)) needsBlank_ = false;
            text();
            break;
        }
        case T::TK_UNIQUE:
            // After a comma the line is already broken. UNIQUE without a list of its own belongs
            // to a column and stays in that column's line.
            if (inCreate && !prevIs(T::TK_COMMA) && nextIs(T::TK_LP)) constraintBreak();
            text();
            break;
        case T::TK_FOREIGN:
            if (inCreate && !prevIs(T::TK_COMMA)) constraintBreak();
            text();
            break;
        default:
            text();
            break;
        }
    }

    void openParenthesis() {
        needsBlank_ = false;
        if (topIs(Ctx::create)) {
            // The first "(" after CREATE opens the column list; later ones belong to types,
            // constraints or expressions. Those push function, so create is on top again when the
            // ")" of the list arrives.
            if (lastCreateOrParen_ != T::TK_LP) {
                keywordThenStep();  // the column list
            } else {
                if (prevIs(T::TK_AS))
                    text();
                else
                    gluedAppend();
                stack_.push(Ctx::function);
            }
        } else if (topIs(Ctx::insert)) {
            keywordThenStep();
        } else if (topIs(Ctx::function) || topIs(Ctx::values) || topIs(Ctx::inFunctionLP)) {
            // Nested parentheses push one entry each, so that each ")" removes just its own and
            // the outer call or tuple stays in force.
            gluedAppend();
            stack_.push(Ctx::inFunctionLP);
        } else if (isFunctionParenPredecessor(prev())) {
            gluedAppend();
            stack_.push(Ctx::function);
        } else {
            // A sub-query or a grouping parenthesis.
            const char last = out_.back(0);
            const char before = out_.back(1);
            // trailingBlank() adds its blank even after fresh indentation or after IN, which has
            // written one itself. "IN  (" becomes "IN (" here.
            if (last == ' ' && (before == ' ' || before == '\t')) out_.removeTrailingBlank();
            // The level takes the indentation of the line, not the column of the parenthesis, so a
            // long line before it does not push the query to the right.
            indent_.push(out_.lastLineIndentWidth(), T::TK_LP);
            text();
        }
    }

    void closeParenthesis() {
        if (topIs(Ctx::create) || topIs(Ctx::insert)) {
            newlineAfterPrevious();
        } else if (!(topIs(Ctx::function) || topIs(Ctx::values) || topIs(Ctx::inFunctionLP))) {
            // A parenthesis that is given a name with AS, or that follows AS, gets its ")" on a
            // new line. The indentation is computed before indent_.pop(), while the level of this
            // parenthesis still exists.
            const bool aliasFollows = nextIs(T::TK_AS) && (nextIs(T::TK_ID, 2) || nextIs(T::TK_STRING, 2));
            if (aliasFollows || topIs(Ctx::inAs)) {
                newlineAfterPrevious();
                ws(nextIndent(false, false));
                if (topIs(Ctx::inAs)) stack_.pop();
            }
            indent_.pop();
        }
        if (topIs(Ctx::function) || topIs(Ctx::inFunctionLP) || topIs(Ctx::create) || topIs(Ctx::insert)) stack_.pop();
        // In "VALUES (1), (2)" the comma after the first tuple keeps the context, and the end of
        // the second removes it. The pop above has to come first, since it uncovers the values
        // entry beneath the tuple.
        if (topIs(Ctx::values) && !nextIs(T::TK_COMMA)) stack_.pop();
        text();
    }

    void listComma() {
        needsBlank_ = false;
        // Commas between arguments, and the one after a table option, stay within the line.
        if (insideArguments() || isTableOptionEnd(prev(), at(i_, -1) ? at(i_, -1)->text : "", prev(2))) {
            text();
            out_.append(" ");
            return;
        }
        if (options_.commaStyle == SQLCommaStyle::leading) {
            // A block comment left open runs to the end of the text: nothing may follow it.
            if (nextIsComment() && !prevIs(T::TK_COMMA) && !tokens_[i_ + 1].isOpenComment) {
                // The comment is written now and the comma moves one place on, to be met again in
                // the next round. With several comments this repeats until the comma stands behind
                // the last one.
                std::swap(tokens_[i_], tokens_[i_ + 1]);
                out_.append(commentText());
                return;
            }
            newlineAfterPrevious();
            ws(nextIndent(true, false));
            // The comma and its blank are 2 wide. With an indent of 4, two blanks go before them,
            // so the item begins 4 columns in.
            if (w_ >= 2) ws(w_ - 2);
            text();
            out_.append(" ");
        } else {
            out_.removeTrailingBlank();
            text();
            // Before a comment no break is written here; comment() supplies it, together with the
            // indentation for the next item.
            if (!nextIsComment()) {
                newlineAfterPrevious();
                ws(nextIndent(true, true));
            }
        }
    }

    // The current comment as it is written: line comments end their line, block comments
    // begin one.
    std::string commentText() {
        needsBlank_ = false;
        const FormatToken& token = cur();
        std::string written;
        written.reserve(token.text.size() + 2);
        // As the first token a comment needs neither a break nor a blank before it.
        if (i_ != 0 && token.isBlockComment)
            written.push_back('\n');
        else if (i_ != 0 && out_.back() != '\n')
            written.push_back(' ');
        written.append(token.text);
        if (token.isLineComment) written.push_back('\n');
        return written;
    }

    // Index of the first token after the run of comments that the current comment is in.
    std::size_t endOfCommentRun() {
        // The end is remembered, so a long run of comments is searched once and not again for each
        // comment in it.
        if (commentRunEnd_ <= i_) {
            commentRunEnd_ = i_ + 1;
            while (commentRunEnd_ < tokens_.size() && tokens_[commentRunEnd_].type == T::TK_COMMENT) ++commentRunEnd_;
        }
        return commentRunEnd_;
    }

    // A comment next to a list comma: in trailing style the comma moves in front of the
    // comments before it, in leading style the comma stays after them. Comments that already
    // follow a comma stay there, so that formatting again moves nothing.
    void comment() {
        const std::size_t after = endOfCommentRun();
        const bool commaFollows = after < tokens_.size() && tokens_[after].type == T::TK_COMMA;
        if (insideArguments() || cur().isOpenComment) {
            out_.append(commentText());
        } else if (prevIs(T::TK_COMMA)) {
            std::string written = commentText();
            const char last = written.empty() ? '\0' : written.back();
            // A line comment already ends in a break; after a block comment one is added, so that
            // the next item begins a line.
            if (last != '\n' && last != '\r') written += "\n";
            out_.append(written);
            if (options_.commaStyle == SQLCommaStyle::trailing) ws(nextIndent(true, true));
        } else if (commaFollows && options_.commaStyle == SQLCommaStyle::trailing) {
            // Turns "c1 c2 ," into ", c1 c2", so the current token is now the comma and
            // listComma() can write it. The comments come up in the following rounds; the first
            // finds the comma before it and takes the branch above.
            std::rotate(tokens_.begin() + static_cast<std::ptrdiff_t>(i_),
                        tokens_.begin() + static_cast<std::ptrdiff_t>(after),
                        tokens_.begin() + static_cast<std::ptrdiff_t>(after) + 1);
            // The run has moved on by one place, so the remembered end no longer holds.
            commentRunEnd_ = 0;
            listComma();
        } else {
            out_.append(commentText());
        }
    }

    void trailingBlank() {
        const FormatToken* following = at(i_, 1);
        if (!following) return;
        // An embedded NUL ends the token before it (an open quote or comment among them):
        // a blank in between would become part of that token.
        if (!following->text.empty() && following->text[0] == '\0') return;
        // This blank is written even when needsBlank_ is false. Whether it fits depends on the
        // context, and openParenthesis() removes it where it does not.
        if (following->type == T::TK_LP) {
            out_.append(" ");
            return;
        }
        if (!needsBlank_) return;
        switch (following->type) {
        case T::TK_DOT:
        case T::TK_COMMA:
        case T::TK_RP:
        case T::TK_SEMI:
            return;
        default:
            break;
        }
        // A comment ends the line or begins a new one: a blank before it would only trail.
        if (following->type == T::TK_COMMENT) return;
        // The next token will write a line break first, and a blank before that would trail. The
        // stack already reflects the current token, as run() will see it in the next round.
        if (startsNewLine(following->type, cur().type, prev(), stack_)) return;
        out_.append(" ");
    }

    std::vector<FormatToken> tokens_;
    SQLFormatOptions options_;
    SQLIndent indent_;
    SQLFormatParseStack stack_;
    SQLFormatWriter out_;
    int w_;
    std::size_t i_ = 0;
    bool needsBlank_ = true;
    std::optional<T> lastCreateOrParen_;
    std::size_t commentRunEnd_ = 0;
    std::string caseBuffer_;
};

}  // namespace

std::string formatSQL(std::string_view text, const SQLFormatOptions& options) {
    const SQLFormatOptions bounded = options.bounded();
    std::vector<FormatToken> tokens = tokenize(text, bounded.keywordStyle);
    // Text that is empty or only white space has no tokens and gives an empty string.
    if (tokens.empty()) return {};
    return Formatter(std::move(tokens), bounded, text.size()).run();
}

}  // namespace cobblemere
