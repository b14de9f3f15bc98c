#pragma once

#include <string>
#include <vector>

namespace cobblemere {

class CMDatabaseProtocol;

// The choices of the comparison form's table picker: an empty entry (all tables) followed by
// the names of the loaded tables (not views) of both databases, each name once, in plain
// code-point order (case-sensitive).
std::vector<std::string> databaseDiffTableChoices(const CMDatabaseProtocol& first, const CMDatabaseProtocol& second);

}  // namespace cobblemere
