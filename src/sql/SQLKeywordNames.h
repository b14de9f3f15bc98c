#pragma once

#include "sql/TokenType.h"

#include <vector>

namespace cobblemere {

// Finds the keywords that stand where SQLite reads a name (a column called key, a table
// called action, a call to replace(...)): SQLite falls back to treating many keywords as
// plain identifiers there. Given the token types of a script in order (comments included,
// blanks left out), returns one flag per token, true for a keyword used as a name. Such a
// token keeps its spelling and is laid out as a name. One pass, looking at most two tokens
// either side.
std::vector<bool> keywordsUsedAsNames(const std::vector<TokenType>& types);

}  // namespace cobblemere
