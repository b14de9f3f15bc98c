#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

namespace cobblemere {

// The next word of a CREATE statement, starting at `position`: white space and comments before
// it are skipped; a word in "", '', `` or [] runs to its closing quote (a doubled closing quote
// stands for one) and is returned without the quotes; any other word runs up to white space, an
// opening parenthesis or the end. Returns the position after the word (`text.size()` when none
// is left) and writes the word to `word`.
std::size_t diffNextCreateToken(std::string_view text, std::size_t position, std::string& word);

// The module of a CREATE VIRTUAL TABLE statement ("fts5" for "CREATE VIRTUAL TABLE t USING
// fts5(x)"), whatever white space separates the words; absent for any other text.
std::optional<std::string> virtualTableModuleName(std::string_view sql);

// The value of an option written "key = value" among the module arguments of a CREATE VIRTUAL
// TABLE statement ("" for "content=''"), the key in any letter case and the value without its
// quotes; absent when no argument sets it or the text is no such statement.
std::optional<std::string> virtualTableOption(std::string_view sql, std::string_view key);

// The SQL function module_name(sql): the text above, NULL when absent or for a NULL argument.
// The user data is the SQLite3LibCustom table to call the library through.
void diffModuleNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv);

}  // namespace cobblemere
