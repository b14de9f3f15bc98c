/*
 * Reads the module arguments out of a stored CREATE VIRTUAL TABLE statement and derives the shadow
 * table suffixes from them. The statement is split by the SQL lexer instead of being searched as
 * text, so commas and parentheses inside quotes or comments do not count. Recognized options only
 * set flags or values; the suffix list is built after the last argument has been seen.
 */
#include "transfer/FullTextTableOptions.h"

#include "sql/SQLLexer.h"
#include "sql/TokenType.h"

#include <cctype>

namespace cobblemere {

namespace {

// A token kept as a byte range of the statement, so that its text can be cut out later with its
// quotes.
struct ArgumentToken {
    int type;
    std::size_t at, length;
};

std::string lowercasedOption(std::string text) {
    // tolower is undefined for negative values other than EOF, so the byte becomes unsigned first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The module arguments (the tokens between the parentheses after USING <module>), split at
// the commas outside nested parentheses.
std::vector<std::vector<ArgumentToken>> moduleArguments(const std::string& sql) {
    std::vector<ArgumentToken> tokens;
    const auto* bytes = reinterpret_cast<const unsigned char*>(sql.data());
    for (std::size_t at = 0; at < sql.size();) {
        int type = TK_ILLEGAL;
        const std::size_t length = sqlGetToken(bytes + at, sql.size() - at, &type);
        // A zero length would leave the position unchanged and repeat forever, so it ends the
        // scan.
        if (length == 0) break;
        // Without spaces and comments, an option's "=" is at index 1 however the argument is laid
        // out.
        if (type != TK_SPACE && type != TK_COMMENT) tokens.push_back({type, at, length});
        at += length;
    }
    std::size_t i = 0;
    while (i < tokens.size() && tokens[i].type != TK_USING) ++i;
    i += 2;  // USING and the module name
    std::vector<std::vector<ArgumentToken>> arguments;
    // A statement without USING, or without parentheses after the module name, gives no arguments,
    // and the defaults stand.
    if (i >= tokens.size() || tokens[i].type != TK_LP) return arguments;
    arguments.emplace_back();
    int depth = 0;
    for (++i; i < tokens.size(); ++i) {
        const ArgumentToken& token = tokens[i];
        if (token.type == TK_RP && depth == 0) break;
        // In (a, b(c, d)) the comma after c is at depth 1, so the result is two arguments, not
        // three.
        if (token.type == TK_COMMA && depth == 0) {
            arguments.emplace_back();
            continue;
        }
        if (token.type == TK_LP) ++depth;
        if (token.type == TK_RP) --depth;
        arguments.back().push_back(token);
    }
    return arguments;
}

}  // namespace

FullTextTableOptions fullTextTableOptions(const std::string& module, const std::string& createSQL) {
    FullTextTableOptions options;
    // The docsize suffix is listed for fts4 unless matchinfo is "fts3", for fts5 unless columnsize
    // is "0", and never for fts3.
    bool columnSize = true, docSize = module == "fts4";
    if (module != "fts3") {
        for (const auto& argument : moduleArguments(createSQL)) {
            // An option is "name=value"; a column definition holds no "=" after its first word.
            if (argument.size() < 2 || argument[1].type != TK_EQ) continue;
            const std::string key =
                lowercasedOption(dequoteSQLText(createSQL.substr(argument[0].at, argument[0].length)));
            std::string value;
            if (argument.size() > 2) {
                // Cuts from the first token after "=" to the end of the last one, so a value of
                // several tokens keeps the spacing between them.
                const std::size_t from = argument[2].at, to = argument.back().at + argument.back().length;
                value = dequoteSQLText(createSQL.substr(from, to - from));
            }
            if (key == "content") {
                // Both outcomes drop the content suffix below: an empty value, as in content='',
                // gives none, and a named one gives external.
                options.content =
                    value.empty() ? FullTextTableOptions::Content::none : FullTextTableOptions::Content::external;
            } else if (key == "languageid" && module == "fts4") {
                options.languageIdColumn = value;
            } else if (key == "matchinfo" && module == "fts4") {
                docSize = lowercasedOption(value) != "fts3";
            } else if (key == "columnsize" && module == "fts5") {
                columnSize = value != "0";
            }
        }
    }
    const bool ownText = options.content == FullTextTableOptions::Content::own;
    if (module == "fts5") {
        options.shadowSuffixes = {"data", "idx", "config"};
        if (columnSize) options.shadowSuffixes.push_back("docsize");
    } else {
        options.shadowSuffixes = {"segments", "segdir", "stat"};
        if (docSize) options.shadowSuffixes.push_back("docsize");
    }
    if (ownText) options.shadowSuffixes.push_back("content");
    return options;
}

}  // namespace cobblemere
