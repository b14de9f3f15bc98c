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
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = *tokens[i];
        if (token.tokenType == TK_STRING || token.isComment()) continue;
        if (!equalsIgnoringASCIICase(unquotedName(token.token), name)) continue;
        if (i + 1 < tokens.size() && tokens[i + 1]->tokenType == TK_LP) continue;  // a function
        if (i > 0 && tokens[i - 1]->tokenType == TK_COLLATE) continue;             // a collation
        return true;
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
