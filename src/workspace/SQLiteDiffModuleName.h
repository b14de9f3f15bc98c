#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The suffixes of the shadow tables of a virtual-table module (any letter case): fts3, fts4,
// fts5 and rtree; none for another module.
std::vector<std::string_view> shadowTableSuffixes(std::string_view module);

// Whether the virtual table a CREATE VIRTUAL TABLE statement makes keeps a shadow table of its
// own under the suffix, one its module makes and drops with it: a full-text table given its
// text elsewhere (content=, contentless included) has no "_content" table, an fts5 table
// without sizes (columnsize=0) no "_docsize"; a table of that name beside it is a user's.
bool virtualTableOwnsShadowTable(std::string_view sql, std::string_view suffix);

// The SQL function owns_shadow(sql, suffix): 1 or 0 as above, 0 for NULL arguments. The user
// data is the SQLite3LibCustom table to call the library through.
void diffOwnsShadowFunction(sqlite3_context* context, int argc, sqlite3_value** argv);

// The SQL function module_name(sql): the text above, NULL when absent or for a NULL argument.
// The user data is the SQLite3LibCustom table to call the library through.
void diffModuleNameFunction(sqlite3_context* context, int argc, sqlite3_value** argv);

}  // namespace cobblemere
