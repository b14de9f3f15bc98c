#include "designer/DeletedColumnWarnings.h"

#include <algorithm>

#include "designer/CMAlterTable.h"
#include "designer/CMAlterTableText.h"
#include "platform/LocalizedString.h"
#include "sql/SQLiteTokenizer.h"

namespace cobblemere {

namespace {

// The name a token spells, without its quotes.
std::string unquotedName(const std::string& token) {
    if (token.size() >= 2) {
        const char open = token.front();
        const char close = token.back();
        if ((open == '"' && close == '"') || (open == '`' && close == '`')) {
            std::string inner;
            for (std::size_t i = 1; i + 1 < token.size(); ++i) {
                inner += token[i];
                if (token[i] == open && i + 2 < token.size() && token[i + 1] == open) ++i;
            }
            return inner;
        }
        if (open == '[' && close == ']') return token.substr(1, token.size() - 2);
    }
    return token;
}

bool textUsesName(const std::string& sql, const std::string& name) {
    for (const auto& token : SQLiteTokenizer::tokensFrom(sql, false)) {
        if (token->tokenType == TK_STRING || token->isComment()) continue;
        if (equalsIgnoringASCIICase(unquotedName(token->token), name)) return true;
    }
    return false;
}

}  // namespace

bool expressionNamesColumn(const std::string& sql, const std::string& name) {
    const auto tokens = SQLiteTokenizer::tokensFrom(sql, false);
    const auto typeAt = [&](std::size_t i) { return i < tokens.size() ? tokens[i]->tokenType : TK_ILLEGAL; };
    // Read as SQLite's parser reads an expression: a word where an operand may begin is a name
    // (a keyword of the fallback list too, unless it begins a term itself: CAST, RAISE,
    // CURRENT_TIME); after an operand such a keyword is one (END, LIKE, GLOB, MATCH, ASC).
    bool operand = true;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const SQLiteToken& token = *tokens[i];
        const TokenType type = token.tokenType;
        if (token.isComment()) continue;
        const bool word = type == TK_ID || type == TK_INDEXED || type == TK_JOIN_KW ||
                          (type >= TK_WINDOW && type <= TK_FILTER) ||
                          (keywordFallsBackToName(type) && type != TK_CAST && type != TK_RAISE && type != TK_CTIME_KW);
        // A plain name where an operator belongs is no SQL SQLite reads; it counts all the same.
        if (word && (operand || type == TK_ID)) {
            if (typeAt(i + 1) == TK_LP) continue;  // a function; its arguments follow
            // "table.column": the last part is the column.
            while (typeAt(i + 1) == TK_DOT && i + 2 < tokens.size()) i += 2;
            if (equalsIgnoringASCIICase(unquotedName(tokens[i]->token), name)) return true;
            operand = false;
            continue;
        }
        switch (type) {
        case TK_STRING:
        case TK_INTEGER:
        case TK_FLOAT:
        case TK_BLOB:
        case TK_VARIABLE:
        case TK_NULL:
        case TK_CTIME_KW:
        case TK_RP:
        case TK_END:
        case TK_ISNULL:
        case TK_NOTNULL:
        case TK_ASC:
        case TK_DESC:
            operand = false;
            break;
        case TK_NOT:
            break;  // "x NOT LIKE …" still waits for its operator; a leading NOT for its operand
        case TK_COLLATE:
            ++i;  // the collation's name
            operand = false;
            break;
        case TK_AS: {
            // CAST(x AS type): the type's words up to the closing parenthesis.
            int depth = 0;
            while (i + 1 < tokens.size() && !(typeAt(i + 1) == TK_RP && depth == 0)) {
                if (typeAt(i + 1) == TK_LP) ++depth;
                if (typeAt(i + 1) == TK_RP) --depth;
                ++i;
            }
            operand = false;
            break;
        }
        default:
            // Operators (LIKE, GLOB, MATCH among them), "(", ",", and keywords an operand follows.
            operand = true;
            break;
        }
    }
    return false;
}

std::vector<std::string> deletedColumnNames(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable) {
    std::vector<std::string> deleted;
    for (const auto& original : originalAlterTable.fieldInfos) {
        const bool kept = std::any_of(
            alterTable.fieldInfos.begin(), alterTable.fieldInfos.end(),
            [&](const auto& field) { return !field->originalName.empty() && field->originalName == original->name; });
        if (!kept) deleted.push_back(original->name);
    }
    return deleted;
}

std::vector<std::string> deletedColumnWarnings(const CMAlterTable& alterTable, const CMAlterTable& originalAlterTable) {
    const std::vector<std::string> deleted = deletedColumnNames(alterTable, originalAlterTable);
    std::vector<std::string> warnings;
    if (deleted.empty()) return warnings;
    for (const CMSchemaObject& object : originalAlterTable.schemaObjects) {
        if (object.type != "view" && object.type != "trigger") continue;
        // Only texts that name the table can use its columns.
        const std::string& tableName = originalAlterTable.table->name();
        if (!equalsIgnoringASCIICase(object.tableName, tableName) && !textUsesName(object.sql, tableName)) continue;
        for (const std::string& name : deleted) {
            if (!textUsesName(object.sql, name)) continue;
            warnings.push_back(localizedFormat(object.type == "view"
                                                   ? "The deleted column \"%@\" is still used by the view \"%@\": the "
                                                     "script will fail until the view is changed."
                                                   // SQLite's own schema test passes a trigger that
                                                   // only names the column in an INSERT column list.
                                                   : "The deleted column \"%@\" is still used by the trigger \"%@\": "
                                                     "the script, or the trigger when it runs, will fail until the "
                                                     "trigger is changed.",
                                               {name, object.name}));
        }
    }
    return warnings;
}

}  // namespace cobblemere
