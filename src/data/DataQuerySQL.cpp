/*
 * Builds the text of a data screen's SELECT and checks whether a text holds exactly one statement.
 * The check reads lexer tokens instead of searching for ";", so a semicolon inside a string
 * literal or comment does not end a statement.
 */
#include "data/DataQuerySQL.h"

#include "database/ToSQL.h"
#include "sql/AppendWithSpace.h"
#include "sql/SQLLexer.h"
#include "sql/TokenType.h"

namespace cobblemere {

std::string orderByClause(const std::optional<SortDescriptor>& descriptor) {
    if (!descriptor || !descriptor->key) return {};
    std::string text = "ORDER BY " + sqlIdentifier(*descriptor->key);
    if (!descriptor->ascending) text += " DESC";
    return text;
}

std::string dataQuerySQL(const std::string& selectAll, const std::string& whereCondition, const std::string& orderBy,
                         PreferencesLimitRowsStyle limitRowsStyle) {
    std::string text;
    appendWithSpace(text, selectAll);
    appendWithSpace(text, whereCondition);
    appendWithSpace(text, orderBy);
    if (limitRowsStyle == PreferencesLimitRowsStyle::limit1000) appendWithSpace(text, "LIMIT 1000");
    text += ";";
    return text;
}

bool isSingleStatement(std::string_view sql) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    std::size_t offset = 0;
    bool afterFirstStatement = false;
    bool sawStatementToken = false;
    while (offset < sql.size()) {
        int type = 0;
        const std::size_t length = sqlGetToken(bytes + offset, sql.size() - offset, &type);
        // A zero length would leave the offset where it is and the loop would never end.
        if (length == 0) break;
        offset += length;
        if (type == TK_SPACE || type == TK_COMMENT) continue;
        // "1; -- done" passes because the blank and the comment were skipped above, while "1;;"
        // fails here at its second semicolon.
        if (afterFirstStatement) return false;
        if (type == TK_SEMI) {
            // A leading ";" ends an empty statement; what follows would be the real one.
            if (!sawStatementToken) return false;
            afterFirstStatement = true;
            continue;
        }
        sawStatementToken = true;
    }
    // Empty text, or text of only blanks and comments, holds no statement and gives false.
    return sawStatementToken;
}

}  // namespace cobblemere
